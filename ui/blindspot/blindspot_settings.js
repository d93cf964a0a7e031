// The Blind Spot's settings page on the shared settings page, one tab: the gap and the
// walls' sizes, the four colours of the walls (theme tokens, shared with every overlay),
// the background switch and opacity, and the walls' switches.
(function (root) {
  'use strict';

  var Features = root.BlindSpotFeatures || require('./blindspot_features.js');
  var Session = root.BlindSpotSession || require('./blindspot_session.js');
  var Render = root.BlindSpotRender || require('./blindspot_render.js');

  var SWATCHES = [['bs_marker', 'Car beside you'], ['bs_clear', 'Clear'], ['bs_me', 'Your car outline'], ['bs_idle', 'Idle outline']];
  var NOTE = 'In move mode drag a wall sideways to change the gap or up and down to shift it, drag its corner to resize ' +
    'it, and its MOVE handle to move the whole overlay.';

  function config() {
    var colors = null;
    return {
      features: Features, name: 'blindspot', title: 'Blind Spot', gridLayout: false, tabs: [['general', 'General']],
      session: {
        hash: Session.hash,
        build: function (raw, theme, opts) {
          var r = Session.build(raw, theme, Object.assign({ preview: true }, opts));
          if (r) colors = r.colors;
          return r;
        }
      },
      renderer: {
        draw: function (doc, panel, view) {
          Render.setVars(panel, Render.cssVars(colors));
          return Render.draw(doc, panel, view);
        }
      },
      general: [{
        title: 'Walls', note: NOTE, numbers: ['bar_gap_px', 'bar_w', 'bar_h', 'right_w', 'right_h'],
        build: function (box, api) {
          if (typeof api.colorSwatch !== 'function') return;
          SWATCHES.forEach(function (s) {
            var el = api.colorSwatch(s[0], s[1]);
            if (el) box.appendChild(el);
          });
        }
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Background and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(), more)); }

  var BlindSpotSettings = { config: config, mount: mount, SWATCHES: SWATCHES, NOTE: NOTE };

  root.BlindSpotSettings = BlindSpotSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = BlindSpotSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'blindspot_settings') {
    BlindSpotSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
