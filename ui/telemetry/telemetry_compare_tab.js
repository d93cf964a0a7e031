// The Compare laps tab of the Telemetry settings page: the stored laps by track and car
// with their Lap A and Lap B buttons, the import box, the two laps picked, and their
// comparison (charts with a cursor and its read-out, the corner table, the map coloured
// where A gains or loses, the three places A loses most). The choice is saved in the
// `telemetry` section; a comparison is worked out once per pair while the page is open.
(function (root) {
  'use strict';

  var Compare = root.OmbrikTelemetryCompare || require('./telemetry_compare.js');
  var Logic = root.TelemetryLogic || require('./telemetry_logic.js');

  var SVG = 'http://www.w3.org/2000/svg';
  var CHART_H = 56;
  var DELTA_MIN = 0.05;
  var TONE_S = 0.005;
  var MISSING = Compare.MISSING;
  var TEXT = {
    title: 'Compare two laps (no iRacing needed)',
    note: 'Lap A is measured against lap B by lap distance: where A brakes, how hard, how fast it turns in, and the time it ' +
      'gains or loses. Works with the sim closed.',
    empty: 'No laps on this PC yet. Import one below, or drive a lap with "Keep my best lap as a reference" on.',
    lapA: 'Lap A', lapB: 'Lap B',
    noA: 'Lap A: not picked', noB: 'Lap B: not picked',
    swap: 'Swap A and B',
    pickBoth: 'Pick a Lap A and a Lap B in the list above.',
    lining: 'Lining up the two laps...',
    noMap: 'No GPS in these files: no map.',
    top: 'Top 3 places A loses time',
    noLoss: 'A loses no time anywhere.',
    corners: ['Corner', 'Brake point A vs B', 'Peak brake A / B', 'Min speed A / B', 'Time A - B']
  };
  var CHARTS = [
    { key: 'dt', name: 'Delta (s)' }, { key: 'speed', name: 'Speed' }, { key: 'throttle', name: 'Throttle', lo: 0, hi: 1 },
    { key: 'brake', name: 'Brake', lo: 0, hi: 1 }, { key: 'steer', name: 'Steering', sym: 10 }, { key: 'gear', name: 'Gear', pad: 0.5 }
  ];

  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }
  function unit(v, u) { return isNum(v) ? v + u : MISSING; }
  function tone(v) { return !isNum(v) ? '' : v > TONE_S ? 'bad' : v < -TONE_S ? 'good' : ''; }

  function span(values) {
    var lo = Infinity;
    var hi = -Infinity;
    values.forEach(function (arr) {
      arr.forEach(function (v) { if (isNum(v)) { lo = Math.min(lo, v); hi = Math.max(hi, v); } });
    });
    return lo <= hi ? { lo: lo, hi: hi } : { lo: 0, hi: 1 };
  }

  // The value range a chart is drawn over.
  function rangeOf(def, series) {
    if (def.key === 'dt') {
      var m = Math.max(DELTA_MIN, Math.abs(span(series).lo), Math.abs(span(series).hi));
      return { lo: -m, hi: m };
    }
    if (isNum(def.lo)) return { lo: def.lo, hi: def.hi };
    var s = span(series);
    if (def.sym) {
      var a = Math.max(def.sym, Math.abs(s.lo), Math.abs(s.hi));
      return { lo: -a, hi: a };
    }
    var pad = isNum(def.pad) ? def.pad : (s.hi - s.lo) * 0.05 || 1;
    return { lo: s.lo - pad, hi: s.hi + pad };
  }

  // One line as path data over K + 1 points; a missing value breaks it.
  function pathOf(values, r, k) {
    var d = '';
    var open = false;
    values.forEach(function (v, i) {
      if (!isNum(v)) { open = false; return; }
      var y = CHART_H - (Math.max(r.lo, Math.min(r.hi, v)) - r.lo) / (r.hi - r.lo) * CHART_H;
      d += (open ? 'L' : 'M') + (i * 400 / k).toFixed(1) + ' ' + y.toFixed(1);
      open = true;
    });
    return d;
  }

  // The map's stretches where A gains or loses against B, as runs of points.
  function mapRuns(map, pulse) {
    var runs = [];
    var cur = null;
    function toneAt(p) {
      for (var i = 0; i < pulse.length; i++) if (p >= pulse[i].from && p < pulse[i].to) return pulse[i].tone;
      return 'even';
    }
    for (var i = 1; i < map.length; i++) {
      var t = toneAt(map[i - 1][2]);
      if (!cur || cur.tone !== t) {
        cur = { tone: t, pts: [map[i - 1]] };
        runs.push(cur);
      }
      cur.pts.push(map[i]);
    }
    return runs.filter(function (r) { return r.tone !== 'even'; });
  }

  function create(lib) {
    var cache = {};
    var cursor = null;
    var A = null;
    var resultBox = null;

    function el(tag, cls, text) { return lib.el(tag, cls, text); }
    function data(tag, cls, text) { return lib.data(tag, cls, text); }
    function svg(tag, attrs) {
      var x = A.document.createElementNS(SVG, tag);
      Object.keys(attrs || {}).forEach(function (k) { x.setAttribute(k, attrs[k]); });
      return x;
    }
    function button(id, text, on, click) { return lib.button(id, text, click, on ? 'on' : ''); }
    function clear(box) { while (box.firstChild) box.removeChild(box.firstChild); }

    function picked() { return Compare.choice(A.cur().compare, lib.metas()); }

    function choose(next) {
      var n = copy(A.cur());
      n.compare = { a: next.a, b: next.b };
      return A.change(n);
    }

    function fillLibrary(box) {
      clear(box);
      var groups = Compare.library(lib.metas());
      var ch = picked();
      if (!groups.length) box.appendChild(el('p', 'rs-note', TEXT.empty));
      groups.forEach(function (g) {
        box.appendChild(data('h4', 'tm-cmp-group', g.title));
        g.laps.forEach(function (lap) {
          var row = el('div', 'tm-cmp-lap');
          row.setAttribute('data-id', lap.id);
          row.appendChild(data('span', 'tm-cmp-name', (lap.driver ? lap.driver + ' \u00b7 ' : '') + lap.name));
          row.appendChild(el('span', 'tm-cmp-time', lap.lapText));
          row.appendChild(el('span', 'tm-cmp-date', lap.date));
          row.appendChild(el('span', 'tm-cmp-src', lap.source));
          row.appendChild(button('', TEXT.lapA, ch.a === lap.id, function () { choose({ a: lap.id, b: picked().b }); }));
          row.lastChild.className += ' tm-cmp-pick-a';
          row.appendChild(button('', TEXT.lapB, ch.b === lap.id, function () { choose({ a: picked().a, b: lap.id }); }));
          row.lastChild.className += ' tm-cmp-pick-b';
          box.appendChild(row);
        });
      });
    }

    function sideLine(which, id, none) {
      var line = el('div', 'tm-cmp-side');
      var m = null;
      lib.metas().forEach(function (x) { if (x.id === id) m = x; });
      if (!m) {
        line.textContent = none;
        return line;
      }
      line.appendChild(el('span', 'tm-cmp-tag', which));
      line.appendChild(data('span', 'tm-cmp-name', String(m.name || 'Reference')));
      line.appendChild(el('span', 'tm-cmp-time', Logic.lapTime(m.lap_s)));
      return line;
    }

    function fillHead(box) {
      clear(box);
      var ch = picked();
      box.appendChild(sideLine('A', ch.a, TEXT.noA));
      box.appendChild(sideLine('B', ch.b, TEXT.noB));
      var swap = button('tm-cmp-swap', TEXT.swap, false, function () { var c = picked(); choose({ a: c.b, b: c.a }); });
      swap.disabled = !ch.a && !ch.b;
      box.appendChild(swap);
    }

    function keyOf(ch) {
      var s = lib.session();
      return ch.a + '|' + ch.b + '|' + (s && isNum(s.length_m) ? s.length_m : '');
    }

    // A comparison is worked out once per pair; one whose file the core could not give
    // is tried again once the list has changed.
    function resultFor(key, ch) {
      var got = cache[key];
      if (got && !(got.result && got.result.why === Compare.TEXT.unreadable && got.gen !== lib.gen())) return got;
      var s = lib.session();
      got = cache[key] = { result: null, gen: lib.gen() };
      Promise.all([lib.file(ch.a), lib.file(ch.b)]).then(function (f) {
        got.result = Compare.compare(f[0] || {}, f[1] || {}, { length_m: s ? s.length_m : null });
        if (resultBox && resultBox.isConnected) fillResult(resultBox);
      });
      return got;
    }

    function fillResult(box) {
      var ch = picked();
      var key = ch.a && ch.b ? keyOf(ch) : '';
      var got = key ? resultFor(key, ch) : null;
      var state = !key ? 'none' : got.result ? 'done' : 'wait';
      if (box.getAttribute('data-key') === key && box.getAttribute('data-state') === state && box.firstChild) return;
      clear(box);
      box.setAttribute('data-key', key);
      box.setAttribute('data-state', state);
      if (state === 'none') box.appendChild(el('p', 'rs-note', TEXT.pickBoth));
      else if (state === 'wait') box.appendChild(el('p', 'rs-note tm-cmp-wait', TEXT.lining));
      else draw(box, got.result);
    }

    // ---- the result ----

    function draw(box, c) {
      if (c.warn) box.appendChild(el('p', 'tm-cmp-warn', c.warn));
      if (!c.ok) {
        box.appendChild(el('p', 'tm-cmp-fail', c.why));
        return;
      }
      box.appendChild(el('p', 'tm-cmp-sum', 'A is ' + Logic.sgn(c.delta, 3) + ' s against B over ' + Math.round(c.len) + ' m'));
      var charts = el('div', 'tm-cmp-charts');
      var lines = [];
      var marks = c.corners.map(function (r) { return r.pct; });
      CHARTS.forEach(function (def) {
        var series = def.key === 'dt' ? [c.channels.dt] : c.channels[def.key];
        var r = rangeOf(def, series);
        var wrap = el('div', 'tm-cmp-chart');
        wrap.appendChild(el('span', 'tm-cmp-chart-name', def.name));
        var pic = svg('svg', { viewBox: '0 0 400 ' + CHART_H, preserveAspectRatio: 'none', 'data-chart': def.key });
        marks.forEach(function (p) {
          pic.appendChild(svg('line', { x1: p * 400, x2: p * 400, y1: 0, y2: CHART_H, 'class': 'tm-cmp-mark' }));
        });
        if (def.key === 'dt') {
          var zero = CHART_H - (0 - r.lo) / (r.hi - r.lo) * CHART_H;
          pic.appendChild(svg('line', { x1: 0, x2: 400, y1: zero, y2: zero, 'class': 'tm-cmp-zero' }));
          pic.appendChild(svg('path', { d: pathOf(c.channels.dt, r, Compare.K), 'class': 'tm-cmp-dt' }));
        } else {
          pic.appendChild(svg('path', { d: pathOf(series[1], r, Compare.K), 'class': 'tm-cmp-b' }));
          pic.appendChild(svg('path', { d: pathOf(series[0], r, Compare.K), 'class': 'tm-cmp-a' }));
        }
        var line = svg('line', { y1: 0, y2: CHART_H, 'class': 'tm-cmp-cursor' });
        lines.push(line);
        pic.appendChild(line);
        wrap.appendChild(pic);
        charts.appendChild(wrap);
      });
      box.appendChild(charts);
      var table = el('table', 'tm-cmp-read');
      table.id = 'tm-cmp-read';
      box.appendChild(table);
      function at(pct) {
        cursor = Math.max(0, Math.min(1, pct));
        var x = String(Math.round(cursor * Compare.K) / Compare.K * 400);
        lines.forEach(function (l) { l.setAttribute('x1', x); l.setAttribute('x2', x); });
        fillRead(table, Compare.readout(c, cursor));
      }
      charts.addEventListener('mousemove', function (ev) {
        var rect = charts.getBoundingClientRect();
        if (rect.width > 0) at((ev.clientX - rect.left) / rect.width);
      });
      at(cursor !== null ? cursor : c.top.length ? c.top[0].pct : 0);
      box.appendChild(cornerTable(c));
      box.appendChild(mapOf(c));
      box.appendChild(topList(c));
    }

    function row(cells, tag, cls) {
      var tr = el('tr', cls || '');
      cells.forEach(function (t) { tr.appendChild(el(tag || 'td', '', t)); });
      return tr;
    }

    function fillRead(table, r) {
      clear(table);
      table.appendChild(row([r.m + ' m', 'A', 'B', 'A - B'], 'th'));
      r.rows.forEach(function (x) { table.appendChild(row([x.name, x.a, x.b, x.diff])); });
      var d = row([r.delta.name, r.delta.text, '', '']);
      table.appendChild(d);
    }

    function cornerTable(c) {
      var table = el('table', 'tm-cmp-corners');
      table.id = 'tm-cmp-corners';
      table.appendChild(row(TEXT.corners, 'th'));
      c.corners.forEach(function (r) {
        var brake = unit(r.brakeA, ' m') + ' vs ' + unit(r.brakeB, ' m') + (isNum(r.diffM) ? ' (' + r.brakeWord + ')' : '');
        var tr = row([r.id, brake, unit(r.peakA, ' %') + ' / ' + unit(r.peakB, ' %'),
          unit(r.minA, '') + ' / ' + unit(r.minB, ' km/h'), isNum(r.timeS) ? Logic.sgn(r.timeS, 3) + ' s' : MISSING]);
        var t = tone(r.timeS);
        if (t) tr.lastChild.className = 'tm-cmp-' + t;
        table.appendChild(tr);
      });
      return table;
    }

    function mapOf(c) {
      if (!c.map) return el('p', 'rs-note tm-cmp-nomap', TEXT.noMap);
      var pic = svg('svg', { viewBox: '-0.05 -0.05 1.1 1.1', 'class': 'tm-cmp-map' });
      var pts = function (list) { return list.map(function (p) { return p[0] + ',' + p[1]; }).join(' '); };
      pic.appendChild(svg('polyline', { points: pts(c.map), 'class': 'tm-cmp-track' }));
      mapRuns(c.map, c.pulse).forEach(function (r) {
        pic.appendChild(svg('polyline', { points: pts(r.pts), 'class': 'tm-cmp-' + (r.tone === 'loss' ? 'bad' : 'good') }));
      });
      pic.appendChild(svg('circle', { cx: c.map[0][0], cy: c.map[0][1], r: 0.02, 'class': 'tm-cmp-start' }));
      return pic;
    }

    function topList(c) {
      var box = el('div', 'tm-cmp-top');
      box.id = 'tm-cmp-top';
      box.appendChild(el('h4', '', TEXT.top));
      if (!c.top.length) box.appendChild(el('p', 'rs-note', TEXT.noLoss));
      c.top.forEach(function (t) {
        var item = el('div', 'tm-cmp-loss');
        item.appendChild(el('span', 'tm-cmp-bad', t.id + ' ' + t.time));
        item.appendChild(el('span', '', t.reasons));
        if (t.tip) item.appendChild(el('span', 'tm-cmp-tip', t.tip));
        box.appendChild(item);
      });
      return box;
    }

    function build(box, a) {
      A = a;
      lib.start(a);
      var laps = a.section(TEXT.title);
      laps.appendChild(el('p', 'rs-note', TEXT.note));
      var list = el('div', 'tm-cmp-library');
      list.id = 'tm-cmp-library';
      laps.appendChild(list);
      box.appendChild(laps);
      var imp = a.section('');
      lib.importBox(imp, a);
      box.appendChild(imp);
      var both = a.section('');
      var head = el('div', 'tm-cmp-head');
      head.id = 'tm-cmp-head';
      both.appendChild(head);
      var result = el('div', 'tm-cmp-result');
      result.id = 'tm-cmp-result';
      resultBox = result;
      both.appendChild(result);
      box.appendChild(both);
      function fill() {
        fillLibrary(list);
        fillHead(head);
        fillResult(result);
      }
      fill();
      lib.watch(function () {
        if (!list.isConnected) return false;
        fill();
        return true;
      });
    }

    return { build: build };
  }

  var TelemetryCompareTab = { create: create, rangeOf: rangeOf, mapRuns: mapRuns, TEXT: TEXT };

  root.TelemetryCompareTab = TelemetryCompareTab;
  if (typeof module === 'object' && module.exports) module.exports = TelemetryCompareTab;
})(typeof window !== 'undefined' ? window : globalThis);
