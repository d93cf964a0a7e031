// Who's Talking's settings page on the shared settings page: how long a talker is held
// and remembered, and a Colors tab of the panel's own colours.
(function (root) {
  'use strict';

  var Features = root.RadioFeatures || require('./radio_features.js');
  var Session = root.RadioSession || require('./radio_session.js');
  var Render = root.RadioRender || require('./radio_render.js');
  var OwnColors = root.OmbrikOwnColors || require('../settings/settings_own_colors.js');

  var NOTE = "Who is on iRacing's voice radio right now, and who spoke last. The talk timer and the list are kept by " +
    'this overlay only, never saved.';
  var COLOR_NAMES = {
    color_accent: 'Accent (microphone, pulse, talking row)', color_text: 'Text', color_dim: 'Secondary text',
    color_rc: 'Race Control label', color_bg: 'Background'
  };

  function config() {
    var parts = OwnColors.preview(Session, Render);
    return {
      features: Features, name: 'radio', title: "Who's Talking", gridLayout: false,
      session: parts.session, renderer: parts.renderer,
      tabs: [['general', 'General'], ['colors', 'Colors']],
      tabBuild: {
        colors: OwnColors.tab({
          prefix: 'rd', keys: Features.COLOR_KEYS, names: COLOR_NAMES, title: "Who's Talking colors",
          reset: "Reset Who's Talking colors to the theme", color: Features.color
        })
      },
      general: [{ title: 'Radio', note: NOTE, numbers: ['hold_s', 'forget_s', 'last_count', 'highlight_pct'] }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(), more)); }

  var RadioSettings = { config: config, mount: mount, COLOR_NAMES: COLOR_NAMES, NOTE: NOTE };

  root.RadioSettings = RadioSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = RadioSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'radio_settings') {
    RadioSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
