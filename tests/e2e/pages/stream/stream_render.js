// modules: runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js relative/relative_features.js table/table_logic.js relative/relative_logic.js standings/standings_features.js standings/standings_logic.js runtime/fuel_features.js runtime/fuel_logic.js stream/stream_gate.js stream/stream_geom.js stream/stream_features.js stream/stream_items.js stream/stream_standings.js stream/stream_logic.js stream/presets_logic.js stream/presets_render.js stream/stream_demo.js stream/stream_session.js stream/stream_boxes.js stream/stream_render.js
// The Stream Overlays page's Classic look drawn in the engine we ship from the sample
// session: the frame shape's holes, the scrolling standings and the pinned row, the
// fitting of the dock and footer rows, the waiting and idle states, and the animation
// clock that a redraw never restarts.

function styles() { return pageTest.styles(['runtime/theme.css', 'stream/presets.css', 'stream/stream.css']); }

// Every drawing of a case goes on one hidden stage at the page's top left, laid out but
// not shown; the stage goes when the case ends.
var STAGE = null;
function host() {
  if (!STAGE) {
    STAGE = document.body.appendChild(document.createElement('div'));
    STAGE.style.cssText = 'position: absolute; left: 0; top: 0; visibility: hidden;';
  }
  var h = STAGE.appendChild(document.createElement('div'));
  h.style.position = 'absolute';
  return h;
}
function clearHosts() {
  if (STAGE) STAGE.remove();
  STAGE = null;
}

// The sample session of one variant through the page's own build.
function sampleView(variant, section, opts) {
  var o = { sample: variant, now: 0 };
  for (var k in opts || {}) o[k] = opts[k];
  return StreamSession.build(section || {}, {}, o).view;
}

function draw(view, pictures, now, into) {
  var h = into || host();
  var out = StreamRender.draw(document, h, view, pictures || {}, now || 0);
  return { host: h, out: out, q: function (s) { return h.querySelector(s); },
    all: function (s) { return Array.prototype.slice.call(h.querySelectorAll(s)); } };
}

function inFill(path, x, y) {
  var p = path.ownerSVGElement.createSVGPoint();
  p.x = x;
  p.y = y;
  return path.isPointInFill(p);
}

pageTest.test('the frame fills the canvas with the gameplay and camera cut out, corners rounded by 12 px', function (t) {
  return styles().then(function () {
    ['16x9', '21x9', '4x3', '16x10', '9x16'].forEach(function (aspect) {
      var v = sampleView('race', { aspect: aspect });
      var d = draw(v);
      var g = v.geom;
      t.equal([d.out.width, d.out.height], [g.W, g.H], aspect + ' size');
      t.equal(d.out.holes, [g.game, g.camera].map(function (r) { return { x: r.x, y: r.y, w: r.w, h: r.h, r: 12 }; }), aspect);
      var path = d.q('.so-frame path');
      t.equal(path.getAttribute('fill-rule'), 'evenodd');
      [['game', g.game], ['camera', g.camera]].forEach(function (w) {
        var r = w[1];
        var at = aspect + ' ' + w[0];
        // [x, y, filled]: the middle and just inside each edge are cut out; the very
        // corner is still frame (the radius), as is just outside.
        [[r.x + r.w / 2, r.y + r.h / 2, false], [r.x + 13, r.y + 1, false], [r.x + r.w - 1, r.y + r.h / 2, false],
          [r.x + 1, r.y + 1, true], [r.x + r.w - 1, r.y + r.h - 1, true], [r.x - 2, r.y + r.h / 2, true],
          [r.x + r.w / 2, r.y + r.h + 2, true]].forEach(function (p) {
          t.equal(inFill(path, p[0], p[1]), p[2], at + ' at ' + p[0] + ',' + p[1]);
        });
        t.equal(d.all('.so-' + w[0] + ' .so-corner').length, 4, at + ' corner marks');
      });
      t.assert(inFill(path, 4, 4) && inFill(path, g.W - 4, g.H - 4), aspect + ': the frame reaches the canvas corners');
    });
    clearHosts();
  });
});

