'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'stream', 'stream_layout.js'));
const G = require(path.join(UI, 'stream', 'stream_geom.js'));

const xywh = (r) => [r.x, r.y, r.w, r.h];
const els = (entry) => entry.boxes.map((b) => b.el);
const entry = (split, ...list) => ({ split, boxes: list.map((el) => (typeof el === 'string' ? { el } : el)) });
const clean = (family, raw) => L.fixSection(family, { features: {} }, raw);
const classic = (family, regions, more) => clean(family, Object.assign({ regions: { classic: regions } }, more));

test('a region splits with 12 px gaps, the last box taking the rest, and never below 120 px', () => {
  const rows = [
    // [family, region, n, sides along the split (null: refused)]
    ['tiktok', 'right', 2, [164, 164]],
    ['tiktok', 'right', 3, null],
    ['tiktok', 'strip', 2, [429, 429]],
    ['tiktok', 'strip', 3, [282, 282, 282]],
    ['stream', 'dock', 2, [938, 938]],
    ['stream', 'dock', 3, [621, 621, 622]],
    ['stream', 'dock', 0, null],
  ];
  for (const [family, id, n, want] of rows) {
    const reg = L.region(family, id);
    const got = L.split(reg, n);
    const side = reg.dir === 'v' ? 'h' : 'w';
    assert.deepEqual(got && got.map((r) => r[side]), want, `${family} ${id} in ${n}`);
    assert.equal(L.canSplit(family, id, n), want !== null);
    if (got) assert.equal(got[got.length - 1][reg.dir === 'v' ? 'y' : 'x'] + got[got.length - 1][side],
      reg.rect[reg.dir === 'v' ? 'y' : 'x'] + reg.rect[side], 'the last box ends at the region end');
  }
});

test('the weighted column keeps its single rects, or splits a real rect by weight', () => {
  const single = ['standings', 'session', 'laps'];
  assert.deepEqual(L.boxesOf('stream', 'column', single).map(xywh),
    [[1536, 299, 368, 259], [1536, 570, 368, 129], [1536, 711, 368, 129]]);
  assert.deepEqual(L.boxesOf('stream', 'column', single, { x: 1352, y: 299, w: 552, h: 541 }).map((r) => [r.x, r.w, r.h]),
    [[1352, 552, 259], [1352, 552, 129], [1352, 552, 129]]);
  // Two boxes: a chat (heavy) and a wind box.
  assert.deepEqual(L.boxesOf('stream', 'column', ['wind', 'chat']).map((r) => r.h), [176, 353]);
});

test('fit: readable from 0.6, reasons, the stream size capped at 100 and the drawn rect kept top right', () => {
  const box = (w, h) => ({ x: 100, y: 50, w, h });
  const rows = [
    // [element, box, stream size, ok, pct, reason]
    ['relative', box(280, 144), undefined, true, 60, ''],
    ['relative', box(280, 143), undefined, false, 60, 'Too small to read in this box: pick a larger box'],
    ['relative', box(337, 164), { w: 80, h: 80 }, false, 55, 'Too small at this size'],
    ['relative', box(560, 480), { w: 150, h: 150 }, true, 150, ''],
    ['raceinfo', box(282, 204), undefined, false, 40, 'Too small to read in this box: pick a larger box'],
    ['nothing', box(300, 300), undefined, false, 0, 'unknown'],
  ];
  for (const [el, b, size, ok, pct, reason] of rows) {
    const f = L.fit('tiktok', el, b, size);
    assert.deepEqual([f.ok, f.pct, f.reason], [ok, pct, reason], `${el} in ${b.w} x ${b.h}`);
  }
  const f = L.fit('stream', 'wind', box(400, 200), { w: 50, h: 75 });
  assert.deepEqual(xywh(f.draw), [300, 50, 200, 150], 'top and right edges kept, never past the box');
  assert.equal(f.scale, 1.25);
  assert.deepEqual(f.inner, { w: 160, h: 120 });
  // A page part takes its natural size from this page's own rect of it.
  assert.deepEqual(L.fit('stream', 'raceinfo', box(1740, 148)).nat, { w: 1740, h: 148 });
});

