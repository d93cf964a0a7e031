// The values of the stream page's session, laps and card boxes (one label, value and
// tone per item, or nothing), and the Fuel Calculator's compact view they and the dock
// read. No race arithmetic here: every number is the core's, the shared cells' or the
// Fuel Calculator's own.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var FuelFeatures = root.FuelFeatures || require('../runtime/fuel_features.js');
  var FuelLogic = root.FuelLogic || require('../runtime/fuel_logic.js');

  var DASH = '\u2014';
  var MINUS = '\u2212';
  var UNTIMED_S = 604800;
  var UNLIMITED_LAPS = 10000;
  var FUEL_ITEMS = { fuel_in_tank: 'tank', fuel_laps_left: 'laps', fuel_refill: 'refill', fuel_per_lap: 'per' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function present(v) { return v !== undefined && v !== null && v !== ''; }
  function two(n) { return (n < 10 ? '0' : '') + n; }
  function lapsSet(n) { return isNum(n) && n > 0 && n < UNLIMITED_LAPS; }
  function sessionOf(frame) { return isObj(frame) && isObj(frame.session) ? frame.session : {}; }
  function field(frame) {
    var cars = isObj(frame) && Array.isArray(frame.cars) ? frame.cars : [];
    return cars.filter(function (c) { return c && c.is_pace_car !== true; });
  }

  function clock(s) {
    var t = Math.floor(s);
    return Math.floor(t / 3600) + ':' + two(Math.floor(t / 60) % 60) + ':' + two(t % 60);
  }

  function temp(c, units) {
    if (!isNum(c)) return '';
    return units === 'imperial' ? (Math.round(c * 9 / 5 + 32) || 0) + '\u00B0F' : (Math.round(c) || 0) + '\u00B0C';
  }

  // Wet when declared wet or the wetness is a wet grade; Dry only at grade 1 undeclared.
  function weather(s) {
    var w = s.track_wetness;
    if (s.declared_wet === true || (isNum(w) && w >= 2 && w <= 7)) return 'Wet';
    if (w === 1) return 'Dry';
    return '';
  }

  function signed2(v) {
    var r = Math.round(Math.abs(v) * 100) / 100;
    if (r === 0) return '0.00';
    return (v > 0 ? '+' : MINUS) + r.toFixed(2);
  }

  function fastest(frame) {
    var best = null;
    field(frame).forEach(function (c) {
      if (isNum(c.best_lap_s) && c.best_lap_s > 0 && (best === null || c.best_lap_s < best.best_lap_s)) best = c;
    });
    return best;
  }

  // The compact line as one text: its title, its call, then each segment's words.
  function lineText(line) {
    if (!isObj(line)) return '';
    var parts = [];
    [line.title, line.call, line.detail].forEach(function (t) { if (present(t)) parts.push(String(t)); });
    (Array.isArray(line.segs) ? line.segs : []).forEach(function (s) {
      var words = [s.label, s.value].filter(present).join(' ');
      if (words) parts.push(words);
    });
    return parts.join(' \u00b7 ');
  }

  // The Fuel Calculator's compact view of your car: its header chips without "Pit by",
  // its big cells and its pit line. Its own When-to-show does not apply to the stream.
  // ctx: units, sample, track, latch, steadyMem.
  function fuelCompact(frame, fuelSection, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var st = FuelFeatures.normalize(isObj(fuelSection) ? fuelSection : {});
    st.features = Object.assign({}, st.features);
    Registry.WHEN_IDS.forEach(function (id) { st.features[id] = true; });
    var v;
    try {
      v = FuelLogic.compute(frame, st, {
        units: c.units, sample: !!c.sample, track: c.track || null, latch: c.latch || null,
        steady: c.sample ? null : root.OmbrikFuelSteady || null, steadyMem: c.steadyMem
      });
    } catch (e) {
      return null;
    }
    if (!v || v.visible === false || !isObj(v.strip)) return null;
    var line = v.strip.line;
    return { hdr: v.strip.hdr.slice(), big: v.strip.big.slice(), line: line, lineText: lineText(line) };
  }

  function cellOf(fuel, id) {
    var big = fuel && Array.isArray(fuel.big) ? fuel.big : [];
    for (var i = 0; i < big.length; i++) if (big[i].id === id) return big[i];
    return null;
  }

  function hdrOf(fuel, label) {
    var hdr = fuel && Array.isArray(fuel.hdr) ? fuel.hdr : [];
    for (var i = 0; i < hdr.length; i++) if (hdr[i].label === label) return hdr[i].value;
    return '';
  }

  function fuelItem(id, fuel) {
    if (FUEL_ITEMS[id]) {
      var cell = cellOf(fuel, FUEL_ITEMS[id]);
      if (!cell || !present(cell.value) || cell.value === DASH) return null;
      return { label: cell.label, value: String(cell.value), unit: cell.unit || '', tone: cell.tone || '' };
    }
    if (id === 'fuel_stops') return { label: 'Stops', value: hdrOf(fuel, 'Stops') };
    if (id === 'fuel_to_go') return { label: 'To go', value: hdrOf(fuel, 'To go') };
    return { label: 'Pit', value: fuel ? fuel.lineText : '' };
  }

  // One item's {label, value, tone} or null. c: frame, me (the car the page is about),
  // view (race, qualy or spectate), spectating (a forced view may be watching another
  // car), units, fuel (fuelCompact of your car, or null).
  function itemValue(id, c) {
    var frame = c.frame;
    var me = c.me || {};
    var s = sessionOf(frame);
    var spect = c.spectating === true || c.view === 'spectate';
    var it = null;
    switch (id) {
      case 'hdr_session': it = { label: 'Session', value: typeof s.session_type === 'string' ? s.session_type : '' }; break;
      case 'hdr_laps':
        if (isNum(s.time_remaining_s) && s.time_remaining_s >= 0 && s.time_remaining_s < UNTIMED_S) {
          it = { label: 'Time left', value: clock(s.time_remaining_s) };
        } else if (lapsSet(s.laps_total) && isNum(me.lap)) {
          it = { label: 'Laps left', value: String(Math.max(0, Math.round(s.laps_total - me.lap))) };
        }
        break;
      case 'hdr_togo': it = { label: 'To go', value: Cell.toGoText(frame) || '' }; break;
      case 'hdr_sof': it = { label: 'SOF', value: isNum(s.sof) && s.sof > 0 ? Cell.kfmt(s.sof) : '' }; break;
      case 'hdr_pos': {
        var cp = Cell.classPlaceOf(me);
        it = { label: 'Position', value: cp === null ? '' : 'P' + cp + ' / ' + Cell.classCount(frame.cars, me.class_id) };
        break;
      }
      case 'hdr_track': it = { label: 'Track', value: temp(s.track_temp_c, c.units) }; break;
      case 'track_state': it = { label: 'Weather', value: weather(s) }; break;
      case 'hdr_air': it = { label: 'Air', value: temp(s.air_temp_c, c.units) }; break;
      case 'hdr_inc': it = { label: 'Inc', value: isNum(me.incident_count) ? (Math.round(me.incident_count) || 0) + 'x' : '' }; break;
      case 'hdr_lap':
        it = { label: 'Lap', value: isNum(me.lap) ? me.lap + (lapsSet(s.laps_total) ? ' / ' + s.laps_total : '') : '' };
        break;
      case 'ftr_cars': it = { label: 'Cars', value: String(field(frame).length) }; break;
      case 'q_delta': {
        var d = frame.lap_delta_best_s;
        if (spect || !isNum(d)) return null;
        it = { label: 'Delta', value: signed2(d), tone: d > 0 ? 'bad' : d < 0 ? 'good' : '' };
        break;
      }
      case 'ftr_last': it = { label: 'Last', value: Cell.lapTime(me.last_lap_s) }; break;
      case 'ftr_best': it = { label: 'Best', value: Cell.lapTime(me.best_lap_s), tone: 'best' }; break;
      case 'ftr_fastest': {
        var f = fastest(frame);
        if (!f) return null;
        it = { label: 'Fastest', value: Cell.lapTime(f.best_lap_s), tone: 'best', name: Cell.displayName(f.name, f.number),
          flag: Cell.flagCode(f.country) };
        break;
      }
      case 'ir_proj': {
        var ir = c.view === 'race' || c.view === 'qualy' ? Cell.irChangeCell(me) : null;
        if (!ir) return null;
        it = { label: 'iR', value: ir.text, tone: ir.tone === 'gained' ? 'good' : ir.tone === 'lost' ? 'bad' : '' };
        break;
      }
      default:
        if (id.indexOf('fuel_') !== 0 || spect || !c.fuel) return null;
        it = fuelItem(id, c.fuel);
    }
    if (!it || !present(it.value)) return null;
    it.id = id;
    if (it.tone === undefined) it.tone = '';
    return it;
  }

  var StreamItems = { itemValue: itemValue, fuelCompact: fuelCompact, lineText: lineText, weather: weather, temp: temp };

  root.StreamItems = StreamItems;
  if (typeof module === 'object' && module.exports) module.exports = StreamItems;
})(typeof window !== 'undefined' ? window : globalThis);
