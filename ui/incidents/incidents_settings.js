// The Incident tracker's settings page: the shared settings page with one tab, General
// (what the tracker is, the popup's display time, the replay's lead), the switch
// sections and the preview of the sample list.
(function (root) {
  'use strict';

  var Features = root.IncidentsFeatures || require('./incidents_features.js');
  var Session = root.IncidentsSession || require('./incidents_session.js');
  var Render = root.IncidentsRender || require('./incidents_render.js');

  var INTRO = 'Driver only: a small list of the cars you made contact with this session (logo, place, number, name). ' +
    'A small count tab stays on screen while the tracker is on, on track too: tap it to see who, tap again to close. ' +
    'At the moment of contact: one small row for the time below. Never on your stream, never sent anywhere.';

  // The live preview has no tracker of its own: it shows the tab of an empty session.
  var NO_CONTACTS = { list: [], last: null, lastAt: null };

  function displayTime(box, api) {
    var doc = box.ownerDocument;
    var pick = doc.createElement('select');
    pick.id = 'rs-popup-time';
    Features.POPUP_TIMES.forEach(function (k) {
      var o = doc.createElement('option');
      o.value = k;
      o.textContent = Features.POPUP_LABELS[k];
      pick.appendChild(o);
    });
    pick.value = api.cur().popup_time;
    pick.addEventListener('change', function () {
      api.change(Object.assign({}, api.cur(), { popup_time: pick.value }));
    });
    box.appendChild(pick);
  }

  // The preview draws with the overlay's own drawing, its colours set on the panel.
  var renderer = {
    draw: function (doc, panel, view, logos) {
      Render.draw({ view: view }, panel, logos);
      var vars = Render.vars({}, view);
      Object.keys(vars).forEach(function (k) { panel.style.setProperty(k, vars[k]); });
      return null;
    }
  };

  function config() {
    return {
      features: Features, name: 'incidents', title: 'Incident tracker', tabs: [['general', 'General']], gridLayout: false,
      renderer: renderer,
      session: {
        build: function (raw, theme, opts) { return Session.build(raw, theme, Object.assign({ tracker: NO_CONTACTS }, opts)); },
        hash: Session.hash
      },
      general: [
        { title: 'Incident tracker', note: INTRO },
        { title: 'Display time', build: displayTime },
        { title: 'Replay', numbers: ['pre_roll_s'] }
      ],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', ids: ['live_popup'] },
        { id: 'size', name: 'Size and opacity', ids: ['use_general_size', 'use_general_opacity'] }
      ]
    };
  }

  // `more`: the page's own options beside the config (a test's bridge, timers, storage).
  function mount(page, more) { return page.mount(Object.assign(config(), more)); }

  var IncidentsSettings = { config: config, mount: mount, INTRO: INTRO };

  root.IncidentsSettings = IncidentsSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = IncidentsSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'incidents_settings') {
    IncidentsSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
