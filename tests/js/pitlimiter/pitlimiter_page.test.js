'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { L, PF, memStore, driver } = require('./pit_fixture.js');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const V = require(path.join(UI, 'pitlimiter/pitlimiter_view.js'));
const S = require(path.join(UI, 'pitlimiter/pitlimiter_session.js'));
const Box = require(path.join(UI, 'pitlimiter/pitlimiter_box.js'));

const shown = (state) => ({ visible: true, state, why: '', bar: { kind: 'dist' }, decision: { trigger: 'pit_road' } });
const hidden = (why) => ({ visible: false, state: 'hidden', why, decision: {} });

test('reports: one decision note per change of what shows and why, one on-screen call per flip, none while moving', () => {
  const sent = [];
  const report = V.reporter((name, args) => sent.push([name, args]));
  const steps = [
    [hidden('not near the pits'), false], [hidden('not near the pits'), false], [shown('approach_on'), false],
    [shown('approach_on'), false], [shown('to_box'), false], [hidden('not near the pits'), false],
    [shown('to_box'), false], [hidden('not near the pits'), false], [shown('brake'), false],
    [hidden('not near the pits'), true], [shown('to_box'), true], [shown('brake'), false],
  ];
  const per = steps.map(([view, editing]) => {
    const before = sent.length;
    report(view, editing, () => 'opacity=1 wrap_hidden=false panel=336x150');
    return sent.slice(before).filter(([n, a]) => n !== 'overlay_note' || a.msg.startsWith('pitlimiter_decision '))
      .map(([n, a]) => (n === 'overlay_note' ? a.msg.split(' ').slice(1, 3).join(' ') : 'onscreen ' + a.shown + ' ' + a.state));
  });
  assert.deepEqual(per, [
    ['shown=false state=none'], [], ['shown=true state=approach_on', 'onscreen true approach_on'], [],
    ['shown=true state=to_box'], ['shown=false state=none', 'onscreen false hidden'],
    ['shown=true state=to_box', 'onscreen true to_box'], ['shown=false state=none', 'onscreen false hidden'],
    ['shown=true state=brake', 'onscreen true brake'], [], [], [],
  ]);
  assert.equal(sent.find(([n]) => n === 'pitlimiter_onscreen')[1].page, 'opacity=1 wrap_hidden=false panel=336x150');
});

test('the report notice: the state and the bar shown, else hidden with the reason', () => {
  assert.deepEqual(V.describe(shown('to_box')), { rows: 1, cars: 0, notice: 'pitlimiter: to_box dist' });
  assert.deepEqual(V.describe(hidden('not near the pits')), { rows: 0, cars: 0, notice: 'hidden: not near the pits' });
});

test('the page store keeps every key in one object and behaves as empty when storage fails', () => {
  const data = {};
  const storage = { getItem: (k) => (k in data ? data[k] : null), setItem: (k, v) => { data[k] = v; } };
  const d = driver(V.localStore(storage, V.STORE_KEY));
  d.run(0.40, 0.4999, { v: 50, limiter: false });
  d.run(0.4999, 0.52, { v: 16, limiter: true, status: 'pit_road' });
  assert.deepEqual(Object.keys(data), [V.STORE_KEY]);
  assert.ok(JSON.parse(data[V.STORE_KEY]).t1.entry > 0.499);
  const cases = [
    ['garbage', { getItem: () => '{nope', setItem: () => {} }],
    ['a list', { getItem: () => '[1]', setItem: () => {} }],
    ['throws', { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('full'); } }],
  ];
  for (const [what, st] of cases) {
    const s = V.localStore(st, V.STORE_KEY);
    assert.equal(s.load('t1'), null, what);
    assert.doesNotThrow(() => s.save('t1', { entry: 0.5 }), what);
  }
});

test('the settings hash follows what is drawn: section, units and general size', () => {
  const base = S.hash({}, {});
  assert.equal(S.hash({ stranger: 1 }, {}), base, 'an unknown key changes nothing drawn');
  for (const [what, raw, theme] of [['brake timing', { brake_timing: 'late' }, {}], ['units', {}, { units: 'imperial' }],
    ['general size', {}, { overlay_size_pct: 120 }], ['tyres off', { features: { show_tyres: false } }, {}]]) {
    assert.notEqual(S.hash(raw, theme), base, what);
    assert.match(S.hash(raw, theme), /^[0-9a-f]{8}$/);
  }
});

test('move mode without a session shows the to_box still; with one the live panel when it shows', () => {
  const st = S.build({}, {}, { editing: true, frame: null });
  assert.deepEqual([st.view.visible, st.view.state, st.view.sample], [true, 'to_box', true]);
  const d = driver(memStore({ t1: { entry: 0.5, exit: 0.6, stall: 0.55 } }));
  d.run(0.45, 0.4999, { v: 16, limiter: true });
  const f = require('./pit_fixture.js').frame({ pct: 0.51, v: 16, limiter: true, status: 'pit_road', t: d.t + 0.1 });
  const live = S.build({}, {}, { editing: true, frame: f, tracker: d.tr, now: (d.t + 0.1) * 1000 });
  assert.deepEqual([live.view.state, live.view.sample, live.liveInEdit], ['to_box', undefined, true]);
});

test('the stream box sits by the bottom left on 16:9 and under the top bar on 9:16', () => {
  const cases = [['16x9', 200, { x: 40, y: 780, zoom: 1.3 }], ['16x9', 900, { x: 40, y: 40, zoom: 1.3 }],
    ['9x16', 200, { x: 30, y: 300, zoom: 1.75 }]];
  for (const [kind, h, want] of cases) assert.deepEqual(Box.spotFor(kind, h), want, kind + ' ' + h);
});

test('the sample stills keep the section\'s size', () => {
  const v = S.build({ size_pct: 150, features: { use_general_size: false } }, {}, { sample: 'brake' }).view;
  assert.deepEqual([v.state, v.scale], ['brake', 1.5]);
  assert.equal(L.compute(null, PF.normalize({}), { sample: 'nothing' }).visible, false);
});
