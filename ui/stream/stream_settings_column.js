// The Stream Overlays settings page's right column and dock cards: per box its content,
// its list, message or items, and its own width and height with the size the column
// really gives; the dock's car-cell parts as an ordered list. The lists are the shared
// settings rows (drag, arrows, keys) over the section's own lists.
(function (root) {
  'use strict';

  var Edit = root.StreamSettingsEdit || require('./stream_settings_edit.js');
  var ShowUI = root.OmbrikBoxShowUI || require('./stream_box_show_ui.js');
  var Gate = root.OmbrikStreamGate || require('./stream_gate.js');
  var Features = root.StreamFeatures || require('./stream_features.js');

  var BOX_COUNTS = [[1, '1'], [2, '2'], [3, '3']];
  var SIZE_DIMS = [['w', 'Width (%)'], ['h', 'Height (%)']];
  var NO_DATA_LABEL = 'When there\u2019s no data';
  var NO_DATA = Gate.NO_DATA.map(function (v) { return [v, Gate.NO_DATA_NAMES[v]]; });

  function el(doc, tag, cls, text) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // One of the section's lists as the shared rows see a list, every edit turned back into
  // the section and saved.
  function list(box, api, where, prefix) {
    return ShowUI.items(box, api, Edit.choices(where), Edit.listOf(api.cur(), where), prefix, function (ids) {
      return api.change(Edit.withList(api.cur(), where, ids));
    }, { locked: Edit.locked(where), group: where.key || 'rel' });
  }

  function kindPicker(box, api, i) {
    var doc = box.ownerDocument;
    var row = el(doc, 'label', 'rs-line');
    row.appendChild(el(doc, 'span', 'rs-grow', 'Content'));
    var sel = el(doc, 'select');
    sel.id = 'so-box' + (i + 1) + '-kind';
    var kind = api.cur().boxes[i].kind;
    Edit.kindOptions(kind).forEach(function (o) {
      var opt = el(doc, 'option', '', o[1]);
      opt.value = o[0];
      opt.selected = o[0] === kind;
      sel.appendChild(opt);
    });
    sel.addEventListener('change', function () { api.change(Edit.setKind(api.cur(), i, sel.value)); });
    row.appendChild(sel);
    box.appendChild(row);
  }

  function messageRow(box, api, i) {
    var doc = box.ownerDocument;
    var row = el(doc, 'label', 'rs-line');
    row.appendChild(el(doc, 'span', 'rs-grow', 'Message'));
    var input = el(doc, 'input');
    input.type = 'text';
    input.id = 'so-box' + (i + 1) + '-message';
    input.maxLength = 120;
    input.value = api.cur().boxes[i].message;
    input.addEventListener('change', function () {
      var next = JSON.parse(JSON.stringify(api.cur()));
      next.boxes[i].message = input.value;
      api.change(next);
    });
    row.appendChild(input);
    box.appendChild(row);
  }

  // Width and height in percent of the box's share; the column may give less.
  function sizeRows(box, api, i, shown) {
    var doc = box.ownerDocument;
    var want = Edit.boxSize(api.cur(), i);
    SIZE_DIMS.forEach(function (d) {
      var id = 'so-box' + (i + 1) + '-' + d[0];
      var row = el(doc, 'label', 'rs-line');
      row.appendChild(el(doc, 'span', 'rs-grow', d[1]));
      var input = el(doc, 'input');
      input.type = 'number';
      input.id = id;
      input.min = '50';
      input.max = '150';
      input.step = '1';
      input.value = String(want[d[0]]);
      input.addEventListener('change', function () { api.change(Edit.setBoxSize(api.cur(), i, d[0], input.value)); });
      row.appendChild(input);
      var note = shown ? Edit.shownNote(want[d[0]], shown[d[0]]) : '';
      if (note) {
        var n = el(doc, 'span', 'rs-note so-shown', note);
        n.id = id + '-shown';
        row.appendChild(n);
      }
      box.appendChild(row);
    });
  }

  // A box the gate may hold back fades out or shows "Waiting for data", as chosen.
  function noDataRow(box, api, i) {
    api.buttonRow(box, 'so-box' + (i + 1), 'no_data', NO_DATA_LABEL, NO_DATA, function (v) {
      return api.cur().boxes[i].no_data === v;
    }, function (v) { api.change(Edit.setBoxKey(api.cur(), i, 'no_data', v)); });
  }

  // A content box's own controls (its Data Block or field, its background opacity),
  // where the page loads them; the Data Blocks' section is read for the block picker.
  function contentControls(card, api, i, b, prefix) {
    var CB = root.OmbrikContentBox;
    if (!CB || typeof CB.controls !== 'function' || !CB.isKind(b.kind)) return;
    var reader = { section: function (name) { return ShowUI.named(api, name); } };
    CB.controls(card, reader, b, prefix, function (patch) {
      var next = JSON.parse(JSON.stringify(api.cur()));
      if (!next.boxes[i]) return null;
      Object.keys(patch).forEach(function (k) { next.boxes[i][k] = patch[k]; });
      return api.change(next);
    });
  }

  function boxCard(box, api, i, shown) {
    var doc = box.ownerDocument;
    var card = el(doc, 'div', 'so-box');
    card.id = 'so-box' + (i + 1);
    card.appendChild(el(doc, 'h4', '', 'Box ' + (i + 1)));
    kindPicker(card, api, i);
    var b = api.cur().boxes[i];
    var kind = b.kind;
    var prefix = 'so-box' + (i + 1) + '-';
    if (Edit.listKey(kind) === 'items') list(card, api, { box: i, key: 'items' }, prefix);
    else if (kind === 'message') messageRow(card, api, i);
    // The standings box and the content boxes keep their own lists.
    if (kind === 'standings' || Features.CONTENT_KINDS.indexOf(kind) >= 0) {
      contentControls(card, api, i, b, prefix);
      ShowUI.section(card, api, b, prefix, function (l) { return api.change(Edit.setShow(api.cur(), i, kind, l)); });
    }
    if (Gate.NEVER.indexOf(kind) < 0) noDataRow(card, api, i);
    sizeRows(card, api, i, shown);
    box.appendChild(card);
  }

  function rightColumn(box, api) {
    api.choiceRow(box, 'so', 'right_boxes', 'Boxes', BOX_COUNTS);
    var shown = null;
    try { shown = Edit.shownSizes(api.cur()); } catch (e) { shown = null; }
    for (var i = 0; i < api.cur().right_boxes; i++) boxCard(box, api, i, shown && shown[i]);
    box.appendChild(api.numberRow('box_w_pct'));
  }

  function dock(box, api) {
    list(box, api, { rel: true }, 'so-rel-');
    api.choiceRow(box, 'so', 'dock_no_data', NO_DATA_LABEL, NO_DATA);
  }

  var StreamSettingsColumn = { rightColumn: rightColumn, dock: dock, list: list };

  root.StreamSettingsColumn = StreamSettingsColumn;
  if (typeof module === 'object' && module.exports) module.exports = StreamSettingsColumn;
})(typeof window !== 'undefined' ? window : globalThis);