test('entries are cleaned field by field, a bad choice falling back to the box default', () => {
  const rows = [
    // [family, saved classic regions, the cleaned classic regions read as [region, split, elements, fell]]
    ['tiktok', { right: entry(3, 'battle', 'relative', 'wind') }, [['right', 1, ['battle'], [false]]]],
    ['tiktok', { right: entry(2, 'header', 'session') }, [['right', 2, ['standings', 'standings'], [true, true]]]],
    ['tiktok', { strip: entry(3) }, [['strip', 3, ['raceinfo', 'irating', 'delta'], [false, false, false]]]],
    ['tiktok', { right: entry(1, 'standings'), strip: 'no' }, []],
    ['tiktok', { right: { split: 'two', boxes: [{ el: 'chat' }] } }, [['right', 1, ['chat'], [false]]]],
    ['stream', { dock: entry(2, 'relative', 'session'), column: entry(1, 'chat') }, [['dock', 2, ['relative', 'session'], [false, false]]]],
    ['stream', { dock: entry(1, 'raceinfo') }, [['dock', 1, ['raceinfo'], [false]]]],
  ];
  for (const [family, regions, want] of rows) {
    const got = classic(family, regions).regions.classic || {};
    assert.deepEqual(Object.keys(got).map((id) => [id, got[id].split, els(got[id]), got[id].boxes.map((b) => !!b.fell)]),
      want, JSON.stringify(regions));
  }
  const box = classic('tiktok', { right: entry(1, {
    el: 'chat', bg_opacity: 140, size: { w: 200, h: 42.4 }, colors: { bg: 'abcdef', text: '#00ff00', accent: 'red' }
  }) }).regions.classic.right.boxes[0];
  assert.deepEqual(box, { el: 'chat', bg_opacity: 100, colors: { bg: '#ABCDEF', text: '#00FF00' }, size: { w: 150, h: 50 } });
});

test('looks and saved layouts: other looks kept, bad keys dropped, at most 20 layouts with clean names', () => {
  const s = clean('tiktok', {
    regions: { hud: { strip: entry(2) }, 'Bad-Look': { strip: entry(2) }, classic: {} },
    custom_layouts: [1, { name: ' <b>Race\u0007 night</b> ', regions: { right: entry(3, 'chat') }, over: 'yes' }]
      .concat(Array.from({ length: 25 }, (_, i) => ({ name: i ? 'x'.repeat(50) : '' }))),
  });
  assert.deepEqual(Object.keys(s.regions), ['hud']);
  assert.equal(s.custom_layouts.length, 20);
  assert.deepEqual(s.custom_layouts[0], { name: 'bRace night/b', regions: { right: entry(1, {
    el: 'chat', bg_opacity: null, colors: {}, size: { w: 100, h: 100 } }) }, over: false });
  assert.deepEqual([s.custom_layouts[1].name, s.custom_layouts[2].name.length], ['My layout', 40]);
  assert.deepEqual(L.slots('tiktok', s, 'hud'), [], 'a look other than Classic is never drawn');
  // The 16:9 column is kept in a saved layout, never under regions.
  const st = clean('stream', { custom_layouts: [{ name: 'a', regions: { column: entry(2, 'chat', 'wind') } }] });
  assert.deepEqual(els(st.custom_layouts[0].regions.column), ['chat', 'wind']);
});

test('the gameplay switch: both pages migrate a section saved before it, and the look decides on the 16:9 page', () => {
  const rows = [
    // [family, saved section, switch after, legacy after]
    ['tiktok', { content_boxes: 1 }, true, undefined],
    ['tiktok', { content_boxes: 2, features: { allow_over_gameplay: false } }, false, undefined],
    ['tiktok', { content_boxes: 0 }, false, undefined],
    ['tiktok', { telemetry_box: 'inputs' }, true, undefined],
    ['tiktok', { telemetry_box: 'none' }, false, undefined],
    ['tiktok', { telemetry_box: '' }, false, undefined],
    ['stream', {}, false, false],
    ['stream', { title: 'Me' }, false, true],
    ['stream', { title: 'Me', allow_over_gameplay_legacy: false }, false, false],
    ['stream', { title: 'Me', features: { allow_over_gameplay: false } }, false, false],
    ['stream', { allow_over_gameplay_legacy: true, features: { allow_over_gameplay: false } }, false, true],
  ];
  for (const [family, raw, on, legacy] of rows) {
    const out = { features: { allow_over_gameplay: !!(raw.features && raw.features.allow_over_gameplay) } };
    const s = L.fixSection(family, out, raw);
    assert.deepEqual([s.features.allow_over_gameplay, s.allow_over_gameplay_legacy], [on, legacy], JSON.stringify(raw));
    assert.equal(L.migrationOn(family, raw), family === 'tiktok' ? on : legacy);
  }
  const legacy = { features: { allow_over_gameplay: false }, allow_over_gameplay_legacy: true };
  assert.deepEqual(['hud', 'tv', 'minimal', 'classic'].map((layout) => L.overAllowed('stream', Object.assign({ layout }, legacy))),
    [true, true, true, false]);
  assert.equal(L.overAllowed('tiktok', Object.assign({ layout: 'hud' }, legacy)), false);
});

