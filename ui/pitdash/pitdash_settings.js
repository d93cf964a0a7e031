// The Pit Dash's settings page: the shared settings page mounted with the Pit Dash's
// section, session and drawing, one General tab: the Preview (which still the preview
// shows; nothing is saved), the views and auto-switches, the popups (a control the car
// read at the page's start lacks is dimmed), sending, the keys, and the background.
(function (root) {
  'use strict';

  var Features = root.PitDashFeatures || require('./pitdash_features.js');
  var Session = root.PitDashSession || require('./pitdash_session.js');
  var Render = root.PitDashRender || require('./pitdash_render.js');
  var Demo = root.PitDashDemo || require('./pitdash_demo.js');
  var KeyBox = root.OmbrikKeyBox || require('../settings/keys_ui.js');
  var Preview = root.OmbrikSettingsPreview || require('../settings/settings_preview.js');

  var VIEWS_NOTE = 'The three auto-switch triggers are off until you turn them on.';
  var POPUPS_NOTE = 'BB, TC, ABS, Map, Deploy, Regen and the anti-roll bars are read from the car (changed on the wheel as ' +
    'always); iRacing has no command to change them.';
  var SENDING_NOTE = 'Every click goes to the iRacing pit menu and is checked about a second later. iRacing takes whole ' +
    'litres and pit commands only in the car.';
  var KEYS_NOTE = 'Click a box, then press a key, a wheel or button-box button, or turn an encoder one click (each ' +
    'direction is its own input).';
  var NOT_ON_CAR = 'not on this car';
  var KEYS = [
    ['toggle_pitdash', 'Show / hide the Pit Dash'], ['pitdash_view', 'Switch view'], ['pitdash_next', 'Next field'],
    ['pitdash_prev', 'Previous field'], ['pitdash_inc', 'Increase (refuel +)'], ['pitdash_dec', 'Decrease (refuel -)'],
    ['pitdash_toggle', 'Switch the field on / off'], ['pitdash_use_finish', 'Use the fuel to finish'],
    ['pitdash_clear', 'Clear all pit service']
  ];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function parsed(raw) {
    if (isObj(raw)) return raw;
    try { var v = JSON.parse(raw); return isObj(v) ? v : {}; } catch (e) { return {}; }
  }

  // The car's controls as the core's state route gives them when the page opens; null
  // while unknown (nothing is dimmed then).
  function readCar(api, fetcher, location) {
    return Promise.resolve(api.invoke('read_section', { name: 'core' })).then(function (raw) {
      var url = Session.stateUrl(location, parsed(raw).port);
      if (!url || typeof fetcher !== 'function') return null;
      return Promise.resolve(fetcher(url, { cache: 'no-store' })).then(function (res) { return res && res.ok ? res.json() : null; });
    }).then(function (st) { return isObj(st) ? st : null; }, function () { return null; });
  }

  // The popup switches of controls the car lacks: dimmed, with a word why.
  function dimMissing(box, car, doc) {
    if (!car || !isObj(car.controls)) return;
    Features.CONTROLS.forEach(function (c) {
      if (typeof car.controls[c[0]] === 'number') return;
      var row = box.querySelector('#rs-feat-pop_' + c[0]);
      if (!row) return;
      row.classList.add('pd-missing');
      var why = doc.createElement('span');
      why.className = 'dim pd-missing-why';
      why.textContent = ' ' + NOT_ON_CAR;
      row.appendChild(why);
    });
  }

  function config(opts) {
    var o = opts || {};
    var still = { name: Demo.FIRST };
    var parts = Preview.panelParts(Session, Render, function () { return still.name; });
    var car = null;
    var asked = false;
    function unitWord() { return car && car.units === 0 ? 'gal' : 'L'; }
    var controlIds = Features.CONTROLS.map(function (c) { return 'pop_' + c[0]; });
    return {
      features: Features, session: parts.session, renderer: parts.renderer, name: 'pitdash', title: 'Pit Dash',
      gridLayout: false, tabs: [['general', 'General']],
      general: [{
        title: 'Preview',
        build: function (box, api) {
          api.buttonRow(box, 'pd', 'still', 'Show', Demo.STILLS, function (s) { return s === still.name; }, function (s) {
            still.name = s;
            api.render();
          });
        }
      }, {
        title: 'Views', features: ['view_drive', 'view_pit', 'view_timing'], note: VIEWS_NOTE,
        build: function (box, api) {
          api.choiceRow(box, 'pd', 'start_view', 'Start view', Features.VIEWS.map(function (v) { return [v, Features.VIEW_NAMES[v]]; }));
          ['auto_window', 'auto_2laps', 'auto_pitroad', 'back_to_drive'].forEach(function (id) { box.appendChild(api.featureRow(id, false)); });
        }
      }, {
        title: 'Popups', features: controlIds.concat(['pop_refuel']), note: POPUPS_NOTE,
        build: function (box, api) {
          api.choiceRow(box, 'pd', 'popup_s', 'Popup time', Features.POPUP_TIMES.map(function (t) { return [t, t + ' s']; }));
          dimMissing(box, car, box.ownerDocument);
          if (asked) return;
          asked = true;
          readCar(api, o.fetch || (root.fetch ? function (u, x) { return root.fetch(u, x); } : null), o.location || root.location)
            .then(function (st) {
              car = st;
              if (car) api.render();
            });
        }
      }, {
        title: 'Sending', features: ['keys_in_car'], note: SENDING_NOTE,
        build: function (box, api) {
          api.choiceRow(box, 'pd', 'send_mode', 'Send to iRacing', [['click', 'Every click']]);
          api.choiceRow(box, 'pd', 'refuel_step', 'Refuel step', Features.REFUEL_STEPS.map(function (n) { return [n, n + ' ' + unitWord()]; }));
        }
      }, {
        title: 'Buttons and encoders',
        build: function (box, api) {
          KeyBox.section(box, api, KEYS.map(function (k) { return { label: k[1], id: 'pd-key-' + k[0], action: k[0] }; }), KEYS_NOTE);
        }
      }, {
        title: 'Background', features: ['show_bg'], numbers: ['bg_opacity_pct']
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'drive', name: 'Drive', group: 'drive', open: true },
        { id: 'pit', name: 'Pit', group: 'pit', open: true },
        { id: 'size', name: 'Size and opacity', ids: ['use_general_size', 'use_general_opacity', 'use_shared_bg_opacity'] }
      ]
    };
  }

  function mount(page, more) {
    var m = more || {};
    return page.mount(Object.assign(config({ fetch: m.fetch, location: m.location }), m));
  }

  var PitDashSettings = {
    config: config, mount: mount, KEYS: KEYS, VIEWS_NOTE: VIEWS_NOTE, POPUPS_NOTE: POPUPS_NOTE, SENDING_NOTE: SENDING_NOTE,
    KEYS_NOTE: KEYS_NOTE, NOT_ON_CAR: NOT_ON_CAR
  };

  root.PitDashSettings = PitDashSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = PitDashSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'pitdash_settings') {
    PitDashSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
