// The Delta's settings page: the shared settings page mounted with the Delta's section,
// session and drawing, one General tab: the reference and its key, the trend bar's
// scale and the speed units, the background and outline, and the five colours with
// the background opacity. The reference key writes the reference while this page may
// be open; the page takes that over and never saves the old one back.
(function (root) {
  'use strict';

  var Features = root.DeltaFeatures || require('./delta_features.js');
  var Session = root.DeltaSession || require('./delta_session.js');
  var Render = root.DeltaRender || require('./delta_render.js');
  var KeyBox = root.OmbrikKeyBox || require('../settings/keys_ui.js');
  var OwnColors = root.OmbrikOwnColors || require('../settings/settings_own_colors.js');

  var REF_NOTE = 'The delta is iRacing\u2019s own delta to this reference. While the reference has no valid delta yet ' +
    '(no lap of that kind this session), "Use My best until this reference is ready" shows the delta to your best ' +
    'lap and says so. In a race with no best lap of your own stored for this track and car, the session best ' +
    'stands in. The key steps through the references, anywhere on the desktop.';
  var SCALES = [[0.5, '0.5 s'], [1, '1.0 s'], [2, '2.0 s']];
  var UNITS = [['auto', 'Follow the Ombrik units'], ['metric', 'km/h'], ['imperial', 'mph']];
  var COLOR_NAMES = { color_faster: 'Faster', color_slower: 'Slower', color_text: 'Text', color_ref: 'Reference time',
    color_bg: 'Background' };

  function config() {
    var parts = OwnColors.preview(Session, Render);
    return {
      features: Features, session: parts.session, renderer: parts.renderer, name: 'delta', title: 'Delta',
      gridLayout: false, tabs: [['general', 'General']],
      general: [{
        title: 'Reference', note: REF_NOTE,
        build: function (box, api) {
          api.choiceRow(box, 'dl', 'reference', 'Reference', Features.REFS.map(function (r) { return [r.id, r.name]; }));
          box.appendChild(KeyBox.row(api, api.invoke, {
            label: 'Reference key', id: 'dl-key-delta_cycle', field: 'hotkey_delta_cycle', state: 'delta_cycle'
          }));
        }
      }, {
        title: 'Bar',
        build: function (box, api) {
          api.choiceRow(box, 'dl', 'bar_scale_s', 'Trend bar full scale', SCALES);
          api.choiceRow(box, 'dl', 'speed_units', 'Speed units', UNITS);
        }
      }, {
        title: 'Look',
        build: function (box, api) {
          OwnColors.look(box, api, {
            prefix: 'dl', keys: Features.COLOR_KEYS, names: COLOR_NAMES, hexOf: Features.hexOf, Features: Features,
            colors: Session.colors, own: 'dl_', resetText: 'Reset Delta colors to the theme', reset: Features.resetColors
          });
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

  var DeltaSettings = { config: config, mount: mount, REF_NOTE: REF_NOTE, SCALES: SCALES, UNITS: UNITS,
    COLOR_NAMES: COLOR_NAMES };

  root.DeltaSettings = DeltaSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = DeltaSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'delta_settings') {
    DeltaSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