test('the guard: region, box, camera, zones, gameplay and overlap; edges that only touch are fine', () => {
  const tt = (regions, more) => L.slots('tiktok', classic('tiktok', regions, more), 'classic');
  const rows = [
    // [family, slots, switch, extra rects, problems]
    ['tiktok', tt({ right: entry(2, 'battle', 'relative'), strip: entry(3) }), false, [], []],
    ['tiktok', tt({ strip: entry(2) }), false, [{ x: 30, y: 852, w: 100, h: 12 }], []],
    ['tiktok', tt({ strip: entry(2) }), false, [{ x: 400, y: 700, w: 100, h: 100 }],
      [['strip:0/extra:0', 'overlap'], ['strip:1/extra:0', 'overlap']]],
    ['tiktok', [], false, [{ x: 40, y: 900, w: 300, h: 200 }], [['extra:0', 'gameplay']]],
    ['tiktok', [], true, [{ x: 40, y: 900, w: 300, h: 200 }], []],
    ['tiktok', [], true, [{ x: 600, y: 900, w: 300, h: 200 }], [['extra:0', 'gameplay']]],
    ['tiktok', [], true, [{ x: 880, y: 1000, w: 100, h: 100 }], [['extra:0', 'buttons'], ['extra:0', 'gameplay']]],
    ['tiktok', [], false, [{ x: 600, y: 200, w: 100, h: 100 }], [['extra:0', 'camera'], ['extra:0', 'top_ui']]],
    ['stream', [{ region: 'dock', i: 0, rect: { x: 16, y: 840, w: 200, h: 148 }, area: L.region('stream', 'dock').rect,
      fit: { draw: { x: 16, y: 840, w: 220, h: 100 } } }], false, [],
    [['dock:0', 'outside its region'], ['dock:0', 'spills out of its box']]],
  ];
  for (const [family, list, over, extra, want] of rows) {
    const got = L.guard(family, list, over, extra);
    assert.deepEqual(got.map((p) => p.join(' ')).sort(), want.map((p) => p.join(' ')).sort(), JSON.stringify(extra));
  }
});

