// The Wind's settings page on the shared settings page: the compass mode, where the
// units and the background come from, and a Colors tab of the instrument's own colours.
(function (root) {
  'use strict';

  var Features = root.WindFeatures || require('./wind_features.js');
  var Session = root.WindSession || require('./wind_session.js');
  var Render = root.WindRender || require('./wind_render.js');
  var OwnColors = root.OmbrikOwnColors || require('../settings/settings_own_colors.js');

  var UNITS_NOTE = 'Speeds are in km/h or mph: the units chosen in Home, else the units iRacing shows.';
  var BG_NOTE = 'The background follows the shared Background opacity unless "Background opacity: use shared" is off ' +
    '(Size and opacity).';
  var COLOR_NAMES = {
    color_outline: 'Arrow outline', color_fill: 'Arrow fill', color_streaks: 'Streaks', color_speed: 'Speed',
    color_ring: 'Ring', color_letters: 'Letters', color_north: 'North', color_bg: 'Background'
  };

  function named(list, names) { return list.map(function (k) { return [k, names[k]]; }); }

  function config() {
    var parts = OwnColors.preview(Session, Render);
    return {
      features: Features, name: 'wind', title: 'Wind', gridLayout: false,
      session: parts.session, renderer: parts.renderer,
      tabs: [['general', 'General'], ['colors', 'Colors']],
      tabBuild: {
        colors: OwnColors.tab({
          prefix: 'wd', keys: Features.COLOR_KEYS, names: COLOR_NAMES, title: 'Wind colors',
          reset: 'Reset Wind colors to the theme', color: Features.color
        })
      },
      general: [{
        title: 'Compass', note: UNITS_NOTE + ' ' + BG_NOTE,
        build: function (box, api) { api.choiceRow(box, 'wd', 'compass', 'Compass', named(Features.COMPASSES, Features.COMPASS_NAMES)); }
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(), more)); }

  var WindSettings = { config: config, mount: mount, COLOR_NAMES: COLOR_NAMES, UNITS_NOTE: UNITS_NOTE, BG_NOTE: BG_NOTE };

  root.WindSettings = WindSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = WindSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'wind_settings') {
    WindSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
