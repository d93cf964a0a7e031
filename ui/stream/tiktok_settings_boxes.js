// The TikTok Stream settings page's "Content boxes" section: how many boxes, and per box
// its content, its own "What to show on stream" list and controls, its width and height
// in the current look (with the size the band really gives) and what it shows without
// data; then the boxes' height, greyed while there is no box. Every edit is saved in
// `tiktok` only.
(function (root) {
  'use strict';

  var Features = root.TikTokFeatures || require('./tiktok_features.js');
  var Logic = root.TikTokLogic || require('./tiktok_logic.js');
  var StreamF = root.StreamFeatures || require('./stream_features.js');
  var Gate = root.OmbrikStreamGate || require('./stream_gate.js');

  var COUNTS = [[0, 'Off'], [1, '1 box'], [2, '2 boxes']];
  var DIMS = [['w', 'Width (%)'], ['h', 'Height (%)']];
  var NO_BOX = 'Add a content box to use this';
  var NO_DATA_LABEL = 'When there\u2019s no data';
  var NO_DATA = Gate.NO_DATA.map(function (v) { return [v, Gate.NO_DATA_NAMES[v]]; });
  var PCT_MIN = 50;
  var PCT_MAX = 150;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }

  function el(doc, tag, cls, text) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function line(doc, label, control) {
    var row = el(doc, 'label', 'rs-line');
    row.appendChild(el(doc, 'span', 'rs-grow', label));
    row.appendChild(control);
    return row;
  }

  // ---- edits of the section (pure) ----

  function withBox(cur, i, patch) {
    var next = copy(cur);
    Object.assign(next.cboxes[i], patch);
    return next;
  }

  // A new content keeps the box's lists for the other kinds.
  function setKind(cur, i, kind) {
    if (Features.CONTENT_KINDS.indexOf(kind) < 0) return copy(cur);
    return withBox(cur, i, { kind: kind });
  }

  function setShow(cur, i, kind, list) {
    var next = copy(cur);
    var b = next.cboxes[i];
    b.show_by_kind = isObj(b.show_by_kind) ? b.show_by_kind : {};
    if (list) b.show_by_kind[kind] = copy(list);
    else delete b.show_by_kind[kind];
    return next;
  }

  // The box's own size in the current look, in percent; 100 is not kept.
  function sizeOf(cur, i) {
    var own = isObj(cur.el_size) && isObj(cur.el_size[cur.layout]) ? cur.el_size[cur.layout]['cbox' + (i + 1)] : null;
    return { w: isObj(own) && typeof own.w === 'number' ? own.w : 100, h: isObj(own) && typeof own.h === 'number' ? own.h : 100 };
  }

  function setSize(cur, i, dim, value) {
    var next = copy(cur);
    var n = Math.round(Number(value));
    if (!isFinite(n)) return next;
    var want = sizeOf(next, i);
    want[dim] = Math.max(PCT_MIN, Math.min(PCT_MAX, n));
    next.el_size = isObj(next.el_size) ? next.el_size : {};
    var look = next.el_size[next.layout] = isObj(next.el_size[next.layout]) ? next.el_size[next.layout] : {};
    look['cbox' + (i + 1)] = want;
    return Features.normalize(next);
  }

  // What the band really gives each box now, by box number (the drawing's own rule).
  function shownOf(cur) {
    var out = {};
    try {
      var tm = cur.telemetry_box !== 'none' && (cur.layout !== 'classic' || cur.features.allow_over_gameplay === true);
      Logic.cboxRects(cur, { look: cur.layout, live: true, tm: tm }).forEach(function (r) { out[r.index] = r.shown; });
    } catch (e) {
      out = {};
    }
    return out;
  }

  // ---- the section ----

  function kindPicker(card, api, i, id) {
    var doc = card.ownerDocument;
    var sel = el(doc, 'select');
    sel.id = id + '-kind';
    var kind = api.cur().cboxes[i].kind;
    Features.CONTENT_KINDS.forEach(function (k) {
      var opt = el(doc, 'option', '', StreamF.KIND_NAMES[k] || k);
      opt.value = k;
      opt.selected = k === kind;
      sel.appendChild(opt);
    });
    sel.addEventListener('change', function () { api.change(setKind(api.cur(), i, sel.value)); });
    card.appendChild(line(doc, 'Content', sel));
  }

  function sizeRows(card, api, i, id, shown) {
    var doc = card.ownerDocument;
    var want = sizeOf(api.cur(), i);
    DIMS.forEach(function (d) {
      var input = el(doc, 'input');
      input.type = 'number';
      input.id = id + '-' + d[0];
      input.min = String(PCT_MIN);
      input.max = String(PCT_MAX);
      input.step = '1';
      input.value = String(want[d[0]]);
      input.addEventListener('change', function () { api.change(setSize(api.cur(), i, d[0], input.value)); });
      var row = line(doc, d[1], input);
      if (shown && shown[d[0]] !== want[d[0]]) {
        var n = row.appendChild(el(doc, 'span', 'rs-note so-shown', 'shown at ' + shown[d[0]] + ' %'));
        n.id = input.id + '-shown';
      }
      card.appendChild(row);
    });
  }

  function boxCard(box, api, i, shown) {
    var doc = box.ownerDocument;
    var id = 'tiktok-cbox' + (i + 1);
    var card = el(doc, 'div', 'so-box');
    card.id = id;
    card.appendChild(el(doc, 'h4', '', 'Box ' + (i + 1)));
    kindPicker(card, api, i, id);
    var b = api.cur().cboxes[i];
    var ShowUI = root.OmbrikBoxShowUI;
    if (ShowUI) ShowUI.section(card, api, b, id + '-', function (l) { return api.change(setShow(api.cur(), i, b.kind, l)); });
    var CB = root.OmbrikContentBox;
    if (CB && typeof CB.controls === 'function') {
      CB.controls(card, api, b, id + '-', function (patch) { return api.change(withBox(api.cur(), i, patch)); });
    }
    sizeRows(card, api, i, id, shown);
    if (Gate.NEVER.indexOf(b.kind) < 0) {
      api.buttonRow(card, id, 'no_data', NO_DATA_LABEL, NO_DATA, function (v) {
        return api.cur().cboxes[i].no_data === v;
      }, function (v) { api.change(withBox(api.cur(), i, { no_data: v })); });
    }
    box.appendChild(card);
  }

  function section(box, api) {
    api.choiceRow(box, 'tiktok', 'content_boxes', 'Boxes', COUNTS);
    var cur = api.cur();
    var shown = shownOf(cur);
    for (var i = 0; i < cur.content_boxes; i++) boxCard(box, api, i, shown[i + 1]);
    var h = api.numberRow('box_h_pct');
    if (!cur.content_boxes) {
      Array.prototype.forEach.call(h.querySelectorAll('input'), function (n) { n.disabled = true; });
      h.classList.add('rs-off');
      h.appendChild(el(box.ownerDocument, 'span', 'rs-note', NO_BOX));
    }
    box.appendChild(h);
  }

  var TikTokSettingsBoxes = { section: section, setKind: setKind, setShow: setShow, setSize: setSize, sizeOf: sizeOf, shownOf: shownOf,
    NO_BOX: NO_BOX };

  root.TikTokSettingsBoxes = TikTokSettingsBoxes;
  if (typeof module === 'object' && module.exports) module.exports = TikTokSettingsBoxes;
})(typeof window !== 'undefined' ? window : globalThis);