test('settings operations answer new regions for this page only, or null when refused', () => {
  const s = classic('tiktok', { right: entry(2, 'battle', 'relative') });
  const before = JSON.stringify(s);
  const strip = (r) => r && r.classic && r.classic.strip;
  const right = (r) => r && r.classic && r.classic.right;
  const v16 = L.view16(classic('stream', { dock: entry(2) }, { right_boxes: 2, boxes: [{ kind: 'wind' }, { kind: 'laps' }] }));
  const rows = [
    // [what, operation, read, expected]
    ['3-way right refused', () => L.doSplit('tiktok', s, 'classic', 'right', 3), (r) => r, null],
    ['strip in 3 gets its defaults', () => L.doSplit('tiktok', s, 'classic', 'strip', 3), (r) => els(strip(r)),
      ['raceinfo', 'irating', 'delta']],
    ['split keeps the boxes in order', () => L.doSplit('tiktok', classic('tiktok', { right: entry(1, 'chat') }), 'classic',
      'right', 2), (r) => els(right(r)), ['chat', 'standings']],
    ['a kept box that no longer fits is reset', () => L.doSplit('tiktok', classic('tiktok', { strip: entry(2, 'irating',
      'raceinfo') }), 'classic', 'strip', 3), (r) => els(strip(r)), ['irating', 'irating', 'delta']],
    ['a box too small is refused', () => L.setBox('tiktok', s, 'classic', 'right', 0, { el: 'header' }), (r) => r, null],
    ['a 16:9 element is refused here', () => L.setBox('tiktok', s, 'classic', 'right', 0, { el: 'session' }), (r) => r, null],
    ['a box beyond the split is refused', () => L.setBox('tiktok', s, 'classic', 'right', 2, { el: 'wind' }), (r) => r, null],
    ['a fitting element is set', () => L.setBox('tiktok', s, 'classic', 'right', 1, { el: 'wind', bg_opacity: 40 }),
      (r) => [els(right(r)), right(r).boxes[1].bg_opacity], [['battle', 'wind'], 40]],
    ['back to the single layout drops the entry', () => L.setBox('tiktok', classic('tiktok', { right: entry(1, 'chat') }),
      'classic', 'right', 0, { el: 'standings' }), (r) => r, {}],
    ['back to single', () => L.backToSingle('tiktok', s, 'classic', 'right'), (r) => r, {}],
    ['reset look', () => L.applyPreset('tiktok', s, 'race'), (r) => r, {}],
    ['battle on TikTok', () => L.applyPreset('tiktok', s, 'battle'), (r) => [els(right(r)), els(strip(r))],
      [['battle', 'relative'], ['gforce', 'wind', 'delta']]],
    ['chat on the 16:9 page: the column through its keys', () => L.unview16(v16, L.applyPreset('stream', v16, 'chat')),
      (p) => [p.right_boxes, p.boxes[0], Object.keys(p.regions.classic)], [1, { kind: 'chat' }, ['dock']]],
    ['reset look on the 16:9 page', () => L.unview16(v16, L.applyPreset('stream', v16, 'race')),
      (p) => [p.right_boxes, p.boxes.map((b) => b.kind), p.regions], [3, ['standings', 'session', 'laps'], {}]],
  ];
  for (const [what, op, read, want] of rows) assert.deepEqual(read(op()), want, what);
  assert.equal(JSON.stringify(s), before, 'the section itself is never changed');
});

test('saved layouts: newest first, one per name, 20 at most, and one needing the switch waits for it', () => {
  const list = Array.from({ length: 20 }, (_, i) => ({ name: 'L' + i, regions: {}, over: false }));
  const s = classic('tiktok', { right: entry(1, 'chat') }, { custom_layouts: list });
  const saved = L.saveLayout('tiktok', s, ' L5 ');
  assert.deepEqual([saved.length, saved[0].name, saved.filter((l) => l.name === 'L5').length, saved[19].name],
    [20, 'L5', 1, 'L19']);
  assert.deepEqual(L.saveLayout('tiktok', s, 'New').map((l) => l.name).slice(18), ['L17', 'L18']);
  assert.deepEqual(els(saved[0].regions.right), ['chat']);
  const over = Object.assign({}, s, { custom_layouts: [{ name: 'Over', regions: { right: entry(1, 'wind') }, over: true }] });
  const rows = [
    // [switch, layout name, expected]
    [false, 'Over', { needsSwitch: true }],
    [true, 'Over', 'wind'],
    [true, 'Nope', null],
  ];
  for (const [on, name, want] of rows) {
    const got = L.applyCustom('tiktok', Object.assign({}, over, { features: { allow_over_gameplay: on } }), name);
    assert.deepEqual(got && got.regions ? els(got.regions.classic.right)[0] : got, want, `${on} ${name}`);
  }
  assert.equal(L.saveLayout('tiktok', Object.assign({}, s, { features: { allow_over_gameplay: true } }), '')[0].over, true);
});

