// The Fuel Calculator's settings page: the shared settings page mounted with the
// Fuel's section, session and drawing, its General tab's Fuel block (the average, the
// margin, the units and which refill the pit key applies) and its Colors tab.
(function (root) {
  'use strict';

  var Features = root.FuelFeatures || require('../runtime/fuel_features.js');
  var Session = root.FuelSession || require('./fuel_session.js');
  var Render = root.FuelRender || require('./fuel_render.js');
  var Preview = root.OmbrikSettingsPreview || require('../settings/settings_preview.js');

  var NOTE = 'Fuel per lap is the straight average of your last laps (caution, out-laps and in-laps count; a tow, a reset ' +
    'or a broken reading does not). After a stop it uses your laps since that stop. The safety margin is added to the refill ' +
    'and to when the pit window opens.';
  var UNITS = [['auto', 'Auto (iRacing)'], ['l', 'Liters'], ['gal', 'Gallons']];
  var APPLIED = [['exact', 'Exact to finish'], ['plus1', '+1 lap']];

  function config() {
    var parts = Preview.panelParts(Session, Render);
    return {
      features: Features, session: parts.session, renderer: parts.renderer, name: 'fuel', title: 'Fuel',
      gridLayout: false, tabs: [['general', 'General'], ['colors', 'Colors']],
      general: [{
        title: 'Fuel', numbers: ['fuel_laps', 'margin_laps'], note: NOTE,
        build: function (box, api) {
          api.choiceRow(box, 'fu', 'fuel_units', 'Units', UNITS);
          api.choiceRow(box, 'fu', 'applied_refill', 'Apply to pit fuel', APPLIED);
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

  var FuelSettings = { config: config, mount: mount, NOTE: NOTE, UNITS: UNITS, APPLIED: APPLIED };

  root.FuelSettings = FuelSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = FuelSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'fuel_settings') {
    FuelSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
