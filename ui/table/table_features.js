// What the table overlays share of their settings sections: the switches, header
// chips and look numbers that mean the same on every table (with their texts), the
// column switches, the fresh column layout, the colour tokens a table draws with and
// the Features sections every table's settings page ends with. Each family's
// `<kind>_features` builds its section from these and its own switches.
(function (root) {
  'use strict';

  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Columns = root.OmbrikColumns || require('./columns_shared.js');

  function colId(key) { return 'col_' + key; }

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }

  // A header or footer chip, with its Race / Quali / Practice choice.
  function item(id, group, name, def, description, needs) {
    var f = sw(id, group, name, def, description, needs);
    f.sessions = true;
    return f;
  }

  var SHARED = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('show_in_car', 'visibility', 'Show in the car', true, 'Show it while you are driving.', 'core feed: player_mode'),
    sw('show_spotting', 'visibility', 'Show while spotting', false, 'Show it while you are spotting.', 'core feed: player_mode'),
    sw('show_garage', 'visibility', 'Show in the garage', false, 'Show it while the garage screen is open.', 'core feed: player_mode'),
    sw('show_spectating', 'visibility', 'Show while spectating', false,
      'Show it while you watch another car; the list then centres on the watched car.', 'core feed: player_mode'),
    sw('highlight_me', 'display', 'Highlight my row', true,
      'Tints your own row, with a bar on its right edge.'),
    sw('auto_fit_driver', 'display', 'Fit the Driver column to names', true,
      'The Driver column fits the longest shown name: it grows at once and shrinks after about 10 s.'),
    sw('compact_mode', 'display', 'Compact', false, 'Tighter spacing, text about 10 % smaller.'),
    sw('show_tow', 'display', 'Show towed cars', true, 'A towed car keeps its row, with a TOW tag.', 'core feed v1: pit_status'),
    sw('me_text_color', 'display', 'My row text color', true, 'Your own row text in the "Selected driver text" color.'),
    sw('bold_me_name', 'display', 'Bold my name', true, 'Your own name in bold.'),
    sw('flash_pit_pills', 'display', 'Flash pit pills', true, 'The PIT status and the Pit time pulse while the car is on pit road.'),
    sw('irating_change', 'display', 'iRating change', true, 'The projected iRating change beside the iRating.',
      'core feed, optional field: irating_change'),
    sw('hide_single_class_bar', 'display', 'Hide class bar for one class', true, 'No class bar when the field has one class.'),
    sw('column_tints', 'display', 'Class tint', false, 'Tints each row in its class color.'),
    sw('show_replay_tag', 'display', 'REPLAY tag', true, 'A REPLAY tag while a replay is shown.', 'core feed: replay.active'),
    sw('use_general_size', 'size', 'Size: use general', true, 'Use the general overlay size instead of this overlay\'s own.'),
    sw('use_general_text', 'size', 'Text size: use general', true, 'Use the general text size instead of this overlay\'s own.'),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, 'Use the general opacity instead of this overlay\'s own.'),
    item('hdr_sof', 'header', 'SOF', true, 'Strength of field.', 'core feed, optional field: session.sof'),
    item('hdr_track', 'header', 'Track temperature', false, 'Track temperature in your units.',
      'core feed, optional field: session.track_temp_c'),
    item('hdr_inc', 'header', 'Incidents', false, 'Your own incident count.', 'core feed, optional field: incident_count')
  ];
  var BY_ID = {};
  SHARED.forEach(function (f) { BY_ID[f.id] = f; });

  // A copy of a shared switch or chip, with the family's default when it gives one.
  function like(id, def, extra) {
    return Object.assign({}, BY_ID[id], def === undefined ? {} : { default: def }, extra || {});
  }

  // The flag switches and the combined cells, as every table lists them.
  function sharedDisplay() {
    return Flags.FLAG_FEATURES.filter(function (f) { return f.group !== 'header'; })
      .concat(Cell.COMBO_FEATURES).map(function (f) { return Object.assign({}, f); });
  }

  function flagChip() {
    return Object.assign({}, Flags.FLAG_FEATURES.filter(function (f) { return f.id === 'hdr_flag'; })[0]);
  }

  function conditionChips() { return Cell.CONDITION_FEATURES.map(function (f) { return Object.assign({}, f); }); }

  // One switch per column in `order`, on by default when in `freshOn`.
  function columnFeatures(order, freshOn) {
    return order.map(function (key) {
      var d = Columns.DEFS.filter(function (x) { return x.key === key; })[0] || { name: key, help: '', needs: 'none' };
      return {
        id: colId(key), group: 'content', name: d.name, description: d.help, needs: d.needs,
        default: freshOn.indexOf(key) >= 0, sessions: true, column: key
      };
    });
  }

  function num(def, min, max, int, name) { return { def: def, min: min, max: max, int: int, name: name }; }
  var LOOK_NUMBERS = {
    overlay_width_px: num(0, 0, 3000, true, 'Maximum width (px), 0 = automatic'),
    class_tint_pct: num(22, 5, 60, true, 'Row tint opacity (%)'),
    class_bar_px: num(6, 2, 12, true, 'Class bar width (px)'),
    text_pct: num(100, 70, 200, true, 'Text size (%)'),
    size_pct: num(100, 50, 200, true, 'Overlay size (%)'),
    logo_size_pct: num(100, 40, 140, true, 'Car logo size (%)'),
    me_strength_pct: num(100, 0, 100, true, 'Selected driver highlight (%), 0 = no background'),
    me_bar_px: num(3, 0, 14, true, 'Bar on the right of my row (px)'),
    divider_opacity_pct: num(0, 0, 100, true, 'Row divider opacity (%)'),
    divider_px: num(1, 0, 3, true, 'Row divider thickness (px), 0 = off'),
    row_opacity_pct: num(100, 0, 100, true, 'Row background opacity (%)'),
    opacity_pct: num(100, 20, 100, true, 'Overlay opacity (%)')
  };

  // A copy of one of the look numbers every table has, with the same bounds.
  function lookNumber(key) { return Object.assign({}, LOOK_NUMBERS[key]); }

  // Adds the flag numbers to a family's numbers.
  function withFlagNumbers(numbers) {
    Object.keys(Flags.FLAG_NUMBERS).forEach(function (k) { numbers[k] = Object.assign({}, Flags.FLAG_NUMBERS[k]); });
    return numbers;
  }

  // The fresh column switches, every column in every session, the combined cells on,
  // the given order, no styles or widths, and the family's layout stamp (`n` normalised).
  function freshLayout(n, columns, freshOn, order, layoutV) {
    columns.forEach(function (key) {
      var id = colId(key);
      n.features[id] = freshOn.indexOf(key) >= 0;
      n.sessions[id] = Object.assign({}, n.sessions[id], { race: true, quali: true, practice: true });
    });
    Cell.COMBO_FEATURES.forEach(function (f) { n.features[f.id] = true; });
    n.content = order.slice();
    n.col_styles = {};
    n.col_widths = {};
    n.layout_v = layoutV;
    return n;
  }

  // The colour tokens a table overlay draws with, as the settings page lists them.
  var TOKENS = Tokens.MAIN_TOKENS.slice();
  Tokens.ADVANCED.forEach(function (g) {
    if (['panel', 'rows', 'status', 'classes', 'chips', 'gaps', 'columns'].indexOf(g.id) < 0) return;
    g.tokens.forEach(function (t) { if (TOKENS.indexOf(t) < 0) TOKENS.push(t); });
  });

  var COMBINED = Cell.COMBO_FEATURES.map(function (f) { return f.id; });

  // The Features sections every table's settings page ends with.
  function settingsSections() {
    return [
      { id: 'combined', name: 'Combined cells', ids: COMBINED.slice() },
      { id: 'flags', name: 'Flags', ids: ['show_flags', 'num_driver_flag'] },
      { id: 'columns', name: 'Columns', group: 'content' },
      { id: 'header', name: 'Header', group: 'header' },
      { id: 'footer', name: 'Footer', group: 'footer' },
      { id: 'size', name: 'Size and opacity', group: 'size' }
    ];
  }

  var OmbrikTableFeatures = {
    sw: sw, item: item, like: like, colId: colId, sharedDisplay: sharedDisplay, flagChip: flagChip,
    conditionChips: conditionChips, columnFeatures: columnFeatures, num: num, lookNumber: lookNumber,
    withFlagNumbers: withFlagNumbers, freshLayout: freshLayout, settingsSections: settingsSections,
    TOKENS: TOKENS, COMBINED: COMBINED, GROUPS: ['visibility', 'display', 'size', 'content', 'header', 'footer']
  };

  root.OmbrikTableFeatures = OmbrikTableFeatures;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTableFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