pageTest.test('the standings scroll as a seamless loop when the rows exceed the room, your row pinned below', function (t) {
  return styles().then(function () {
    var few = StreamDemo.frame('race');
    few.cars = few.cars.filter(function (c) { return [3, 4, 5, 6].indexOf(c.idx) >= 0; });
    // [what, view, rows drawn once, room in rows, loop seconds (null: no loop)]
    var rows = [
      ['three boxes', sampleView('race'), 14, 5, 22.4],
      ['one box', sampleView('race', { right_boxes: 1 }), 14, 15, null],
      ['a short box, few cars', StreamLogic.compute(few, { el_size: { classic: { box1: { h: 60 } } } },
        { now: 0, msWithout: 0, relMem: {} }), 4, 2, 8]
    ];
    rows.forEach(function (r) {
      var d = draw(r[1]);
      var box = d.q('.so-box-standings');
      var list = box.querySelector('.so-slist');
      var at = r[0];
      t.equal(box.querySelector('.so-sview').getBoundingClientRect().height, r[3] * 30, at + ': the room');
      t.equal(list.querySelectorAll('.so-srow').length, r[4] === null ? r[2] : 2 * r[2], at + ': rows in the list');
      t.equal(list.classList.contains('so-loop'), r[4] !== null, at + ': loops');
      if (r[4] !== null) {
        t.equal(list.style.animationDuration, r[4] + 's', at + ': loop time');
        var first = list.querySelectorAll('.so-srow')[0].textContent;
        t.equal(list.querySelectorAll('.so-srow')[r[2]].textContent, first, at + ': the second copy starts where the first did');
      }
      var pinned = box.querySelector('.so-pinned');
      t.assert(pinned && pinned.classList.contains('so-me'), at + ': your row pinned');
      t.assert(pinned.getBoundingClientRect().bottom <= box.getBoundingClientRect().bottom + 0.5, at + ': the pinned row inside the box');
    });
    var anim = draw(sampleView('race'));
    t.equal(getComputedStyle(anim.q('.so-loop')).animationName, 'so-scroll', 'scrolling with animations on');
    var still = draw(sampleView('race', { features: { animate: false } }));
    t.equal(getComputedStyle(still.q('.so-loop')).animationName, 'none', 'still with animations off');
    clearHosts();
  });
});

function zoomOf(row) { return Number(row.getAttribute('data-zoom')); }
function fits(row) { return row.firstChild.getBoundingClientRect().width <= row.clientWidth + 0.5; }

