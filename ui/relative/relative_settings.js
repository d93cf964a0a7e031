// The Relative's settings page: the shared settings page mounted with the Relative's
// section, session and sample, and its own General (with the scroll keys) and Features
// sections.
(function (root) {
  'use strict';

  var Features = root.RelativeFeatures || require('./relative_features.js');
  var Session = root.RelativeSession || require('./relative_session.js');
  var Table = root.OmbrikTableFeatures || require('../table/table_features.js');
  var Logic = root.RelativeLogic || require('./relative_logic.js');
  var KeyBox = root.OmbrikKeyBox || require('../settings/keys_ui.js');

  var DISPLAY = ['highlight_me', 'me_text_color', 'bold_me_name', 'column_names', 'column_tints', 'show_number_badge',
    'hide_single_class_bar', 'show_tow', 'hide_pit_cars', 'irating_change', 'show_flags'];
  var COMBINED = Table.COMBINED;

  function config() {
    return {
      features: Features, session: Session, name: 'relative', title: 'Relative',
      // The stream boxes keep their own column lists: the way to them, under this list.
      listFoot: function (box, api) { if (root.OmbrikStreamListLink) root.OmbrikStreamListLink.footer(box, 'relative', null, api.invoke); },
      flasher: Logic.offFlasher, alerter: Logic.flagAlerter,
      general: [
        { title: 'Cars around you', numbers: ['rows_ahead', 'rows_behind'] },
        { title: 'Display', features: DISPLAY.slice() },
        { title: 'Combined cells', features: COMBINED.slice() },
        { title: 'Off-track flash', features: ['off_track_flash'], numbers: ['off_flash_s'] },
        KeyBox.scrollSection('relative', 'Relative')
      ],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'rows', name: 'Rows and highlights', ids: ['highlight_me', 'me_text_color', 'bold_me_name', 'column_tints',
          'show_number_badge', 'compact_mode', 'auto_fit_driver', 'same_width', 'column_names', 'hide_single_class_bar',
          'show_tow', 'hide_pit_cars', 'lap_coloring', 'off_track_flash', 'show_replay_tag'], numbers: ['rows_ahead', 'rows_behind'] },
        { id: 'gaps', name: 'Gaps and iRating', ids: ['gap_coloring', 'chase_flash', 'flash_pit_pills', 'irating_change'],
          numbers: ['close_gap_s', 'warn_gap_s', 'chase_gap_s'] }
      ].concat(Table.settingsSections())
    };
  }

  // `more`: the page's own options beside the config (a test's bridge, timers, storage).
  function mount(page, more) { return page.mount(Object.assign(config(), more)); }

  var RelativeSettings = { config: config, mount: mount };

  root.RelativeSettings = RelativeSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = RelativeSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'relative_settings') {
    RelativeSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
