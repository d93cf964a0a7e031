// The `relative` settings section: its switches, numbers and orders with their
// defaults, and the normalisation every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Flags = root.OmbrikFlags || require('../runtime/flags_shared.js');
  var Columns = root.OmbrikColumns || require('../table/columns_shared.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');

  var LAYOUT_V = 127;
  var AUTO_NAMES_AT = 11;

  // The shared column order with the pill group moved behind the gap.
  var COLUMN_ORDER = ['pos', 'class_color', 'num', 'logo', 'name', 'flag', 'license', 'irating', 'gap', 'status', 'pit_lap',
    'pit_time', 'tyre', 'pit_since', 'last_lap', 'best_lap', 'pit_stops', 'incidents', 'team', 'interval', 'gap_leader',
    'lap_delta', 'lap_delta_3', 'pos_gain', 'ir_change', 'avg_five', 'avg_ten', 'pit_box', 'push_pass', 'joker'];
  var FRESH_COLUMNS = ['pos', 'class_color', 'num', 'logo', 'name', 'irating', 'gap'];
  // What a section saved before the layout stamp existed shows for a column it never set.
  var OLDER_COLUMNS = ['pos', 'class_color', 'num', 'logo', 'name', 'status', 'license', 'irating', 'gap', 'pit_lap',
    'pit_time', 'tyre', 'pit_since'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function colId(key) { return 'col_' + key; }

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }

  var DISPLAY = [
    sw('highlight_me', 'display', 'Highlight my row', true,
      'Tints your own row, with a bar on its right edge.'),
    sw('auto_fit_driver', 'display', 'Fit the Driver column to names', true,
      'The Driver column fits the longest shown name: it grows at once and shrinks after about 10 s.'),
    sw('compact_mode', 'display', 'Compact', false, 'Tighter spacing, text about 10 % smaller.'),
    sw('same_width', 'display', 'Same width in every session', false, 'Keeps the panel at its default width in every session.'),
    sw('column_names', 'display', 'Column names', false,
      'A row of column names above the cars (shown by itself at 11 or more plain columns).'),
    sw('hide_pit_cars', 'display', 'Hide cars in the pits', false, 'Leaves cars on pit road and in their stalls out.',
      'core feed v1: pit_status'),
    sw('show_tow', 'display', 'Show towed cars', true, 'A towed car keeps its row, with a TOW tag.', 'core feed v1: pit_status'),
    sw('chase_flash', 'display', 'Attack and defend flash', true,
      'The rows right above and below yours pulse while that car of your class, on your lap, is within the attack and defend gap.'),
    sw('me_text_color', 'display', 'My row text color', true, 'Your own row text in the "Selected driver text" color.'),
    sw('bold_me_name', 'display', 'Bold my name', true, 'Your own name in bold.'),
    sw('gap_coloring', 'display', 'Color close gaps', true,
      'Gaps to cars of your class on your lap are colored when they are close (behind: very close and close; ahead: close).'),
    sw('flash_pit_pills', 'display', 'Flash pit pills', true, 'The PIT status and the Pit time pulse while the car is on pit road.'),
    sw('irating_change', 'display', 'iRating change', true, 'The projected iRating change beside the iRating.',
      'core feed, optional field: irating_change'),
    sw('lap_coloring', 'display', 'Color lapped and lapping cars', true,
      'Cars a lap or more ahead of you and cars a lap or more behind you get their own colors.'),
    sw('hide_single_class_bar', 'display', 'Hide class bar for one class', true, 'No class bar when the field has one class.'),
    sw('show_number_badge', 'display', 'Car number badge', true, 'The car number in a badge of the class color.'),
    sw('column_tints', 'display', 'Class tint', false, 'Tints each row in its class color.'),
    sw('off_track_flash', 'display', 'Off-track flash', false, 'A row blinks when its car leaves the track.',
      'core feed, optional field: is_off_track'),
    sw('show_replay_tag', 'display', 'REPLAY tag', true, 'A REPLAY tag while a replay is shown.', 'core feed: replay.active'),
    sw('use_general_size', 'size', 'Size: use general', true, 'Use the general overlay size instead of this overlay\'s own.'),
    sw('use_general_text', 'size', 'Text size: use general', true, 'Use the general text size instead of this overlay\'s own.'),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, 'Use the general opacity instead of this overlay\'s own.')
  ];

  var COLUMN_FEATURES = COLUMN_ORDER.map(function (key) {
    var d = Columns.DEFS.filter(function (x) { return x.key === key; })[0] || { name: key, help: '', needs: 'none' };
    return {
      id: colId(key), group: 'content', name: d.name, description: d.help, needs: d.needs,
      default: FRESH_COLUMNS.indexOf(key) >= 0, sessions: true, column: key
    };
  });

  function item(id, group, name, def, description, needs) {
    var f = sw(id, group, name, def, description, needs);
    f.sessions = true;
    return f;
  }

  var HDR_FLAG = Flags.FLAG_FEATURES.filter(function (f) { return f.id === 'hdr_flag'; })[0];
  var HEADER = [
    item('hdr_lap', 'header', 'Lap', true, 'Your lap, like "Lap 14 / 30".', 'core feed v1: lap, session.laps_total'),
    item('hdr_togo', 'header', 'To go', true, 'Laps to go to the flag.', 'core feed, optional field: fuel'),
    Object.assign({}, HDR_FLAG),
    item('hdr_sof', 'header', 'SOF', true, 'Strength of field.', 'core feed, optional field: session.sof'),
    item('hdr_pos', 'header', 'Position', true, 'Your class place of the cars in your class.', 'core feed v1: class_position'),
    item('hdr_track', 'header', 'Track temperature', false, 'Track temperature in your units.',
      'core feed, optional field: session.track_temp_c'),
    item('hdr_inc', 'header', 'Incidents', false, 'Your own incident count.', 'core feed, optional field: incident_count')
  ].concat(Cell.CONDITION_FEATURES.map(function (f) { return Object.assign({}, f); }));

  var FOOTER = [
    item('ftr_last', 'footer', 'Last lap', true, 'Your last lap time.', 'core feed, optional field: last_lap_s'),
    item('ftr_best', 'footer', 'Best lap', true, 'Your best lap time.', 'core feed, optional field: best_lap_s')
  ];

  var SHARED_DISPLAY = Flags.FLAG_FEATURES.filter(function (f) { return f.group !== 'header'; })
    .concat(Cell.COMBO_FEATURES).map(function (f) { return Object.assign({}, f); });

  var VISIBILITY = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('show_in_car', 'visibility', 'Show in the car', true, 'Show it while you are driving.', 'core feed: player_mode'),
    sw('show_spotting', 'visibility', 'Show while spotting', false, 'Show it while you are spotting.', 'core feed: player_mode'),
    sw('show_garage', 'visibility', 'Show in the garage', false, 'Show it while the garage screen is open.', 'core feed: player_mode'),
    sw('show_spectating', 'visibility', 'Show while spectating', false,
      'Show it while you watch another car; the list then centres on the watched car.', 'core feed: player_mode')
  ];

  var FEATURE_LIST = VISIBILITY.concat(DISPLAY.slice(0, 19), SHARED_DISPLAY, DISPLAY.slice(19), COLUMN_FEATURES, HEADER, FOOTER);

  function num(def, min, max, int, name) { return { def: def, min: min, max: max, int: int, name: name }; }
  var NUMBERS = {
    rows_ahead: num(4, 0, 8, true, 'Cars shown ahead'),
    rows_behind: num(4, 0, 8, true, 'Cars shown behind'),
    overlay_width_px: num(0, 0, 3000, true, 'Maximum width (px), 0 = automatic'),
    close_gap_s: num(0.5, 0.1, 5, false, 'Very close gap (s)'),
    warn_gap_s: num(1.0, 0.1, 10, false, 'Close gap (s)'),
    class_tint_pct: num(22, 5, 60, true, 'Row tint opacity (%)'),
    class_bar_px: num(6, 2, 12, true, 'Class bar width (px)'),
    text_pct: num(100, 70, 200, true, 'Text size (%)'),
    off_flash_s: num(3, 1, 10, false, 'Off-track flash duration (s)'),
    chase_gap_s: num(2.0, 0.5, 10, false, 'Attack and defend gap (s)'),
    size_pct: num(100, 50, 200, true, 'Overlay size (%)'),
    logo_size_pct: num(100, 40, 140, true, 'Car logo size (%)'),
    me_strength_pct: num(100, 0, 100, true, 'Selected driver highlight (%), 0 = no background'),
    me_bar_px: num(3, 0, 14, true, 'Bar on the right of my row (px)'),
    divider_opacity_pct: num(0, 0, 100, true, 'Row divider opacity (%)'),
    divider_px: num(1, 0, 3, true, 'Row divider thickness (px), 0 = off'),
    row_opacity_pct: num(100, 0, 100, true, 'Row background opacity (%)'),
    opacity_pct: num(100, 20, 100, true, 'Overlay opacity (%)')
  };
  Object.keys(Flags.FLAG_NUMBERS).forEach(function (k) { NUMBERS[k] = Object.assign({}, Flags.FLAG_NUMBERS[k]); });

  var ORDER = {
    content: COLUMN_ORDER.map(colId),
    header: HEADER.map(function (f) { return f.id; }),
    footer: FOOTER.map(function (f) { return f.id; })
  };

  function stamped(raw) { return isObj(raw) && isNum(raw.layout_v) && raw.layout_v >= LAYOUT_V; }

  function fix(out, raw) {
    var savedF = isObj(raw.features) ? raw.features : {};
    if (!stamped(raw)) {
      COLUMN_ORDER.forEach(function (key) {
        if (typeof savedF[colId(key)] !== 'boolean') out.features[colId(key)] = OLDER_COLUMNS.indexOf(key) >= 0;
      });
    }
    if (isNum(raw.layout_v)) out.layout_v = Math.round(raw.layout_v);
    if (out.warn_gap_s < out.close_gap_s) out.warn_gap_s = out.close_gap_s;
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURE_LIST, NUMBERS: NUMBERS, ORDER: ORDER, fix: fix });

  // A fresh install's section: the current column defaults, stamped.
  function fresh() { return engine.normalize({ layout_v: LAYOUT_V }); }

  // The fresh column switches, every column in every session, the combined cells on,
  // the given order, no styles or widths, and the current layout stamp (`n` normalised).
  function freshLayout(n, columns, freshOn, order) {
    columns.forEach(function (key) {
      var id = colId(key);
      n.features[id] = freshOn.indexOf(key) >= 0;
      n.sessions[id] = Object.assign({}, n.sessions[id], { race: true, quali: true, practice: true });
    });
    Cell.COMBO_FEATURES.forEach(function (f) { n.features[f.id] = true; });
    n.content = order.slice();
    n.col_styles = {};
    n.col_widths = {};
    n.layout_v = LAYOUT_V;
    return n;
  }

  function resetColumns(st) {
    return engine.normalize(freshLayout(engine.normalize(st), COLUMN_ORDER, FRESH_COLUMNS, ORDER.content));
  }

  var COLUMNS = COLUMN_ORDER.slice();
  var GROUPS = ['visibility', 'display', 'size', 'content', 'header', 'footer'];

  // The colour tokens a table overlay draws with, as the settings page lists them.
  var TOKENS = Tokens.MAIN_TOKENS.slice();
  Tokens.ADVANCED.forEach(function (g) {
    if (['panel', 'rows', 'status', 'classes', 'chips', 'gaps', 'columns'].indexOf(g.id) < 0) return;
    g.tokens.forEach(function (t) { if (TOKENS.indexOf(t) < 0) TOKENS.push(t); });
  });

  var RelativeFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, fresh: fresh, resetColumns: resetColumns,
    setOn: engine.setOn, reorder: engine.reorder, nudge: engine.nudge, shownIds: engine.shownIds, hiddenIds: engine.hiddenIds,
    FEATURES: engine.FEATURES, GROUPS: GROUPS, ORDER: engine.ORDER, COLUMNS: COLUMNS, NUMBERS: engine.NUMBERS, TOKENS: TOKENS,
    LAYOUT_V: LAYOUT_V, AUTO_NAMES_AT: AUTO_NAMES_AT, FRESH_COLUMNS: FRESH_COLUMNS, OLDER_COLUMNS: OLDER_COLUMNS, colId: colId,
    freshLayout: freshLayout
  };

  root.RelativeFeatures = RelativeFeatures;
  if (typeof module === 'object' && module.exports) module.exports = RelativeFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
