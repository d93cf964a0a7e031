// The stream settings pages' "What to show on stream" rows of one box: a column list
// (the desktop column list's own rows: switches, order, sessions, styles) for the
// Relative and Standings boxes, one switch per field for the panels, and ordered items
// for the page's own item boxes. The desktop overlay's lists are read once per page and
// copied on the first edit; every change goes to the stream page's section only.
(function (root) {
  'use strict';

  var Show = root.OmbrikBoxShow || require('./stream_box_show.js');
  var ColumnList = root.OmbrikColumnList || require('../table/column_list_shared.js');

  var TITLE = 'What to show on stream';
  var AS_IS = 'This box shows the overlay as it is';
  var OWN_NOTE = 'This box has its own list; the desktop overlay is not changed.';
  var MIRROR_NOTE = 'This box follows the desktop overlay until you change something here.';
  var COPY = 'Copy from the desktop overlay again';
  var RESET = 'Reset';
  var NO_AS_IS = ['datablock', 'message', 'sponsors'];
  var FOLLOW = { relative: 'Use the Relative page\u2019s column list', standings_panel: 'Use the Standings page\u2019s column list' };
  var ASK = {
    relative: 'Clear this box\u2019s own list and follow the Relative page\u2019s list?',
    standings_panel: 'Clear this box\u2019s own list and follow the Standings page\u2019s list?'
  };
  var ASK_YES = 'Yes, clear it';
  var ASK_NO = 'No, keep it';
  var READING = 'Reading the desktop overlay\u2019s list\u2026';
  var GROUPS = [['content', 'Columns'], ['header', 'Header'], ['footer', 'Footer']];
  var STAMPS = [['layout_v', 'LAYOUT_V'], ['quali_v', 'QUALI_V'], ['irq_v', 'IRQ_V']];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }

  function el(doc, tag, cls, text) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // Per settings page: the desktop sections read, and the follow question being asked.
  var pages = typeof WeakMap === 'function' ? new WeakMap() : null;
  function pageOf(api) {
    var p = pages && pages.get(api);
    if (!p) {
      p = { sections: {}, reading: {}, asking: {} };
      if (pages) pages.set(api, p);
    }
    return p;
  }

  function readSection(api, name) {
    return Promise.resolve().then(function () { return api.invoke('read_section', { name: name }); }).then(function (v) {
      var o = typeof v === 'string' ? JSON.parse(v) : v;
      return isObj(o) ? o : {};
    }, function () { return {}; });
  }

  // The desktop overlay's section, or null while it is being read (the rows are drawn
  // again once it is in).
  function desktop(api, kind) {
    var name = Show.sectionOf(kind);
    return name ? named(api, name) : {};
  }

  // Another overlay's saved section by name, read once per settings page; null while it
  // is being read.
  function named(api, name) {
    var p = pageOf(api);
    if (p.sections[name]) return p.sections[name];
    if (!p.reading[name]) {
      p.reading[name] = readSection(api, name).then(function (s) {
        p.sections[name] = s;
        p.reading[name] = null;
        if (typeof api.render === 'function') api.render();
        return s;
      });
    }
    return null;
  }

  // The list a column registry's edits work on, stamped as current so none migrates it.
  function asSection(R, list) {
    var s = copy(list);
    STAMPS.forEach(function (k) { if (typeof R[k[1]] === 'number') s[k[0]] = R[k[1]]; });
    return s;
  }

  // What the box shows when it has no list: the desktop overlay's lists, or for the
  // scrolling standings box the page's older columns.
  function baseList(kind, box, desk) {
    if (kind === 'standings') return Show.fromCols(box.cols);
    return desk ? Show.copyDesktop(kind, desk) : null;
  }

  function button(doc, id, text, onClick) {
    var b = el(doc, 'button', '', text);
    b.type = 'button';
    b.id = id;
    b.addEventListener('click', onClick);
    return b;
  }

  function columnRows(wrap, api, kind, list, prefix, save) {
    var doc = wrap.ownerDocument;
    var R = Show.registry(kind);
    var byId = {};
    R.FEATURES.forEach(function (f) { byId[f.id] = f; });
    var cur = asSection(R, list);
    var ctx = {
      document: doc, RF: R, toggle: api.toggle, checkbox: api.checkbox, LC: root.OmbrikCell, prefix: prefix,
      cur: function () { return cur; },
      feat: function (id) { return byId[id] || { id: id, name: id }; },
      change: function (next) { return save(Show.fix(kind, next)); },
      focus: function (id) {
        var r = doc.getElementById(prefix + 'row-' + id);
        if (r) r.focus();
      }
    };
    GROUPS.forEach(function (g) {
      if (kind === 'standings' && g[0] !== 'content') return;
      wrap.appendChild(el(doc, 'h5', 'so-show-group', g[1]));
      ColumnList.list(ctx, wrap, g[0]);
    });
  }

  function fieldRows(wrap, api, kind, list, prefix, save) {
    var doc = wrap.ownerDocument;
    var R = Show.registry(kind);
    var ids = Show.listIds(kind);
    R.FEATURES.filter(function (f) { return ids.indexOf(f.id) >= 0; }).forEach(function (f) {
      var row = el(doc, 'div', 'rs-line so-show-field');
      row.id = prefix + 'field-' + f.id;
      row.appendChild(api.toggle(list.features[f.id] === true, function (on) {
        var next = copy(list);
        next.features[f.id] = on;
        save(next);
      }));
      row.appendChild(el(doc, 'span', 'rs-grow', f.name));
      if (f.description) row.title = f.description;
      wrap.appendChild(row);
    });
  }

  // The Relative / Standings box's switch: on follows that page's list.
  function followRow(wrap, api, kind, own, prefix, save, p) {
    var doc = wrap.ownerDocument;
    var row = el(doc, 'div', 'rs-line so-show-follow');
    row.id = prefix + 'follow';
    var asked = p.asking[prefix] === true;
    row.appendChild(api.toggle(!own || asked, function (on) {
      if (on && own) {
        p.asking[prefix] = true;
        api.render();
      } else if (!on) {
        var base = baseList(kind, {}, desktop(api, kind));
        if (base) save(base);
      }
    }));
    row.appendChild(el(doc, 'span', 'rs-grow', FOLLOW[kind]));
    wrap.appendChild(row);
    if (!asked) return;
    var ask = el(doc, 'div', 'rs-line so-show-ask');
    ask.id = prefix + 'ask';
    ask.appendChild(el(doc, 'span', 'rs-grow', ASK[kind]));
    ask.appendChild(button(doc, prefix + 'ask-yes', ASK_YES, function () {
      p.asking[prefix] = false;
      save(null);
    }));
    ask.appendChild(button(doc, prefix + 'ask-no', ASK_NO, function () {
      p.asking[prefix] = false;
      api.render();
    }));
    wrap.appendChild(ask);
  }

  // body: where the rows go; box: the saved box; save(list): the box's own list for its
  // kind, or null to follow the desktop overlay again.
  function section(body, api, box, prefix, save) {
    var doc = body.ownerDocument;
    var kind = box.kind;
    var type = Show.typeOf(kind);
    var wrap = el(doc, 'div', 'so-show');
    wrap.id = prefix + 'show';
    wrap.appendChild(el(doc, 'h5', 'so-show-title', TITLE));
    body.appendChild(wrap);
    var R = Show.registry(kind);
    if ((type !== 'columns' && type !== 'fields') || !R) {
      if (NO_AS_IS.indexOf(kind) < 0) wrap.appendChild(el(doc, 'p', 'rs-note so-show-asis', AS_IS));
      return wrap;
    }
    var p = pageOf(api);
    var map = isObj(box.show_by_kind) ? box.show_by_kind : {};
    var own = Show.fix(kind, map[kind]);
    var desk = desktop(api, kind);
    if (FOLLOW[kind]) followRow(wrap, api, kind, own, prefix, save, p);
    var list = own || baseList(kind, box, desk);
    if (!list) {
      wrap.appendChild(el(doc, 'p', 'rs-note', READING));
      return wrap;
    }
    if (type === 'columns') columnRows(wrap, api, kind, list, prefix, save);
    else fieldRows(wrap, api, kind, list, prefix, save);
    var buttons = el(doc, 'div', 'rs-line so-show-buttons');
    buttons.appendChild(button(doc, prefix + 'copy', COPY, function () {
      var name = Show.sectionOf(kind);
      readSection(api, name).then(function (s) {
        p.sections[name] = s;
        save(Show.copyDesktop(kind, s));
      });
    }));
    buttons.appendChild(button(doc, prefix + 'reset', RESET, function () { save(null); }));
    wrap.appendChild(buttons);
    var note = el(doc, 'p', 'rs-note so-show-note', own ? OWN_NOTE : MIRROR_NOTE);
    note.id = prefix + 'note';
    wrap.appendChild(note);
    return wrap;
  }

  // An ordered item list (the page's item boxes, the dock's parts): the same rows, with
  // on/off and order only. all: [[id, name]]; chosen: the ids shown, in order; put(ids)
  // saves; opts: locked (ids that cannot be switched off), group (the list's name).
  function items(body, api, all, chosen, prefix, put, opts) {
    var doc = body.ownerDocument;
    var o = isObj(opts) ? opts : {};
    var keep = Array.isArray(o.locked) ? o.locked : [];
    var names = {};
    all.forEach(function (c) { names[c[0]] = c[1]; });
    var ids = all.map(function (c) { return c[0]; });
    var RF = {
      shownIds: function (v) { return v.list.slice(); },
      hiddenIds: function (v) { return ids.filter(function (id) { return v.list.indexOf(id) < 0; }); },
      setOn: function (v, g, id, on) { return { list: Show.setShown(v.list, id, on, keep) }; },
      nudge: function (v, g, id, dir) { return { list: Show.nudge(v.list, id, dir) }; },
      reorder: function (v, g, id, before) { return { list: Show.moveBefore(v.list, id, before) }; }
    };
    return ColumnList.list({
      document: doc, RF: RF, toggle: api.toggle, checkbox: api.checkbox, prefix: prefix,
      cur: function () {
        var on = {};
        chosen.forEach(function (id) { on[id] = true; });
        return { list: chosen.slice(), features: on };
      },
      // An id that cannot be switched off keeps its switch on and still.
      feat: function (id) { return { id: id, name: names[id] || id, unavailable: keep.indexOf(id) >= 0 }; },
      change: function (next) { return put(next.list); },
      focus: function (id) {
        var r = doc.getElementById(prefix + 'row-' + id);
        if (r) r.focus();
      }
    }, body, o.group || 'items');
  }

  var OmbrikBoxShowUI = {
    section: section, items: items, named: named, TITLE: TITLE, AS_IS: AS_IS, OWN_NOTE: OWN_NOTE, MIRROR_NOTE: MIRROR_NOTE, COPY: COPY,
    FOLLOW: FOLLOW, ASK: ASK
  };

  root.OmbrikBoxShowUI = OmbrikBoxShowUI;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikBoxShowUI;
})(typeof window !== 'undefined' ? window : globalThis);