pageTest.test('the dock rows and the footer are zoomed down in steps of 0.05 until they fit, never cut', function (t) {
  return styles().then(function () {
    var long = StreamDemo.frame('race');
    long.cars.forEach(function (c) { if (c.name) c.name = 'Maximiliano Bartholomew-Featherstone ' + c.idx; });
    var section = { aspect: '4x3', footer_name: 'Maximiliano Bartholomew-Featherstone Racing Team',
      footer_handle: '@a_very_long_handle_for_this_footer', tagline: 'Follow for more, every Sunday night, all season long',
      socials: { tiktok: '@longhandle_tiktok', twitch: 'longhandle_twitch', youtube: 'LongHandleYouTube', instagram: '@longhandle_ig', x: '@longhandle_x' } };
    var v = StreamLogic.compute(long, section, { now: 0, msWithout: 0, relMem: {}, sample: true });
    // The pit line as the Fuel Calculator may give it with every segment it has.
    ['Pit by', 'Window closes', 'Add for the finish', 'Add for one more stint', 'Margin at the flag'].forEach(function (w) {
      v.dock.line.segs.push({ label: w, value: 'Lap 23 (18.0 L)', cls: '' });
    });
    var d = draw(v);
    // [row, lowest zoom]
    [['.so-pills', 0.6], ['.so-line', 0.6], ['.so-cars', 0.55], ['.so-fleft', 0.6]].forEach(function (r) {
      var row = d.q(r[0]);
      var z = zoomOf(row);
      var at = r[0] + ' zoom ' + z;
      t.assert(z < 1 && z >= r[1] - 1e-9, at + ': zoomed, not below ' + r[1]);
      t.assert(Math.abs(z * 20 - Math.round(z * 20)) < 1e-6, at + ': a step of 0.05');
      if (r[0] !== '.so-fleft') t.assert(fits(row) || Math.abs(z - r[1]) < 1e-9, at + ': fits');
    });
    var cars = d.q('.so-cars');
    t.equal(zoomOf(cars), 0.55, 'seven long car cells on a 4:3 dock go to the cars\' least zoom');
    // The footer's room: its width less its padding, the tagline and the strip, each + 16.
    var footer = d.q('.so-footer');
    var room = footer.clientWidth - 32 - d.q('.so-tagline').offsetWidth - 16;
    var row = d.q('.so-fleft');
    var z = zoomOf(row);
    t.assert(row.firstChild.offsetWidth * z <= room + 0.5 || z === 0.6, 'the footer row fits its room at ' + z);
    t.assert(row.firstChild.offsetWidth * (z + 0.05) > room + 0.5, 'and the step before did not');
    var calm = draw(sampleView('race'));
    t.equal(['.so-pills', '.so-fleft'].map(function (s) { return zoomOf(calm.q(s)); }), [1, 1], 'rows that fit keep their size');
    clearHosts();
  });
});

pageTest.test('without telemetry every box and the dock wait; idle shows the promo instead', function (t) {
  return styles().then(function () {
    var section = { handle: '@ombrik', promo_message: 'Back after the break', socials: { twitch: 'ombrik' } };
    var wait = draw(StreamLogic.compute(null, section, { now: 0, msWithout: 1000 }));
    t.equal(wait.all('.so-box').length, 3);
    t.equal(wait.all('.so-box, .so-dock').map(function (b) { return b.querySelector('.so-wait').textContent; }),
      ['Waiting for telemetry', 'Waiting for telemetry', 'Waiting for telemetry', 'Waiting for telemetry']);
    t.assert(wait.q('.so-wait .so-mark'), 'the waiting mark');
    t.equal(wait.all('.so-srow, .so-item, .so-car, .so-promopanel').length, 0, 'no rows of their own');
    t.equal(wait.q('.so-pilltext').textContent, 'WAITING');
    // The card shown is now / (promo_every_s x 1000) modulo the card count.
    // [now, the dock's card]
    [[0, 'follow'], [3000, 'socials'], [6500, 'message'], [9000, 'follow']].forEach(function (r) {
      var idle = draw(StreamLogic.compute(null, section, { now: r[0], msWithout: 8000 }));
      t.equal(idle.all('.so-box, .so-wait').length, 0, 'idle: no boxes, nothing waits');
      t.equal(idle.q('.so-dock .so-card').className, 'so-card so-card-' + r[1], 'the card at ' + r[0]);
      t.equal(idle.q('.so-promopanel .so-message').textContent, 'Back after the break', 'the column shows the message');
      t.equal(idle.q('.so-pilltext').textContent, 'IDLE');
    });
    var live = draw(sampleView('race'));
    t.equal(live.all('.so-wait').length, 0, 'live: nothing waits');
    clearHosts();
  });
});

pageTest.test('the animation clock counts from the first draw and carries over to a twin', function (t) {
  return styles().then(function () {
    var v = sampleView('race');
    var h = host();
    function clock(n) { return n.style.getPropertyValue('--so-t'); }
    draw(v, {}, 1000, h);
    t.equal(clock(h), '0ms', 'the first draw');
    draw(v, {}, 4250, h);
    t.equal(clock(h), '-3250ms', 'a redraw runs on');
    var twin = host();
    StreamRender.setMemory(twin, StreamRender.memory(h));
    draw(v, {}, 5000, twin);
    t.equal(clock(twin), '-4000ms', 'the twin runs on from the page\'s first draw');
    t.equal(StreamRender.memory(twin).start, 1000);
    var dot = draw(v, {}, 6000, h).q('.so-on .so-dot');
    t.equal(getComputedStyle(dot).animationDelay, '-5s', 'the LIVE dot is as far on as the page');
    clearHosts();
  });
});

