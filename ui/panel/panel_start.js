// Starts the overlay panel: its translation and the panel with this window's timers.
(function () {
  'use strict';
  var i18n = window.OmbrikI18n;
  // The language poll rests while the window is hidden, as the panel's own do.
  var shown = window.OmbrikVisibleTimers.create({ document: document, setInterval: setInterval.bind(window),
    clearInterval: clearInterval.bind(window) });
  i18n.start({ window: window, document: document, setInterval: shown.setInterval, clearInterval: shown.clearInterval });
  var bridge = window.OmbrikBridge;
  if (!bridge) return;
  window.OmbrikPanel.start({
    invoke: function (name, args) { return bridge.invoke(name, args); },
    changes: window.OmbrikChanges.of(window),
    document: document, translate: i18n.t, i18n: i18n,
    setTimeout: setTimeout.bind(window), setInterval: setInterval.bind(window),
    clearInterval: clearInterval.bind(window), requestAnimationFrame: requestAnimationFrame.bind(window)
  });
})();
