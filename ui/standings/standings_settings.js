// The Standings' settings page: the shared settings page mounted with the Standings'
// section, session, sample and own sections (Cars shown, the battle flash speed, the
// scroll keys).
(function (root) {
  'use strict';

  var Features = root.StandingsFeatures || require('./standings_features.js');
  var Session = root.StandingsSession || require('./standings_session.js');
  var Extra = root.StandingsSettingsExtra || require('./standings_settings_extra.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Table = root.OmbrikTableFeatures || require('../table/table_features.js');
  var KeyBox = root.OmbrikKeyBox || require('../settings/keys_ui.js');

  var SPEEDS = [['slow', 'Slow'], ['normal', 'Normal'], ['fast', 'Fast']];
  var DISPLAY = ['group_by_class', 'class_headers', 'highlight_me', 'bold_me_name', 'column_names', 'column_tints',
    'hide_single_class_bar', 'show_tow', 'irating_change', 'show_flags'];
  var COMBINED = Table.COMBINED;

  // "Battle flash speed": one button per pulse length, its tooltip the period per pulse.
  function speedButtons(body, api) {
    body.appendChild(Extra.choiceRow(body.ownerDocument, api, 'Battle flash speed', 'battle_speed', SPEEDS.map(function (s) {
      return [s[0], s[1], Cell.battleMs(s[0]) / 1000 + ' s per pulse'];
    })));
  }

  function config() {
    return {
      features: Features, session: Session, name: 'standings', title: 'Standings',
      // The stream boxes keep their own column lists: the way to them, under this list.
      listFoot: function (box, api) { if (root.OmbrikStreamListLink) root.OmbrikStreamListLink.footer(box, 'standings', null, api.invoke); },
      general: [
        { title: 'Display', features: DISPLAY.slice() },
        { title: 'Combined cells', features: COMBINED.slice() },
        KeyBox.scrollSection('standings', 'Standings')
      ],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'rows', name: 'Rows and highlights', ids: ['highlight_me', 'me_text_color', 'bold_me_name', 'column_tints',
          'compact_mode', 'auto_fit_driver', 'column_names', 'group_by_class', 'class_headers', 'hide_single_class_bar',
          'show_tow', 'show_replay_tag'] },
        { id: 'gaps', name: 'Gaps and iRating', ids: ['battle_flash', 'flash_pit_pills', 'irating_change'],
          numbers: ['battle_gap_s'], build: speedButtons },
        { id: 'cars', name: 'Cars shown', ids: [], build: Extra.build }
      ].concat(Table.settingsSections())
    };
  }

  // `more`: the page's own options beside the config (a test's bridge, timers, storage).
  function mount(page, win, more) {
    var api = page.mount(Object.assign(config(), more));
    if (win && win.document && typeof win.setInterval === 'function') Extra.watchShowing(win.document, api, win.setInterval.bind(win));
    return api;
  }

  var StandingsSettings = { config: config, mount: mount, speedButtons: speedButtons };

  root.StandingsSettings = StandingsSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = StandingsSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'standings_settings') {
    StandingsSettings.api = mount(root.OmbrikSettingsPage, root);
  }
})(typeof window !== 'undefined' ? window : globalThis);
