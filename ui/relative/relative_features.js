// The `relative` settings section: its switches, numbers and orders with their
// defaults, and the normalisation every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Table = root.OmbrikTableFeatures || require('../table/table_features.js');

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
  var colId = Table.colId;
  var sw = Table.sw;
  var item = Table.item;
  var like = Table.like;

  var DISPLAY = [
    like('highlight_me'),
    like('auto_fit_driver'),
    like('compact_mode'),
    sw('same_width', 'display', 'Same width in every session', false, 'Keeps the panel at its default width in every session.'),
    sw('column_names', 'display', 'Column names', false,
      'A row of column names above the cars (shown by itself at 11 or more plain columns).'),
    sw('hide_pit_cars', 'display', 'Hide cars in the pits', false, 'Leaves cars on pit road and in their stalls out.',
      'core feed v1: pit_status'),
    like('show_tow'),
    sw('chase_flash', 'display', 'Attack and defend flash', true,
      'The rows right above and below yours pulse while that car of your class, on your lap, is within the attack and defend gap.'),
    like('me_text_color'),
    like('bold_me_name'),
    sw('gap_coloring', 'display', 'Color close gaps', true,
      'Gaps to cars of your class on your lap are colored when they are close (behind: very close and close; ahead: close).'),
    like('flash_pit_pills'),
    like('irating_change'),
    sw('lap_coloring', 'display', 'Color lapped and lapping cars', true,
      'Cars a lap or more ahead of you and cars a lap or more behind you get their own colors.'),
    like('hide_single_class_bar'),
    sw('show_number_badge', 'display', 'Car number badge', true, 'The car number in a badge of the class color.'),
    like('column_tints'),
    sw('off_track_flash', 'display', 'Off-track flash', false, 'A row blinks when its car leaves the track.',
      'core feed, optional field: is_off_track'),
    like('show_replay_tag'),
    like('use_general_size'),
    like('use_general_text'),
    like('use_general_opacity')
  ];

  var COLUMN_FEATURES = Table.columnFeatures(COLUMN_ORDER, FRESH_COLUMNS);

  var HEADER = [
    item('hdr_lap', 'header', 'Lap', true, 'Your lap, like "Lap 14 / 30".', 'core feed v1: lap, session.laps_total'),
    item('hdr_togo', 'header', 'To go', true, 'Laps to go to the flag.', 'core feed, optional field: fuel'),
    Table.flagChip(),
    like('hdr_sof'),
    item('hdr_pos', 'header', 'Position', true, 'Your class place of the cars in your class.', 'core feed v1: class_position'),
    like('hdr_track'),
    like('hdr_inc')
  ].concat(Table.conditionChips());

  var FOOTER = [
    item('ftr_last', 'footer', 'Last lap', true, 'Your last lap time.', 'core feed, optional field: last_lap_s'),
    item('ftr_best', 'footer', 'Best lap', true, 'Your best lap time.', 'core feed, optional field: best_lap_s')
  ];

  var SHARED_DISPLAY = Table.sharedDisplay();

  var VISIBILITY = ['visible', 'show_in_car', 'show_spotting', 'show_garage', 'show_spectating'].map(function (id) {
    return like(id);
  });

  var FEATURE_LIST = VISIBILITY.concat(DISPLAY.slice(0, 19), SHARED_DISPLAY, DISPLAY.slice(19), COLUMN_FEATURES, HEADER, FOOTER);

  var num = Table.num;
  var look = Table.lookNumber;
  var NUMBERS = Table.withFlagNumbers({
    rows_ahead: num(4, 0, 8, true, 'Cars shown ahead'),
    rows_behind: num(4, 0, 8, true, 'Cars shown behind'),
    overlay_width_px: look('overlay_width_px'),
    close_gap_s: num(0.5, 0.1, 5, false, 'Very close gap (s)'),
    warn_gap_s: num(1.0, 0.1, 10, false, 'Close gap (s)'),
    class_tint_pct: look('class_tint_pct'),
    class_bar_px: look('class_bar_px'),
    text_pct: look('text_pct'),
    off_flash_s: num(3, 1, 10, false, 'Off-track flash duration (s)'),
    chase_gap_s: num(2.0, 0.5, 10, false, 'Attack and defend gap (s)'),
    size_pct: look('size_pct'),
    logo_size_pct: look('logo_size_pct'),
    me_strength_pct: look('me_strength_pct'),
    me_bar_px: look('me_bar_px'),
    divider_opacity_pct: look('divider_opacity_pct'),
    divider_px: look('divider_px'),
    row_opacity_pct: look('row_opacity_pct'),
    opacity_pct: look('opacity_pct')
  });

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

  function resetColumns(st) {
    return engine.normalize(Table.freshLayout(engine.normalize(st), COLUMN_ORDER, FRESH_COLUMNS, ORDER.content, LAYOUT_V));
  }

  var COLUMNS = COLUMN_ORDER.slice();
  var GROUPS = Table.GROUPS.slice();

  var RelativeFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, fresh: fresh, resetColumns: resetColumns,
    setOn: engine.setOn, reorder: engine.reorder, nudge: engine.nudge, shownIds: engine.shownIds, hiddenIds: engine.hiddenIds,
    FEATURES: engine.FEATURES, GROUPS: GROUPS, ORDER: engine.ORDER, COLUMNS: COLUMNS, NUMBERS: engine.NUMBERS, TOKENS: Table.TOKENS,
    LAYOUT_V: LAYOUT_V, AUTO_NAMES_AT: AUTO_NAMES_AT, FRESH_COLUMNS: FRESH_COLUMNS, OLDER_COLUMNS: OLDER_COLUMNS, colId: colId
  };

  root.RelativeFeatures = RelativeFeatures;
  if (typeof module === 'object' && module.exports) module.exports = RelativeFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
