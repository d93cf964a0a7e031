// The "Layout regions" card of a stream page's settings: the gameplay switch, one card per
// region of the Classic look (split, back to single, each box's element, size and
// opacity), presets, saved layouts, the fit table and the overlap verdict. It saves only
// into its own page's section; the 16:9 column goes through the page's box keys.
(function (root) {
  'use strict';

  var L = root.OmbrikStreamLayout || require('./stream_layout.js');

  var TITLE = 'Layout regions';
  var CLASSIC = 'classic';
  var SWITCH = 'Allow boxes over gameplay';
  var SWITCH_NOTE = 'Gameplay stays clear unless you turn this on.';
  var NOT_CLASSIC = 'The regions belong to the Classic look. Pick Classic under Layout to change them.';
  var COLUMN_NOTE = 'Back to single puts back today\u2019s three boxes (Standings, Session info, Lap times).';
  var FELL = 'The saved choice did not fit this box any more; it went back to the default.';
  var STREAM_ONLY = 'Stream view only, in-game overlay unchanged.';
  var NEEDS_SWITCH = 'This layout puts boxes over the gameplay window. Turn on "Allow boxes over gameplay" first, or cancel.';
  var NO_FIT = 'That element is too small to read in this box.';
  var CLEAR = 'No overlap. Gameplay clear.';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }

  function el(doc, tag, cls, text) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function add(parent, child) { parent.appendChild(child); return child; }

  function button(doc, id, text, onClick, disabled) {
    var b = el(doc, 'button', '', text);
    b.type = 'button';
    b.id = id;
    b.disabled = !!disabled;
    b.addEventListener('click', onClick);
    return b;
  }

  function labelled(doc, parent, label, control) {
    var row = add(parent, el(doc, 'label', 'rs-line'));
    add(row, el(doc, 'span', 'rs-grow', label));
    add(row, control);
    return row;
  }

  function numberInput(doc, id, value, min, max, step) {
    var i = el(doc, 'input');
    i.type = 'number';
    i.id = id;
    i.min = String(min);
    i.max = String(max);
    i.step = String(step);
    i.value = value === null || value === undefined ? '' : String(value);
    return i;
  }

  function familyOf(name) { return name === 'tiktok' ? 'tiktok' : 'stream'; }

  function fitText(f) { return f.ok ? f.pct + ' %' : 'too small here'; }

  // The element picker's entries: by category and search text, the current one always.
  function options(family, cat, search, current, rect, size) {
    var q = String(search || '').trim().toLowerCase();
    return L.elements(family).filter(function (e) {
      if (e.id === current) return true;
      return (cat === 'all' || e.cat === cat) && (!q || e.name.toLowerCase().indexOf(q) >= 0);
    }).map(function (e) {
      var f = L.fit(family, e.id, rect, size);
      return { id: e.id, label: e.name + ' \u00b7 ' + fitText(f), ok: f.ok };
    });
  }

  function card(name) {
    var family = familyOf(name);
    var prefix = 'sl-' + family;

    return function build(box, api) {
      var doc = box.ownerDocument;
      var cur = api.cur();
      var msg = null;

      function say(text) { if (msg) msg.textContent = text; }

      // Saves new regions (null: refused) into this page's section only.
      function commit(regions, refusal) {
        if (!regions) {
          say(refusal || '');
          return;
        }
        var next = copy(api.cur());
        if (family === 'tiktok') {
          next.regions = regions;
        } else {
          var patch = L.unview16(next, regions);
          Object.keys(patch).forEach(function (k) { next[k] = patch[k]; });
        }
        api.change(next);
      }

      function viewed() { return family === 'tiktok' ? api.cur() : L.view16(api.cur()); }

      var sw = labelled(doc, box, SWITCH, api.toggle(cur.features.allow_over_gameplay === true,
        function (on) {
          var next = copy(api.cur());
          next.features.allow_over_gameplay = on;
          if (family !== 'tiktok') next.allow_over_gameplay_legacy = false;
          api.change(next);
        }));
      sw.id = prefix + '-over';
      add(box, el(doc, 'div', 'rs-note', SWITCH_NOTE));
      if (cur.layout !== CLASSIC) {
        add(box, el(doc, 'div', 'rs-note sl-notclassic', NOT_CLASSIC));
        return;
      }
      msg = el(doc, 'div', 'rs-note sl-msg');
      var sec = viewed();
      L.regions(family).forEach(function (reg) { regionCard(doc, box, reg, sec); });
      presets(doc, box);
      saved(doc, box, sec);
      verdict(doc, box, sec);
      add(box, msg);
      add(box, button(doc, prefix + '-reset', 'Reset look', function () { commit(L.applyPreset(family, viewed(), 'race')); }));

      function regionCard(doc, parent, reg, s) {
        var c = add(parent, el(doc, 'div', 'sl-region'));
        c.id = prefix + '-' + reg.id;
        var head = add(c, el(doc, 'div', 'sl-rhead'));
        add(head, el(doc, 'strong', '', reg.name));
        [2, 3].forEach(function (n) {
          add(head, button(doc, c.id + '-split' + n, 'Split into ' + n, function () {
            commit(L.doSplit(family, viewed(), CLASSIC, reg.id, n));
          }, !L.canSplit(family, reg.id, n)));
        });
        add(head, button(doc, c.id + '-single', 'Back to single', function () {
          commit(L.backToSingle(family, viewed(), CLASSIC, reg.id));
        }));
        if (reg.backed) add(c, el(doc, 'div', 'rs-note', COLUMN_NOTE));
        var e = L.current(family, s, CLASSIC, reg.id);
        e.boxes.forEach(function (b, i) { boxRow(doc, c, reg, e, b, i); });
        add(c, el(doc, 'div', 'rs-note', STREAM_ONLY));
      }

      function boxRow(doc, parent, reg, e, b, i) {
        var id = prefix + '-' + reg.id + '-' + i;
        var row = add(parent, el(doc, 'div', 'sl-box'));
        row.id = id;
        add(row, el(doc, 'div', 'sl-bname', 'Box ' + (i + 1)));
        var rect = e.rects ? e.rects[i] : null;
        var search = el(doc, 'input');
        search.type = 'search';
        search.id = id + '-search';
        search.placeholder = 'Search';
        var cat = el(doc, 'select');
        cat.id = id + '-cat';
        L.CATEGORIES.forEach(function (x) {
          var o = add(cat, el(doc, 'option', '', x[1]));
          o.value = x[0];
        });
        var pick = el(doc, 'select');
        pick.id = id + '-el';
        function fill() {
          while (pick.firstChild) pick.removeChild(pick.firstChild);
          options(family, cat.value, search.value, b.el, rect, b.size).forEach(function (o) {
            var opt = add(pick, el(doc, 'option', '', o.label));
            opt.value = o.id;
            opt.disabled = !o.ok && o.id !== b.el;
            opt.selected = o.id === b.el;
          });
        }
        fill();
        search.addEventListener('input', fill);
        cat.addEventListener('change', fill);
        pick.addEventListener('change', function () {
          commit(L.setBox(family, viewed(), CLASSIC, reg.id, i, { el: pick.value }), NO_FIT);
        });
        add(row, search);
        add(row, cat);
        add(row, pick);
        var w = numberInput(doc, id + '-w', b.size.w, 50, 150, 5);
        var h = numberInput(doc, id + '-h', b.size.h, 50, 150, 5);
        var size = labelled(doc, row, 'Stream width / height (%)', w);
        add(size, h);
        function putSize() {
          var sz = { w: Number(w.value) || 100, h: Number(h.value) || 100 };
          commit(L.setBox(family, viewed(), CLASSIC, reg.id, i, { size: sz }));
        }
        w.addEventListener('change', putSize);
        h.addEventListener('change', putSize);
        var op = numberInput(doc, id + '-op', b.bg_opacity, 0, 100, 5);
        labelled(doc, row, 'Background opacity (%) (blank = the page\u2019s)', op);
        op.addEventListener('change', function () {
          var v = op.value.trim() === '' ? null : Number(op.value);
          commit(L.setBox(family, viewed(), CLASSIC, reg.id, i, { bg_opacity: v }));
        });
        if (b.fell) add(row, el(doc, 'div', 'rs-note sl-fell', FELL));
      }

      function presets(doc, parent) {
        var row = add(parent, el(doc, 'div', 'rs-choice sl-presets'));
        add(row, el(doc, 'span', 'rs-num-label', 'Presets'));
        L.PRESETS.forEach(function (p) {
          add(row, button(doc, prefix + '-preset-' + p.id, p.name, function () { commit(L.applyPreset(family, viewed(), p.id)); }));
        });
      }

      function saved(doc, parent, s) {
        var name = el(doc, 'input');
        name.type = 'text';
        name.id = prefix + '-name';
        name.maxLength = 40;
        name.placeholder = 'My layout';
        var row = labelled(doc, parent, 'Save my layout', name);
        add(row, button(doc, prefix + '-save', 'Save my layout', function () {
          var next = copy(api.cur());
          next.custom_layouts = L.saveLayout(family, api.cur(), name.value);
          api.change(next);
        }));
        var list = Array.isArray(s.custom_layouts) ? s.custom_layouts : [];
        if (!list.length) return;
        var sel = el(doc, 'select');
        sel.id = prefix + '-mine';
        list.forEach(function (l) {
          var o = add(sel, el(doc, 'option', '', l.name));
          o.value = l.name;
        });
        var mine = labelled(doc, parent, 'My layouts', sel);
        add(mine, button(doc, prefix + '-apply', 'Apply', function () {
          var r = L.applyCustom(family, viewed(), sel.value);
          if (r && r.needsSwitch) say(NEEDS_SWITCH);
          else commit(r && r.regions);
        }));
      }

      function verdict(doc, parent, s) {
        var t = add(parent, el(doc, 'div', 'sl-table'));
        t.id = prefix + '-table';
        L.table(family, s, CLASSIC).forEach(function (line) {
          add(t, el(doc, 'div', 'sl-line', line.regionName + ' \u00b7 Box ' + line.box + ' \u00b7 ' + line.name + ' \u00b7 ' +
            (line.ok ? line.pct + ' %' : 'too small')));
        });
        var problems = L.guard(family, L.slots(family, s, CLASSIC), L.overAllowed(family, s), []);
        var v = add(parent, el(doc, 'div', 'rs-note sl-verdict', problems.length ? 'Overlap found: ' + problems.length : CLEAR));
        v.id = prefix + '-verdict';
      }
    };
  }

  function section(name) { return { title: TITLE, build: card(name) }; }

  var OmbrikStreamLayoutUI = { section: section, options: options, TITLE: TITLE, NEEDS_SWITCH: NEEDS_SWITCH, FELL: FELL };

  root.OmbrikStreamLayoutUI = OmbrikStreamLayoutUI;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikStreamLayoutUI;
})(typeof window !== 'undefined' ? window : globalThis);