// A twin of the page draws the parts whose slice of the view (or the salt) changed and
// puts one stand-in for each node of the others, at the same places; the scrolling
// list's second turn is stand-ins for its first.
pageTest.test('a twin draws only the parts whose slice of the view changed', function (t) {
  return styles().then(function () {
    var base = sampleView('race');
    var PART = /^so-(frame|game|camera|header|box-\w+|dock|ir|footer|camtag)$/;
    function keep(doc, as) { return doc.createComment(as ? 'as' : 'kept'); }
    function changed(fn) {
      var v = JSON.parse(JSON.stringify(base));
      if (fn) fn(v);
      return v;
    }
    function partOf(n) { return n.getAttribute('class').split(' ').filter(function (c) { return PART.test(c); })[0]; }
    function other(v) { v.boxes[2] = { kind: 'other', title: 'Other', rect: v.boxes[2].rect }; }
    // [what changed, view, salt, the parts drawn (null: every one), the page's view (else base)]
    [['nothing', changed(), '', []],
      ['a gap in the standings', changed(function (v) { v.boxes[0].standings.rows[2].cells.gap_leader.text = '9.9'; }), '',
        ['so-box-standings']],
      ['the header title', changed(function (v) { v.header.title = 'ANOTHER'; }), '', ['so-header']],
      ['the dock position', changed(function (v) { v.dock.pos = 'P9 / 10'; }), '', ['so-dock', 'so-ir']],
      ['the footer name', changed(function (v) { v.footer.name = 'Ann Other'; }), '', ['so-footer']],
      ['the camera tag', changed(function (v) { v.camTag.text = 'Ann Other'; }), '', ['so-camtag']],
      ['the preview', changed(function (v) { v.preview = true; }), '', ['so-game', 'so-camera']],
      ['the salt', changed(), 'x', null],
      ['nothing, but a box drawn from more than its view', changed(other), '', ['so-box-other'], changed(other)]
    ].forEach(function (r) {
      var page = draw(r[4] || base).host;
      var twin = host();
      StreamRender.setMemory(twin, StreamRender.memory(page));
      StreamRender.draw(document, twin, r[1], {}, 0, { keep: keep, salt: r[2] });
      var nodes = Array.prototype.slice.call(twin.childNodes);
      t.equal(nodes.length, page.childNodes.length, r[0] + ': one node for each of the page\'s');
      var every = Array.prototype.map.call(page.childNodes, partOf);
      t.assert(every.indexOf(undefined) < 0 && every.length >= 10, 'the parts: ' + every);
      t.equal(nodes.filter(function (n) { return n.nodeType === 1; }).map(partOf), r[3] || every, r[0]);
      var list = twin.querySelector('.so-slist');
      if (list) {
        t.equal([list.querySelectorAll('.so-srow').length, list.childNodes.length], [14, 28], r[0] + ': the second turn stands in');
      }
    });
    clearHosts();
  });
});

pageTest.test('a drawing taken off the page (a compared twin) is not fitted again once the fonts are in', function (t) {
  return styles().then(function () {
    var d = draw(sampleView('race'));
    d.host.remove();
    var mo = new MutationObserver(function () {});
    mo.observe(d.host, { subtree: true, attributes: true, childList: true });
    // The renderer's own wait on the fonts was made first, so it has run by the time this one does.
    return document.fonts.ready.then(function () {
      var recs = mo.takeRecords();
      mo.disconnect();
      clearHosts();
      t.equal(recs.length, 0, 'nothing written to it after it left');
    });
  });
});

