// Home's Stream Deck card: saves the plugin pack shipped with Ombrik into the user's
// Downloads folder. A build without the pack says so on the button.
(function (root) {
  'use strict';

  var HELP = 'Saves the Ombrik Stream Deck pack in your Downloads folder. Double-click it to add the Ombrik plugin and ' +
    'its profiles to Stream Deck. Ombrik never installs it and never changes your own profiles. The keys work while ' +
    'Ombrik is running on this PC.';

  // A command's JSON-text answer as an object; anything else as null.
  function parsed(raw) {
    if (raw && typeof raw === 'object') return raw;
    if (typeof raw !== 'string') return null;
    try {
      var v = JSON.parse(raw);
      return v && typeof v === 'object' ? v : null;
    } catch (e) {
      return null;
    }
  }

  function errorText(e) {
    return e && e.message ? e.message : String(e);
  }

  // env: invoke, document, host (the mount in the All overlays card), translate.
  function mount(env) {
    var doc = env.document;
    var host = env.host;
    if (!doc || !host || host.querySelector('.sd-box')) return null;
    var t = typeof env.translate === 'function' ? env.translate : function (s) { return s; };

    function call(name, args) {
      try {
        return Promise.resolve(env.invoke(name, args || {}));
      } catch (e) {
        return Promise.reject(e);
      }
    }

    function el(tag, id, cls, text) {
      var e = doc.createElement(tag);
      if (id) e.id = id;
      if (cls) e.className = cls;
      if (text) e.textContent = t(text);
      return e;
    }

    var box = el('div', '', 'sd-box');
    var button = el('button', 'sd-download', 'sec', 'Download Stream Deck pack');
    button.type = 'button';
    button.disabled = true;
    var msg = el('p', 'sd-msg', 'sd-msg');
    box.appendChild(el('label', '', 'sd-label', 'Stream Deck'));
    box.appendChild(button);
    box.appendChild(el('p', '', 'sd-help', HELP));
    box.appendChild(el('p', 'sd-models', 'sd-models', 'Includes a layout for every Stream Deck model.'));
    box.appendChild(msg);
    host.appendChild(box);

    function notInBuild() {
      button.disabled = true;
      button.textContent = t('Not in this build');
    }

    call('streamdeck_pack_state', {}).then(function (raw) {
      var st = parsed(raw);
      if (st && st.present === true) button.disabled = false;
      else notInBuild();
    }, notInBuild);

    button.addEventListener('click', function () {
      if (button.disabled) return;
      button.disabled = true;
      msg.textContent = '';
      call('save_streamdeck_pack', {}).then(function (raw) {
        var r = parsed(raw);
        if (r && r.ok === true) msg.textContent = t('Saved: ' + r.file + '. Double-click it to add it to Stream Deck.');
        else msg.textContent = t('Not saved: ' + (r && typeof r.error === 'string' ? r.error : 'no answer'));
      }, function (e) {
        msg.textContent = t('Not saved: ' + errorText(e));
      }).then(function () { button.disabled = false; });
    });

    return { box: box };
  }

  var OmbrikStreamdeckHome = { mount: mount };

  root.OmbrikStreamdeckHome = OmbrikStreamdeckHome;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikStreamdeckHome;
})(typeof window !== 'undefined' ? window : globalThis);
