// modules: runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js relative/relative_features.js table/table_logic.js relative/relative_logic.js standings/standings_features.js standings/standings_logic.js runtime/fuel_features.js runtime/fuel_logic.js stream/stream_gate.js stream/stream_box_show.js stream/stream_geom.js stream/stream_features.js stream/stream_items.js stream/stream_standings.js stream/stream_logic.js stream/presets_logic.js stream/presets_render.js stream/stream_demo.js stream/stream_session.js stream/stream_boxes.js stream/stream_render.js stream/stream_layout.js stream/stream_layout_draw.js
// Layout region slots drawn over the 16:9 page after it drew itself (its renderer calls
// the slot drawing where the page loads it): copies of the page's parts, content boxes in
// the page's box frame, boxes too small to read, the measured fit, and the page's own
// dock hidden where slots replace it.

function styles() {
  return pageTest.styles(['runtime/theme.css', 'stream/presets.css', 'stream/stream.css', 'stream/stream_layout.css']);
}

// Each drawing is laid out but not shown, at the page's top left, until the case ends.
var HOSTS = [];
function host() {
  var h = document.body.appendChild(document.createElement('div'));
  h.style.cssText = 'position: absolute; left: 0; top: 0; visibility: hidden;';
  HOSTS.push(h);
  return h;
}
function clearHosts() { HOSTS.splice(0).forEach(function (h) { h.remove(); }); }

var L = OmbrikStreamLayout;

// The sample race drawn by the page with these saved regions and column boxes, then the
// slots over it; before: a change to the page's drawing made before the slots come.
function drawn(raw, cbs, before) {
  var section = L.fixSection('stream', StreamFeatures.normalize(raw), raw);
  var view = StreamSession.build(section, {}, { sample: 'race', now: 0 }).view;
  L.page16(view, section, cbs || {});
  // The page drawn first without its slots, so a case can change what they copy.
  var slots = view.slots;
  var replaced = view.slotsReplace;
  view.slots = [];
  view.slotsReplace = [];
  var h = host();
  StreamRender.draw(document, h, view, {}, 0);
  if (before) before(h);
  view.slots = slots;
  view.slotsReplace = replaced;
  OmbrikStreamLayoutDraw.draw(document, h, view, 'stream');
  return { view: view, host: h, q: function (s) { return h.querySelector(s); },
    all: function (s) { return Array.prototype.slice.call(h.querySelectorAll(s)); } };
}

function dock(split, els) {
  return { classic: { dock: { split: split, boxes: els.map(function (el) { return { el: el }; }) } } };
}

function shown(n) { return !!n && getComputedStyle(n).display !== 'none'; }

pageTest.test('a copied part loses its ids and the iRating box, and the page\'s own dock hides under the slots', function (t) {
  return styles().then(function () {
    var d = drawn({ regions: dock(1, ['raceinfo']) }, {}, function (h) {
      var own = h.querySelector('.so-dock');
      own.id = 'own-dock';
      own.firstElementChild.id = 'own-edge';
      // An iRating box drawn inside the strip, as a page may.
      var ir = own.appendChild(document.createElement('div'));
      ir.className = 'so-panel so-ir';
    });
    var slot = d.q('[data-slot="dock:0"]');
    t.assert(slot, 'one slot for the dock');
    var copy = slot.querySelector('.sl-copy');
    t.assert(copy && copy.classList.contains('so-dock'), 'the slot holds a copy of the dock');
    t.equal([copy.querySelectorAll('[id]').length, copy.id, copy.querySelectorAll('.so-ir').length], [0, '', 0],
      'no ids and no iRating box in the copy');
    t.equal([copy.style.left, copy.style.top, copy.style.width, copy.style.height], ['0px', '0px', '100%', '100%']);
    t.equal(document.querySelectorAll('#own-dock').length, 1, 'the page keeps its one element of that id');
    // [what, node, shown]
    [['the page dock', d.q('#own-dock'), false], ['the page iRating box', d.all('.so-ir').filter(function (n) {
      return !n.closest('.sl-slot');
    })[0], false], ['the copy', copy, true], ['the column', d.q('.so-box'), true]].forEach(function (r) {
      t.equal(shown(r[1]), r[2], r[0]);
    });
    clearHosts();
  });
});

