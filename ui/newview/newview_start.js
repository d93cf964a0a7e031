// Starts the New view: its translation, then the app with its page modules.
(function () {
  'use strict';
  var i18n = window.OmbrikI18n;
  i18n.start({ window: window, document: document });
  var bridge = window.OmbrikBridge;
  if (!bridge) return;
  var changes = window.OmbrikChanges.of(window);
  window.OmbrikNewViewApp.start({
    invoke: changes ? changes.invoke : function (name, args) { return bridge.invoke(name, args); },
    changes: changes,
    document: document, window: window, i18n: i18n, theme: window.OmbrikTheme,
    // Page modules: each sets its pages in `install(app)`.
    installs: [window.OmbrikNewViewPages, window.OmbrikNewViewWhen, window.OmbrikNewViewOverlayPage,
      window.OmbrikNewViewColors]
  });
})();