test('the 16:9 column is read from and written to the page box keys', () => {
  const s = {
    right_boxes: 2, layout: 'classic',
    boxes: [{ kind: 'standings', cols: ['pos'], bg_opacity: 30 }, { kind: 'session', items: ['hdr_sof'] }, { kind: 'laps' }],
    el_size: { classic: { box1: { w: 120 }, box2: { h: 80 } }, hud: { x: { w: 60 } } },
  };
  const col = L.columnOf(s);
  assert.deepEqual([col.split, els(col), col.boxes[0].bg_opacity, col.boxes[0].size, col.boxes[1].size],
    [2, ['standings', 'session'], 30, { w: 120, h: 100 }, { w: 100, h: 80 }]);
  const rows = [
    // [what, column entry, read of the patch, expected]
    ['nothing changed: the same keys', col, (p) => [p.right_boxes, p.boxes, p.el_size], [2, s.boxes, s.el_size]],
    ['a new kind starts from its own defaults', entry(2, { el: 'standings', size: { w: 120, h: 100 } },
      { el: 'chat', bg_opacity: 50 }), (p) => [p.boxes[1], p.boxes[0].cols], [{ kind: 'chat', bg_opacity: 50 }, ['pos']]],
    ['sizes of 100 go, an empty classic map too', entry(3, 'standings', 'session', 'laps'),
      (p) => [p.right_boxes, p.el_size], [3, { hud: { x: { w: 60 } } }]],
    ['no entry is the single layout', undefined, (p) => [p.right_boxes, p.boxes.map((b) => b.kind)],
      [3, ['standings', 'session', 'laps']]],
  ];
  for (const [what, e, read, want] of rows) assert.deepEqual(read(L.columnPatch(s, e)), want, what);
  // Round trip through the operations: a box set on the viewed column lands in the keys.
  const v = L.view16(Object.assign({ regions: { classic: { dock: entry(2) } } }, s));
  const r = L.setBox('stream', v, 'classic', 'column', 1, { el: 'wind' });
  const patch = L.unview16(v, r);
  assert.deepEqual([patch.right_boxes, patch.boxes[1], Object.keys(patch.regions.classic)], [2, { kind: 'wind' }, ['dock']]);
  assert.deepEqual(els(L.columnOf(Object.assign({}, s, patch))), ['standings', 'wind']);
});

test('page16: off layer, looks, page parts in the column and dock slots over the real dock', () => {
  const view = (aspect, layout, more) => Object.assign({
    visible: true, state: 'live', layout, portrait: false, geom: G.geom(aspect, 100),
    boxes: [{ kind: 'standings', title: 'Standings', sub: 'x', waiting: false }, { kind: 'flag', title: '', waiting: true }],
    dock: { flag: { key: 'yellow' } },
  }, more);
  const section = (layout, more) => Object.assign(classic('stream', { dock: entry(3, 'gforce', 'flag', 'wind') },
    { title: 'saved' }), { layout }, more);
  const cbs = { contentBox: (kind) => (kind === 'wind' ? { kind, waiting: true } : { kind, waiting: false }) };
  const rows = [
    // [what, aspect, section, look, read, expected]
    ['dock slots over the 2528 dock at 21:9', '21x9', section('classic'), 'classic',
      (v) => v.slots.map((x) => [x.rect.x, x.rect.w]), [[16, 835], [863, 835], [1710, 834]]],
    ['slots carry their content, flag and waiting', '16x9', section('classic'), 'classic',
      (v) => v.slots.map((x) => [x.el, !!x.cb, x.page || '', !!x.waiting, x.flag ? x.flag.key : '']),
      [['gforce', true, '', false, ''], ['flag', false, 'flag', false, 'yellow'], ['wind', false, '', true, '']]],
    ['a page part in the column', '16x9', section('classic'), 'classic', (v) => v.boxes[1],
      { kind: 'flag', title: 'Flag', sub: '', page: 'flag', waiting: false, flag: { key: 'yellow' } }],
    ['HUD from a saved page keeps its boxes', '16x9', section('hud'), 'hud', (v) => [v.boxes.length, v.slots], [2, undefined]],
    ['HUD with the switch off empties them', '16x9', section('hud', { allow_over_gameplay_legacy: false }), 'hud',
      (v) => v.boxes.length, 0],
    ['the layer off draws as if nothing were saved', '16x9', section('tv', { layout_v2_enabled: false, allow_over_gameplay_legacy: false }),
      'tv', (v) => [v.boxes.length, v.boxes[1].title, v.slots], [2, '', undefined]],
    ['idle has no slots', '16x9', section('classic'), 'classic', (v) => v.slots, undefined, { state: 'idle' }],
  ];
  for (const [what, aspect, s, look, read, want, more] of rows) {
    assert.deepEqual(read(L.page16(view(aspect, look, more), s, cbs)), want, what);
  }
  const broken = L.page16(view('16x9', 'classic'), section('classic'), { contentBox: () => { throw new Error('x'); } });
  assert.deepEqual([broken.slots, broken.slotsReplace], [undefined, undefined], 'an error leaves the page as drawn');
});

