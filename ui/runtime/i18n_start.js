// Starts the page's translation; a page loads it after its modules. Pages keep no
// script of their own in their markup, so their policy can refuse every inline script.
window.OmbrikI18n.start({ window: window, document: document });
