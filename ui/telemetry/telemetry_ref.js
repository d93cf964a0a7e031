// Reference laps of the Telemetry overlay: one lap on a fixed grid of lap distance, built
// from a one-lap CSV export or from the driver's own recorded lap, read back from the
// core and chosen for the session's track and car. Laps are lined up by lap distance,
// never by time. Pure: no page, no clock unless one is asked for (`idFor` without a time).
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var N = 2000;
  var BRAKE_ON = 0.10;
  var BRAKE_OFF = 0.05;
  var THROTTLE_BACK = 0.90;
  var EARTH_M = 6371000;
  var MIN_SAMPLES = 20;
  var CHECK_MIN = 100;
  var NO_LAP_S = 1e9;

  var COLS = {
    pct: ['lapdistpct', 'lapdistancepct', 'lapdistpercent', 'lapdist%', 'trackpct', 'distpct', 'lappct',
      'lapdistancepercent', 'trackposition'],
    dist: ['lapdist', 'lapdistance', 'distance', 'distm', 'dist', 'lapdistm', 'trackdistance'],
    speed: ['speed', 'speedms', 'speedkph', 'speedkmh', 'speedmph', 'groundspeed', 'velocity', 'vel'],
    throttle: ['throttle', 'throttleraw', 'throttlepos', 'throttleposition', 'thr', 'gas'],
    brake: ['brake', 'brakeraw', 'brakepos', 'brakeposition', 'brakepressure', 'brk'],
    steer: ['steeringwheelangle', 'steering', 'steer', 'steeringangle', 'swa', 'steeringwheel'],
    gear: ['gear', 'ngear', 'currentgear'],
    clutch: ['clutch', 'clutchraw', 'clutchpos', 'clutchposition', 'clu'],
    rpm: ['rpm', 'enginerpm'],
    lat: ['lat', 'latitude', 'gpslat'],
    lon: ['lon', 'lng', 'long', 'longitude', 'gpslon'],
    time: ['time', 'sessiontime', 'lapcurrentlaptime', 'laptime', 'elapsed', 'elapsedtime', 't', 'timestamp', 'times'],
    lap: ['lap', 'lapnumber', 'lapcount', 'lapno']
  };
  var NAMES = {
    pct: 'Lap distance %', dist: 'Lap distance (m)', speed: 'Speed', throttle: 'Throttle', brake: 'Brake',
    steer: 'Steering', gear: 'Gear', clutch: 'Clutch', rpm: 'RPM', lat: 'Latitude', lon: 'Longitude', time: 'Time',
    lap: 'Lap'
  };
  var REPORT_ORDER = ['pct', 'speed', 'throttle', 'brake', 'steer', 'clutch', 'gear', 'rpm', 'lat', 'lon', 'time'];
  var GRID_CHANNELS = ['speed', 'throttle', 'brake', 'steer', 'rpm', 'lat', 'lon', 'clutch'];
  var CHECK_CHANNELS = ['throttle', 'brake', 'steer', 'gear', 'rpm', 'lat', 'lon', 'clutch'];
  var DECIMALS = { speed: 3, throttle: 3, brake: 3, steer: 3, rpm: 0, lat: 7, lon: 7, clutch: 3, t: 3 };
  var SEPARATORS = [',', ';', '\t'];
  var HEADER_LINES = 30;
  var TIMING_WORDS = ['laptime', 'lap', 'lapnumber', 'time', 'bestlap', 'delta', 'driver', 'drivername', 'car',
    'valid', 'incidents', 'date', 'fuel'];

  var LAP_LIST_MSG = 'This is a lap list, not lap telemetry. Export a single lap\'s telemetry from Garage 61.';
  var NO_MATCH = 'no reference for this track and car';

  function num(v) { return typeof v === 'number' && isFinite(v) ? v : null; }
  function round(v, d) {
    if (v === null || v === undefined) return null;
    var f = Math.pow(10, d);
    return Math.round(v * f) / f;
  }
  function clamp01(v) { return v === null ? null : Math.max(0, Math.min(1, v)); }
  function text(v, max) { return v === null || v === undefined ? '' : String(v).slice(0, max); }
  function alnum(s) { return String(s === null || s === undefined ? '' : s).toLowerCase().replace(/[^a-z0-9]/g, ''); }
  function known(v) { return v !== null && v !== undefined && v !== ''; }

  // ---- the CSV table ----

  // A header cell's key: lower case, bracketed text gone, then only a-z, 0-9 and '%'.
  function keyOf(cell) {
    return String(cell).toLowerCase().replace(/\[[^\]]*\]/g, '').replace(/\([^)]*\)/g, '').replace(/[^a-z0-9%]/g, '');
  }
  // The text inside the cell's first brackets, lower-cased: the column's unit.
  function unitOf(cell) {
    var m = /[[(]([^\])]*)[\])]/.exec(String(cell));
    return m ? m[1].toLowerCase().trim() : '';
  }

  function splitLine(line, sep) {
    if (line.indexOf('"') < 0) return line.split(sep);
    var out = [];
    var cur = '';
    var quoted = false;
    for (var i = 0; i < line.length; i++) {
      var c = line[i];
      if (quoted) {
        if (c === '"') {
          if (line[i + 1] === '"') { cur += '"'; i++; } else quoted = false;
        } else cur += c;
      } else if (c === '"') quoted = true;
      else if (c === sep) { out.push(cur); cur = ''; } else cur += c;
    }
    out.push(cur);
    return out;
  }

  function valueOf(raw, decimalComma) {
    var s = raw.trim();
    if (s === '') return null;
    if (decimalComma) s = s.replace(/\./g, '').replace(',', '.');
    var v = +s;
    // Number() also reads hex, binary and octal prefixes, which no export writes.
    if (isFinite(v) && !(s.length > 1 && s.charCodeAt(0) === 48 && (s.charCodeAt(1) | 32) >= 97)) return v;
    var low = s.toLowerCase();
    if (low === 'true' || low === 'yes') return 1;
    if (low === 'false' || low === 'no') return 0;
    return null;
  }

  // The column of each channel: an exact key first, else a key that begins with one of
  // its keys longer than 3 characters.
  function columnsOf(keys) {
    var cols = {};
    Object.keys(COLS).forEach(function (ch) {
      var list = COLS[ch];
      var at = -1;
      for (var i = 0; i < keys.length && at < 0; i++) if (list.indexOf(keys[i]) >= 0) at = i;
      for (var j = 0; j < keys.length && at < 0; j++) {
        for (var k = 0; k < list.length; k++) {
          if (list[k].length > 3 && keys[j].indexOf(list[k]) === 0) { at = j; break; }
        }
      }
      cols[ch] = at;
    });
    return cols;
  }

  function table(textIn) {
    var t = String(textIn === null || textIn === undefined ? '' : textIn);
    if (t.charCodeAt(0) === 0xfeff) t = t.slice(1);
    var lines = t.split(/\r\n|\n|\r/).filter(function (l) { return l.trim() !== ''; });
    if (lines.length < 3) return { ok: false, error: 'the file has no telemetry rows' };
    var head = -1;
    var sep = ',';
    var most = 0;
    for (var i = 0; i < Math.min(HEADER_LINES, lines.length); i++) {
      if (!/[A-Za-z]/.test(lines[i])) continue;
      for (var s = 0; s < SEPARATORS.length; s++) {
        var n = splitLine(lines[i], SEPARATORS[s]).length;
        if (n > most) { most = n; head = i; sep = SEPARATORS[s]; }
      }
    }
    if (head < 0) return { ok: false, error: 'the file has no telemetry rows' };
    var header = splitLine(lines[head], sep).map(function (c) { return c.trim(); });
    var keys = header.map(keyOf);
    var units = header.map(unitOf);
    var decimalComma = sep === ';' && head + 1 < lines.length && /\d,\d/.test(lines[head + 1]);
    var rows = [];
    for (var r = head + 1; r < lines.length; r++) {
      var fields = splitLine(lines[r], sep);
      if (fields.length < 2) continue;
      var row = new Array(fields.length);
      for (var c = 0; c < fields.length; c++) row[c] = valueOf(fields[c], decimalComma);
      rows.push(row);
    }
    if (!rows.length) return { ok: false, error: 'the file has no telemetry rows' };
    return { ok: true, header: header, keys: keys, units: units, sep: sep, decimalComma: decimalComma, rows: rows,
      cols: columnsOf(keys) };
  }

  function isLapList(header) {
    var keys = (header || []).map(keyOf);
    var pedal = COLS.speed.concat(COLS.throttle, COLS.brake);
    if (keys.some(function (k) { return pedal.indexOf(k) >= 0; })) return false;
    var timing = keys.filter(function (k) {
      return TIMING_WORDS.indexOf(k) >= 0 || /^sector\d*$/.test(k) || /^s\d$/.test(k) || /^split\d*$/.test(k) ||
        k.indexOf('sector') === 0 || /laptime$/.test(k);
    });
    if (timing.length < 2) return false;
    return keys.some(function (k) {
      return /laptime$/.test(k) || k.indexOf('sector') === 0 || k.indexOf('split') === 0 || /^s\d$/.test(k);
    });
  }

  // ---- the import ----

  function columnValues(tab, ch) {
    var at = tab.cols[ch];
    if (at < 0) return null;
    return tab.rows.map(function (row) { return at < row.length ? row[at] : null; });
  }
  function maxOf(values, abs) {
    var m = null;
    for (var i = 0; i < values.length; i++) {
      var v = values[i];
      if (v === null) continue;
      if (abs) v = Math.abs(v);
      if (m === null || v > m) m = v;
    }
    return m;
  }
  function scaled(values, by) { return values.map(function (v) { return v === null ? null : v * by; }); }

  // Splits the rows into laps: at a change of the lap column when there is one, and
  // where the lap distance falls from above 0.9 to below 0.1.
  function lapsOf(pct, lapCol) {
    var laps = [];
    var cur = null;
    var prevPct = null;
    var prevLap = null;
    for (var i = 0; i < pct.length; i++) {
      var p = pct[i];
      if (p === null) continue;
      var split = prevPct !== null && prevPct > 0.9 && p < 0.1;
      if (lapCol) {
        var l = lapCol[i];
        if (l !== null && prevLap !== null && l !== prevLap) split = true;
        if (l !== null) prevLap = l;
      }
      if (!cur || split) { cur = []; laps.push(cur); }
      cur.push(i);
      prevPct = p;
    }
    return laps;
  }

  function lapRange(lap, pct) {
    var sorted = lap.map(function (i) { return pct[i]; }).sort(function (a, b) { return a - b; });
    var gap = 0;
    for (var i = 1; i < sorted.length; i++) gap = Math.max(gap, sorted[i] - sorted[i - 1]);
    return { from: sorted[0], to: sorted[sorted.length - 1], gap: gap };
  }

  function complete(range) { return range.from <= 0.02 && range.to >= 0.98 && range.gap <= 0.03; }

  function lapTimeOf(lap, time) {
    if (!time) return null;
    var ts = lap.map(function (i) { return time[i]; }).filter(function (v) { return v !== null; });
    return ts.length >= 2 ? ts[ts.length - 1] - ts[0] : null;
  }
  function meanSpeed(lap, speed) {
    var sum = 0;
    var n = 0;
    lap.forEach(function (i) { if (speed[i] !== null) { sum += speed[i]; n++; } });
    return n ? sum / n : 0;
  }

  function baseName(fileName) {
    var name = String(fileName || '').replace(/^.*[\\/]/, '');
    var dot = name.lastIndexOf('.');
    if (dot > 0) name = name.slice(0, dot);
    return name.trim() || 'Reference';
  }

  function parseCsv(textIn, fileName, info) {
    var report = { file: text(fileName, 120), channels: [], coverage: null, laps: 0, samples: 0, lap_s: null,
      problems: [], lapList: false };
    var fail = function () { return { ok: false, ref: null, report: report }; };
    var tab = table(textIn);
    if (!tab.ok) { report.problems.push(tab.error); return fail(); }
    report.samples = tab.rows.length;
    var found = {};
    var notes = {};
    var ch = {};
    var unitOfCh = function (c) { return tab.cols[c] >= 0 ? tab.units[tab.cols[c]] : ''; };

    // Lap distance.
    var pct = columnValues(tab, 'pct');
    if (pct) {
      var top = maxOf(pct);
      if (top !== null && top > 1.5) { pct = scaled(pct, 0.01); notes.pct = '0-100 -> 0-1'; }
      found.pct = true;
    } else {
      var dist = columnValues(tab, 'dist');
      if (dist) {
        var given = num(info && info.length_m);
        var len = given !== null && given > 0 ? given : maxOf(dist);
        if (len !== null && len > 0) {
          pct = scaled(dist, 1 / len);
          found.pct = true;
          notes.pct = 'from metres (lap ' + Math.round(len) + ' m)';
        }
      }
    }
    if (!pct && isLapList(tab.header)) {
      // Its other missing columns would only repeat that it is not telemetry.
      report.lapList = true;
      report.problems.push(LAP_LIST_MSG);
      report.channels = REPORT_ORDER.map(function (c) { return [c, tab.cols[c] >= 0, '']; });
      return fail();
    }
    if (!pct) report.problems.push('no lap distance column (LapDistPct)');

    // Speed to km/h.
    var speed = columnValues(tab, 'speed');
    if (speed) {
      found.speed = true;
      var unit = unitOfCh('speed');
      if (!unit) {
        var key = tab.keys[tab.cols.speed];
        if (key.indexOf('kph') >= 0 || key.indexOf('kmh') >= 0) unit = 'km/h';
        else if (key.indexOf('mph') >= 0) unit = 'mph';
        else if (/ms$/.test(key)) unit = 'm/s';
      }
      var by;
      if (unit.indexOf('km') >= 0 || unit.indexOf('kph') >= 0) { by = 1; notes.speed = 'km/h'; }
      else if (unit.indexOf('mph') >= 0) { by = 1.609344; notes.speed = 'mph -> km/h'; }
      else if (unit.indexOf('m/s') >= 0 || unit.indexOf('ms') >= 0) { by = 3.6; notes.speed = 'm/s -> km/h'; }
      else if ((maxOf(speed) || 0) > 120) { by = 1; notes.speed = 'km/h (by its values)'; }
      else { by = 3.6; notes.speed = 'm/s -> km/h'; }
      speed = scaled(speed, by);
    } else report.problems.push('no speed column');

    // Pedals to 0..1.
    ['throttle', 'brake'].forEach(function (c) {
      var v = columnValues(tab, c);
      if (!v) return;
      found[c] = true;
      if ((maxOf(v) || 0) > 1.5) { v = scaled(v, 0.01); notes[c] = '0-100 % -> 0-1'; }
      ch[c] = v.map(clamp01);
    });
    if (!ch.brake) report.problems.push('no brake column');

    // Steering in degrees.
    var steer = columnValues(tab, 'steer');
    if (steer) {
      found.steer = true;
      var su = unitOfCh('steer');
      var radians = su.indexOf('rad') >= 0 ||
        (su.indexOf('deg') < 0 && su.indexOf('\u00b0') < 0 && (maxOf(steer, true) || 0) <= 12.6);
      if (radians) { steer = scaled(steer, 180 / Math.PI); notes.steer = 'radians -> degrees'; }
      else notes.steer = 'degrees';
      ch.steer = steer;
    }

    // Clutch: the sim reads 1 when released; the reference holds the press.
    var clutch = columnValues(tab, 'clutch');
    if (clutch && maxOf(clutch) !== null) {
      found.clutch = true;
      var pre = '';
      if (maxOf(clutch) > 1.5) { clutch = scaled(clutch, 0.01); pre = '0-100 % -> 0-1, '; }
      ch.clutch = clutch.map(function (v) { return v === null ? null : clamp01(1 - v); });
      notes.clutch = pre + '1 = released -> pedal press';
    }

    ['gear', 'rpm', 'lat', 'lon', 'time'].forEach(function (c) {
      var v = columnValues(tab, c);
      if (v) { found[c] = true; ch[c] = v; }
    });

    report.channels = REPORT_ORDER.map(function (c) { return [c, !!found[c], notes[c] || '']; });

    var chosen = null;
    if (pct) {
      var laps = lapsOf(pct, columnValues(tab, 'lap'));
      report.laps = laps.length;
      var full = laps.filter(function (lap) { return complete(lapRange(lap, pct)); });
      if (!laps.length) {
        report.problems.push('not a full lap: it covers 0.0 % - 0.0 % of the lap');
      } else if (!full.length) {
        var first = lapRange(laps[0], pct);
        report.coverage = [round(first.from, 4), round(first.to, 4)];
        report.problems.push('not a full lap: it covers ' + (first.from * 100).toFixed(1) + ' % - ' +
          (first.to * 100).toFixed(1) + ' % of the lap');
      } else {
        var timed = full.every(function (lap) { return lapTimeOf(lap, ch.time) !== null; });
        chosen = full[0];
        for (var f = 1; f < full.length; f++) {
          var better = timed ? lapTimeOf(full[f], ch.time) < lapTimeOf(chosen, ch.time)
            : speed && meanSpeed(full[f], speed) > meanSpeed(chosen, speed);
          if (better) chosen = full[f];
        }
        var cr = lapRange(chosen, pct);
        report.coverage = [round(cr.from, 4), round(cr.to, 4)];
      }
    }
    if (report.problems.length) return fail();

    var at = function (arr, i) { return arr ? arr[i] : null; };
    var samples = chosen.map(function (i) {
      return { pct: pct[i], speed: at(speed, i), throttle: at(ch.throttle, i), brake: at(ch.brake, i),
        steer: at(ch.steer, i), gear: at(ch.gear, i), rpm: at(ch.rpm, i), lat: at(ch.lat, i), lon: at(ch.lon, i),
        clutch: at(ch.clutch, i), time: at(ch.time, i) };
    });
    var buildInfo = {};
    Object.keys(info || {}).forEach(function (k) { buildInfo[k] = info[k]; });
    buildInfo.name = baseName(fileName);
    buildInfo.source = 'csv';
    var ref = build(samples, buildInfo);
    if (ref.error) { report.problems.push(ref.error); return fail(); }
    report.lap_s = ref.meta.lap_s;
    return { ok: true, ref: ref, report: report };
  }

  // ---- building a reference ----

  function haversine(a, b) {
    var rad = Math.PI / 180;
    var dLat = (b.lat - a.lat) * rad;
    var dLon = (b.lon - a.lon) * rad;
    var h = Math.sin(dLat / 2) * Math.sin(dLat / 2) +
      Math.cos(a.lat * rad) * Math.cos(b.lat * rad) * Math.sin(dLon / 2) * Math.sin(dLon / 2);
    return 2 * EARTH_M * Math.asin(Math.min(1, Math.sqrt(h)));
  }

  function mean2(a, b) {
    if (a === null) return b;
    if (b === null) return a;
    return (a + b) / 2;
  }

  // Track length from the lap itself: {m, from} or null.
  function lengthFromLap(s) {
    var covered = s[s.length - 1].pct - s[0].pct;
    var usable = function (d) { return covered > 0.5 && d > 200; };
    var i;
    if (s.every(function (x) { return x.time !== null; })) {
      var driven = 0;
      for (i = 1; i < s.length; i++) {
        var dt = s[i].time - s[i - 1].time;
        var v = mean2(s[i - 1].speed, s[i].speed);
        if (dt > 0 && dt < 2 && v !== null) driven += v / 3.6 * dt;
      }
      if (usable(driven)) return { m: driven / covered, from: 'speed x time' };
    }
    var placed = s.filter(function (x) { return x.lat !== null && x.lon !== null; });
    if (placed.length > 0.9 * s.length) {
      var path = 0;
      for (i = 1; i < placed.length; i++) path += haversine(placed[i - 1], placed[i]);
      if (usable(path)) return { m: path / covered, from: 'GPS' };
    }
    return null;
  }

  function timesFor(speedKmh, len) {
    var n = speedKmh.length;
    var step = len / n;
    var mps = function (v) { return v === null || v === undefined ? 0 : v / 3.6; };
    var t = new Array(n);
    var acc = 0;
    t[0] = 0;
    for (var i = 1; i < n; i++) {
      var a = speedKmh[i - 1];
      var b = speedKmh[i];
      var v = a === null || a === undefined ? mps(b) : b === null || b === undefined ? mps(a) : (mps(a) + mps(b)) / 2;
      acc += step / Math.max(1, v);
      t[i] = round(acc, 3);
    }
    var lap = acc + step / Math.max(1, mps(speedKmh[n - 1]));
    return { t: t, lap_s: round(lap, 3) };
  }

  function sampleOf(x) {
    return { pct: num(x.pct), speed: num(x.speed), throttle: num(x.throttle), brake: num(x.brake), steer: num(x.steer),
      gear: num(x.gear), rpm: num(x.rpm), lat: num(x.lat), lon: num(x.lon), clutch: num(x.clutch), time: num(x.time) };
  }

  // A reference from one lap's samples, or {error} when the lap is too thin to hold one.
  function build(samples, info) {
    info = info || {};
    var s = (samples || []).map(sampleOf).filter(function (x) { return x.pct !== null && x.pct >= 0 && x.pct <= 1.0001; });
    s.sort(function (a, b) { return a.pct - b.pct; });
    var kept = [];
    for (var i = 0; i < s.length; i++) {
      if (kept.length && s[i].pct - kept[kept.length - 1].pct <= 1e-7) continue;
      kept.push(s[i]);
    }
    if (kept.length < MIN_SAMPLES) return { error: 'too few samples on the lap (' + kept.length + ')' };

    var len = null;
    var lengthFrom = '';
    var given = num(info.length_m);
    if (given !== null && given > 200) { len = given; lengthFrom = 'given'; }
    else {
      var found = lengthFromLap(kept);
      if (found) { len = found.m; lengthFrom = found.from; }
    }

    // Each grid point's two samples and its place between them, found once for all channels.
    var lo = new Array(N);
    var hi = new Array(N);
    var frac = new Array(N);
    var j = 0;
    var last = kept.length - 1;
    for (var k = 0; k < N; k++) {
      var p = k / N;
      while (j < last && kept[j + 1].pct <= p) j++;
      if (p <= kept[0].pct) { lo[k] = 0; hi[k] = 0; }
      else if (p >= kept[last].pct) { lo[k] = last; hi[k] = last; }
      else { lo[k] = j; hi[k] = j + 1; }
      var pa = kept[lo[k]].pct;
      var pb = kept[hi[k]].pct;
      frac[k] = pb > pa ? (p - pa) / (pb - pa) : 0;
    }
    var column = function (name) { return kept.map(function (x) { return x[name]; }); };
    var data = {};
    GRID_CHANNELS.forEach(function (name) {
      var vals = column(name);
      var scale = Math.pow(10, DECIMALS[name]);
      var out = new Array(N);
      for (var i = 0; i < N; i++) {
        var va = vals[lo[i]];
        var vb = vals[hi[i]];
        var v = va === null ? vb : vb === null ? va : va + (vb - va) * frac[i];
        out[i] = v === null ? null : Math.round(v * scale) / scale;
      }
      data[name] = out;
    });
    var gears = column('gear');
    data.gear = new Array(N);
    var times = new Array(N);
    var clockOf = column('time');
    var allTimes = true;
    for (var g = 0; g < N; g++) {
      var near = frac[g] < 0.5 ? gears[lo[g]] : gears[hi[g]];
      if (near === null) near = frac[g] < 0.5 ? gears[hi[g]] : gears[lo[g]];
      data.gear[g] = near === null ? null : Math.round(near);
      var ta = clockOf[lo[g]];
      var tb = clockOf[hi[g]];
      if (ta !== null && tb !== null) times[g] = ta + (tb - ta) * frac[g];
      else { times[g] = null; allTimes = false; }
    }
    var hasClutch = kept.some(function (x) { return x.clutch !== null; });
    if (!hasClutch) data.clutch = new Array(N).fill(null);

    var lapS = null;
    data.t = null;
    if (allTimes && len !== null) {
      // The start line lies before the first sample by its distance at its speed.
      var first = kept[0];
      var zero = first.time - first.pct * len / Math.max(1, (first.speed || 0) / 3.6);
      data.t = times.map(function (t) { return round(t - zero, 3); });
      var lastSpeed = data.speed[N - 1];
      lapS = round(times[N - 1] - zero + len / N / Math.max(1, (lastSpeed || 0) / 3.6), 3);
    } else if (len !== null) {
      var ck = timesFor(data.speed, len);
      data.t = ck.t;
      lapS = ck.lap_s;
    }

    var trackId = info.track_id;
    return {
      v: 1,
      meta: {
        id: text(info.id, 64),
        name: text(info.name, 60) || 'Reference',
        source: info.source === 'csv' ? 'csv' : 'ombrik',
        track: text(info.track, 64),
        track_id: known(trackId) ? trackId : null,
        car: text(info.car, 64),
        car_path: text(info.car_path, 64),
        length_m: len === null ? null : round(len, 1),
        length_from: lengthFrom,
        lap_s: lapS,
        n: N,
        created: num(info.created),
        samples: kept.length,
        driver: text(info.driver, 60),
        has_clutch: hasClutch
      },
      data: data
    };
  }

  // ---- reading ----

  function lengthOf(ref, sessionLen) {
    var live = num(sessionLen);
    if (live !== null && live > 200) return live;
    var m = ref && ref.meta ? num(ref.meta.length_m) : null;
    return m !== null && m > 0 ? m : null;
  }

  function at(ref, ch, pct) {
    var arr = ref && ref.data ? ref.data[ch] : null;
    if (!arr || !arr.length) return null;
    var n = arr.length;
    var p = pct - Math.floor(pct);
    var x = p * n;
    var i = Math.min(n - 1, Math.floor(x));
    var f = x - i;
    if (ch === 'gear') return arr[i];
    var a = arr[i];
    if (ch === 't' && i === n - 1) {
      // Past the last point the clock keeps running at its last step.
      var prev = n > 1 ? arr[n - 2] : null;
      return a === null ? null : prev === null ? a : a + (a - prev) * f;
    }
    var b = arr[(i + 1) % n];
    if (a === null || a === undefined) return b === undefined ? null : b;
    if (b === null || b === undefined) return a;
    return a + (b - a) * f;
  }

  function clock(ref, len) {
    if (!ref || !ref.data) return null;
    var t = ref.data.t;
    var lapS = ref.meta ? num(ref.meta.lap_s) : null;
    if (Array.isArray(t) && t.length && lapS !== null && t.every(function (v) { return num(v) !== null; })) {
      return { t: t, lap_s: lapS };
    }
    var l = num(len);
    if (l !== null && l > 0 && Array.isArray(ref.data.speed) && ref.data.speed.length) return timesFor(ref.data.speed, l);
    return null;
  }

  function tAt(ck, pct) {
    var t = ck.t;
    var n = t.length;
    var x = Math.max(0, Math.min(1, pct)) * n;
    var i = Math.floor(x);
    if (i >= n - 1) return t[n - 1] + (ck.lap_s - t[n - 1]) * (x - (n - 1));
    return t[i] + (t[i + 1] - t[i]) * (x - i);
  }

  function pctAtTime(ck, sec) {
    var t = ck.t;
    var n = t.length;
    if (sec <= 0 || sec <= t[0]) return 0;
    if (sec >= ck.lap_s) return 1;
    var lastT = t[n - 1];
    if (sec >= lastT) return (n - 1 + (sec - lastT) / (ck.lap_s - lastT)) / n;
    var lo = 0;
    var hi = n - 1;
    while (hi - lo > 1) {
      var mid = (lo + hi) >> 1;
      if (t[mid] <= sec) lo = mid; else hi = mid;
    }
    var span = t[lo + 1] - t[lo];
    return (lo + (span > 0 ? (sec - t[lo]) / span : 0)) / n;
  }

  // ---- corners and gear changes ----

  function corners(ref, lengthM) {
    if (!ref || !ref.data || !Array.isArray(ref.data.brake)) return [];
    var brake = ref.data.brake;
    var n = brake.length;
    var speed = ref.data.speed || [];
    var thr = ref.data.throttle || [];
    var gear = ref.data.gear || [];
    var len = lengthOf(ref, lengthM) || 4000;
    var mpp = len / n;
    var quiet = Math.max(1, Math.round(25 / mpp));
    var shortest = Math.max(1, Math.round(6 / mpp));
    var b = function (i) { var v = brake[((i % n) + n) % n]; return v === null || v === undefined ? 0 : v; };
    var start = -1;
    for (var s = 0; s < n && start < 0; s++) if (b(s) < BRAKE_OFF) start = s;
    if (start < 0) return [];

    // One pass round the lap from a quiet point, so a zone across the line is found whole.
    var zones = [];
    var zone = null;
    var close = function () {
      if (zone.end - zone.start + 1 >= shortest && zone.peak >= 0.15) zones.push(zone);
      zone = null;
    };
    for (var k = start; k < start + n; k++) {
      var v = b(k);
      if (!zone) {
        if (v >= BRAKE_ON) zone = { start: k, end: k, peak: v, peakAt: k, quiet: 0 };
        continue;
      }
      if (v >= BRAKE_OFF) {
        zone.end = k;
        zone.quiet = 0;
        if (v > zone.peak) { zone.peak = v; zone.peakAt = k; }
      } else if (++zone.quiet > quiet) close();
    }
    if (zone) close();
    zones.forEach(function (z) { z.at = z.start % n; });
    zones.sort(function (x, y) { return x.at - y.at; });

    var wrap = function (i) { return ((i % n) + n) % n; };
    var pctOf = function (i) { return wrap(i) / n; };
    var m = function (p) { return p === null ? null : round(p * len, 1); };
    var reach = Math.round(600 / mpp);
    return zones.map(function (z, idx) {
      var zs = z.at;
      var next = zones.length > 1 ? zones[(idx + 1) % zones.length].at : zs + n;
      if (next <= zs) next += n;
      var stop = Math.min(next, zs + reach + 1);
      var apex = zs;
      var low = null;
      for (var i = zs; i < stop; i++) {
        var sp = speed[wrap(i)];
        if (sp !== null && sp !== undefined && (low === null || sp < low)) { low = sp; apex = i; }
      }
      var back = null;
      for (var j = apex; j < next; j++) {
        var th = thr[wrap(j)];
        if (th !== null && th !== undefined && th >= THROTTLE_BACK) { back = j; break; }
      }
      var end = back !== null ? back : stop - 1;
      var before = b(zs - 1);
      var on = b(zs);
      var frac = on > before ? Math.max(0, Math.min(1, (BRAKE_ON - before) / (on - before))) : 1;
      var brakePct = (((zs - 1 + frac) / n) % 1 + 1) % 1;
      var entry = speed[zs];
      var backPct = back === null ? null : pctOf(back);
      return {
        id: 'T' + (idx + 1), name: 'T' + (idx + 1),
        brakePct: brakePct, brakeM: m(brakePct),
        peak: Math.round(z.peak * 100), peakPct: pctOf(z.peakAt),
        apexPct: pctOf(apex), apexM: m(pctOf(apex)),
        minKmh: low === null ? null : Math.round(low),
        gear: gear[wrap(apex)] === undefined ? null : gear[wrap(apex)],
        backPct: backPct, backM: m(backPct),
        endPct: pctOf(end), endM: m(pctOf(end)),
        entryKmh: entry === null || entry === undefined ? null : Math.round(entry)
      };
    });
  }

  function shifts(ref) {
    var gear = ref && ref.data ? ref.data.gear : null;
    if (!Array.isArray(gear) || !gear.length) return [];
    var n = gear.length;
    var minRun = Math.max(2, Math.round(n * 0.002));
    var runs = [];
    for (var i = 0; i < n; i++) {
      var g = gear[i];
      if (typeof g !== 'number' || !(g > 0)) continue;
      var r = runs[runs.length - 1];
      if (r && r.gear === g) r.len++;
      else runs.push({ gear: g, at: i, len: 1 });
    }
    var out = [];
    var cur = null;
    runs.forEach(function (run) {
      if (cur === null) { cur = run.gear; return; }
      if (run.gear === cur || run.len < minRun) return;
      out.push({ pct: run.at / n, from: cur, to: run.gear, dir: run.gear > cur ? 'up' : 'down' });
      cur = run.gear;
    });
    return out;
  }

  // ---- a served file ----

  function isObj(o) { return o !== null && typeof o === 'object' && !Array.isArray(o); }
  function numbers(arr) { return arr.map(function (v) { return num(v); }); }

  // The file as the overlay may use it, or null. Channels of the wrong length count as
  // absent, and anything that is not a number as no value.
  function check(o) {
    if (!isObj(o) || !isObj(o.meta) || !isObj(o.data)) return null;
    var d = o.data;
    if (!Array.isArray(d.speed) || !Array.isArray(d.brake) || !Array.isArray(d.throttle)) return null;
    var n = d.speed.length;
    if (n < CHECK_MIN) return null;
    var data = { speed: numbers(d.speed) };
    CHECK_CHANNELS.forEach(function (c) {
      data[c] = Array.isArray(d[c]) && d[c].length === n ? numbers(d[c]) : new Array(n).fill(null);
    });
    data.t = Array.isArray(d.t) && d.t.length === n ? numbers(d.t) : null;
    var meta = {};
    Object.keys(o.meta).forEach(function (k) { meta[k] = o.meta[k]; });
    meta.has_clutch = data.clutch.some(function (v) { return v !== null; });
    return { v: o.v, meta: meta, data: data };
  }

  // ---- ids, keys and the choice ----

  function idFor(name, when) {
    var base = String(known(name) ? name : 'reference').toLowerCase().normalize('NFD')
      .replace(/[\u0300-\u036f]/g, '').replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 40);
    if (!base) base = 'reference';
    var ms = num(when);
    if (ms === null) ms = Date.now();
    var digits = String(Math.floor(Math.abs(ms)));
    return (base + '-' + digits.slice(-8)).slice(0, 64);
  }

  function trackKey(o) {
    o = o || {};
    var id = o.track_id;
    if (typeof id === 'number' && isFinite(id)) return 'id:' + id;
    return 'name:' + alnum(known(o.track_name) ? o.track_name : o.track);
  }

  function carKey(o) {
    o = o || {};
    if (known(o.car_path)) return alnum(o.car_path);
    return alnum(known(o.car_name) ? o.car_name : o.car);
  }

  // The id of the driver's kept best lap for this track and car. A long one keeps its
  // start and a hash of the whole, so two cars that share the start keep a lap each.
  function bestId(o) {
    var id = ('ombrik-best-' + trackKey(o) + '-' + carKey(o)).toLowerCase().replace(/[^a-z0-9_-]+/g, '-');
    return id.length > 64 ? id.slice(0, 55) + '-' + Registry.fnv1a(id) : id;
  }

  function pinKey(session) { return trackKey(session) + '|' + carKey(session); }

  function sameTrack(meta, s) {
    if (known(meta.track_id) && known(s.track_id)) return String(meta.track_id) === String(s.track_id);
    var a = alnum(meta.track);
    var b = alnum(s.track_name);
    if (a && b) return a === b;
    var la = num(meta.length_m);
    var lb = num(s.length_m);
    if (la !== null && lb !== null && la > 0 && lb > 0) return Math.abs(la - lb) <= 0.015 * lb;
    return false;
  }

  function sameCar(meta, s) {
    var a = carKey(meta);
    var b = carKey(s);
    if (!a || !b || a === b) return true;
    var sName = alnum(s.car_name);
    if (sName && a === sName) return true;
    var mName = alnum(meta.car);
    return !!(mName && sName && mName === sName);
  }

  function choose(list, session, pins) {
    var refs = (Array.isArray(list) ? list : []).filter(function (m) { return isObj(m) && typeof m.id === 'string' && m.id; });
    var s = session || {};
    var pinned = isObj(pins) ? pins[pinKey(s)] : null;
    if (typeof pinned === 'string' && refs.some(function (m) { return m.id === pinned; })) {
      return { id: pinned, why: 'pinned' };
    }
    var lapOf = function (m) { var v = num(m.lap_s); return v === null ? NO_LAP_S : v; };
    var fits = refs.filter(function (m) { return sameTrack(m, s) && sameCar(m, s); });
    if (!fits.length) return { id: null, why: NO_MATCH };
    fits.sort(function (x, y) { return lapOf(x) - lapOf(y); });
    return { id: fits[0].id, why: 'matched' };
  }

  var OmbrikTelemetryRef = {
    N: N, BRAKE_ON: BRAKE_ON, BRAKE_OFF: BRAKE_OFF, THROTTLE_BACK: THROTTLE_BACK, COLS: COLS, NAMES: NAMES,
    LAP_LIST_MSG: LAP_LIST_MSG, table: table, parseCsv: parseCsv, build: build, at: at, clock: clock, tAt: tAt,
    pctAtTime: pctAtTime, corners: corners, check: check, shifts: shifts, isLapList: isLapList, idFor: idFor,
    trackKey: trackKey, carKey: carKey, bestId: bestId, pinKey: pinKey, choose: choose, lengthOf: lengthOf,
    timesFor: timesFor, haversine: haversine
  };

  root.OmbrikTelemetryRef = OmbrikTelemetryRef;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTelemetryRef;
})(typeof window !== 'undefined' ? window : globalThis);
