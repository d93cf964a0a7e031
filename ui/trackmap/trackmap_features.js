// The `trackmap` settings section: its switches, sizes and choices with their defaults,
// the stored picture's name, and the normalisation every reader of the section goes
// through, with the one-time changes of older sections (the pit-loss mode, the pit
// ghost's extras, the driver's marker size). The map's colours are the theme's tokens.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var MARKERS = ['dot', 'arrow', 'logo'];
  var MARKER_NAMES = { dot: 'Dot', arrow: 'Arrow', logo: 'My logo' };
  var LABELS = ['number', 'position', 'initials'];
  var LABEL_NAMES = { number: 'Car number', position: 'Position', initials: 'Initials' };
  var TURN_LABELS = ['off', 'numbers', 'names'];
  var TURN_LABEL_NAMES = { off: 'Off', numbers: 'Numbers', names: 'Names' };
  var PIT_LOSS_MODES = ['auto', 'manual'];
  var PIT_LOSS_MODE_NAMES = { auto: 'AUTO', manual: 'MANUAL' };
  var GHOST_EXTRAS = ['pit_loss_label', 'pit_loss_stretch', 'pit_loss_cars'];
  var TABLE_KEYS = ['col_widths', 'col_styles', 'content', 'header', 'footer'];
  var LOGO_NAME_RE = /^[A-Za-z0-9 _.\-]{1,80}$/;

  function sw(id, group, name, def, description) {
    return { id: id, group: group, name: name, default: def, description: description, needs: 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('class_colors', 'cars', 'Class colors', true, 'In a multiclass session each car is drawn in its class colour.'),
    sw('leader_halo', 'cars', 'Leader halo', true, 'A pulsing ring round the race leader and each class leader.'),
    sw('fade_other_classes', 'cars', 'Fade other classes', false, 'Cars of another class than yours are drawn faint.'),
    sw('show_pit_lane', 'display', 'Pit lane', true, 'The pit lane beside the track, once it is known.'),
    sw('show_start_finish', 'display', 'Start/finish line', true, 'A checkered mark on the line.'),
    sw('show_sectors', 'display', 'Sector marks', false, 'A mark at the start of each sector.'),
    sw('zoom_follow', 'display', 'Zoom follows my car', false, 'With zoom above 100 %, the map is centred on your car.'),
    sw('soft_edges', 'display', 'Soft edges', true, 'With zoom above 100 %, the map fades out toward the panel edges.'),
    sw('rotate_with_car', 'display', 'Rotate with my car', false, 'The map turns so that your car always drives up.'),
    sw('pit_predict', 'pit', 'Pit ghost', true, 'Where your car would rejoin if you pitted on this lap.'),
    sw('pit_loss_label', 'pit', 'Pit loss label', false, 'The time a stop costs and the traffic you would rejoin in.'),
    sw('pit_loss_stretch', 'pit', 'Pit loss stretch', false, 'The stretch of track a stop costs, from the ghost to your car.'),
    sw('pit_loss_cars', 'pit', 'Cars in the stretch', false, 'The cars you would rejoin among, with their gaps.'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)'),
    rotation_deg: num(0, 0, 359, 'Rotation (degrees)'),
    zoom_pct: num(100, 100, 400, 'Zoom (%)'),
    track_width_pct: num(180, 80, 300, 'Track width (%)'),
    outline_width_pct: num(100, 0, 250, 'Outline width (%)'),
    dot_size_pct: num(100, 5, 220, 'Car size (%)'),
    my_marker_pct: num(160, 100, 300, 'My marker (x car size, %)'),
    my_car_size_pct: num(160, 5, 660, 'My car size (%)'),
    label_size_pct: num(100, 25, 400, 'Car label size (%)'),
    pit_loss_s: num(0, 0, 180, 'Pit loss (s)'),
    turn_label_size_pct: num(100, 50, 200, 'Turn label size (%)'),
    turn_label_opacity_pct: num(80, 20, 100, 'Turn label opacity (%)')
  };

  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pick(list, v, def) { return list.indexOf(v) >= 0 ? v : def; }
  function clamp(v, n) { return Math.max(n.min, Math.min(n.max, v)); }

  // A stored picture's name: 1 to 80 of A-Z, a-z, 0-9, space, "_", "-", ".", no "..".
  function logoNameOk(name) { return typeof name === 'string' && LOGO_NAME_RE.test(name) && name.indexOf('..') < 0; }

  function fix(out, raw) {
    TABLE_KEYS.forEach(function (k) { delete out[k]; });
    out.marker = pick(MARKERS, raw.marker, 'dot');
    out.labels = pick(LABELS, raw.labels, 'number');
    out.turn_labels = pick(TURN_LABELS, raw.turn_labels, 'numbers');
    out.logo_name = logoNameOk(raw.logo_name) ? raw.logo_name : '';
    // A section from before the mode existed: a typed pit loss meant manual.
    out.pit_loss_mode = pick(PIT_LOSS_MODES, raw.pit_loss_mode, out.pit_loss_s > 0 ? 'manual' : 'auto');
    // The ghost's extras start off once when the ghost changed; the user's later
    // choice stands.
    if (raw.pit_ghost_v !== 1) GHOST_EXTRAS.forEach(function (k) { out.features[k] = false; });
    out.pit_ghost_v = 1;
    // The driver's marker used to be a multiple of the car size; its size stays as seen.
    if (!isNum(raw.my_car_size_pct)) {
      out.my_car_size_pct = clamp(Math.round(out.my_marker_pct * out.dot_size_pct / 100), NUMBERS.my_car_size_pct);
    }
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix });

  var TrackMapFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder,
    nudge: engine.nudge, shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES,
    NUMBERS: engine.NUMBERS, ORDER: engine.ORDER, MARKERS: MARKERS, MARKER_NAMES: MARKER_NAMES, LABELS: LABELS,
    LABEL_NAMES: LABEL_NAMES, TURN_LABELS: TURN_LABELS, TURN_LABEL_NAMES: TURN_LABEL_NAMES, PIT_LOSS_MODES: PIT_LOSS_MODES,
    PIT_LOSS_MODE_NAMES: PIT_LOSS_MODE_NAMES, GHOST_EXTRAS: GHOST_EXTRAS, logoNameOk: logoNameOk
  };

  root.TrackMapFeatures = TrackMapFeatures;
  if (typeof module === 'object' && module.exports) module.exports = TrackMapFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
