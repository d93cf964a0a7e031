// Starts Home: hands its modules what they need from this window.
(function () {
  'use strict';
  var i18n = window.OmbrikI18n;
  var bridge = window.OmbrikBridge;
  // The shell's change signal, through the page's one receiver: what Home shows is read
  // when it changes, and the modules' reads through it of the same section on one change,
  // or of the shell state at the same moment, go out as one call.
  var changes = window.OmbrikChanges.of(window);
  var invoke = changes ? changes.invoke : bridge ? function (name, args) { return bridge.invoke(name, args); } : undefined;
  // The language poll rests with Home's own while the window is minimised.
  var shown = window.OmbrikVisibleTimers.create({ document: document, setInterval: setInterval.bind(window),
    clearInterval: clearInterval.bind(window) });
  i18n.start({ window: window, document: document, invoke: invoke, changes: changes, setInterval: shown.setInterval,
    clearInterval: shown.clearInterval });
  if (!bridge) return;
  var env = {
    invoke: invoke,
    changes: changes,
    document: document, host: document.getElementById('home'), translate: i18n.t, i18n: i18n,
    setTimeout: setTimeout.bind(window), clearTimeout: clearTimeout.bind(window),
    setInterval: setInterval.bind(window), clearInterval: clearInterval.bind(window),
    copy: window.OmbrikCopy, migrate: window.OmbrikMigrate, theme: window.OmbrikTheme, tabs: window.OmbrikTabs,
    perf: window.OmbrikPerfHome, coreNote: window.OmbrikCoreNote, wizard: window.OmbrikSetupWizard,
    keys: window.OmbrikKeys, keyBox: window.OmbrikKeyBox, panelHome: window.OmbrikPanelHome, engineerHome: window.OmbrikEngineerHome,
    dataBlocksHome: window.OmbrikDataBlocksHome, streamdeckHome: window.OmbrikStreamdeckHome, newView: window.OmbrikNewViewHook,
    chatSoundHome: window.OmbrikChatSoundHome,
    updaterHome: window.OmbrikUpdaterHome, betaHome: window.OmbrikBetaHome, storage: window.localStorage, window: window,
    confirm: function (q) { return window.confirm(q); }, lang: function () { return i18n.lang(); },
    chatBeep: function (kind, volume, sound) { return window.OmbrikChatBeep ? window.OmbrikChatBeep(kind, volume, sound) : false; },
    chatHeard: function (fn) { var run = window.OmbrikChatSoundRun && window.OmbrikChatSoundRun.page; return run ? run.heard(fn) : null; },
    bindPopup: function (invoke) { return window.OmbrikBindPopup.maybe(document, invoke); }
  };
  window.OmbrikHome.start(env);
})();