pageTest.test('a frameless look is drawn by the looks, a hidden page not at all', function (t) {
  return styles().then(function () {
    var hud = draw(sampleView('race', { layout: 'hud' }));
    t.assert(hud.host.classList.contains('pr-hud'), 'the HUD look');
    t.equal([hud.out.width, hud.out.height, hud.out.holes], [1920, 1080, []]);
    var portrait = draw(sampleView('race', { layout: 'hud', aspect: '9x16' }));
    t.assert(portrait.q('.so-frame'), 'a vertical page stays Classic');
    var hidden = draw(StreamLogic.compute(null, { features: { visible: false } }, { now: 0 }));
    t.equal([hidden.out.width, hidden.out.height, hidden.host.childNodes.length], [0, 0, 0]);
    clearHosts();
  });
});

pageTest.test('the motions run at their own pace while animations are on, and none while off', function (t) {
  return styles().then(function () {
    function caution(section) {
      var f = StreamDemo.frame('race');
      f.session.flags = 0x4000 | 0x8;
      return StreamLogic.compute(f, section, { now: 0, msWithout: 0, relMem: {}, flagAlerter: OmbrikFlags.flagAlerter() });
    }
    var idle = { mode: 'idle', handle: '@ombrik' };
    // [what, view with animations on, with them off, element, animation, seconds]
    var rows = [
      ['the LIVE dot', sampleView('race'), sampleView('race', { features: { animate: false } }), '.so-on .so-dot', 'so-pulse', '1.25s'],
      ['the waiting mark', StreamLogic.compute(null, {}, { now: 0 }), StreamLogic.compute(null, { features: { animate: false } }, { now: 0 }),
        '.so-mark', 'so-pulse', '1.6s'],
      ['a full-course caution', caution({}), caution({ features: { animate: false } }), '.so-flagedge.so-flash', 'so-flash', '1s'],
      ['the promo card', StreamLogic.compute(null, idle, { now: 0 }),
        StreamLogic.compute(null, Object.assign({ features: { animate: false } }, idle), { now: 0 }), '.so-card', 'so-fadein', '0.4s']
    ];
    rows.forEach(function (r) {
      var on = draw(r[1]).q(r[3]);
      t.assert(on, r[0] + ' is drawn');
      var cs = getComputedStyle(on);
      t.equal([cs.animationName, cs.animationDuration], [r[4], r[5]], r[0]);
      var off = draw(r[2]).all(r[3].replace('.so-flash', ''));
      t.assert(off.length > 0, r[0] + ' is drawn still');
      off.forEach(function (n) { t.equal(getComputedStyle(n).animationName, 'none', r[0] + ' with animations off'); });
    });
    var flagged = draw(caution({}));
    var flagPill = flagged.q('.so-dp-flag');
    var edge = flagged.q('.so-flagedge');
    t.equal(flagPill.textContent, edge.title, 'the flag pill names the flag');
    t.equal(getComputedStyle(flagPill).backgroundColor, getComputedStyle(edge).backgroundColor, 'in the flag\'s colour');
    clearHosts();
  });
});

pageTest.test('the items share their box, in a smaller type when the rows are low', function (t) {
  return styles().then(function () {
    var box = function (items) { return { boxes: [{ kind: 'standings' }, { kind: 'card', items: items }, { kind: 'session' }] }; };
    // [items in a 129 px box, the list's class]
    [[['ftr_last', 'ftr_best', 'ftr_fastest'], 'so-items'], [['hdr_sof', 'hdr_pos', 'hdr_lap', 'ftr_cars'], 'so-items so-items-sm'],
      [['hdr_sof', 'hdr_pos', 'hdr_lap', 'ftr_cars', 'hdr_air'], 'so-items so-items-xs']].forEach(function (r) {
      var d = draw(sampleView('race', box(r[0])));
      var list = d.q('[data-box="2"] .so-items');
      t.equal(list.className, r[1], r[0].length + ' items');
      var heights = d.all('[data-box="2"] .so-item').map(function (n) { return Math.round(n.getBoundingClientRect().height); });
      t.assert(heights.every(function (h) { return Math.abs(h - heights[0]) <= 1; }), 'rows of one height: ' + heights);
    });
    var empty = draw(sampleView('race', box(['hdr_sof', 'ir_proj', 'hdr_air'])));
    t.equal(empty.all('[data-box="2"] .so-empty .so-ik').length, 0, 'every item has its value');
    clearHosts();
  });
});