pageTest.test('slots: too small to read, content boxes in the box frame, waiting, the flag, and the measured fit', function (t) {
  return styles().then(function () {
    var drawnBoxes = [];
    window.OmbrikContentBox = { draw: function (doc, body, v, size) {
      drawnBoxes.push([v.kind, size.w, size.h]);
      var n = body.appendChild(doc.createElement('div'));
      n.className = 'cb-stub';
      n.textContent = v.kind;
      return n;
    } };
    // A Telemetry view drawn wider than the room it is laid out in.
    window.TelemetryRender = { draw: function (doc, panel) {
      var n = panel.appendChild(doc.createElement('div'));
      n.style.cssText = 'width: 1300px; height: 100px;';
    } };
    var cbs = {
      contentBox: function (kind) { return kind === 'gforce' ? { kind: 'gforce', title: 'G-Force', sub: 'Lateral' } : { waiting: true }; },
      telemetry: function (kind) { return { kind: kind }; }
    };
    var d = drawn({ regions: dock(3, ['raceinfo', 'gforce', 'wind']), right_boxes: 2,
      boxes: [{ kind: 'standings' }, { kind: 'flag' }] }, cbs);
    var slot = function (i) { return d.q('[data-slot="dock:' + i + '"]'); };
    t.equal(slot(0).textContent, 'Too small to read here', 'a race strip in a third of the dock');
    t.equal([slot(1).querySelector('.so-btitle').textContent, slot(1).querySelector('.so-bsub').textContent,
      slot(1).querySelector('.so-bbody .cb-stub').textContent], ['G-Force', 'Lateral', 'gforce'], 'a content box framed');
    t.equal(drawnBoxes, [['gforce', 621, 148 - 34]], 'drawn into its body');
    t.equal([slot(2).querySelector('.so-btitle').textContent, slot(2).querySelector('.so-waittext').textContent],
      ['Wind', 'Waiting for telemetry'], 'a content box without data waits in its frame');
    var flagBody = d.q('.so-box[data-box="2"] .so-bbody');
    t.equal(flagBody.querySelector('.sl-flag').textContent, d.view.dock.flag.label, 'a Flag box in the column shows the dock\'s flag');
    t.equal(d.q('.so-box[data-box="2"] .so-btitle').textContent, 'Flag');

    var wide = drawn({ regions: dock(2, ['tm_inputs', 'flag']) }, cbs);
    var tm = wide.q('[data-slot="dock:0"]');
    var f = L.fit('stream', 'tm_inputs', { x: 0, y: 0, w: 938, h: 148 });
    var fit = Number(tm.getAttribute('data-fit'));
    t.assert(fit < f.pct, 'content wider than its room is scaled further down: ' + fit + ' < ' + f.pct);
    var inner = tm.querySelector('.sl-in');
    t.assert(inner.getBoundingClientRect().width <= tm.getBoundingClientRect().width + 1, 'and never cropped');
    t.equal(wide.q('[data-slot="dock:1"]').getAttribute('data-fit'), '150', 'a flag that fits keeps its scale');
    delete window.OmbrikContentBox;
    delete window.TelemetryRender;
    clearHosts();
  });
});

pageTest.test('nothing is drawn over a hidden page, and a page without slots is left as drawn', function (t) {
  return styles().then(function () {
    var rows = [
      // [what, saved section, slots drawn, page dock shown]
      ['the layer off', { regions: dock(2, ['delta', 'wind']), layout_v2_enabled: false }, 0, true],
      ['no regions', {}, 0, true],
      ['the page hidden', { regions: dock(2, ['delta', 'wind']), features: { visible: false } }, 0, true],
    ];
    rows.forEach(function (r) {
      var section = L.fixSection('stream', StreamFeatures.normalize(r[1]), r[1]);
      var view = StreamSession.build(section, {}, { sample: 'race', now: 0, preview: true }).view;
      L.page16(view, section, {});
      var h = host();
      StreamRender.draw(document, h, view, {}, 0);
      t.equal(h.querySelectorAll('.sl-slot').length, r[2], r[0] + ': slots');
      var own = h.querySelector('.so-dock');
      t.equal(!own || shown(own), r[3], r[0] + ': the page dock');
    });
    clearHosts();
  });
});
