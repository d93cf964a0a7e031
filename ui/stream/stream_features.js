// The `stream_overlays` settings section: its switches, numbers, texts, socials, the
// right column's boxes and the dock's car cells, with their defaults, and the
// normalisation every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Columns = root.OmbrikColumns || require('../table/columns_shared.js');
  var Geom = root.StreamGeom || require('./stream_geom.js');

  var CONTROL_RE = /[\u0000-\u001F\u007F-\u009F\u2028\u2029]/g;
  var ID_RE = /^[A-Za-z0-9_-]{1,40}$/;
  var THEME_RE = /^[a-z0-9_-]{1,40}$/;
  var MESSAGE_MAX = 120;
  var EL_MAX = 60;
  var REL_COLS_V = 2;

  var MODES = ['auto', 'race', 'qualy', 'spectate', 'idle', 'waiting'];
  var MODE_NAMES = { auto: 'Auto', race: 'Race', qualy: 'Qualy', spectate: 'Spectate', idle: 'Idle', waiting: 'Waiting' };
  var LAYOUTS = ['hud', 'tv', 'classic', 'minimal'];
  var REL_COLS = ['class_color', 'lane', 'flag', 'name', 'gap'];
  var NO_DATA = ['hide', 'wait'];

  // The right column's kinds in picker order: the page's own, the content boxes that
  // show another overlay, then the page's parts. Each kind stays valid when saved, even
  // while the page cannot draw it yet (it waits).
  var OWN_KINDS = [
    ['standings', 'Standings (scrolling)'], ['session', 'Session info'], ['laps', 'Lap times'],
    ['card', 'Data card (chosen items)'], ['message', 'Custom message'], ['sponsors', 'Sponsors (Sponsors 1-5 from Logos)'],
    ['tm_inputs', 'Telemetry: Inputs'], ['tm_brake', 'Telemetry: Brake Coach'], ['tm_coach', 'Telemetry: Gas & Brake Coach'],
    ['tm_pulse', 'Telemetry: Track Pulse'], ['tm_ribbon', 'Telemetry: Ghost Ribbon']
  ];
  var CONTENT_KINDS = [
    ['chat', 'Multi Chat'], ['datablock', 'Data Block'], ['incidents', 'Incident tracker'], ['battle', 'Battle card'],
    ['trackmap', 'Track Map'], ['rejoin', 'Track Rejoin'], ['blindspot', 'Blind Spot'], ['relative', 'Relative'],
    ['standings_panel', 'Standings (the Standings look)'], ['fuel', 'Fuel Calculator'], ['delta', 'Delta'], ['wind', 'Wind'],
    ['pitdash', 'Pit Dash'], ['trackstatus', 'Track Status'], ['radio', "Who's Talking"], ['gforce', 'G-Force'],
    ['heartrate', 'Heart Rate']
  ];
  var PAGE_PARTS = [
    ['flag', 'Flag'], ['pitlimiter', 'Pit Limiter'], ['abs', 'ABS'], ['header', 'Header'], ['footer', 'Footer'],
    ['raceinfo', 'Race info'], ['irating', 'iRating']
  ];
  var ALL_KINDS = OWN_KINDS.concat(CONTENT_KINDS, PAGE_PARTS);
  var KINDS = ALL_KINDS.map(function (k) { return k[0]; });
  var KIND_NAMES = {};
  ALL_KINDS.forEach(function (k) { KIND_NAMES[k[0]] = k[1]; });
  var OLD_KINDS = { sponsor: 'sponsors' };
  var BOX_DEFAULTS = ['standings', 'session', 'laps'];
  // The content boxes that weigh double in the column, as a standings box does.
  var HEAVY = ['standings', 'chat', 'incidents', 'trackmap', 'relative', 'standings_panel'];

  // The items of the session, laps and card boxes, in picker order.
  var ITEMS = [
    ['hdr_session', 'Session type'], ['hdr_laps', 'Laps / time left'], ['hdr_togo', 'Laps to go'], ['hdr_sof', 'SOF'],
    ['hdr_pos', 'Your position'], ['hdr_track', 'Track temperature'], ['track_state', 'Track state (Dry / Wet)'],
    ['hdr_air', 'Air temperature'], ['hdr_inc', 'Your incident count'], ['hdr_lap', 'Lap'], ['ftr_cars', 'Cars in the session'],
    ['q_delta', 'Best-lap delta (qualy)'], ['ftr_last', 'Last lap time'], ['ftr_best', 'Best lap time'],
    ['ftr_fastest', 'Fastest lap'], ['fuel_in_tank', 'Fuel in the tank'], ['fuel_laps_left', 'Laps left (fuel)'],
    ['fuel_refill', 'Refill'], ['fuel_per_lap', 'Per lap'], ['fuel_stops', 'Stops left'], ['fuel_to_go', 'Fuel to go'],
    ['fuel_line', 'Pit window / margin'], ['ir_proj', 'Predicted iRating change']
  ];
  var ITEM_IDS = ITEMS.map(function (i) { return i[0]; });
  var ITEM_NAMES = {};
  ITEMS.forEach(function (i) { ITEM_NAMES[i[0]] = i[1]; });
  var ITEM_DEFAULTS = {
    session: ['hdr_session', 'hdr_track', 'track_state', 'hdr_laps', 'hdr_inc'],
    laps: ['ftr_last', 'ftr_best', 'ftr_fastest'],
    other: ['hdr_sof', 'hdr_pos', 'hdr_lap']
  };
  var COL_DEFAULTS = ['pos', 'flag', 'name', 'gap_leader', 'pos_gain'];

  // key, name, default, longest
  var TEXTS = [
    ['title', 'Header title', 'OMBRIK RACING', 40], ['handle', 'Header @handle', '', 40],
    ['follow', 'Follow callout', 'Follow for more', 60], ['cam_name', 'Camera name tag (blank = the driver name)', '', 40],
    ['footer_name', 'Footer name', '', 40], ['footer_handle', 'Footer @handle', '', 40],
    ['tagline', 'Footer tagline', 'Follow for more', 60], ['promo_message', 'Promo message (between races)', '', 80]
  ];
  var SOCIALS = ['tiktok', 'twitch', 'youtube', 'instagram', 'x'];
  var SOCIAL_NAMES = { tiktok: 'TikTok', twitch: 'Twitch', youtube: 'YouTube', instagram: 'Instagram', x: 'X' };
  var SOCIAL_MAX = 40;
  var COLOR_KEYS = ['color_bg', 'color_panel', 'color_accent'];
  // Keys of the table overlays that mean nothing on this page.
  var REMOVED = ['col_widths', 'col_styles', 'content', 'header', 'footer'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pick(list, v, def) { return list.indexOf(v) >= 0 ? v : def; }

  function sw(id, group, name, def, description) {
    return { id: id, group: group, name: name, default: def, description: description, needs: 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch of the window; the OBS page always shows.'),
    sw('show_flag', 'display', 'Flag', true, 'The flag that is out, as a coloured left edge of the dock and a pill.'),
    sw('allow_over_gameplay', 'display', 'Allow boxes over the gameplay', false, 'Layout regions may place boxes over the gameplay window.'),
    sw('show_sof', 'display', 'Strength of field', true, 'The strength of field as a dock pill.'),
    sw('show_wind', 'display', 'Wind', false, "The Wind overlay's chip as a dock pill."),
    sw('show_pitlimiter', 'display', 'Pit Limiter box', false, 'The Pit Limiter box while you are in the pits.'),
    sw('show_abs', 'display', 'ABS box', false, "The ABS overlay's box (not on a car without ABS)."),
    sw('show_track', 'display', 'Track', true, 'The track temperature and the Dry / Wet pills.'),
    sw('show_fuel', 'display', 'Fuel', true, "The Fuel Calculator's pills and pit line (your car only)."),
    sw('show_ir', 'display', 'Predicted iRating', true, 'The predicted iRating box at the right end of the dock.'),
    sw('show_cam_tag', 'display', 'Camera name tag', true, "A name tag on the camera window's bottom edge."),
    sw('num_driver_flag', 'display', 'Driver penalty flags', true, "A driver's own penalty flag next to his name."),
    sw('animate', 'display', 'Animations', true,
      'Scrolling standings, the pulsing LIVE dot, the flashing full-course caution and the pulsing waiting mark.'),
    sw('show_driver_header', 'logos', 'Driver logo in the header', true, 'The driver logo beside the title.'),
    sw('show_team_header', 'logos', 'Team logo in the header', true, 'The team logo beside the title.'),
    sw('show_sponsor_strip', 'logos', 'Sponsor strip in the footer', true, 'The sponsor logos at the right of the footer.'),
    sw('use_general_size', 'size', 'Size: use general', false, "Use the general overlay size instead of this page's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this page's own.")
  ];

  var NUMBERS = {
    header_logo_px: num(40, 20, 48, 'Header logo height (px)'),
    strip_px: num(32, 16, 40, 'Sponsor strip height (px)'),
    promo_every_s: num(3, 1, 30, 'Promo card every (s)'),
    idle_after_s: num(8, 2, 60, 'Idle after no telemetry for (s)'),
    box_w_pct: num(100, 80, 150, 'Right column width (%)'),
    size_pct: num(50, 20, 100, 'Window size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)'),
    right_boxes: num(3, 1, 3, 'Boxes in the right column')
  };

  function cleanText(v, max) {
    if (typeof v !== 'string') return '';
    return Array.from(v.replace(CONTROL_RE, '').trim()).slice(0, max).join('').trim();
  }

  function color(v) {
    if (typeof v !== 'string') return '';
    var m = /^#([0-9A-Fa-f]{6})$/.exec(v.trim());
    return m ? '#' + m[1].toUpperCase() : '';
  }

  // 0..100, a text holding a number counts; else null (the theme's or the page's).
  function pctOrNull(v) {
    var n = typeof v === 'string' && v.trim() !== '' ? Number(v) : v;
    return isNum(n) ? Math.max(0, Math.min(100, Math.round(n))) : null;
  }

  function kindOf(v, at) {
    var k = typeof v === 'string' && OLD_KINDS[v] ? OLD_KINDS[v] : v;
    return KINDS.indexOf(k) >= 0 ? k : BOX_DEFAULTS[at];
  }

  function itemDefaults(kind) { return (ITEM_DEFAULTS[kind] || ITEM_DEFAULTS.other).slice(); }

  // Known ids once each, in the saved order; a list that is not a list is the default.
  function idList(v, known, def) {
    if (!Array.isArray(v)) return def.slice();
    var out = [];
    v.forEach(function (id) { if (known.indexOf(id) >= 0 && out.indexOf(id) < 0) out.push(id); });
    return out;
  }

  function idOf(v) { return typeof v === 'string' && ID_RE.test(v) ? v : ''; }

  function box(raw, at) {
    var r = isObj(raw) ? raw : {};
    var kind = kindOf(r.kind, at);
    return {
      kind: kind,
      cols: idList(r.cols, Columns.KEYS, COL_DEFAULTS),
      items: idList(r.items, ITEM_IDS, itemDefaults(kind)),
      message: cleanText(r.message, MESSAGE_MAX),
      inst_id: idOf(r.inst_id),
      block_id: idOf(r.block_id),
      field: idOf(r.field),
      bg_opacity: pctOrNull(r.bg_opacity),
      no_data: pick(NO_DATA, r.no_data, 'hide'),
      show_by_kind: showByKind(r)
    };
  }

  // The box's own "What to show on stream" lists, cleaned by their module where the page
  // loads it; elsewhere they are kept as saved, so no page's save drops them.
  function showByKind(r) {
    var S = root.OmbrikBoxShow;
    if (S && typeof S.fixMap === 'function') return S.fixMap(r.show_by_kind, r);
    return isObj(r.show_by_kind) ? JSON.parse(JSON.stringify(r.show_by_kind)) : {};
  }

  // Per look, per element: w and h in percent; a size that rounds to 100 is not kept.
  // Both stream pages keep their sizes so, each with its looks, id rule and count.
  function elSize(raw, looks, max, idRe) {
    var out = {};
    if (!isObj(raw)) return out;
    var most = max || EL_MAX;
    var re = idRe || ID_RE;
    (looks || LAYOUTS).forEach(function (look) {
      var els = raw[look];
      if (!isObj(els)) return;
      var kept = {};
      var n = 0;
      Object.keys(els).forEach(function (id) {
        var e = els[id];
        if (n >= most || !re.test(id) || !isObj(e)) return;
        var one = {};
        ['w', 'h'].forEach(function (k) {
          if (!isNum(e[k])) return;
          var v = Math.max(50, Math.min(150, Math.round(e[k])));
          if (v !== 100) one[k] = v;
        });
        if (!Object.keys(one).length) return;
        kept[id] = one;
        n++;
      });
      if (n) out[look] = kept;
    });
    return out;
  }

  // The driver's name always shows. A section from before the class colour part gets it
  // put first once; after that, turning it off keeps it off.
  function relCols(raw) {
    var list = idList(raw.rel_cols, REL_COLS, REL_COLS);
    if (raw.rel_cols_v !== REL_COLS_V && list.indexOf('class_color') < 0) list.unshift('class_color');
    if (list.indexOf('name') < 0) list.push('name');
    return list;
  }

  // Keys of this section whose rules live in their own modules: [module, its fix, keys].
  var OWN_KEYS = [
    ['OmbrikStreamExtras', 'fixKeys', ['class_tint', 'class_tint_pct', 'standings_text_pct', 'tm_smooth_v2']],
    ['OmbrikBrandStrip', 'fix', ['brand_strip_pos', 'brand_strip_xy', 'brand_strip_site', 'brand_strip_bg', 'brand_strip_on']],
    ['OmbrikGameLogos', 'fix', ['assets', 'asset_src', 'urls', 'game']]
  ];

  // The texts, socials and colours both stream pages share.
  function brand(out, raw) {
    TEXTS.forEach(function (t) { out[t[0]] = typeof raw[t[0]] === 'string' ? cleanText(raw[t[0]], t[3]) : t[2]; });
    var socials = isObj(raw.socials) ? raw.socials : {};
    out.socials = {};
    SOCIALS.forEach(function (k) { out.socials[k] = cleanText(socials[k], SOCIAL_MAX); });
    COLOR_KEYS.forEach(function (k) { out[k] = color(raw[k]); });
    out.bg_opacity = pctOrNull(raw.bg_opacity);
  }

  function fix(out, raw) {
    REMOVED.forEach(function (k) { delete out[k]; });
    delete out.sessions;
    out.mode = pick(MODES, raw.mode, 'auto');
    var saved = Array.isArray(raw.boxes) ? raw.boxes : [];
    out.boxes = BOX_DEFAULTS.map(function (d, i) { return box(saved[i], i); });
    brand(out, raw);
    out.theme = typeof raw.theme === 'string' && THEME_RE.test(raw.theme) ? raw.theme : '';
    out.aspect = Geom.sizeOf(raw.aspect).id;
    out.layout = pick(LAYOUTS, raw.layout, 'classic');
    out.el_size = elSize(raw.el_size, LAYOUTS);
    out.rel_cols = relCols(raw);
    out.rel_cols_v = REL_COLS_V;
    out.dock_no_data = pick(NO_DATA, raw.dock_no_data, 'hide');
    out.in_place_updates = raw.in_place_updates !== false;
    ownAll(out, raw, 'stream');
    return out;
  }

  // The layout regions' keys, cleaned by `OmbrikStreamLayout` where it is loaded and kept
  // as saved elsewhere, so a save from any page never drops them.
  var LAYOUT_KEYS = ['regions', 'custom_layouts', 'layout_v2_enabled', 'allow_over_gameplay_legacy'];
  function layout(out, raw, family) {
    var L = root.OmbrikStreamLayout;
    if (L && typeof L.fixSection === 'function') { L.fixSection(family, out, raw); return; }
    LAYOUT_KEYS.forEach(function (k) { if (raw[k] !== undefined) out[k] = raw[k]; });
  }

  // The stream extras', branding strip's and logos' keys live in this section too, with
  // their own rules in their modules; where a module is not loaded (the New view) its keys
  // are kept as saved, so a save from any page never drops them.
  function ownKeys(out, raw, o) {
    var X = root[o[0]];
    if (X && typeof X[o[1]] === 'function') { X[o[1]](out, raw); return; }
    o[2].forEach(function (k) { if (raw[k] !== undefined) out[k] = raw[k]; });
  }

  // Every key kept by its own module (stream extras, branding strip, logos, layout
  // regions); family: `stream` or `tiktok`, whose layout regions differ.
  function ownAll(out, raw, family) {
    OWN_KEYS.forEach(function (o) { ownKeys(out, raw, o); });
    layout(out, raw, family);
  }

  // The page is a stream frame: it shows in every place and session unless Visible is off.
  var WHEN = { show_in_car: true, show_spotting: true, show_garage: true, show_spectating: true };

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, WHEN: WHEN, OWN_BG: true, fix: fix });

  // Whether the page draws a kind today (its own and the content boxes); a saved kind it
  // cannot draw yet waits.
  function drawable(kind) {
    var at = KINDS.indexOf(kind);
    return at >= 0 && at < OWN_KINDS.length + CONTENT_KINDS.length;
  }
  function weightOf(kind) { return HEAVY.indexOf(kind) >= 0 ? 2 : 1; }

  var StreamFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, FEATURES: engine.FEATURES,
    NUMBERS: engine.NUMBERS, MODES: MODES, MODE_NAMES: MODE_NAMES, LAYOUTS: LAYOUTS, KINDS: KINDS, KIND_NAMES: KIND_NAMES,
    CONTENT_KINDS: CONTENT_KINDS.map(function (k) { return k[0]; }), PAGE_PARTS: PAGE_PARTS.map(function (k) { return k[0]; }),
    BOX_DEFAULTS: BOX_DEFAULTS, ITEMS: ITEM_IDS, ITEM_NAMES: ITEM_NAMES, COL_DEFAULTS: COL_DEFAULTS, REL_COLS: REL_COLS,
    REL_COLS_V: REL_COLS_V, TEXTS: TEXTS, SOCIALS: SOCIALS, SOCIAL_NAMES: SOCIAL_NAMES, COLOR_KEYS: COLOR_KEYS,
    REMOVED: REMOVED, NO_DATA: NO_DATA, itemDefaults: itemDefaults, drawable: drawable,
    weightOf: weightOf, cleanText: cleanText, pctOrNull: pctOrNull, idOf: idOf, elSize: elSize, brand: brand, ownAll: ownAll
  };

  root.StreamFeatures = StreamFeatures;
  if (typeof module === 'object' && module.exports) module.exports = StreamFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
