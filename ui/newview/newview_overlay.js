// The overlay pages of the New view, without page elements: which switch and number of
// an overlay's registry goes where on its page, the labels they show, the saves a change
// makes (the same bodies the classic settings page would save), the status line and the
// search entries. Nothing here writes; a plan is a list of saves for the window to run.
(function (root) {
  'use strict';

  function NV() { return root.OmbrikNewView || require('./newview.js'); }

  // The overlay's entry of the New view's list, or null.
  function listed(name) {
    try {
      var o = NV().overlay(name);
      return o && typeof o === 'object' ? o : null;
    } catch (e) {
      return null;
    }
  }

  var WHEN8 = ['show_in_car', 'show_spotting', 'show_garage', 'show_spectating', 'show_practice', 'show_qualifying',
    'show_race', 'show_other'];
  var LIST_GROUPS = ['header', 'content', 'footer'];
  var TICKS = ['race', 'quali', 'practice', 'stream'];
  var BASIC_MAX = 4;

  var SPECS = {
    relative: {
      lede: 'Cars around you.',
      basic: ['highlight_me', 'column_names', 'compact_mode', 'hide_pit_cars'],
      numbers: ['rows_ahead', 'rows_behind'],
      under: { chase_flash: ['chase_gap_s'], gap_coloring: ['close_gap_s', 'warn_gap_s'], off_track_flash: ['off_flash_s'],
        show_flags: ['digi_flag_px'] },
      choices: []
    },
    fuel: {
      lede: 'Fuel per lap, the pit window and the amount to add.',
      basic: ['show_in_tank', 'show_plus1_option', 'show_tank_bar', 'show_fuel_table'],
      numbers: ['fuel_laps', 'margin_laps'],
      under: {},
      choices: [
        { key: 'fuel_units', label: 'Units', options: [['auto', 'Auto (iRacing)'], ['l', 'Liters'], ['gal', 'Gallons']] },
        { key: 'applied_refill', label: 'Apply to pit fuel', options: [['exact', 'Exact to finish'], ['plus1', '+1 lap']] }
      ]
    },
    heartrate: {
      lede: 'Your heart rate from Pulsoid, the HeartCast app or a Bluetooth strap.',
      basic: ['show_trace', 'zone_color', 'show_zone', 'show_maxavg'],
      numbers: ['max_hr', 'age'],
      under: {},
      choices: [{ key: 'layout', label: 'Layout', options: [['strip', 'Strip'], ['pill', 'Pill']] }],
      more: 'Source, sign-in and Bluetooth'
    },
    pitlimiter: {
      lede: 'Your speed against the pit limit, and when to brake and go.',
      basic: ['show_tyres'],
      numbers: [],
      under: {},
      choices: [
        { key: 'brake_timing', label: 'Brake timing', options: [['early', 'Early'], ['normal', 'Normal'], ['late', 'Late']] },
        { key: 'show', label: 'Show', options: [['auto', 'Limiter on or near the pits'], ['always', 'Always']] },
        { key: 'approach', label: 'Show before pit entry',
          options: [['short', '200 m / 4 s'], ['normal', '300 m / 6 s'], ['long', '500 m / 8 s']] }
      ]
    },
    flag: {
      lede: 'The flag that is out for your car, big, and nothing when none is.',
      basic: ['flag_label', 'flag_pulse', 'flag_anim'],
      numbers: ['flag_hold_s', 'strips_width_px'],
      under: {},
      choices: [
        { key: 'flag_mode', label: 'Size', options: [['default', 'Default'], ['small', 'Small'], ['strips', 'Two side strips']] },
        { key: 'flag_look', label: 'Look', options: [['led', 'LED pulse'], ['flag', 'Smooth wave']] }
      ],
      more: 'Strips animation and the test flag'
    },
    blindspot: {
      lede: 'A wall left and right of your car: red where a car is beside you, CLEAR when it clears.',
      basic: ['walls_chip', 'walls_arrows', 'clear_flash', 'sound'],
      numbers: ['bar_gap_px', 'bar_w', 'bar_h'],
      under: {},
      choices: [],
      more: 'The walls\' colours'
    },
    wind: {
      lede: 'Where the wind comes from relative to your car, and how strong it is.',
      basic: ['show_info'],
      numbers: [],
      under: {},
      choices: [{ key: 'compass', label: 'Compass', options: [['car', 'Car-relative'], ['north', 'North-up']] }],
      more: 'Colors'
    },
    gforce: {
      lede: 'The forces on your car: the live dot, its trail and the peaks.',
      basic: ['show_trail', 'show_markers', 'show_peaks', 'reset_each_lap'],
      numbers: ['ring_g', 'trail_s', 'smoothing', 'plot_bg_pct'],
      under: {},
      choices: [],
      more: 'Colors and the peak reset'
    },
    abs: {
      lede: 'The ABS light: it flickers while the anti-lock system works, over your brake pressure.',
      basic: ['strip_layout', 'show_bg'],
      numbers: [],
      under: {},
      choices: []
    },
    rejoin: {
      lede: 'Hazards on the track ahead, and when to yield or rejoin after you leave the track.',
      basic: ['hazard_on', 'rejoin_on', 'slow_cars', 'sound'],
      numbers: ['trigger_m', 'trigger_s', 'slow_kmh', 'safe_gap_s', 'window_s', 'show_delay_ms'],
      under: {},
      choices: [{ key: 'trigger_by', label: 'Trigger by', options: [['distance', 'Distance'], ['time', 'Time']] }]
    },
    pitdash: {
      lede: "The pit service set from your wheel, the car's controls and your lap times.",
      basic: ['show_tiles', 'show_finish', 'show_pressures', 'keys_in_car'],
      numbers: [],
      under: {},
      choices: [
        { key: 'start_view', label: 'Start view', options: [['drive', 'Drive'], ['pit', 'Pit'], ['timing', 'Timing']] },
        { key: 'popup_s', label: 'Popup time', options: [[3, '3 s'], [3.5, '3.5 s'], [4, '4 s']] },
        { key: 'refuel_step', label: 'Refuel step', options: [[1, '1'], [5, '5']] }
        ]
      },
    trackmap: {
      lede: 'The track from above with every car on it, and where you would rejoin after a stop.',
      basic: ['class_colors', 'leader_halo', 'show_pit_lane', 'pit_predict'],
      numbers: ['dot_size_pct', 'my_car_size_pct', 'zoom_pct'],
      under: {},
      choices: [
        { key: 'labels', label: 'Car marker label', options: [['number', 'Car number'], ['position', 'Position'], ['initials', 'Initials']] },
        { key: 'marker', label: 'My car marker', options: [['dot', 'Dot'], ['arrow', 'Arrow'], ['logo', 'My logo']] },
        { key: 'turn_labels', label: 'Turn labels', options: [['off', 'Off'], ['numbers', 'Numbers'], ['names', 'Names']] },
        { key: 'pit_loss_mode', label: 'Pit loss', options: [['auto', 'AUTO'], ['manual', 'MANUAL']] }
      ]
    },
    delta: {
      lede: 'The sim\u2019s lap delta to your reference, the predicted lap and your speed against your recorded lap.',
      basic: ['show_pred', 'show_ref_time', 'show_corner', 'show_sectors'],
      numbers: [],
      under: {},
      choices: [
        { key: 'bar_scale_s', label: 'Trend bar full scale', options: [[0.5, '0.5 s'], [1, '1.0 s'], [2, '2.0 s']] },
        { key: 'speed_units', label: 'Speed units',
          options: [['auto', 'Follow the Ombrik units'], ['metric', 'km/h'], ['imperial', 'mph']] }
      ],
      more: 'Reference, key and colors'
    },
    telemetry: {
      lede: 'Your pedals, gear, speed and steering live, and your lap coached against a reference lap.',
      basic: ['show_clutch', 'show_pct', 'show_tip', 'save_best'],
      numbers: ['verdict_s'],
      under: {},
      choices: [
        { key: 'layout', label: 'Layout',
          options: [['auto', 'Auto (compact while driving)'], ['compact', 'Compact'], ['expanded', 'Expanded']] }
      ],
      more: 'Reference laps'
    },
    battle: {
      lede: 'The nearest car ahead and behind in a fight, only while one is close.',
      basic: ['faster_class_only', 'show_classes', 'show_last_lap', 'lap_popup'],
      numbers: ['gap_s', 'hide_after_s'],
      under: { lap_popup: ['popup_gap_s', 'popup_time_s'] },
      choices: [{ key: 'watch', label: 'Cars to watch (Classes shown off)', options: [['same', 'Same class'], ['any', 'Any class']] }],
      more: 'Classes and colors'
    },
    standings: {
      lede: 'The full field.',
      basic: ['group_by_class', 'class_headers', 'highlight_me', 'column_names', 'show_all_cars'],
      numbers: ['class_ahead', 'class_behind', 'other_shown'],
      under: { battle_flash: ['battle_gap_s'], show_flags: ['digi_flag_px'] },
      choices: [
        { key: 'class_leaders', label: 'Leaders of my class', options: [['off', 'Off'], ['leader', 'Leader'], ['top3', 'Top 3']] },
        { key: 'battle_speed', label: 'Battle flash speed', options: [['slow', 'Slow'], ['normal', 'Normal'], ['fast', 'Fast']] }
      ]
    },
    ask_engineer: {
      lede: 'Ask a set question with the Ask key and hear the answer; flags, fuel, the pit window and gaps are called out.',
      basic: ['speak_answer', 'auto_calls', 'show_idle', 'builtin_only'],
      numbers: [],
      under: {},
      choices: [
        { key: 'language', label: 'Language', options: [['auto', 'Detect (ES / EN)'], ['es', 'Always Spanish'], ['en', 'Always English']] },
        { key: 'talk_mode', label: 'Talk mode', options: [['hold', 'Hold to talk'], ['press', 'Press to talk']] },
        { key: 'cadence', label: 'Cadence (automatic calls)',
          options: [['short', 'Short (2 s)'], ['normal', 'Normal (4 s)'], ['long', 'Long (8 s)']] }
      ],
      more: 'Voice, keys and cloud'
    },
    stream_overlays: {
      lede: 'The 16:9 stream frame: gameplay and camera windows, the right column, the dock and the footer.',
      basic: ['show_flag', 'show_fuel', 'show_ir', 'animate'],
      numbers: [],
      under: {},
      choices: [
        { key: 'layout', label: 'Layout',
          options: [['classic', 'Classic'], ['hud', 'Full-screen HUD'], ['tv', 'TV broadcast'], ['minimal', 'Minimal']] }
      ],
      more: 'Boxes, texts, logos and the OBS address'
    },
    tiktok: {
      lede: 'The 9:16 vertical frame: camera and gameplay windows, the race strip, the top 10 and the footer.',
      basic: ['show_flag', 'show_fuel', 'show_ir', 'animate'],
      numbers: [],
      under: {},
      choices: [
        { key: 'layout', label: 'Layout',
          options: [['classic', 'Classic'], ['floating', 'Floating HUD'], ['split', 'Split screen'], ['bignum', 'Big number']] },
        { key: 'standings_mode', label: 'Standings',
          options: [['side', 'Side (camera 65 % + standings 35 %)'], ['ticker', 'Ticker (wide camera + top 10 in the strip)']] }
      ],
      more: 'Layout, boxes, texts, logos and the OBS address'
    },
    incidents: {
      lede: 'The cars you touched this session; tap one to see it in the replay.',
      basic: ['live_popup'],
      numbers: ['pre_roll_s'],
      under: {},
      choices: [
        { key: 'popup_time', label: 'Display time', options: [['3', '3 s'], ['5', '5 s'], ['10', '10 s'], ['tap', 'Until tapped']] }
      ]
    }
  };

  // What stays on an overlay's classic page (the "more" door of a generic page).
  var MORE = {
    chat: 'Accounts and channels', datablocks: 'The blocks (add, move, fields, styles)',
    telemetry: 'Reference laps', stream_overlays: 'Boxes, texts, logos and the OBS address',
    tiktok: 'Layout, boxes, texts, logos and the OBS address', trackmap: 'Logo and outline scan',
    ask_engineer: 'Voice, keys and cloud', incidents: 'Replay jumps', flag: 'Flag colors', pitlimiter: 'Looks',
    pitdash: 'Keys, popups and auto-switch',
    battle: '', delta: '', wind: '', abs: '', rejoin: ''
  };
  var MORE_ELSE = 'Everything else for this overlay';

  var LABELS = {
    visible: ['On', 'Master switch for this overlay.'],
    highlight_me: ['Highlight your row'],
    column_names: ['Show column names'],
    hide_pit_cars: ['Hide cars in the pits'],
    use_general_size: ['Use app overlay size'],
    use_general_text: ['Use app text size'],
    use_general_opacity: ['Use app overlay opacity'],
    bg_opacity_pct: ['Background opacity (this overlay)'],
    use_shared_bg_opacity: ['Use the shared background opacity']
  };

  // A switch that uses the app's value, and the overlay's own number.
  var PAIRS = [['use_general_size', 'size_pct'], ['use_general_text', 'text_pct'], ['use_general_opacity', 'opacity_pct']];
  var BG_PAIR = ['use_shared_bg_opacity', 'bg_opacity_pct'];
  // Typing into one of these numbers turns its switch off.
  var TYPED = { size_pct: 'use_general_size', text_pct: 'use_general_text', opacity_pct: 'use_general_opacity',
    bg_opacity_pct: 'use_shared_bg_opacity' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function has(o, k) { return isObj(o) && Object.prototype.hasOwnProperty.call(o, k); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }

  function features(RF) { return isObj(RF) && Array.isArray(RF.FEATURES) ? RF.FEATURES : []; }
  function numbers(RF) { return isObj(RF) && isObj(RF.NUMBERS) ? RF.NUMBERS : {}; }
  function feat(RF, id) {
    var list = features(RF);
    for (var i = 0; i < list.length; i++) if (list[i].id === id) return list[i];
    return null;
  }
  function hasSwitch(RF, id) { return !!feat(RF, id); }
  function hasNumber(RF, id) { return has(numbers(RF), id); }

  // The page spec of an overlay; `overlay` is its entry of the New view's list (for the
  // lede of a generic page).
  function spec(name, RF, overlay) {
    if (has(SPECS, name)) return SPECS[name];
    if (!isObj(overlay)) overlay = listed(name);
    var desc = isObj(overlay) && typeof overlay.desc === 'string' ? overlay.desc
      : isObj(overlay) && typeof overlay.description === 'string' ? overlay.description : '';
    var basic = features(RF).filter(function (f) {
      return f.group === 'display' && f.id !== 'visible' && WHEN8.indexOf(f.id) < 0;
    }).slice(0, BASIC_MAX).map(function (f) { return f.id; });
    return { lede: desc ? desc + '.' : '', basic: basic, numbers: [], under: {}, choices: [], generic: true,
      more: has(MORE, name) ? MORE[name] : MORE_ELSE };
  }

  // {name, hint} as the page shows an id of the registry.
  function label(RF, id) {
    if (has(LABELS, id)) {
      var f0 = feat(RF, id);
      var n0 = numbers(RF)[id];
      var hint = LABELS[id][1] || (f0 ? f0.description || '' : '');
      if (!f0 && isObj(n0)) hint = n0.min + ' \u2013 ' + n0.max;
      return { name: LABELS[id][0], hint: hint };
    }
    var f = feat(RF, id);
    if (f) return { name: f.name || id, hint: f.description || '' };
    var n = numbers(RF)[id];
    if (isObj(n)) return { name: n.name || id, hint: n.min + ' \u2013 ' + n.max };
    return { name: id, hint: '' };
  }

  // Which ids go where on the page, each id once, in the fixed order of the scheme.
  function layout(name, RF, overlay) {
    var sp = spec(name, RF, overlay);
    var taken = {};
    function take(list, ok) {
      var out = [];
      list.forEach(function (id) {
        if (taken[id] || !ok(id)) return;
        taken[id] = true;
        out.push(id);
      });
      return out;
    }
    var L = { spec: sp, under: {}, pairs: [], bg: [] };
    L.when = take(WHEN8, function (id) { return hasSwitch(RF, id); });
    L.basic = take(['visible'].concat(sp.basic), function (id) { return hasSwitch(RF, id); });
    L.numbers = take(sp.numbers, function (id) { return hasNumber(RF, id); });
    L.bg = take(BG_PAIR, function (id) { return id === BG_PAIR[0] ? hasSwitch(RF, id) : hasNumber(RF, id); });
    PAIRS.forEach(function (p) {
      var sw = take([p[0]], function (id) { return hasSwitch(RF, id); });
      var num = take([p[1]], function (id) { return hasNumber(RF, id); });
      if (sw.length || num.length) L.pairs.push({ sw: sw[0] || null, num: num[0] || null });
    });
    LIST_GROUPS.forEach(function (g) {
      L[g] = take(features(RF).filter(function (f) { return f.group === g; }).map(function (f) { return f.id; }),
        function () { return true; });
    });
    L.advanced = take(features(RF).map(function (f) { return f.id; }), function () { return true; });
    L.advanced.forEach(function (sw) {
      var nums = take(has(sp.under, sw) ? sp.under[sw] : [], function (id) { return hasNumber(RF, id); });
      if (nums.length) L.under[sw] = nums;
    });
    L.advNumbers = take(Object.keys(numbers(RF)), function () { return true; });
    L.choices = sp.choices.slice();
    return L;
  }

  // Every id the layout placed, in page order; a check that nothing is dropped or doubled.
  function covered(name, RF, overlay) {
    var L = layout(name, RF, overlay);
    var out = [].concat(L.when, L.basic, L.numbers, L.bg);
    L.pairs.forEach(function (p) {
      if (p.sw) out.push(p.sw);
      if (p.num) out.push(p.num);
    });
    out = out.concat(L.header, L.content, L.footer);
    L.advanced.forEach(function (id) { out = out.concat([id], L.under[id] || []); });
    return out.concat(L.advNumbers);
  }

  // ---- plans: each answers the saves, one section body each, and writes nothing ----

  // One save of the section when the normalised result differs from what is saved now.
  function saveIf(name, RF, raw, next) {
    var before = RF.normalize(raw);
    var after = RF.normalize(next);
    if (JSON.stringify(before) === JSON.stringify(after)) return [];
    return [{ section: name, body: NV().bodyOf(RF, after) }];
  }

  function listGroup(RF, id) {
    var f = feat(RF, id);
    return f && LIST_GROUPS.indexOf(f.group) >= 0 && isObj(RF.ORDER) && Array.isArray(RF.ORDER[f.group]) &&
      RF.ORDER[f.group].indexOf(id) >= 0 ? f.group : null;
  }

  function planFeature(name, RF, raw, id, on) {
    if (!hasSwitch(RF, id) || typeof on !== 'boolean') return [];
    return saveIf(name, RF, raw, RF.setOn(RF.normalize(raw), listGroup(RF, id), id, on));
  }

  // A number typed in: set, its "use the app's" switch turned off, clamped by normalising.
  // Text that is no number saves nothing (the page puts the old value back).
  function planNumber(name, RF, raw, id, value) {
    var v = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
    if (!hasNumber(RF, id) || !isNum(v)) return [];
    var n = RF.normalize(raw);
    n[id] = v;
    if (has(TYPED, id) && has(n.features, TYPED[id])) n.features[TYPED[id]] = false;
    return saveIf(name, RF, raw, n);
  }

  // `beforeId` null puts the item after the last shown one.
  function planReorder(name, RF, raw, group, id, beforeId) {
    if (LIST_GROUPS.indexOf(group) < 0) return [];
    return saveIf(name, RF, raw, RF.reorder(RF.normalize(raw), group, id, beforeId === undefined ? null : beforeId));
  }

  function planMove(name, RF, raw, group, id, dir) {
    if (LIST_GROUPS.indexOf(group) < 0) return [];
    return saveIf(name, RF, raw, RF.nudge(RF.normalize(raw), group, id, dir));
  }

  function columnKey(id) { return typeof id === 'string' && id.indexOf('col_') === 0 ? id.slice(4) : null; }

  // A column's width in pixels; empty (or null) removes it, so the column sizes itself.
  function planWidth(name, RF, raw, id, px) {
    var key = columnKey(id);
    if (!key || !hasSwitch(RF, id)) return [];
    var n = RF.normalize(raw);
    n.col_widths = Object.assign({}, n.col_widths);
    if (px === null || px === undefined || (typeof px === 'string' && px.trim() === '')) {
      delete n.col_widths[key];
    } else {
      var v = typeof px === 'string' ? Number(px) : px;
      if (!isNum(v)) return [];
      n.col_widths[key] = v;
    }
    return saveIf(name, RF, raw, n);
  }

  function planStyle(name, RF, raw, id, style) {
    var key = columnKey(id);
    if (!key || !hasSwitch(RF, id) || (style !== 'plain' && style !== 'pill')) return [];
    var n = RF.normalize(raw);
    n.col_styles = Object.assign({}, n.col_styles);
    n.col_styles[key] = style;
    return saveIf(name, RF, raw, n);
  }

  function planSession(name, RF, raw, id, tick, on) {
    var f = feat(RF, id);
    if (!f || !f.sessions || TICKS.indexOf(tick) < 0 || typeof on !== 'boolean') return [];
    var n = RF.normalize(raw);
    n.sessions = Object.assign({}, n.sessions);
    n.sessions[id] = Object.assign({}, n.sessions[id]);
    n.sessions[id][tick] = on;
    return saveIf(name, RF, raw, n);
  }

  function planChoice(name, RF, raw, key, value) {
    var sp = spec(name, RF);
    var c = sp.choices.filter(function (x) { return x.key === key; })[0];
    if (!c || !c.options.some(function (o) { return o[0] === value; })) return [];
    var n = RF.normalize(raw);
    n[key] = value;
    return saveIf(name, RF, raw, n);
  }

  // ---- the status line and the search ----

  // "Off", "No session right now." or whether the overlay shows now for a driver in the
  // car, with the place and session of the frame.
  function status(Registry, RF, raw, frame) {
    var n = RF.normalize(raw);
    var F = isObj(n.features) ? n.features : {};
    if (F.visible !== true) return 'Off';
    if (!Registry.live(frame)) return 'No session right now.';
    var why = Registry.whenWhy(frame, F, { car: true });
    var now = NV().now(frame);
    var where = now ? ' \u00b7 ' + now.place + ' \u00b7 ' + now.session : '';
    return (why ? 'Hidden now' : 'Shown now') + where;
  }

  // The DOM id of an id's control on the page, which the search flashes.
  function controlId(id) { return 'nvo-' + id; }

  // One entry per placed id (but the When-to-show switches, which have their own block)
  // and per choice, labelled as on the page, under the overlay's title.
  function searchEntries(name, RF, title, overlay) {
    var L = layout(name, RF, overlay);
    var entry = listed(name);
    var where = typeof title === 'string' && title ? title : entry && entry.title ? entry.title : name;
    var out = [];
    covered(name, RF, overlay).forEach(function (id) {
      if (L.when.indexOf(id) >= 0) return;
      out.push({ label: label(RF, id).name, where: where, page: 'ov:' + name, target: controlId(id) });
    });
    L.choices.forEach(function (c) {
      out.push({ label: c.label, where: where, page: 'ov:' + name, target: controlId(c.key) });
    });
    return out;
  }

  var OmbrikNewViewOverlay = {
    SPECS: SPECS, MORE: MORE, MORE_ELSE: MORE_ELSE, LABELS: LABELS, PAIRS: PAIRS, BG_PAIR: BG_PAIR, TYPED: TYPED,
    WHEN8: WHEN8, LIST_GROUPS: LIST_GROUPS, TICKS: TICKS,
    spec: spec, label: label, layout: layout, covered: covered, listGroup: listGroup, columnKey: columnKey,
    planFeature: planFeature, planNumber: planNumber, planReorder: planReorder, planMove: planMove, planWidth: planWidth,
    planStyle: planStyle, planSession: planSession, planChoice: planChoice, status: status, controlId: controlId,
    searchEntries: searchEntries
  };

  root.OmbrikNewViewOverlay = OmbrikNewViewOverlay;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikNewViewOverlay;
})(typeof window !== 'undefined' ? window : globalThis);