test('TikTok slots: Ticker mode skips the right region; a Track Map slot keeps its own drawing id', () => {
  const s = classic('tiktok', { right: entry(1, 'trackmap'), strip: entry(2, 'tm_inputs', 'chat') });
  const cbs = { contentBox: (kind) => ({ kind }), telemetry: (kind) => (kind === 'tm_inputs' ? { kind, hidden: true } : null),
    panelBg: (op, c) => op + c };
  const rows = [
    // [standings mode, read, expected]
    ['side', (v) => v.slots.map((x) => [x.region, x.el, x.cb ? x.cb.slot || '' : '', !!x.waiting]),
      [['right', 'trackmap', 'sl:right:0', false], ['strip', 'tm_inputs', '', true], ['strip', 'chat', '', false]]],
    ['ticker', (v) => [v.slots.map((x) => x.region), v.slotsReplace], [['strip', 'strip'], ['strip']]],
  ];
  for (const [mode, read, want] of rows) {
    assert.deepEqual(read(L.pageView('tiktok', Object.assign({ standings_mode: mode }, s), 'classic', {}, cbs)), want, mode);
  }
});

test('the 16:9 section cleans its layout keys through this module, and keeps them as saved without it', () => {
  const F = require(path.join(UI, 'stream', 'stream_features.js'));
  const raw = { title: 'Me', regions: { classic: { dock: entry(2, 'session', 'wind'), column: entry(1) } }, layout_v2_enabled: 0 };
  const rows = [
    // [module loaded, read, expected]
    [true, (s) => [els(s.regions.classic.dock), s.regions.classic.dock.boxes[0].fell, Object.keys(s.regions.classic),
      s.layout_v2_enabled, s.allow_over_gameplay_legacy], [['session', 'wind'], undefined, ['dock'], true, true]],
    [false, (s) => [s.regions, s.layout_v2_enabled, s.allow_over_gameplay_legacy], [raw.regions, 0, undefined]],
  ];
  const saved = globalThis.OmbrikStreamLayout;
  try {
    for (const [loaded, read, want] of rows) {
      if (loaded) globalThis.OmbrikStreamLayout = saved;
      else delete globalThis.OmbrikStreamLayout;
      assert.deepEqual(read(F.normalize(raw)), want, `loaded ${loaded}`);
    }
  } finally {
    globalThis.OmbrikStreamLayout = saved;
  }
});

test('a box that fell back keeps its mark through later cleanings until it is chosen again', () => {
  const s = classic('tiktok', { right: entry(2, 'header', 'chat') });
  const again = classic('tiktok', s.regions.classic);
  assert.deepEqual(again.regions.classic.right.boxes.map((b) => [b.el, !!b.fell]), [['standings', true], ['chat', false]]);
  const r = L.setBox('tiktok', again, 'classic', 'right', 0, { el: 'wind' });
  assert.deepEqual(r.classic.right.boxes.map((b) => [b.el, !!b.fell]), [['wind', false], ['chat', false]]);
});

test('the 16:9 page view gains its slots and page parts where the layout module is loaded', () => {
  for (const m of ['relative/relative_features.js', 'relative/relative_logic.js', 'standings/standings_features.js',
    'standings/standings_logic.js', 'wind/wind_chip.js']) require(path.join(UI, m));
  const Logic = require(path.join(UI, 'stream', 'stream_logic.js'));
  const Demo = require(path.join(UI, 'stream', 'stream_demo.js'));
  const section = { regions: { classic: { dock: entry(2, 'delta', 'flag') } }, right_boxes: 2,
    boxes: [{ kind: 'standings' }, { kind: 'abs' }] };
  globalThis.OmbrikContentBox = { view: (kind) => ({ kind }) };
  let v;
  try {
    v = Logic.compute(Demo.frame('race'), section, { now: 0, msWithout: 0, relMem: {}, sample: true });
  } finally {
    delete globalThis.OmbrikContentBox;
  }
  assert.deepEqual(v.slots.map((s) => [s.region, s.el, s.cb ? s.cb.kind : '', s.page || '']),
    [['dock', 'delta', 'delta', ''], ['dock', 'flag', '', 'flag']]);
  assert.deepEqual(v.slotsReplace, ['dock']);
  assert.deepEqual([v.boxes[1].title, v.boxes[1].page, v.boxes[1].waiting], ['ABS', 'abs', false]);
});
