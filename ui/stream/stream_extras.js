// The stream pages' three extras, read from each page's own section: the class colour
// tint of standings rows and dock cells, the standings text size, and the Telemetry
// boxes' smooth playback clock (`OmbrikTmPlayback`), which eases between your car's
// fast samples on a clock that never runs backwards.
(function (root) {
  'use strict';

  var DEFAULTS = { class_tint: true, class_tint_pct: 22, standings_text_pct: 100, tm_smooth_v2: true };
  var RANGES = { class_tint_pct: [5, 40], standings_text_pct: [80, 150] };
  var KEYS = Object.keys(DEFAULTS);
  var HEX_RE = /^#[0-9a-f]{6}$/i;
  var READ_MS = 2000;

  var OFFSET_SAMPLES = 8;
  var OFFSET_KEEP_MS = 2000;
  var LAG_MS = 50;
  var STEP_MAX_MS = 100;
  var STEP_SAME_MS = 16.7;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  // The four keys of a section: a missing or unusable value is the default; a number
  // out of its range is brought into it.
  function norm(section) {
    var s = isObj(section) ? section : {};
    var out = {};
    KEYS.forEach(function (k) {
      var v = s[k];
      if (RANGES[k]) out[k] = isNum(v) ? clamp(Math.round(v), RANGES[k][0], RANGES[k][1]) : DEFAULTS[k];
      else out[k] = typeof v === 'boolean' ? v : DEFAULTS[k];
    });
    return out;
  }

  // A section cleaned by its page's normaliser keeps the extras as they were saved.
  function fixKeys(cleaned, raw) {
    var out = isObj(cleaned) ? cleaned : {};
    var n = norm(raw);
    KEYS.forEach(function (k) { out[k] = n[k]; });
    return out;
  }

  var current = norm({});
  function settings() { return current; }
  function set(section) {
    current = norm(section);
    return current;
  }

  // Which section a page reads its extras from, by its address.
  function sectionFor(path) {
    var p = String(path || '');
    return p.indexOf('tiktok') >= 0 ? 'tiktok' : p.indexOf('stream_overlays') >= 0 ? 'stream_overlays' : null;
  }

  // A class slot's colour: its own "#rrggbb", else its class token's colour.
  function ccOf(slot) {
    if (isObj(slot) && typeof slot.color === 'string' && HEX_RE.test(slot.color)) return slot.color;
    var n = isObj(slot) && isNum(slot.slot) ? slot.slot : isNum(slot) ? slot : 0;
    return 'var(--c-cls_' + clamp(Math.round(n) + 1, 1, 6) + ')';
  }

  function multiclass(frame, cells) {
    var C = cells || root.OmbrikCell;
    return !!(C && isObj(frame) && Array.isArray(frame.cars) && C.classSlots(frame.cars).length >= 2);
  }

  // Standings rows with their car's class colour (`cc`), taken by car index from the
  // Standings view's rows; only in a multiclass field, never on your own row.
  function carry(rows, standings, frame, cells) {
    var list = Array.isArray(rows) ? rows : [];
    if (!multiclass(frame, cells)) return list;
    var byIdx = {};
    (isObj(standings) && Array.isArray(standings.rows) ? standings.rows : []).forEach(function (r) {
      if (isObj(r)) byIdx[r.idx] = r;
    });
    return list.map(function (r) {
      var src = isObj(r) ? byIdx[r.idx] || r : null;
      if (!src || r.me) return r;
      var cc = typeof src.classColor === 'string' && src.classColor ? src.classColor
        : typeof src.classToken === 'string' && src.classToken ? 'var(--c-' + src.classToken + ')' : '';
      return cc ? Object.assign({}, r, { cc: cc }) : r;
    });
  }

  // A drawn row takes its class colour as a variable; the page's tint class decides
  // whether it shows.
  function row(el, r) {
    if (!el || !el.style) return;
    if (isObj(r) && r.cc && !r.me) el.style.setProperty('--so-cc', r.cc);
    else el.style.removeProperty('--so-cc');
  }

  // The standings box's zoom with the text size applied (100 % leaves it exactly).
  function zoom16(zoom) {
    var z = isNum(zoom) ? zoom : 1;
    var pct = current.standings_text_pct;
    return pct === 100 ? z : z * pct / 100;
  }

  // The tint as a page class and variable: `<prefix>-tint` while on.
  function paint(pageEl, prefix) {
    if (!pageEl || !pageEl.classList) return;
    pageEl.classList.toggle(prefix + '-tint', current.class_tint);
    var v = String(current.class_tint_pct / 100);
    if (pageEl.style.getPropertyValue('--' + prefix + '-tint') !== v) pageEl.style.setProperty('--' + prefix + '-tint', v);
  }

  // Reads the page's own section every 2 s. env: invoke, path, now.
  function reader(env) {
    var e = env || {};
    var last = -Infinity;
    var name = sectionFor(e.path);
    // force: read now, whenever the last read was (a change was signalled).
    return function tick(force) {
      var t = e.now();
      if (!name || (!force && t - last < READ_MS)) return;
      last = t;
      Promise.resolve().then(function () { return e.invoke('read_section', { name: name }); }).then(function (raw) {
        var v = typeof raw === 'string' ? JSON.parse(raw) : raw;
        if (isObj(v)) set(v);
      }).catch(function () { /* the extras stay as read before */ });
    };
  }

  // ---- the settings card ----

  var CARD_ROWS = [
    ['tm_smooth_v2', 'Smooth telemetry'], ['class_tint', 'Class color highlight'],
    ['class_tint_pct', 'Tint strength (%)'], ['standings_text_pct', 'Standings text size (%)']
  ];

  // The "Stream extras" card for a page's settings (api: the shared settings page's).
  // Each change is saved in the page's own section, the value cleaned as the page reads it.
  function card(api) {
    var doc = api.document || root.document;
    var box = api.section('Stream extras');
    box.id = 'so-extras';
    var cur = norm(api.cur());
    function save(key, value) {
      var patch = {};
      patch[key] = value;
      var next = JSON.parse(JSON.stringify(api.cur()));
      next[key] = norm(patch)[key];
      api.change(next);
      return next[key];
    }
    function el(tag, cls, text) {
      var n = doc.createElement(tag);
      if (cls) n.className = cls;
      if (text !== undefined) n.textContent = text;
      return n;
    }
    CARD_ROWS.forEach(function (r) {
      var key = r[0];
      var row = el('div', RANGES[key] ? 'rs-num' : 'rs-feature');
      row.id = 'so-extras-' + key;
      if (!RANGES[key]) {
        row.appendChild(api.toggle(cur[key], function (on) { save(key, on); }));
        row.appendChild(el('span', 'rs-feature-name', r[1]));
      } else {
        row.appendChild(el('span', 'rs-num-label', r[1]));
        var input = el('input');
        input.type = 'number';
        input.min = RANGES[key][0];
        input.max = RANGES[key][1];
        input.step = 1;
        input.value = cur[key];
        input.addEventListener('change', function () {
          var v = Number(input.value);
          if (input.value === '' || !isFinite(v)) return;
          input.value = save(key, v);
        });
        row.appendChild(input);
      }
      box.appendChild(row);
    });
    box.appendChild(el('p', 'rs-note', 'These change the stream view only.'));
    return box;
  }

  // ---- the playback clock ----

  // Your own car's samples with a session time and an arrival time, oldest first.
  function ownSamples(queue) {
    return (Array.isArray(queue) ? queue : []).filter(function (q) {
      return isObj(q) && q.source !== 'car' && isNum(q.t) && isNum(q.at);
    });
  }

  // One page's clock: frame(Logic, frame, queue, now) -> the eased frame, or null for
  // the plain one. onError(e) hears the first error.
  function clock(onError) {
    var kept = null;        // {offset, at}
    var shown = -Infinity;  // the last shown time, s
    var told = false;

    function offsetFor(list, now) {
      var best = Infinity;
      list.slice(-OFFSET_SAMPLES).forEach(function (q) { best = Math.min(best, q.at - q.t * 1000); });
      if (!kept || best < kept.offset || now - kept.at > OFFSET_KEEP_MS) kept = { offset: best, at: now };
      return kept.offset;
    }

    function eased(Logic, frame, queue, now) {
      if (!current.tm_smooth_v2) return null;
      var list = ownSamples(queue);
      if (list.length < 2) return null;
      var off = offsetFor(list, now);
      // A larger offset taken after the kept one aged would move the time back: the
      // shown time holds where it was until the samples pass it.
      var ts = Math.max((now - off - LAG_MS) / 1000, shown);
      shown = ts;
      var i = 0;
      while (i < list.length && list[i].t < ts) i++;
      if (i === 0) i = 1;
      var past = i >= list.length;
      if (past) i = list.length - 1;
      var a = list[i - 1];
      var b = list[i];
      var stepMs = b.t > a.t ? Math.min(STEP_MAX_MS, (b.t - a.t) * 1000) : STEP_SAME_MS;
      var at = past ? b.t : ts;
      var k = clamp((at - a.t) * 1000 / stepMs, 0, 1);
      // The logic eases a pair by how long ago the newer sample came: that span is the
      // fraction of the step.
      return Logic.withFast(frame, [a, Object.assign({}, b, { at: 0 })], k * stepMs);
    }

    return {
      frame: function (Logic, frame, queue, now) {
        try {
          return eased(Logic, frame, queue, now);
        } catch (e) {
          if (!told && typeof onError === 'function') onError(e);
          told = true;
          return null;
        }
      },
      shown: function () { return shown; }
    };
  }

  var pageClock = null;
  var OmbrikTmPlayback = {
    clock: clock,
    frame: function (Logic, frame, queue, now) {
      if (!pageClock) pageClock = clock(function (e) { if (root.console) root.console.warn('smooth telemetry: ' + e); });
      return pageClock.frame(Logic, frame, queue, now);
    }
  };

  var OmbrikStreamExtras = {
    norm: norm, fixKeys: fixKeys, settings: settings, set: set, carry: carry, multiclass: multiclass, ccOf: ccOf, row: row,
    zoom16: zoom16, paint: paint, reader: reader, sectionFor: sectionFor, DEFAULTS: DEFAULTS, RANGES: RANGES, KEYS: KEYS, READ_MS: READ_MS
  };

  var OmbrikStreamExtrasUI = { card: card, ROWS: CARD_ROWS };

  root.OmbrikStreamExtras = OmbrikStreamExtras;
  root.OmbrikStreamExtrasUI = OmbrikStreamExtrasUI;
  root.OmbrikTmPlayback = OmbrikTmPlayback;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikStreamExtras;
})(typeof window !== 'undefined' ? window : globalThis);
