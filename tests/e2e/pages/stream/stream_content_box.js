// modules: runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js runtime/fields_shared.js runtime/fields_tier_0159.js datablocks/datablocks_features.js datablocks/datablocks_logic.js datablocks/datablocks_session.js datablocks/datablocks_render.js stream/stream_box_tracker.js stream/stream_content_box.js stream/stream_content_controls.js
// A content box zoomed to its box in the engine we ship: never above what it was drawn at
// (a Data Block may grow to twice), never below 0.1, floored to 0.01; and a Data Block
// box drawn by the Data Blocks' own renderer, grown to fill its box.

function styles() { return pageTest.styles(['runtime/theme.css', 'datablocks/datablocks.css', 'stream/stream.css']); }

function stage() {
  var s = document.body.appendChild(document.createElement('div'));
  s.style.cssText = 'position: absolute; left: 0; top: 0; visibility: hidden;';
  return s;
}

function box(parent, w, h) {
  var body = parent.appendChild(document.createElement('div'));
  body.className = 'so-bbody';
  body.style.cssText = 'position: relative; overflow: hidden; width: ' + w + 'px; height: ' + h + 'px;';
  return body;
}

pageTest.test('fit: the smaller of width and height, floored to 0.01, between 0.1 and the largest zoom', function (t) {
  var s = stage();
  var rows = [
    // [box w, h, content w, h, largest, zoom]
    [300, 200, 600, 100, 1, 0.5],
    [300, 200, 700, 100, 1, 0.42],
    [300, 200, 100, 50, 1, 1],
    [300, 200, 100, 50, 2, 2],
    [300, 200, 200, 50, 2, 1.5],
    [100, 100, 5000, 100, 1, 0.1],
  ];
  rows.forEach(function (r) {
    var host = box(s, r[0], r[1]);
    var inner = host.appendChild(document.createElement('div'));
    inner.style.cssText = 'width: ' + r[2] + 'px; height: ' + r[3] + 'px; flex: none;';
    var z = OmbrikContentBox.fit(host, inner, r[4]);
    t.equal(z, r[5], JSON.stringify(r));
    t.equal(inner.style.zoom, r[5] === 1 ? '' : String(r[5]), JSON.stringify(r));
  });
  s.remove();
});

// A table box as the table engine draws it: a header, rows of 20 px (yours marked) and a
// zero-height sizer, `w` wide.
function table(host, w, rows, me) {
  var inner = host.appendChild(document.createElement('div'));
  inner.className = 'cbx-in';
  inner.style.cssText = 'flex: none; width: ' + w + 'px;';
  inner.appendChild(document.createElement('div')).style.height = '30px';
  var body = inner.appendChild(document.createElement('div'));
  body.className = 'rv-body';
  for (var i = 0; i < rows; i++) {
    var r = body.appendChild(document.createElement('div'));
    r.className = 'rv-line rv-row' + (i === me ? ' rv-me' : '');
    r.style.height = '20px';
    r.textContent = 'row ' + i;
  }
  body.appendChild(document.createElement('div')).className = 'rv-line rv-sizer';
  return inner;
}

pageTest.test('a table fills its box\'s width; the rows that do not fit are left out, the farthest from yours first', function (t) {
  var s = stage();
  var rows = [
    // [what, box w, h, table w, rows, your row, zoom, rows shown]
    ['fits whole at the width', 400, 300, 400, 9, 4, 1, ['row 0', 'row 1', 'row 2', 'row 3', 'row 4', 'row 5', 'row 6', 'row 7', 'row 8']],
    ['yours kept in the middle', 364, 221, 406, 17, 8, 0.89, ['row 3', 'row 4', 'row 5', 'row 6', 'row 7', 'row 8', 'row 9',
      'row 10', 'row 11', 'row 12']],
    ['yours near the top', 400, 150, 400, 9, 1, 1, ['row 0', 'row 1', 'row 2', 'row 3', 'row 4', 'row 5']],
    ['no row of yours: the first ones', 200, 100, 400, 9, -1, 0.5, ['row 0', 'row 1', 'row 2', 'row 3', 'row 4', 'row 5', 'row 6',
      'row 7']],
    ['never drawn larger than it is', 800, 300, 400, 9, 4, 1, ['row 0', 'row 1', 'row 2', 'row 3', 'row 4', 'row 5', 'row 6', 'row 7',
      'row 8']],
    ['too low for one row: zoomed to the height', 400, 25, 400, 9, 4, 0.5, ['row 4']],
  ];
  return styles().then(function () {
    rows.forEach(function (r) {
      var host = box(s, r[1], r[2]);
      host.className = 'cbx cbx-relative';
      var inner = table(host, r[3], r[4], r[5]);
      var z = OmbrikContentBox.fitTable(host, inner);
      t.equal(z, r[6], r[0] + ': zoom');
      var shown = Array.prototype.filter.call(inner.querySelectorAll('.rv-row'), function (n) { return n.style.display !== 'none'; });
      t.equal(shown.map(function (n) { return n.textContent; }), r[7], r[0] + ': rows');
      t.assert(inner.scrollHeight * z <= r[2] + 0.5, r[0] + ': within the box\'s height');
      // Fitted again (a page fits after every draw): the same.
      t.equal(OmbrikContentBox.fitTable(host, inner), z, r[0] + ': again');
    });
    s.remove();
  });
});

