// The overlays' own colour tokens (rows, chips, columns, per-overlay parts), declared
// once with their defaults and the rules by which they follow the theme's main colours.
// All of them live in the one shared theme, so a change shows on every overlay.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('./theme.js');

  var TOKENS = [];

  function add(id, group, def, name, extra) {
    var t = { id: id, group: group, name: name, def: def };
    if (extra) for (var k in extra) t[k] = extra[k];
    TOKENS.push(t);
  }

  // Rows and chips.
  [
    ['me_tint', '@accent', 'Your row tint'],
    ['me_text', '@accent', 'Selected driver text'],
    ['me_bar', '@accent', 'Your row bar'],
    ['pit_car', '#9AA6BD', 'Cars in pits (name and number)'],
    ['lapped_ahead', '#FF8A4C', 'Cars lapping you (a lap or more ahead of you)'],
    ['lapped_behind', '#4DA3FF', 'Cars you have lapped (a lap or more behind you)'],
    ['laptime_text', '#F2F5FA', 'Lap time text'],
    ['laptime_best', '#C77DFF', 'Best lap time text'],
    ['pit_info', '#AAB4CC', 'Pit stops text'],
    ['stint_text', '#AAB4CC', 'Current stint text'],
    ['inc_c', '#FF8A5B', 'Incidents text'],
    ['battle', '#FF2D95', 'Battle flash'],
    ['delta_faster', '#00FF66', 'Delta faster'],
    ['delta_slower', '#FF3030', 'Delta slower'],
    ['pos_gained', '#00FF66', 'Positions gained'],
    ['pos_lost', '#FF3030', 'Positions lost'],
    ['gap_behind_close', '#FF5A5A', 'Car behind close'],
    ['gap_ahead_close', '#3DFF8F', 'Car ahead close'],
    ['cls_1', '#FF3B6B', 'Class 1'], ['cls_2', '#3D8BFF', 'Class 2'], ['cls_3', '#FFB020', 'Class 3'],
    ['cls_4', '#2BB673', 'Class 4'], ['cls_5', '#B26BFF', 'Class 5'], ['cls_6', '#17C3C3', 'Class 6']
  ].forEach(function (r) { add(r[0], 'rel', r[1], r[2]); });

  // Licence chips: the sim's own licence colours.
  var LICENSES = [
    ['r', '#FC0706', '#FFFFFF', 'Rookie (R)'], ['d', '#FC8A27', '#000000', 'Class D'],
    ['c', '#FEEC04', '#000000', 'Class C'], ['b', '#00C702', '#FFFFFF', 'Class B'],
    ['a', '#0153DB', '#FFFFFF', 'Class A'], ['pro', '#000000', '#FFFFFF', 'Pro'],
    ['wc', '#2B2B2B', '#FFD700', 'Pro/WC']
  ];
  var LICENSE_CLASSES = LICENSES.map(function (l) { return l[0]; });
  LICENSES.forEach(function (l) {
    add('lic_' + l[0], 'lic', l[1], l[3] + ' chip fill');
    add('lic_' + l[0] + '_text', 'lic', l[2], l[3] + ' chip text');
  });

  add('off_flash', 'rel', '#FF8A4C', 'Off-track flash');
  add('num_text_dark', 'rel', '#000000', 'Car number text on a light class color');
  add('num_text_light', 'rel', '#FFFFFF', 'Car number text on a dark class color');
  add('border', 'panel', '#FFFFFF', 'Panel border');
  add('divider', 'panel', '#FFFFFF', 'Dividers between rows');
  add('chip', 'rel', '#F4F6FA', 'iRating chip');
  add('chip_text', 'rel', '#0E121B', 'iRating chip text');
  add('ir_up', 'rel', '#0A8A3E', 'iRating up');
  add('ir_down', 'rel', '#D12424', 'iRating down');

  // Status pills.
  var STATUSES = [
    { kind: 'pit', label: 'PIT', name: 'PIT (in the pits)', text: '@pit' },
    { kind: 'out', label: 'OUT', name: 'OUT (out lap)', text: '@pit' },
    { kind: 'tow', label: 'TOW', name: 'TOW (towed)', text: '@off' },
    { kind: 'dq', label: 'DQ', name: 'DQ (disqualified)', text: '@off' }
  ];
  function statusTokens(kind) { return ['st_' + kind + '_bg', 'st_' + kind + '_text']; }
  STATUSES.forEach(function (s) {
    add('st_' + s.kind + '_bg', 'status', '@bar', s.name + ' pill', { status: s.kind, sample: s.label });
    add('st_' + s.kind + '_text', 'status', s.text, s.name + ' text', { status: s.kind, sample: s.label });
  });

  // Fuel Calculator.
  var PIT_BANNER_TOKENS = [];
  [
    ['wait', 'Pit banner: not open yet', '@bar', '@bar_text'],
    ['now', 'Pit banner: pit now', '#3DFF8F', '#141821'],
    ['late', 'Pit banner: closing / late', '#FF5A5A', '#FFFFFF'],
    ['none', 'Pit banner: no stop needed', '#1F5940', '#F4F6FA']
  ].forEach(function (b) {
    add('pb_' + b[0] + '_bg', 'fuel', b[2], b[1] + ' (background)');
    add('pb_' + b[0] + '_text', 'fuel', b[3], b[1] + ' (text)');
    PIT_BANNER_TOKENS.push('pb_' + b[0] + '_bg', 'pb_' + b[0] + '_text');
  });
  add('fu_bar', 'fuel', '@accent', 'Fuel bar (Fuel Calculator)');
  add('fu_target', 'fuel', '@accent', 'Target highlight (Fuel Calculator)');
  add('fu_now_ok', 'fuel', '@delta_faster', 'Fuel per lap on target (Fuel Calculator)');
  add('fu_now_over', 'fuel', '@pit', 'Fuel per lap over target (Fuel Calculator)');
  add('fu_in_tank', 'fuel', '@accent', 'Fuel in the tank (Fuel Calculator)');
  add('fu_in_tank_label', 'fuel', '@dim', 'Fuel in the tank label (Fuel Calculator)');

  // Telemetry.
  add('tm_throttle', 'telemetry', '@delta_faster', 'Throttle (Telemetry)');
  add('tm_brake', 'telemetry', '@delta_slower', 'Brake (Telemetry)');
  add('tm_clutch', 'telemetry', '#3FA9F5', 'Clutch (Telemetry)');
  add('tm_shift_up', 'telemetry', '@accent', 'Shift marker: upshift (Telemetry)');
  add('tm_shift_down', 'telemetry', '@pit', 'Shift marker: downshift (Telemetry)');

  // Track Map (its pit-loss stretch comes last in the whole list).
  [
    ['map_track', '#2B7BFF', 'Track line'], ['map_outline', '@bg', 'Outline'], ['map_ghost', '@accent', 'Ghost car'],
    ['map_me', '@accent', 'My car ring'], ['map_label', '@bg', 'Labels'], ['map_turn', '@text', 'Turn labels'],
    ['map_halo', '@accent', 'Halos'], ['map_pit', '@pit', 'Pit lane'],
    ['map_sf', '#FFFFFF', 'Start/finish line', true], ['map_sf_check', '#0A0F1A', 'Start/finish checker', true],
    ['map_sector', '@dim', 'Sector marks'], ['map_turn_edge', '#0A0F1A', 'Turn label edge', true],
    ['map_me_fill', '@text', 'My car fill'], ['map_me_inner', '#FFFFFF', 'My car inner ring', true],
    ['map_car', '@text', 'Other cars, single class'], ['map_car_edge', '#0A0F1A', 'Car edge', true],
    ['map_leader_ring', '#FFFFFF', 'Overall-leader ring', true], ['map_pit_car', '#0A0F1A', 'Pit-road cars', true],
    ['map_bg', '@bg', 'Background']
  ].forEach(function (m) { add(m[0], 'trackmap', m[1], m[2] + ' (Track Map)', m[3] ? { fixed: true } : null); });

  // Pit Limiter: every plain default is fixed.
  [
    ['pl_on', '#2BD46B', 'Limiter on bar'], ['pl_on_text', '#062A14', 'Limiter on text'],
    ['pl_off', '#E5333F', 'Limiter off bar'], ['pl_off_text', '#FFE3E5', 'Limiter off text'],
    ['pl_box', '#3D8BFF', 'In box bar'], ['pl_box_text', '#F4F6FA', 'In box text'],
    ['pl_dist', '#33D6FF', 'Distance bar'], ['pl_speed_bg', '@bar', 'Speed row'],
    ['pl_speed_ok', '#2BD46B', 'Speed at or under the limit'], ['pl_speed_warn', '#FFC93C', 'Speed a little over'],
    ['pl_speed_over', '#FF8A92', 'Speed over on pit road'], ['pl_brake', '#FFC93C', 'Brake / Slow down bar'],
    ['pl_brake_text', '#1A1300', 'Brake / Slow down text'], ['pl_go', '@pl_on', 'GO bar'],
    ['pl_go_text', '@pl_on_text', 'GO text'], ['pl_warn', '@pl_off', 'Turn on limiter bar'],
    ['pl_warn_text', '@pl_off_text', 'Turn on limiter text']
  ].forEach(function (p) {
    add(p[0], 'pitlimiter', p[1], p[2] + ' (Pit Limiter)', p[1].charAt(0) === '#' ? { fixed: true } : null);
  });

  // Track Rejoin and Blind Spot.
  add('rj_far', 'trackaware', '@dim', 'Hazard far (Track Rejoin)');
  add('rj_mid', 'trackaware', '@pit', 'Hazard closer (Track Rejoin)');
  add('rj_near', 'trackaware', '@gap_behind_close', 'Hazard near / Yield (Track Rejoin)');
  add('rj_clear', 'trackaware', '@gap_ahead_close', 'Rejoin / clear (Track Rejoin)');
  add('bs_marker', 'trackaware', '@gap_behind_close', 'Car beside you (Blind Spot)');
  add('bs_clear', 'trackaware', '@gap_ahead_close', 'Clear (Blind Spot)');
  add('bs_me', 'trackaware', '@accent', 'Your car outline (Blind Spot)');
  add('bs_idle', 'trackaware', '@dim', 'Idle outline (Blind Spot)');

  // ABS and Pit Dash, all fixed.
  [
    ['abs_active', '#FFD21F', 'ABS active (ABS overlay, Pit Dash ABS)'],
    ['pd_bb', '#FF5A5A', 'Brake bias (Pit Dash)'], ['pd_bb_fine', '#FF8F8F', 'Brake bias fine (Pit Dash)'],
    ['pd_bb_peak', '#B57BFF', 'Peak brake bias (Pit Dash)'], ['pd_tc', '#3D8BFF', 'Traction control (Pit Dash)'],
    ['pd_tc2', '#7FB2FF', 'TC2+ (Pit Dash)'], ['pd_map', '#2BD46B', 'Map (Pit Dash)'],
    ['pd_engbrake', '#A6E22E', 'Engine braking (Pit Dash)'], ['pd_deploy', '#33D6FF', 'Deploy mode (Pit Dash)'],
    ['pd_deploy_fixed', '#8FE3FF', 'Fixed deploy (Pit Dash)'], ['pd_regen', '#C77DFF', 'Regen (Pit Dash)'],
    ['pd_farb', '#FF6FB5', 'Front anti-roll bar (Pit Dash)'], ['pd_rarb', '#3FE0B0', 'Rear anti-roll bar (Pit Dash)'],
    ['pd_refuel', '#FF8A4C', 'Refuel (Pit Dash)']
  ].forEach(function (c) { add(c[0], 'carsetup', c[1], c[2], { fixed: true }); });

  // Columns: key, name, pill tag label (null: not drawn as a pill), text token, what it
  // follows ('text', 'dim', or a fixed default), the pill background when another token,
  // and the tokens the column already owns.
  var ST_ALL = [].concat.apply([], STATUSES.map(function (s) { return statusTokens(s.kind); }));
  var LIC_ALL = [].concat.apply([], LICENSE_CLASSES.map(function (c) { return ['lic_' + c, 'lic_' + c + '_text']; }));
  function col(key, name, pill, text, follows, own, pillBg) {
    return { key: key, name: name, pill: pill, text: text, follows: follows, own: own || [], pillBg: pillBg || null };
  }
  var COLUMN_COLORS = [
    col('pos', 'Position', null, 'col_pos_text', 'text'),
    col('num', 'Car number', null, null, null, ['num_text_dark', 'num_text_light']),
    col('name', 'Driver', null, 'col_name_text', 'text', ['lapped_ahead', 'lapped_behind']),
    col('status', 'Status', null, null, null, ST_ALL),
    col('license', 'License', 'LIC', 'col_license_text', 'text', LIC_ALL),
    col('irating', 'iRating', 'IR', 'chip_text', null, ['chip', 'chip_text', 'ir_up', 'ir_down'], 'chip'),
    col('tyre', 'Tyre', '', 'col_tyre_text', 'text'),
    col('gap', 'Gap', null, null, null, ['gap_time', 'gap_ahead_close', 'gap_behind_close']),
    col('last_lap', 'Last lap', null, 'laptime_text', null, ['laptime_text']),
    col('best_lap', 'Best lap', null, 'laptime_best', null, ['laptime_best']),
    col('pit_stops', 'Pit stops', 'STOPS', 'pit_info', null, ['pit_info']),
    col('pit_lap', 'Pit lap', 'PIT', 'col_pit_lap_text', '#FFD166'),
    col('pit_time', 'Pit time', 'STOP', 'col_pit_time_text', '#FFD166'),
    col('pit_since', 'Stint', 'S', 'stint_text', null, ['stint_text']),
    col('incidents', 'Incidents', 'INC', 'inc_c', null, ['inc_c']),
    col('team', 'Team', null, 'col_team_text', 'dim'),
    col('interval', 'Interval', null, 'col_interval_text', 'dim', ['battle']),
    col('gap_leader', 'Gap to leader', null, 'col_gap_leader_text', 'dim'),
    col('lap_delta', 'Lap delta', '\u0394', 'col_lap_delta_text', 'dim', ['delta_faster', 'delta_slower']),
    col('lap_delta_3', '3-lap delta', '3\u0394', 'col_lap_delta_3_text', 'dim', ['delta_faster', 'delta_slower']),
    col('pos_gain', 'Positions gained', 'POS', 'col_pos_gain_text', 'dim', ['pos_gained', 'pos_lost']),
    col('ir_change', 'Predicted iRating', null, 'col_ir_change_text', 'dim'),
    col('avg_five', 'Avg lap 5', null, 'col_avg_five_text', 'dim'),
    col('avg_ten', 'Avg lap 10', null, 'col_avg_ten_text', 'dim'),
    col('pit_box', 'Pit box', 'BOX', 'col_pit_box_text', 'dim'),
    col('push_pass', 'Push to pass', 'P2P', 'col_push_pass_text', 'dim'),
    col('joker', 'Joker', 'JKR', 'col_joker_text', 'dim')
  ];

  var FIXED_COLUMNS = {
    logo: 'car logo picture',
    flag: 'nationality flag picture',
    class_color: 'the class colors (Class 1-6)'
  };

  // Defaults of the generated tokens are the Dark theme's values of their rules.
  var DARK_BG = '#141821', DARK_TEXT = '#F4F6FA';
  var FOLLOW_DEF = { text: DARK_TEXT, dim: '#AAB4CC' };
  var COLUMN_DEPS = [];

  COLUMN_COLORS.forEach(function (c) {
    var tokens = c.own.slice();
    function push(id) { if (tokens.indexOf(id) < 0) tokens.push(id); }
    if (c.text) {
      if (c.follows) {
        var def = FOLLOW_DEF[c.follows] || c.follows;
        add(c.text, 'col', def, c.name + ' text', { column: c.key });
        if (c.follows === 'text') COLUMN_DEPS.push({ token: c.text, src: 'text' });
        else if (c.follows === 'dim') COLUMN_DEPS.push({ token: c.text, src: 'text', to: 'bg', t: 0.35 });
      }
      push(c.text);
    }
    if (c.pill !== null) {
      if (c.pillBg) push(c.pillBg);
      else {
        var pillId = 'col_' + c.key + '_pill';
        add(pillId, 'col', Theme.mix(DARK_BG, DARK_TEXT, 0.12), c.name + ' pill', { column: c.key });
        COLUMN_DEPS.push({ token: pillId, src: 'bg', to: 'text', t: 0.12 });
        push(pillId);
      }
      var tagId = 'col_' + c.key + '_tag';
      add(tagId, 'col', Theme.mix(DARK_BG, DARK_TEXT, 0.3), c.name + ' pill tag', { column: c.key });
      COLUMN_DEPS.push({ token: tagId, src: 'bg', to: 'text', t: 0.3 });
      push(tagId);
    }
    c.tokens = tokens;
  });

  add('map_pit_loss', 'trackmap', '@accent', 'Pit-loss stretch (Track Map)');

  COLUMN_DEPS.unshift({ token: 'pit_car', src: 'text', to: 'bg', t: 0.4 });
  COLUMN_DEPS.push(
    { token: 'pb_now_bg', src: 'good' },
    { token: 'pb_now_text', src: 'bg' },
    { token: 'pb_late_bg', src: 'bad' },
    { token: 'pb_none_bg', src: 'good', to: 'bg', t: 0.72 },
    { token: 'pb_none_text', src: 'text' }
  );
  Theme.addDeps(COLUMN_DEPS);

  function ofGroup(g) {
    return TOKENS.filter(function (t) { return t.group === g; }).map(function (t) { return t.id; });
  }

  var CLASS_SLOTS = 6;
  var CLASS_KEYS = ['cls_1', 'cls_2', 'cls_3', 'cls_4', 'cls_5', 'cls_6'];
  var MAIN_TOKENS = ['accent', 'bg', 'text', 'gap_time'];
  var MAP_TOKENS = ofGroup('trackmap');
  var PL_TOKENS = ofGroup('pitlimiter');
  var X_MEMBERS = ['team', 'interval', 'gap_leader', 'lap_delta', 'pos_gain', 'avg_five', 'avg_ten', 'pit_box', 'push_pass', 'joker']
    .map(function (k) { return 'col_' + k + '_text'; });

  // The settings page's Advanced colours. The two lapped-car colours belong with the
  // other row colours.
  var ADVANCED = [
    { id: 'panel', name: 'Panel and text', tokens: ['dim', 'bar', 'bar_text', 'border', 'divider'] },
    { id: 'rows', name: 'Rows', tokens: ['me_tint', 'me_text', 'me_bar', 'pit_car', 'lapped_ahead', 'lapped_behind', 'num_text_dark', 'num_text_light'] },
    { id: 'status', name: 'Status', tokens: ST_ALL },
    { id: 'classes', name: 'Class colors', tokens: CLASS_KEYS },
    { id: 'chips', name: 'Badges & chips', tokens: ['chip', 'chip_text', 'ir_up', 'ir_down'].concat(LIC_ALL) },
    { id: 'fuelbar', name: 'Fuel bar (Fuel Calculator)', tokens: ['fu_bar'] },
    { id: 'fueltarget', name: 'Target and Now (Fuel Calculator)', tokens: ['fu_target', 'fu_now_ok', 'fu_now_over'] },
    { id: 'fueltank', name: 'Fuel in the tank (Fuel Calculator)', tokens: ['fu_in_tank', 'fu_in_tank_label'] },
    { id: 'pitbanner', name: 'Pit banner (Fuel Calculator)', tokens: PIT_BANNER_TOKENS },
    { id: 'telemetry', name: 'Telemetry: Throttle, Brake, Clutch, Shift marker', tokens: ofGroup('telemetry') },
    {
      id: 'trackmap', name: 'Track Map',
      tokens: ['track', 'outline', 'pit', 'sf', 'sf_check', 'sector', 'turn', 'turn_edge', 'me_fill', 'me', 'me_inner',
        'car', 'car_edge', 'label', 'ghost', 'pit_loss', 'halo', 'leader_ring', 'pit_car', 'bg'].map(function (k) { return 'map_' + k; })
    },
    { id: 'trackaware', name: 'Track Rejoin & Blind Spot', tokens: ofGroup('trackaware') },
    { id: 'carsetup', name: 'ABS & Pit Dash', tokens: ofGroup('carsetup') },
    { id: 'pitlimiter', name: 'Pit Limiter', tokens: PL_TOKENS },
    {
      id: 'gaps', name: 'Gaps & deltas',
      tokens: ['gap_behind_close', 'gap_ahead_close', 'pit', 'off', 'off_flash', 'delta_faster', 'delta_slower', 'pos_gained', 'pos_lost', 'battle']
    },
    { id: 'columns', name: 'Columns', tokens: ['laptime_text', 'laptime_best', 'pit_info', 'stint_text', 'inc_c'].concat(ofGroup('col')) }
  ];

  function advancedGroupOf(token) {
    for (var i = 0; i < ADVANCED.length; i++) if (ADVANCED[i].tokens.indexOf(token) >= 0) return ADVANCED[i].id;
    return null;
  }

  function slotToken(n) {
    var k = typeof n === 'number' && isFinite(n) ? Math.floor(n) : 1;
    return CLASS_KEYS[Math.max(1, Math.min(CLASS_SLOTS, k)) - 1];
  }

  function columnColors(key) {
    for (var i = 0; i < COLUMN_COLORS.length; i++) if (COLUMN_COLORS[i].key === key) return COLUMN_COLORS[i];
    return null;
  }

  function colorTokens() { return Theme.TOKENS.concat(TOKENS); }

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // One shared "More columns text" colour (`x_text`) became ten; an older section's
  // value fills each member not set on its own.
  function upgradeMap(m) {
    if (!isObj(m) || !Object.prototype.hasOwnProperty.call(m, 'x_text')) return m;
    var out = Object.assign({}, m);
    var v = Theme.hex(m.x_text);
    delete out.x_text;
    if (v) X_MEMBERS.forEach(function (k) { if (!Theme.hex(out[k])) out[k] = v; });
    return out;
  }

  function upgrade(theme) {
    if (!isObj(theme)) return theme;
    var out = theme;
    var colors = upgradeMap(theme.colors);
    if (colors !== theme.colors) out = Object.assign({}, out, { colors: colors });
    if (Array.isArray(theme.themes)) {
      var changed = false;
      var list = theme.themes.map(function (c) {
        if (!isObj(c)) return c;
        var o = upgradeMap(c.overrides);
        if (o === c.overrides) return c;
        changed = true;
        return Object.assign({}, c, { overrides: o });
      });
      if (changed) out = Object.assign({}, out, { themes: list });
    }
    return out;
  }

  function resolve(theme) {
    return Theme.resolve(upgrade(theme), 'shared', null, TOKENS);
  }

  // The colours the user set: the active custom theme's overrides, else the flat colours
  // of an older section.
  function own(theme) {
    var t = upgrade(theme);
    var active = Theme.activeTheme(t);
    if (active && active.custom) return Object.assign({}, active.overrides);
    var out = {};
    var flat = isObj(t) && isObj(t.colors) ? t.colors : {};
    for (var k in flat) {
      var v = Theme.hex(flat[k]);
      if (v) out[k] = v;
    }
    return out;
  }

  // A colour the user edits: a main colour of the theme or one token. The tokens that
  // stand for a main colour are edited through it, so what derives from it follows.
  function target(id) {
    if (id === 'gap_time') return { main: 'gap' };
    if (MAIN_TOKENS.indexOf(id) >= 0) return { main: id };
    return { token: id };
  }

  // The edit the settings pages save for one colour: the main-colour setter for a main
  // colour, the token setter for any other.
  function setColor(theme, tgt, value) {
    if (isObj(tgt) && typeof tgt.main === 'string') return Theme.setMain(theme, tgt.main, value);
    if (isObj(tgt) && typeof tgt.token === 'string') return Theme.setToken(theme, tgt.token, value);
    return { ok: false, error: 'not a color' };
  }

  // The colour a target shows now: a main colour by the token drawn with it.
  var MAIN_SHOWN = { accent: 'accent', bg: 'bg', text: 'text', gap: 'gap_time', me: 'me_tint' };
  function colorOf(theme, tgt, resolved) {
    var r = resolved || resolve(theme);
    if (!isObj(tgt)) return null;
    if (typeof tgt.token === 'string') return Theme.hex(r[tgt.token]);
    if (Object.prototype.hasOwnProperty.call(MAIN_SHOWN, tgt.main)) return Theme.hex(r[MAIN_SHOWN[tgt.main]]);
    var a = Theme.activeTheme(upgrade(theme));
    return Theme.hex((a ? a.main : Theme.fullMain(Theme.DARK_MAIN))[tgt.main]);
  }

  // What a panel overlay applies of its section and the theme: the normalised section,
  // its own colour tokens (`list`), the units, the text scale, and the general size and
  // opacity. The same object is hashed for the settings-applied report.
  function panelApplied(normalize, list) {
    return function (raw, theme) {
      var th = isObj(theme) ? theme : {};
      var all = resolve(th);
      var colors = {};
      list.forEach(function (k) { if (all[k] !== undefined) colors[k] = all[k]; });
      function pct(v) { return typeof v === 'number' && isFinite(v) ? v : 100; }
      return {
        settings: normalize(raw),
        colors: colors,
        units: th.units === 'imperial' ? 'imperial' : 'metric',
        text_scale: Theme.scaleFrom(th.text_scale),
        overlay_size_pct: pct(th.overlay_size_pct),
        overlay_opacity_pct: pct(th.overlay_opacity_pct)
      };
    };
  }

  var OmbrikTokens = {
    TOKENS: TOKENS, LICENSE_CLASSES: LICENSE_CLASSES, CLASS_KEYS: CLASS_KEYS, CLASS_SLOTS: CLASS_SLOTS,
    slotToken: slotToken, COLUMN_COLORS: COLUMN_COLORS, FIXED_COLUMNS: FIXED_COLUMNS, COLUMN_DEPS: COLUMN_DEPS,
    columnColors: columnColors, upgrade: upgrade, X_MEMBERS: X_MEMBERS, MAIN_TOKENS: MAIN_TOKENS,
    MAP_TOKENS: MAP_TOKENS, PL_TOKENS: PL_TOKENS, STATUSES: STATUSES, PIT_BANNER_TOKENS: PIT_BANNER_TOKENS,
    statusTokens: statusTokens, ADVANCED: ADVANCED, advancedGroupOf: advancedGroupOf, colorTokens: colorTokens,
    resolve: resolve, own: own, target: target, setColor: setColor, colorOf: colorOf, panelApplied: panelApplied
  };

  root.OmbrikTokens = OmbrikTokens;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTokens;
})(typeof window !== 'undefined' ? window : globalThis);
