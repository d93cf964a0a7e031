// Home's part of the overlay panel: an "Add to the overlay panel" button beside each
// overlay's Show button, and the switch that opens the panel when Ombrik starts.
(function (root) {
  'use strict';

  var NAMES = ['relative', 'standings', 'fuel', 'flag', 'chat', 'delta', 'battle', 'wind', 'telemetry', 'tiktok',
    'stream_overlays', 'datablocks', 'pitlimiter', 'incidents', 'ask_engineer', 'trackmap', 'rejoin', 'blindspot',
    'abs', 'pitdash', 'trackstatus', 'radio', 'gforce', 'heartrate'];

  function create(env) {
    var doc = env.document;
    var t = typeof env.translate === 'function' ? env.translate : function (s) { return s; };

    function call(name, args) {
      try {
        return Promise.resolve(env.invoke(name, args || {}));
      } catch (e) {
        return Promise.reject(e);
      }
    }

    // Adds the button to each card's mount that has none yet; a card that comes later
    // (Ask the Engineer) gets its button at the next refresh.
    function refresh() {
      NAMES.forEach(function (name) {
        var host = doc.getElementById('panel-home-' + name);
        if (!host || host.querySelector('.panel-add')) return;
        var b = doc.createElement('button');
        b.type = 'button';
        b.className = 'panel-add';
        b.textContent = t('Add to the overlay panel');
        b.addEventListener('click', function () {
          call('panel_layout_set', { json: JSON.stringify({ add: name }) })
            .then(function () { return call('panel_open', {}); })
            .catch(function () { /* Home's own poll shows the state */ });
        });
        host.appendChild(b);
      });
    }

    function atStartSwitch(host) {
      if (!host || host.querySelector('.panel-at-start')) return;
      var label = doc.createElement('label');
      label.className = 'panel-at-start';
      var box = doc.createElement('input');
      box.type = 'checkbox';
      box.checked = true;
      var text = doc.createElement('span');
      text.textContent = t('Open overlay panel when Ombrik starts');
      label.appendChild(box);
      label.appendChild(text);
      host.appendChild(label);
      call('get_state', {}).then(function (raw) {
        var st = typeof raw === 'string' ? JSON.parse(raw) : raw;
        box.checked = !(st && st.settings && st.settings.panel_at_start === false);
      }).catch(function () { box.checked = true; });
      box.addEventListener('change', function () {
        call('save_settings', { json: JSON.stringify({ panel_at_start: !!box.checked }) }).catch(function () {});
      });
    }

    return { refresh: refresh, atStartSwitch: atStartSwitch };
  }

  var current = null;
  var OmbrikPanelHome = {
    NAMES: NAMES,
    create: create,
    // env: invoke, document, host (the mount under "Open the overlay panel"), translate.
    mount: function (env) {
      current = create(env);
      current.refresh();
      current.atStartSwitch(env.host);
      return current;
    },
    refresh: function () { if (current) current.refresh(); }
  };

  root.OmbrikPanelHome = OmbrikPanelHome;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikPanelHome;
})(typeof window !== 'undefined' ? window : globalThis);
