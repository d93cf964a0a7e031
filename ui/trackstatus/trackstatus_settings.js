// Track Status's settings page on the shared settings page: where the units and the
// background come from, and a Colors tab of the panel's own colours.
(function (root) {
  'use strict';

  var Features = root.TrackStatusFeatures || require('./trackstatus_features.js');
  var Session = root.TrackStatusSession || require('./trackstatus_session.js');
  var Render = root.TrackStatusRender || require('./trackstatus_render.js');
  var OwnColors = root.OmbrikOwnColors || require('../settings/settings_own_colors.js');

  var NOTE = "The wetness, rain and temperatures are iRacing's own. The sector estimate (EST.) compares each sector's " +
    'recent field pace with the dry pace seen in this session; it never says the track is wet. Temperatures are in ' +
    '\u00B0F with the imperial units chosen in Home.';
  var COLOR_NAMES = {
    color_dry: 'Dry', color_wet: 'Wet', color_xwet: 'Extremely wet', color_wetter: 'Getting wetter', color_drying: 'Drying',
    color_normal: 'Normal', color_slower: 'Slower', color_much: 'Much slower', color_declared: 'Declared wet',
    color_bg: 'Background'
  };

  function config() {
    var parts = OwnColors.preview(Session, Render);
    return {
      features: Features, name: 'trackstatus', title: 'Track Status', gridLayout: false,
      session: parts.session, renderer: parts.renderer,
      tabs: [['general', 'General'], ['colors', 'Colors']],
      tabBuild: {
        colors: OwnColors.tab({
          prefix: 'ts', keys: Features.COLOR_KEYS, names: COLOR_NAMES, title: 'Track Status colors',
          reset: 'Reset Track Status colors to the theme', color: Features.color
        })
      },
      general: [{ title: 'Track Status', note: NOTE }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(), more)); }

  var TrackStatusSettings = { config: config, mount: mount, COLOR_NAMES: COLOR_NAMES, NOTE: NOTE };

  root.TrackStatusSettings = TrackStatusSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = TrackStatusSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'trackstatus_settings') {
    TrackStatusSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
