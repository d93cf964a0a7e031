// Starts the test overlay's readouts.
window.OmbrikTestReadouts.start(window, document, 'Ombrik test overlay');
