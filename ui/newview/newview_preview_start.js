// Starts the New view's live preview frame.
window.OmbrikPreviewFrame = window.OmbrikPreview.start(window);
