// The `standings` settings section: its switches, numbers and orders with their
// defaults, the per-class car numbers, and the normalisation every reader of the
// section goes through (with the one-time Qualifying column stamps).
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Columns = root.OmbrikColumns || require('../table/columns_shared.js');
  var Table = root.OmbrikTableFeatures || require('../table/table_features.js');

  var LAYOUT_V = 127;
  var QUALI_V = 145;
  var IRQ_V = 160;
  var AUTO_NAMES_AT = 99;
  var CLASS_DEFAULT = 2;
  var PER_MAX_KEYS = 16;
  var PER_KEY_MAX = 80;
  var NAME_KEY_CHARS = 74;
  var LEADERS = { off: 0, leader: 1, top3: 3 };
  var BATTLE_SPEEDS = Cell.BATTLE_SPEEDS;

  var FRESH_COLUMNS = ['pos_gain', 'pos', 'num', 'logo', 'name', 'class_color', 'gap_leader', 'irating', 'tyre', 'license',
    'pit_since', 'status', 'pit_lap', 'pit_time', 'last_lap', 'best_lap', 'interval'];
  // What a section saved before the layout stamp existed shows for a column it never
  // set, in this order when it has no saved order of its own.
  var OLDER_COLUMNS = ['pos', 'num', 'logo', 'name', 'class_color', 'irating', 'license', 'gap_leader', 'interval',
    'last_lap', 'best_lap', 'status', 'pit_lap', 'pit_time', 'tyre', 'pit_since'];
  // The columns Qualifying keeps; every other column is switched off there once.
  var QUALI_ON = ['pos', 'num', 'logo', 'name', 'class_color', 'license', 'irating', 'best_lap', 'gap_leader', 'last_lap',
    'ir_change'];
  var REMOVED = ['class_shown', 'class_rows_per', 'top_n', 'around_me'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  var colId = Table.colId;
  var sw = Table.sw;
  var item = Table.item;
  // Switches that mean here what they mean on every table keep the shared texts.
  var like = Table.like;

  function withRest(first) {
    return first.concat(Columns.KEYS.filter(function (k) { return first.indexOf(k) < 0; }));
  }
  var COLUMN_ORDER = withRest(FRESH_COLUMNS);
  var OLDER_ORDER = withRest(OLDER_COLUMNS);

  var VISIBILITY = ['visible', 'show_in_car', 'show_spotting', 'show_garage', 'show_spectating'].map(function (id) {
    return like(id);
  });

  var DISPLAY = [
    sw('group_by_class', 'display', 'Group by class', true,
      'In a multiclass session each class is its own block under a header line. Off: the whole field by overall place. Practice and qualifying are always grouped.'),
    sw('class_headers', 'display', 'Class headers', true, 'A header line with the class name and its car count above each class block.'),
    like('highlight_me', true),
    like('me_text_color', true),
    like('bold_me_name', true),
    sw('column_names', 'display', 'Column names', true, 'A row of column names above the cars.'),
    like('column_tints', false),
    like('irating_change', true),
    like('auto_fit_driver', true),
    like('compact_mode', false),
    like('flash_pit_pills', true),
    sw('show_all_cars', 'display', 'Show all cars', false, 'Every car of the session shows; the Cars shown numbers are not used.'),
    sw('class_each', 'display', 'Set each class separately', false,
      'Each other class gets its own number of top cars instead of one number for all.'),
    sw('class_rows_hidden_hdr', 'display', 'Show header for hidden classes', false,
      'A class with no car shown still gets its header line.'),
    sw('battle_flash', 'display', 'Battle flash', true,
      'In a race the interval pulses while a car is within the battle gap of the car of its class right ahead.',
      'core feed v1: live_class_interval_s, live_interval_s'),
    like('hide_single_class_bar', true),
    like('show_tow', true),
    like('show_replay_tag', true)
  ];

  var SHARED_DISPLAY = Table.sharedDisplay();

  var SIZE = ['use_general_size', 'use_general_text', 'use_general_opacity'].map(function (id) { return like(id, true); });

  var COLUMN_FEATURES = Table.columnFeatures(COLUMN_ORDER, FRESH_COLUMNS);

  var HEADER = [
    item('hdr_session', 'header', 'Session', true, 'The session type, like "Race".', 'core feed v1: session.session_type'),
    item('hdr_laps', 'header', 'Laps', true, 'The leader\'s lap of the race distance, or the time to go in a timed session.',
      'core feed v1: lap, session.laps_total, session.time_remaining_s'),
    Table.flagChip(),
    like('hdr_sof', true),
    like('hdr_track', true),
    like('hdr_inc', true),
    item('hdr_clock', 'header', 'Clock', false, 'This computer\'s time of day (24 h).'),
    item('hdr_simtime', 'header', 'Sim time', false, 'The time of day in the session.',
      'core feed, optional field: session.time_of_day_s')
  ].concat(Table.conditionChips());

  var FOOTER = [
    item('ftr_cars', 'footer', 'Cars', false, 'The number of cars with a place.'),
    item('ftr_fastest', 'footer', 'Fastest lap', false, 'The fastest lap of the session so far.',
      'core feed, optional field: best_lap_s')
  ];

  var FEATURE_LIST = VISIBILITY.concat(DISPLAY, SHARED_DISPLAY, SIZE, COLUMN_FEATURES, HEADER, FOOTER);

  function num(def, min, max, int, name, step) {
    var n = Table.num(def, min, max, int, name);
    if (step) n.step = step;
    return n;
  }
  var NUMBERS = {
    battle_gap_s: num(0.3, 0.1, 1.0, false, 'Battle gap (s)', 0.05),
    other_shown: num(3, 0, 10, true, 'Top cars of every other class'),
    class_ahead: num(3, 0, 10, true, 'Cars ahead of you in your class'),
    class_behind: num(3, 0, 10, true, 'Cars behind you in your class')
  };
  // The look numbers every table has, with the same bounds.
  ['overlay_width_px', 'class_tint_pct', 'class_bar_px', 'size_pct', 'text_pct', 'logo_size_pct', 'me_strength_pct',
    'me_bar_px', 'divider_opacity_pct', 'divider_px', 'row_opacity_pct', 'opacity_pct'].forEach(function (k) {
    NUMBERS[k] = Table.lookNumber(k);
  });
  Table.withFlagNumbers(NUMBERS);

  var ORDER = {
    content: COLUMN_ORDER.map(colId),
    header: HEADER.map(function (f) { return f.id; }),
    footer: FOOTER.map(function (f) { return f.id; })
  };

  function stamped(raw) { return isNum(raw.layout_v) && raw.layout_v >= LAYOUT_V; }

  // The per-class numbers: the first 16 usable keys, each number rounded into 0..10.
  function perClass(raw) {
    var out = {};
    if (!isObj(raw)) return out;
    var n = 0;
    Object.keys(raw).forEach(function (k) {
      var v = raw[k];
      if (n >= PER_MAX_KEYS || !k || k.length > PER_KEY_MAX || !isNum(v)) return;
      out[k] = Math.max(0, Math.min(10, Math.round(v)));
      n++;
    });
    return out;
  }

  function fix(out, raw) {
    var savedF = isObj(raw.features) ? raw.features : {};
    if (!stamped(raw)) {
      OLDER_ORDER.forEach(function (key) {
        if (typeof savedF[colId(key)] !== 'boolean') out.features[colId(key)] = OLDER_COLUMNS.indexOf(key) >= 0;
      });
      var saved = out.content.slice(0, Array.isArray(raw.content) ? raw.content.length : 0).filter(function (id) {
        return raw.content.indexOf(id) >= 0;
      });
      out.content = saved.concat(OLDER_ORDER.map(colId).filter(function (id) { return saved.indexOf(id) < 0; }));
    } else if (!isObj(raw.col_styles)) {
      // A section stamped at install that never held a column style starts with a plain tyre.
      out.col_styles.tyre = 'plain';
    }
    if (isNum(raw.layout_v)) out.layout_v = Math.round(raw.layout_v);
    if (savedF.class_rows === false && typeof savedF.show_all_cars !== 'boolean') out.features.show_all_cars = true;

    out.class_leaders = Object.prototype.hasOwnProperty.call(LEADERS, raw.class_leaders) ? raw.class_leaders : 'top3';
    out.battle_speed = Object.prototype.hasOwnProperty.call(BATTLE_SPEEDS, raw.battle_speed) ? raw.battle_speed : 'slow';
    out.other_per = out.features.class_each ? perClass(raw.other_per) : {};
    out.rows_mode = 'all';

    if (raw.quali_v !== QUALI_V) {
      COLUMN_ORDER.forEach(function (key) {
        if (QUALI_ON.indexOf(key) < 0) out.sessions[colId(key)].quali = false;
      });
    } else if (raw.irq_v !== IRQ_V) {
      out.sessions.col_ir_change.quali = true;
    }
    out.quali_v = QUALI_V;
    out.irq_v = IRQ_V;
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURE_LIST, NUMBERS: NUMBERS, ORDER: ORDER, fix: fix });

  function fresh() { return engine.normalize({ layout_v: LAYOUT_V }); }

  // The tables' fresh layout, and the Qualifying set is applied again.
  function resetColumns(st) {
    var n = Table.freshLayout(engine.normalize(st), COLUMN_ORDER, FRESH_COLUMNS, ORDER.content, LAYOUT_V);
    delete n.quali_v;
    delete n.irq_v;
    return engine.normalize(n);
  }

  // The per-class number is kept under the class name, so it follows the class into a
  // session that gives it another id.
  function classNameKey(c) {
    var name = typeof c === 'string' ? c : isObj(c) ? (typeof c.name === 'string' ? c.name : c.class_name) : '';
    return typeof name === 'string' && name ? 'name:' + name.slice(0, NAME_KEY_CHARS) : '';
  }

  function otherShown(st, key, name) {
    if (!st || !st.features || !st.features.class_each) return isNum(st && st.other_shown) ? st.other_shown : NUMBERS.other_shown.def;
    var per = isObj(st.other_per) ? st.other_per : {};
    var nk = classNameKey(name);
    if (nk && isNum(per[nk])) return per[nk];
    if (key && isNum(per[key])) return per[key];
    return CLASS_DEFAULT;
  }

  var StandingsFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, fresh: fresh, resetColumns: resetColumns,
    setOn: engine.setOn, reorder: engine.reorder, nudge: engine.nudge, shownIds: engine.shownIds, hiddenIds: engine.hiddenIds,
    otherShown: otherShown, classNameKey: classNameKey,
    FEATURES: engine.FEATURES, GROUPS: Table.GROUPS.slice(), ORDER: engine.ORDER,
    NUMBERS: engine.NUMBERS, COLUMNS: COLUMN_ORDER.slice(), COLUMN_IDS: COLUMN_ORDER.map(colId), DEFAULT_ON: FRESH_COLUMNS,
    LEGACY_ON: OLDER_COLUMNS, QUALI_ON: QUALI_ON, QUALI_V: QUALI_V, IRQ_V: IRQ_V, LAYOUT_V: LAYOUT_V, LEADERS: LEADERS,
    BATTLE_SPEEDS: BATTLE_SPEEDS, CLASS_DEFAULT: CLASS_DEFAULT, AUTO_NAMES_AT: AUTO_NAMES_AT, REMOVED: REMOVED,
    TOKENS: Table.TOKENS
  };

  root.StandingsFeatures = StandingsFeatures;
  if (typeof module === 'object' && module.exports) module.exports = StandingsFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
