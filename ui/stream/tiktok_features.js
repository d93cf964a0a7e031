// The `tiktok` settings section: the vertical stream page's switches, numbers, standings
// mode and fields, view, telemetry box and content boxes, with their defaults, and the
// normalisation every reader of the section goes through. Texts, socials and colours
// follow the 16:9 page's rules.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Stream = root.StreamFeatures || require('./stream_features.js');

  var EL_MAX = 40;
  var EL_RE = /^[a-z0-9_]{1,32}$/;
  var CBOXES = 2;

  var MODES = ['auto', 'race', 'qualy', 'spectate', 'idle'];
  var MODE_NAMES = { auto: 'Auto', race: 'Race', qualy: 'Qualy', spectate: 'Spectate', idle: 'Idle' };
  // An older section's `live` view is the race view.
  var OLD_MODES = { live: 'race' };
  var LAYOUTS = ['floating', 'split', 'classic', 'bignum'];
  var STANDINGS_MODES = ['side', 'ticker'];
  var STANDINGS_MODE_NAMES = {
    side: 'Side (camera 65 % + standings 35 %)', ticker: 'Ticker (wide camera + top 10 in the strip)'
  };
  var FIELDS = ['pos', 'flag', 'name', 'penalty', 'gap', 'gain'];
  var FIELD_NAMES = {
    pos: 'Position', flag: 'Country flag', name: 'Driver', penalty: 'Driver penalty flag', gap: 'Gap',
    gain: 'Places gained / best lap'
  };
  var TM_KINDS = ['none', 'inputs', 'brake', 'coach', 'pulse', 'ribbon'];
  var TM_NAMES = {
    none: 'Off', inputs: 'Inputs', brake: 'Brake Coach', coach: 'Gas & Brake Coach', pulse: 'Track Pulse',
    ribbon: 'Ghost Ribbon'
  };
  var CBOX_DEFAULTS = ['chat', 'battle'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function pick(list, v, def) { return list.indexOf(v) >= 0 ? v : def; }

  function sw(id, group, name, def, description) {
    return { id: id, group: group, name: name, default: def, description: description, needs: 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  // The switches the 16:9 page has too, as it names them.
  function same(id) {
    var f = Stream.FEATURES.filter(function (x) { return x.id === id; })[0];
    return Object.assign({}, f);
  }

  var FEATURES = [
    same('visible'),
    sw('show_flag', 'display', 'Flag', true, 'The flag that is out, as the strip\u2019s coloured edge and a pill.'),
    sw('show_lap', 'display', 'Lap', true, 'The Lap chip in the strip.'),
    sw('show_sof', 'display', 'Strength of field', true, 'The strength of field as a strip chip.'),
    sw('show_wind', 'display', 'Wind', false, "The Wind overlay's chip in the strip."),
    same('show_pitlimiter'), same('show_abs'),
    sw('show_track', 'display', 'Track', true, 'The track temperature and the Dry / Wet pills in the fuel row.'),
    sw('show_fuel', 'display', 'Fuel', true, "The Fuel Calculator's compact view (your car only)."),
    sw('show_ir', 'display', 'Predicted iRating', true, 'The predicted iRating square beside the strip.'),
    sw('allow_over_gameplay', 'display', 'Allow boxes over the gameplay', false,
      'Content boxes and the Telemetry box may lie over the gameplay window.'),
    same('show_cam_tag'), same('num_driver_flag'),
    sw('animate', 'display', 'Animations', true,
      'The scrolling standings and ticker, sliding place changes, the pulsing LIVE dot, the flashing full-course caution and fading promo cards.'),
    same('show_driver_header'), same('show_team_header'),
    sw('show_driver_footer', 'logos', 'Driver logo in the footer', true, 'The driver logo in the footer.'),
    sw('show_team_footer', 'logos', 'Team logo in the footer', true, 'The team logo in the footer.'),
    sw('show_sponsor_strip', 'logos', 'Sponsor strip in the footer', true, 'The sponsor logos under the footer.'),
    same('use_general_size'), same('use_general_opacity')
  ];

  var NUMBERS = {
    header_logo_px: num(40, 20, 48, 'Header logo height (px)'),
    strip_px: num(32, 16, 40, 'Sponsor strip height (px)'),
    promo_every_s: num(3, 1, 30, 'Promo card every (s)'),
    box_h_pct: num(100, 50, 150, 'Content box height (%)'),
    size_pct: num(50, 20, 100, 'Window size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)')
  };

  // The driver's name always shows; a list that is not a list is every field.
  function fields(v) {
    if (!Array.isArray(v)) return FIELDS.slice();
    return FIELDS.filter(function (f) { return f === 'name' || v.indexOf(f) >= 0; });
  }

  // A content box as the 16:9 page keeps its content entries; what to show per kind is
  // kept as saved (its own module owns it).
  function cbox(raw, at) {
    var r = isObj(raw) ? raw : {};
    return {
      kind: pick(Stream.CONTENT_KINDS, r.kind, CBOX_DEFAULTS[at]),
      inst_id: Stream.idOf(r.inst_id),
      block_id: Stream.idOf(r.block_id),
      field: Stream.idOf(r.field),
      bg_opacity: Stream.pctOrNull(r.bg_opacity),
      show_by_kind: isObj(r.show_by_kind) ? r.show_by_kind : {},
      no_data: pick(Stream.NO_DATA, r.no_data, 'hide')
    };
  }

  function fix(out, raw) {
    Stream.REMOVED.forEach(function (k) { delete out[k]; });
    delete out.sessions;
    var mode = typeof raw.idle_mode === 'string' && OLD_MODES[raw.idle_mode] ? OLD_MODES[raw.idle_mode] : raw.idle_mode;
    out.idle_mode = pick(MODES, mode, 'auto');
    out.standings_mode = pick(STANDINGS_MODES, raw.standings_mode, 'side');
    out.standings_fields = fields(raw.standings_fields);
    out.layout = pick(LAYOUTS, raw.layout, 'classic');
    out.el_size = Stream.elSize(raw.el_size, LAYOUTS, EL_MAX, EL_RE);
    out.telemetry_box = pick(TM_KINDS, raw.telemetry_box, 'none');
    out.content_boxes = [0, 1, 2].indexOf(raw.content_boxes) >= 0 ? raw.content_boxes : 0;
    var saved = Array.isArray(raw.cboxes) ? raw.cboxes : [];
    out.cboxes = [];
    for (var i = 0; i < CBOXES; i++) out.cboxes.push(cbox(saved[i], i));
    out.strip_no_data = pick(Stream.NO_DATA, raw.strip_no_data, 'hide');
    out.standings_no_data = pick(Stream.NO_DATA, raw.standings_no_data, 'hide');
    Stream.brand(out, raw);
    out.in_place_updates = raw.in_place_updates !== false;
    Stream.ownAll(out, raw, 'tiktok');
    return out;
  }

  var WHEN = { show_in_car: true, show_spotting: true, show_garage: true, show_spectating: true };

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, WHEN: WHEN, OWN_BG: true, fix: fix });

  var TikTokFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, FEATURES: engine.FEATURES,
    NUMBERS: engine.NUMBERS, MODES: MODES, MODE_NAMES: MODE_NAMES, LAYOUTS: LAYOUTS, STANDINGS_MODES: STANDINGS_MODES,
    STANDINGS_MODE_NAMES: STANDINGS_MODE_NAMES, FIELDS: FIELDS, FIELD_NAMES: FIELD_NAMES, TM_KINDS: TM_KINDS,
    TM_NAMES: TM_NAMES, CBOX_DEFAULTS: CBOX_DEFAULTS, CONTENT_KINDS: Stream.CONTENT_KINDS, TEXTS: Stream.TEXTS,
    SOCIALS: Stream.SOCIALS, SOCIAL_NAMES: Stream.SOCIAL_NAMES, COLOR_KEYS: Stream.COLOR_KEYS
  };

  root.TikTokFeatures = TikTokFeatures;
  if (typeof module === 'object' && module.exports) module.exports = TikTokFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
