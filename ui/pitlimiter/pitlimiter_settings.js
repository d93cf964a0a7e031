// The Pit Limiter's settings page: the shared settings page mounted with the Pit
// Limiter's section, session and drawing, one General tab with the Preview block (which
// still the preview shows: nothing is saved) and the Pit lane block (brake timing, when
// to show, how far before the entry).
(function (root) {
  'use strict';

  var Features = root.PitLimiterFeatures || require('./pitlimiter_features.js');
  var Session = root.PitLimiterSession || require('./pitlimiter_session.js');
  var Render = root.PitLimiterRender || require('./pitlimiter_render.js');
  var Demo = root.PitLimiterDemo || require('./pitlimiter_demo.js');
  var Preview = root.OmbrikSettingsPreview || require('../settings/settings_preview.js');

  var PREVIEW_NOTE = 'The panel from pit entry to pit exit: the limiter bar, what to do (or the distance), your speed ' +
    'against the pit limit, and your tyres. After the pit exit line it says GO for a moment, then hides until your next ' +
    'pit entry, even if the limiter is still on. These buttons only choose what the Sample preview shows.';
  var PIT_LANE_NOTE = 'BRAKE comes when your stall is as far away as you need to stop: your own braking, learned from ' +
    'your last clean stops with this car at this track (8 m/s\u00B2 until then), plus 3 m. Early brakes sooner, Late later. ' +
    "The stall is iRacing's own for this session; when it is not known there is no BRAKE. The panel shows this far before " +
    'the pit entry (whichever is longer) when you are coming in, once the entry is known from your first visit. GO in the ' +
    'box comes only when iRacing says the stop is finished.';
  var FLASH_TICK_MS = 100;

  function named(list, names) { return list.map(function (k) { return [k, names[k]]; }); }

  function config() {
    var still = { state: Demo.FIRST };
    var parts = Preview.panelParts(Session, Render, function () { return still.state; });
    var ticking = null;
    return {
      features: Features, session: parts.session, renderer: parts.renderer, name: 'pitlimiter', title: 'Pit Limiter',
      gridLayout: false, tabs: [['general', 'General']],
      general: [{
        title: 'Preview', note: PREVIEW_NOTE,
        build: function (box, api) {
          api.buttonRow(box, 'pl', 'state', 'State', Demo.STILLS, function (s) { return s === still.state; }, function (s) {
            still.state = s;
            api.render();
          });
          // The preview's limiter-off still flashes like the panel does.
          if (ticking === null && api.timers && typeof api.timers.setInterval === 'function') {
            ticking = api.timers.setInterval(function () {
              var host = api.el && api.el.querySelector ? api.el.querySelector('.pl') : null;
              if (host) Render.tick(host, api.timers.now ? api.timers.now() : Date.now());
            }, FLASH_TICK_MS);
          }
        }
      }, {
        title: 'Pit lane', note: PIT_LANE_NOTE,
        build: function (box, api) {
          api.choiceRow(box, 'pl', 'brake_timing', 'Brake timing', named(Features.BRAKE_TIMINGS, Features.BRAKE_TIMING_NAMES));
          api.choiceRow(box, 'pl', 'show', 'Show', named(Features.SHOWS, Features.SHOW_NAMES));
          api.choiceRow(box, 'pl', 'approach', 'Show before pit entry', named(Features.APPROACHES, Features.APPROACH_NAMES));
        }
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(), more)); }

  var PitLimiterSettings = { config: config, mount: mount, PREVIEW_NOTE: PREVIEW_NOTE, PIT_LANE_NOTE: PIT_LANE_NOTE };

  root.PitLimiterSettings = PitLimiterSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = PitLimiterSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'pitlimiter_settings') {
    PitLimiterSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