// A 4 x 2 picture as a data address.
var LOGO = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAAB/qH1jAAAAEUlEQVR42mNk+M9QzwAEjDAGACCDAv8cI7IoAAAAAElFTkSuQmCC';

pageTest.test('the sponsor logos: the Sponsors box, the partners while idle, the footer strip no higher than 40 px', function (t) {
  return styles().then(function () {
    var sponsors = [{ slot: 'sponsor_1', src: LOGO }, { slot: 'sponsor_4', src: LOGO }, { slot: 'sponsor_2', src: '' }];
    var section = { strip_px: 36, boxes: [{ kind: 'sponsors' }, { kind: 'message', message: 'Hello chat' }, { kind: 'laps' }] };
    var live = draw(sampleView('race', section, { sponsors: sponsors }));
    t.equal(live.all('[data-box="1"] .so-logo').length, 2, 'the filled slots in the Sponsors box');
    t.equal(live.q('[data-box="2"] .so-message').textContent, 'Hello chat');
    var strip = live.all('.so-footer .so-slogo');
    t.equal(strip.map(function (i) { return i.style.maxHeight; }), ['36px', '36px'], 'the strip at its height');
    var idle = draw(sampleView('race', { mode: 'idle', strip_px: 40 }, { sponsors: sponsors }));
    t.equal(idle.q('.so-promopanel .so-kicker').textContent, 'Partners');
    t.equal(idle.all('.so-promopanel .so-logo').length, 2);
    t.assert(idle.all('.so-footer .so-slogo').every(function (i) { return i.getBoundingClientRect().height <= 40; }), 'never above 40');
    var off = draw(sampleView('race', { features: { show_sponsor_strip: false } }, { sponsors: sponsors }));
    t.equal(off.all('.so-footer img').length, 0, 'no strip when switched off');
    clearHosts();
  });
});

// The computed colour of a theme variable.
function themeColour(name) {
  var probe = document.body.appendChild(document.createElement('span'));
  probe.style.color = 'var(' + name + ')';
  var c = getComputedStyle(probe).color;
  probe.remove();
  return c;
}

pageTest.test('a car cell shows a driver\'s own flag as the flag\'s picture in the theme\'s colours, beside his name', function (t) {
  return styles().then(function () {
    // [flag, the shape that tells it apart, its painted property, the theme colour]
    [['black', 'rect', 'fill', '--c-flag-black'], ['meatball', 'circle', 'fill', '--c-flag-meatball'],
      ['dq', 'path', 'stroke', '--c-flag-white'], ['slowdown', 'polygon', 'fill', '--c-flag-black'],
      ['blue', 'polygon', 'fill', '--c-flag-yellow']].forEach(function (r) {
      var v = sampleView('race');
      var car = v.dock.cars.filter(function (c) { return !c.empty; })[0];
      car.penalty = r[0];
      var d = draw(v);
      var pen = d.q('.so-car .so-cname .so-pen');
      t.assert(pen && pen.tagName.toLowerCase() === 'svg', r[0] + ': a picture in the name');
      if (!pen) return;
      t.equal(getComputedStyle(pen.querySelector(r[1]))[r[2]], themeColour(r[3]), r[0] + ': painted in the theme\'s colour');
      var box = pen.getBoundingClientRect();
      var name = d.q('.so-car .so-cname').getBoundingClientRect();
      t.assert(box.height > 6 && box.height <= name.height, r[0] + ': as high as the name, ' + box.height + ' of ' + name.height);
      t.equal(Math.round(box.width / box.height * 10) / 10, 1.5, r[0] + ': 3:2');
    });
    clearHosts();
  });
});
