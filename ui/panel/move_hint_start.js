// Starts the move-mode hint bar.
window.OmbrikMoveHint.start({ window: window, document: document });