pageTest.test('a Data Block box is drawn by its own renderer and grows to twice in a big box; boxes take no press', function (t) {
  return styles().then(function () {
    var s = stage();
    var section = { blocks: [{ id: 'spd', field: 'speed' }] };
    var frame = { type: 'frame', t: 1, player_idx: 0, player_mode: 'in_car', cars: [{ idx: 0, lap_dist_pct: 0.5, pit_status: 'track' }],
      session: { session_id: 1, session_num: 0, state: 'racing', session_type: 'Race' }, speed_ms: 40 };
    var v = OmbrikContentBox.view('datablock', { block_id: 'spd' }, { frame: frame, sections: { datablocks: section } });
    t.equal(v.kind, 'datablock');
    var rows = [
      // [box w, h, zoom]
      [368, 300, '2'],
      [225, 300, '1.5'],
      [100, 300, '0.66'],
    ];
    rows.forEach(function (r) {
      var body = box(s, r[0], r[1]);
      var host = OmbrikContentBox.draw(document, body, v, { w: r[0], h: r[1] });
      t.assert(host.querySelector('.cbx-block .db-val'), 'the block drawn by the Data Blocks renderer');
      OmbrikContentBox.fitAll(s);
      t.equal(host.querySelector('.cbx-in').style.zoom, r[2], JSON.stringify(r));
      t.equal(getComputedStyle(host.querySelector('.db-val')).pointerEvents, 'none');
      body.remove();
    });
    // The gone block's text is written, never fitted.
    var gone = OmbrikContentBox.draw(document, box(s, 200, 100), { kind: 'datablock', empty: OmbrikContentBox.EMPTY.gone }, null);
    t.equal(gone.textContent, OmbrikContentBox.EMPTY.gone);
    OmbrikContentBox.fitAll(s);
    t.equal(gone.querySelector('.cbx-in').style.zoom, '');
    s.remove();
  });
});

pageTest.test('a Data Block box\'s controls: a gone block stays chosen by its id, a pick sets block_id, opacity blank is null', function (t) {
  var s = stage();
  var saved = [];
  var update = function (f) { saved.push(f); };
  var api = function (blocks) { return { section: function (name) { return name === 'datablocks' ? { blocks: blocks } : null; } }; };
  var card = s.appendChild(document.createElement('div'));
  OmbrikContentBox.controls(card, api([{ id: 'spd', field: 'speed' }]), { kind: 'datablock', block_id: 'gone1', bg_opacity: null }, 'b1-', update);
  var sel = card.querySelector('#b1-block');
  t.equal(Array.prototype.map.call(sel.options, function (o) { return [o.value, o.textContent]; }),
    [['spd', 'Speed'], ['gone1', OmbrikContentControls.GONE]]);
  t.equal(sel.value, 'gone1');
  sel.value = 'spd';
  sel.dispatchEvent(new Event('change'));
  t.equal(saved.pop(), { block_id: 'spd', inst_id: '' });
  var field = card.querySelector('#b1-field');
  t.equal(field.options[0].textContent, OmbrikContentControls.NO_FIELD);
  field.value = 'speed';
  field.dispatchEvent(new Event('change'));
  t.equal(saved.pop(), { field: 'speed' });
  var op = card.querySelector('#b1-bg_opacity');
  [['', null], ['150', 100], ['40', 40]].forEach(function (r) {
    op.value = r[0];
    op.dispatchEvent(new Event('change'));
    t.equal(saved.pop(), { bg_opacity: r[1] }, r[0]);
  });
  // No blocks and no field: the words that say where to add one; other kinds only their opacity.
  var none = s.appendChild(document.createElement('div'));
  OmbrikContentBox.controls(none, api([]), { kind: 'datablock' }, 'b2-', update);
  t.equal(none.querySelector('.rs-note').textContent, OmbrikContentBox.EMPTY.none);
  var rel = s.appendChild(document.createElement('div'));
  OmbrikContentBox.controls(rel, api([]), { kind: 'relative' }, 'b3-', update);
  t.equal(rel.querySelectorAll('select').length, 0);
  t.assert(rel.querySelector('#b3-bg_opacity'), 'the opacity row');
  s.remove();
});
