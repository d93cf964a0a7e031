// Track Rejoin's settings page: the shared settings page mounted with the strip's
// section, session and drawing, one General tab with the Preview block (which sample the
// preview shows: nothing is saved), the hazard trigger and the rejoin gap, then the
// switch sections.
(function (root) {
  'use strict';

  var Features = root.RejoinFeatures || require('./rejoin_features.js');
  var Session = root.RejoinSession || require('./rejoin_session.js');
  var Render = root.RejoinRender || require('./rejoin_render.js');
  var Demo = root.RejoinDemo || require('./rejoin_demo.js');
  var Preview = root.OmbrikSettingsPreview || require('../settings/settings_preview.js');

  var PREVIEW_NOTE = 'Ahead: the nearest car that is off track, stopped or slow inside the trigger, with its distance. ' +
    'When you are off track or have spun: Yield while a car arrives inside the safe gap, Rejoin when it is clear. ' +
    'These buttons only choose what the Sample preview shows.';
  var HAZARD_NOTE = 'A hazard counts from this far ahead, by distance or by the time until you reach it. Slow cars ' +
    'count from 10 s after the green flag.';
  var REJOIN_NOTE = 'Yield shows while the next car is inside the safe gap (and 0.7 s after it leaves it); the bar fills ' +
    'as the car comes within the window. The show delay waits this long after you leave the track before the help shows, ' +
    'unless you lost speed or turned sharply.';
  var SAMPLE_NAMES = { hazard: 'Hazard ahead', yield: 'Yield', rejoin: 'Rejoin' };

  function named(list, names) { return list.map(function (k) { return [k, names[k]]; }); }

  function config() {
    var still = { state: 'hazard' };
    var parts = Preview.panelParts(Session, Render, function () { return still.state; });
    return {
      features: Features, session: parts.session, renderer: parts.renderer, name: 'rejoin', title: 'Track Rejoin',
      gridLayout: false, tabs: [['general', 'General']],
      general: [{
        title: 'Preview', note: PREVIEW_NOTE,
        build: function (box, api) {
          api.buttonRow(box, 'rj', 'state', 'Sample', named(Demo.SAMPLES, SAMPLE_NAMES),
            function (s) { return s === still.state; }, function (s) {
              still.state = s;
              api.render();
            });
        }
      }, {
        title: 'Track ahead', note: HAZARD_NOTE, numbers: ['trigger_m', 'trigger_s', 'slow_kmh'],
        build: function (box, api) {
          api.choiceRow(box, 'rj', 'trigger_by', 'Trigger by', named(Features.TRIGGERS, Features.TRIGGER_NAMES));
        }
      }, {
        title: 'Rejoin', note: REJOIN_NOTE, numbers: ['safe_gap_s', 'window_s', 'show_delay_ms']
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(), more)); }

  var RejoinSettings = { config: config, mount: mount, PREVIEW_NOTE: PREVIEW_NOTE, SAMPLE_NAMES: SAMPLE_NAMES };

  root.RejoinSettings = RejoinSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = RejoinSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'rejoin_settings') {
    RejoinSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
