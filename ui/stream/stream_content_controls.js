// A content box's own controls on a stream settings page: for a Data Block box the block
// picker (a gone block keeps its id selected) and "Or a field"; for every content box its
// background opacity. Each change hands the box's new fields to `update`, which saves
// them in the stream page's own section only.
(function (root) {
  'use strict';

  var Box = root.OmbrikContentBox || require('./stream_content_box.js');

  var GONE = 'The saved block is gone';
  var NO_FIELD = 'None (use the Data Block above)';
  var OPACITY = 'This box\u2019s background opacity (%) (blank = the page\u2019s)';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function el(doc, tag, cls, text) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function line(doc, parent, label, control) {
    var row = el(doc, 'label', 'rs-line');
    row.appendChild(el(doc, 'span', 'rs-grow', label));
    row.appendChild(control);
    parent.appendChild(row);
    return row;
  }

  function option(doc, sel, value, text, on) {
    var o = el(doc, 'option', '', text);
    o.value = value;
    o.selected = !!on;
    sel.appendChild(o);
    return o;
  }

  function blockRows(doc, body, api, b, prefix, update) {
    var blocks = Box.blockList(api && typeof api.section === 'function' ? api.section('datablocks') : null);
    var Fields = root.OmbrikFields;
    var field = b.field && Fields && Fields.get(b.field) ? b.field : '';
    if (!blocks.length && !field) {
      body.appendChild(el(doc, 'div', 'rs-note', Box.EMPTY.none));
    } else {
      var sel = el(doc, 'select');
      sel.id = prefix + 'block';
      var saved = b.block_id || '';
      var known = blocks.some(function (x) { return x.block === saved; });
      blocks.forEach(function (x, i) { option(doc, sel, x.block, x.label, known ? x.block === saved : !saved && i === 0); });
      // The saved id stays chosen while its block is gone, so restoring the block brings it back.
      if (saved && !known) option(doc, sel, saved, GONE, true);
      sel.addEventListener('change', function () { update({ block_id: sel.value, inst_id: '' }); });
      line(doc, body, 'Data Block', sel);
    }
    if (!Fields) return;
    var fsel = el(doc, 'select');
    fsel.id = prefix + 'field';
    option(doc, fsel, '', NO_FIELD, !field);
    (Fields.CATEGORIES || []).forEach(function (cat) {
      var group = el(doc, 'optgroup');
      group.label = cat.name;
      Fields.inCategory(cat.id).forEach(function (d) { option(doc, group, d.id, d.label, d.id === field); });
      if (group.children.length) fsel.appendChild(group);
    });
    fsel.addEventListener('change', function () { update({ field: fsel.value }); });
    line(doc, body, 'Or a field', fsel);
  }

  // body: the box's card; api: the settings page's functions (section(name) reads another
  // overlay's saved section); b: the saved box; prefix: element ids; update(fields).
  function controls(body, api, b, prefix, update) {
    var doc = body.ownerDocument;
    var box = isObj(b) ? b : {};
    if (!Box.isKind(box.kind)) return;
    if (box.kind === 'datablock') blockRows(doc, body, api, box, prefix, update);
    var input = el(doc, 'input');
    input.type = 'number';
    input.id = prefix + 'bg_opacity';
    input.min = '0';
    input.max = '100';
    input.step = '1';
    input.placeholder = '';
    input.value = typeof box.bg_opacity === 'number' ? String(box.bg_opacity) : '';
    input.addEventListener('change', function () {
      var v = input.value.trim();
      var n = v === '' ? null : Math.max(0, Math.min(100, Math.round(Number(v))));
      update({ bg_opacity: n === null || isNaN(n) ? null : n });
    });
    line(doc, body, OPACITY, input);
  }

  Box.controls = controls;
  var OmbrikContentControls = { controls: controls, GONE: GONE, NO_FIELD: NO_FIELD };

  root.OmbrikContentControls = OmbrikContentControls;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikContentControls;
})(typeof window !== 'undefined' ? window : globalThis);
