// The Telemetry settings page: the shared settings page mounted with the Telemetry
// section, session and drawing. General: the view and its key, the layout, the practice
// focus, the moment the preview shows (nothing is saved), the distances, the Gas & Brake
// Coach's cue and beeps, and the reference laps (telemetry_library). Compare laps: two
// stored laps against each other (telemetry_compare_tab). The view key writes the view
// while this page may be open; the page takes that over and never saves the old one back.
(function (root) {
  'use strict';

  var Features = root.TelemetryFeatures || require('./telemetry_features.js');
  var Session = root.TelemetrySession || require('./telemetry_session.js');
  var Render = root.TelemetryRender || require('./telemetry_render.js');
  var KeyBox = root.OmbrikKeyBox || require('../settings/keys_ui.js');
  var Preview = root.OmbrikSettingsPreview || require('../settings/settings_preview.js');
  var Library = root.TelemetryLibrary || require('./telemetry_library.js');
  var CompareTab = root.TelemetryCompareTab || require('./telemetry_compare_tab.js');

  var VIEW_NOTE = 'Inputs needs no reference. The coaching views need a reference lap for this track and car: your own ' +
    'best clean lap, kept here when "Keep my best lap as a reference" is on, or one you import. Without one they show ' +
    'the Inputs view and say so. The key steps through the views, anywhere on the desktop.';
  var FOCUS_NOTE = 'Practice focus: one corner (T1, T2, ...; blank = every corner)';
  var FOCUS_BAD = 'A corner is T and its number (T1 to T99); blank is every corner.';
  var MOMENTS = [['approach', 'Approaching'], ['braking', 'Braking'], ['after', 'After the corner']];
  var FOCUS_RE = /^T[0-9]{1,2}$/;

  function named(list, names) { return list.map(function (k) { return [k, names[k]]; }); }

  // The focus as typed: "t5" and " T5 " are T5; blank is every corner; else null.
  function focusOf(text) {
    var t = String(text === null || text === undefined ? '' : text).trim().toUpperCase();
    if (t === '') return '';
    return FOCUS_RE.test(t) ? t : null;
  }

  function focusRow(box, api) {
    var doc = api.document;
    var row = doc.createElement('label');
    row.className = 'rs-num tm-focus-row';
    var label = doc.createElement('span');
    label.className = 'rs-num-label';
    label.textContent = FOCUS_NOTE;
    var input = doc.createElement('input');
    input.type = 'text';
    input.id = 'tm-focus';
    input.maxLength = 3;
    input.value = api.cur().focus || '';
    input.addEventListener('change', function () {
      var f = focusOf(input.value);
      if (f === null) {
        api.say(false, FOCUS_BAD);
        input.value = api.cur().focus || '';
        return;
      }
      input.value = f;
      if (f === api.cur().focus) return;
      var next = JSON.parse(JSON.stringify(api.cur()));
      next.focus = f;
      api.change(next);
    });
    row.appendChild(label);
    row.appendChild(input);
    box.appendChild(row);
  }

  // `more` may bring the socket maker and fetch the page's reference laps use.
  function config(more) {
    var m = more || {};
    var still = { moment: 'approach' };
    var parts = Preview.panelParts(Session, Render, function () { return still.moment; });
    var lib = Library.create({ WebSocket: m.WebSocket, fetch: m.fetch });
    var compare = CompareTab.create(lib);
    return {
      features: Features, session: parts.session, renderer: parts.renderer, name: 'telemetry', title: 'Telemetry',
      gridLayout: false, tabs: [['general', 'General'], ['compare', 'Compare laps']], library: lib,
      tabBuild: { compare: compare.build },
      general: [{
        title: 'View', note: VIEW_NOTE,
        build: function (box, api) {
          api.choiceRow(box, 'tm', 'view', 'View', named(Features.VIEWS, Features.VIEW_NAMES));
          box.appendChild(KeyBox.row(api, api.invoke, {
            label: 'View key', id: 'tm-key-telemetry_view', field: 'hotkey_telemetry_view', state: 'telemetry_view'
          }));
          api.choiceRow(box, 'tm', 'layout', 'Layout', named(Features.LAYOUTS, Features.LAYOUT_NAMES));
          focusRow(box, api);
          api.buttonRow(box, 'tm', 'moment', 'Preview', MOMENTS, function (m) { return m === still.moment; }, function (m) {
            still.moment = m;
            api.render();
          });
          ['approach_m', 'verdict_s', 'ahead_m', 'behind_m'].forEach(function (k) { box.appendChild(api.numberRow(k)); });
        }
      }, {
        title: 'Gas & Brake Coach',
        build: function (box, api) {
          box.appendChild(api.featureRow('audio_cues', true));
          box.appendChild(api.numberRow('cue_size_pct'));
          box.appendChild(api.numberRow('audio_volume_pct'));
        }
      }, {
        title: 'Reference lap', build: lib.referenceSection
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) {
    var cfg = Object.assign(config(more), more);
    var api = page.mount(cfg);
    var stop = api.stop;
    api.library = cfg.library;
    api.stop = function () {
      cfg.library.stop();
      stop();
    };
    return api;
  }

  var TelemetrySettings = { config: config, mount: mount, focusOf: focusOf, VIEW_NOTE: VIEW_NOTE, FOCUS_NOTE: FOCUS_NOTE,
    FOCUS_BAD: FOCUS_BAD, MOMENTS: MOMENTS };

  root.TelemetrySettings = TelemetrySettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = TelemetrySettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'telemetry_settings') {
    TelemetrySettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
