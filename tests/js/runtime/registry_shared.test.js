'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const Registry = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime/registry_shared.js'));
const { fakeClock, fakeBridge } = require('../fakes.js');

const FAMILY = {
  FEATURES: [
    { id: 'a', group: 'content', default: true },
    { id: 'b', group: 'content', default: true },
    { id: 'c', group: 'content', default: false },
    { id: 'd', group: 'content', default: true },
    { id: 'laps', group: 'content', default: true, sessions: true },
  ],
  NUMBERS: { rows: { def: 10, min: 1, max: 40, int: true }, ratio: { def: 0.5, min: 0, max: 1 } },
  ORDER: { content: ['a', 'b', 'c', 'd'], header: ['laps'] },
};
const fam = Registry.make(FAMILY);

test('normalize, field by field', () => {
  const n = (raw) => fam.normalize(raw);
  const cases = [
    { what: 'number clamped', raw: { bg_opacity_pct: 150 }, get: (o) => o.bg_opacity_pct, want: 100 },
    { what: 'integer rounded', raw: { bg_opacity_pct: 12.6 }, get: (o) => o.bg_opacity_pct, want: 13 },
    { what: 'text is no number', raw: { bg_opacity_pct: '40' }, get: (o) => o.bg_opacity_pct, want: 60 },
    { what: 'non-integer kept', raw: { ratio: 0.25 }, get: (o) => o.ratio, want: 0.25 },
    { what: 'NaN falls back', raw: { rows: NaN }, get: (o) => o.rows, want: 10 },
    { what: 'below min', raw: { rows: -5 }, get: (o) => o.rows, want: 1 },
    { what: 'order: unknown and repeated ids', raw: { content: ['b', 'x', 'b'] }, get: (o) => o.content, want: ['b', 'a', 'c', 'd'] },
    { what: 'order: not a list', raw: { content: 'b' }, get: (o) => o.content, want: ['a', 'b', 'c', 'd'] },
    { what: 'column widths', raw: { col_widths: { Gap: 80, gap: 700, lap_delta_3: 15, x: '50', _y: 30 } }, get: (o) => o.col_widths, want: { gap: 600, lap_delta_3: 20 } },
    { what: 'column styles', raw: { col_styles: { gap: 'pill', name: 'plain', pos: 'bold', Pos: 'pill' } }, get: (o) => o.col_styles, want: { gap: 'pill', name: 'plain' } },
    { what: 'a switch that is not a boolean', raw: { features: { a: 'false', c: true } }, get: (o) => [o.features.a, o.features.c], want: [true, true] },
    { what: 'session ticks', raw: { sessions: { laps: { race: false, quali: 1, stream: true } } }, get: (o) => o.sessions, want: { laps: { race: false, quali: true, practice: true, stream: true } } },
    { what: 'no stream tick unless saved', raw: {}, get: (o) => o.sessions.laps, want: { race: true, quali: true, practice: true } },
    { what: 'unknown keys dropped', raw: { junk: 1 }, get: (o) => 'junk' in o, want: false },
    { what: 'not an object', raw: [1, 2], get: (o) => o, want: fam.defaults() },
  ];
  for (const c of cases) assert.deepEqual(c.get(n(c.raw)), c.want, c.what);
  assert.deepEqual(n(n({ rows: 3, content: ['d'] })), n({ rows: 3, content: ['d'] }), 'normalising twice changes nothing');

  const fixed = Registry.make(Object.assign({}, FAMILY, { fix: (out, raw) => { if (raw.both) out.rows = 40; } }));
  assert.equal(fixed.normalize({ both: true, rows: 2 }).rows, 40);
});

test('added When-to-show switches and the background pair', () => {
  const ids = (spec) => Registry.make(spec).FEATURES.map((f) => f.id);
  const W = Registry.WHEN_IDS;
  const cases = [
    { what: 'family lists none', spec: { FEATURES: [{ id: 'x' }] }, want: [...W, 'x', 'use_shared_bg_opacity'] },
    {
      what: 'family lists visible and show_in_car', spec: { FEATURES: [{ id: 'x' }, { id: 'visible' }, { id: 'show_in_car' }, { id: 'y' }] },
      want: ['x', 'visible', 'show_in_car', ...W.slice(2), 'y', 'use_shared_bg_opacity']
    },
    {
      what: 'family lists only visible', spec: { FEATURES: [{ id: 'x' }, { id: 'visible' }, { id: 'y' }] },
      want: ['x', 'visible', ...W.slice(1), 'y', 'use_shared_bg_opacity']
    },
    {
      what: 'family lists show_race, no visible', spec: { FEATURES: [{ id: 'x' }, { id: 'show_race' }, { id: 'y' }] },
      want: ['visible', 'show_in_car', 'show_spotting', 'show_garage', 'show_spectating', 'show_practice', 'show_qualifying', 'show_other', 'x', 'show_race', 'y', 'use_shared_bg_opacity']
    },
    { what: 'family lists its own opacity switch', spec: { FEATURES: [{ id: 'use_shared_bg_opacity', default: false }] }, want: [...W, 'use_shared_bg_opacity'] },
  ];
  for (const c of cases) assert.deepEqual(ids(c.spec), c.want, c.what);

  const spotting = Registry.make({ WHEN: { show_spotting: true } });
  const rec = spotting.FEATURES.find((f) => f.id === 'show_spotting');
  assert.deepEqual(rec, {
    id: 'show_spotting', group: 'visibility', name: 'Show while spotting', description: 'Show it while you are a spotter for someone else.',
    default: true, needs: 'core feed, field: player_mode', when: true,
  });
  assert.equal(spotting.FEATURES.find((f) => f.id === 'show_race').needs, 'core feed, field: session.session_type');
  assert.equal(spotting.defaults().features.show_spotting, true);
  assert.equal(spotting.defaults().bg_opacity_pct, 60);
});

test('switches and orders of the settings page', () => {
  const st = fam.normalize({ content: ['a', 'b', 'c', 'd'] });
  const order = (s) => s.content.join('');
  const cases = [
    { what: 'shown ids', run: () => fam.shownIds(st, 'content').join(''), want: 'abd' },
    { what: 'hidden ids', run: () => fam.hiddenIds(st, 'content').join(''), want: 'c' },
    { what: 'setOn in its group', run: () => fam.setOn(st, 'content', 'c', true).features.c, want: true },
    { what: 'setOn in another group', run: () => fam.setOn(st, 'header', 'c', true).features.c, want: false },
    { what: 'setOn without a group', run: () => fam.setOn(st, null, 'visible', false).features.visible, want: false },
    { what: 'setOn of an unknown switch', run: () => 'zz' in fam.setOn(st, null, 'zz', true).features, want: false },
    { what: 'reorder before another', run: () => order(fam.reorder(st, 'content', 'd', 'a')), want: 'dabc' },
    { what: 'reorder to the end of the shown', run: () => order(fam.reorder(st, 'content', 'a', null)), want: 'bcda' },
    { what: 'reorder before an unknown id', run: () => order(fam.reorder(st, 'content', 'a', 'zz')), want: 'bcda' },
    { what: 'reorder of a hidden item', run: () => order(fam.reorder(st, 'content', 'c', 'a')), want: 'abcd' },
    { what: 'reorder onto itself', run: () => order(fam.reorder(st, 'content', 'b', 'b')), want: 'abcd' },
    { what: 'nudge down past a hidden item', run: () => order(fam.nudge(st, 'content', 'b', 1)), want: 'acdb' },
    { what: 'nudge up', run: () => order(fam.nudge(st, 'content', 'd', -1)), want: 'adbc' },
    { what: 'nudge at the top', run: () => order(fam.nudge(st, 'content', 'a', -1)), want: 'abcd' },
    { what: 'nudge at the bottom', run: () => order(fam.nudge(st, 'content', 'd', 1)), want: 'abcd' },
    { what: 'nudge of a hidden item', run: () => order(fam.nudge(st, 'content', 'c', 1)), want: 'abcd' },
  ];
  for (const c of cases) assert.deepEqual(c.run(), c.want, c.what);
});

test('session kinds and When-to-show reasons', () => {
  const F = fam.defaults().features;
  const on = (over) => Object.assign({}, F, over);
  const frame = (type, extra) => Object.assign({ type: 'frame', session: { session_type: type } }, extra);
  const kinds = [['Lone Qualify', 'qualifying'], ['Heat Race', 'race'], ['Feature', 'race'], ['Offline Testing', 'practice'],
    ['  PRACTICE ', 'practice'], ['Warmup', 'other'], ['', null], [undefined, null]];
  for (const [t, k] of kinds) assert.equal(Registry.sessionKind(frame(t)), k, String(t));

  const cases = [
    { what: 'Visible off', f: frame('Race'), F: on({ visible: false }), want: 'the Visible switch is off' },
    { what: 'no frame, car overlay', f: null, opts: { car: true }, want: 'no iRacing session yet: nothing is drawn until a session starts' },
    { what: 'no frame, other overlay', f: { type: 'inputs' }, want: '' },
    { what: 'race rule before spectating', f: frame('Race', { player_mode: 'spectating' }), F: on({ show_spectating: true, show_race: false }), want: 'this is a Race session and Show in Race is off' },
    { what: 'warmup switch off', f: frame('Warmup'), F: on({ show_other: false }), want: 'this is a Warmup / other session and Show in Warmup / other is off' },
    { what: 'missing type hides nothing', f: frame(undefined), F: on({ show_race: false, show_practice: false }), want: '' },
    { what: 'spectating off', f: frame('Race', { player_mode: 'spectating' }), want: 'you are spectating and Show while spectating is off' },
    { what: 'spectating on stops there', f: frame('Race', { player_mode: 'spectating' }), F: on({ show_spectating: true, show_in_car: false }), want: '' },
    { what: 'out of the car, car overlay', f: frame('Race', { player_mode: 'out_of_car' }), opts: { car: true }, want: 'you are not in a car' },
    { what: 'out of the car, other overlay', f: frame('Race', { player_mode: 'out_of_car' }), want: '' },
    { what: 'spotting', f: frame('Race', { player_mode: 'spotting' }), want: 'you are spotting and Show while spotting is off' },
    { what: 'older feed spotting', f: frame('Race', { is_spotting: true }), F: on({ show_in_car: false }), want: 'you are spotting and Show while spotting is off' },
    { what: 'garage', f: frame('Race', { player_mode: 'garage' }), want: 'you are in the garage and Show in the garage is off' },
    { what: 'older feed garage, switch on', f: frame('Race', { in_garage: true }), F: on({ show_garage: true, show_in_car: false }), want: '' },
    { what: 'in the car off', f: frame('Race', { player_mode: 'in_car' }), F: on({ show_in_car: false }), want: 'you are in the car and Show in the car is off' },
    { what: 'mode missing counts as in the car', f: frame('Race'), F: on({ show_in_car: false }), want: 'you are in the car and Show in the car is off' },
    { what: 'all on', f: frame('Practice', { player_mode: 'in_car' }), want: '' },
  ];
  for (const c of cases) assert.equal(Registry.whenWhy(c.f, c.F || F, c.opts), c.want, c.what);
  assert.equal(Registry.carWhy(frame('Race', { player_mode: 'out_of_car' }), F), 'you are not in a car', 'car not given is not false');
  assert.equal(Registry.carWhy(frame('Race', { player_mode: 'out_of_car' }), F, false), '');
});

test('own background opacity', () => {
  const seen = [];
  const build = (s, theme) => { seen.push(theme.bg_opacity); return { view: { visible: true, show: true } }; };
  const wrapped = Registry.ownBg(build, fam.normalize);
  const own = (pct) => ({ features: { use_shared_bg_opacity: false }, bg_opacity_pct: pct });
  const cases = [
    { what: 'own 100, Glass on', s: own(100), theme: { glass_blur: true }, k: 1, op: 60 },
    { what: 'own 100, Glass off', s: own(100), theme: {}, k: 1.667, op: 100 },
    { what: 'own 30', s: own(30), theme: { bg_opacity: 90 }, k: 0.5, op: 30 },
    { what: 'shared', s: {}, theme: { bg_opacity: 85, glass_blur: true }, k: undefined, op: 60 },
    { what: 'shared, no opacity saved', s: {}, theme: {}, k: undefined, op: undefined },
  ];
  for (const c of cases) {
    seen.length = 0;
    const theme = Object.assign({}, c.theme);
    const r = wrapped(c.s, theme, {});
    assert.equal(r.view.bg_k, c.k, c.what);
    assert.equal(seen[0], c.op, c.what);
    assert.deepEqual(theme, c.theme, 'the saved theme is not changed');
  }
  const throwing = Registry.ownBg(build, () => { throw new Error('x'); });
  assert.equal(throwing(own(100), {}, {}).view.bg_k, undefined);

  const props = {};
  const node = { style: { setProperty: (k, v) => { props[k] = v; }, removeProperty: (k) => { delete props[k]; } } };
  Registry.applyBgK(node, { bg_k: 1.667 });
  assert.deepEqual(props, { '--bg-k': '1.667' });
  Registry.applyBgK(node, {});
  assert.deepEqual(props, {});
});

test('move mode chooses what is drawn', () => {
  const LIVE = { type: 'frame', session: { session_type: 'Race' } };
  // A fake family: draws from the live frame when `liveDraws`, from the still when
  // `sampleDraws`, offline (no frame) when `offlineDraws`.
  function family(o) {
    const calls = [];
    const build = (s, theme, opts) => {
      calls.push({ features: s.features, opts });
      const f = opts.frame;
      const draws = opts.sample ? o.sampleDraws : (f ? o.liveDraws : o.offlineDraws);
      const src = opts.sample ? 'sample' : (f ? 'live' : 'offline');
      return { view: { visible: true, show: !!draws, why: draws ? '' : 'nothing to show' }, src };
    };
    return { calls, fn: Registry.moveBuild(build, fam.normalize, o.opt) };
  }
  const cases = [
    { what: 'outside move mode', o: { liveDraws: false }, opts: { frame: LIVE }, src: 'live', marks: {}, n: 1 },
    { what: 'settings preview', o: { sampleDraws: true }, opts: { editing: true, sample: 'still', frame: LIVE }, src: 'sample', marks: {}, n: 1 },
    { what: 'live draws', o: { liveDraws: true }, opts: { editing: true, frame: LIVE }, src: 'live', marks: { liveInEdit: true }, n: 1 },
    { what: 'live empty: the still', o: { sampleDraws: true }, opts: { editing: true, frame: LIVE }, src: 'sample', marks: { sampleInEdit: true, liveWhy: 'nothing to show' }, n: 2 },
    { what: 'live and still empty: offline', o: { offlineDraws: true }, opts: { editing: true, frame: LIVE }, src: 'offline', marks: { sampleInEdit: true }, n: 3 },
    { what: 'nothing draws: the live result', o: {}, opts: { editing: true, frame: LIVE }, src: 'live', marks: { liveInEdit: true }, n: 3 },
    { what: 'no live frame', o: { offlineDraws: true }, opts: { editing: true, frame: null }, src: 'offline', marks: {}, n: 1 },
  ];
  for (const c of cases) {
    const f = family(c.o);
    const r = f.fn({ features: { visible: false, show_race: false, show_garage: false } }, {}, c.opts);
    assert.equal(r.src, c.src, c.what);
    for (const k of ['liveInEdit', 'sampleInEdit', 'liveWhy']) assert.equal(r[k], c.marks[k], `${c.what}: ${k}`);
    assert.equal(f.calls.length, c.n, `${c.what}: builds`);
    if (c.opts.editing && !c.opts.sample) {
      for (const call of f.calls) {
        assert.equal(call.features.visible, true, c.what);
        assert.equal(call.features.show_race, true, c.what);
        assert.equal(call.opts.moving, true, c.what);
      }
      if (c.opts.frame) assert.equal(f.calls[0].opts.editing, false, c.what);
    }
  }
  const still = family({ sampleDraws: true, opt: { sample: 'pit-stop' } });
  still.fn({}, {}, { editing: true, frame: LIVE });
  assert.equal(still.calls[1].opts.sample, 'pit-stop');

  assert.deepEqual(Registry.shownForMove({ features: { show_offline: false, own: false } }).features,
    Object.assign({ show_offline: true, own: false }, ...Registry.WHEN_IDS.map((id) => ({ [id]: true }))));
  assert.equal('show_offline' in Registry.shownForMove({}).features, false);
  const samples = [[{ sample: true }, true], [{ editing: true }, true], [{ editing: true, frame: LIVE }, false], [{}, false]];
  for (const [o, want] of samples) assert.equal(Registry.useSample(o), want, JSON.stringify(o));
});

test('settings hash', () => {
  assert.equal(Registry.canonicalJson({ b: [1, undefined, 'x'], a: { d: null, c: true } }), '{"a":{"c":true,"d":null},"b":[1,null,"x"]}');
  assert.equal(Registry.canonicalJson({ a: undefined }), '{"a":null}');
  const cases = [['', '811c9dc5'], ['a', 'e40c292c'], ['foobar', 'bf9cf968'], ['\u00e9', Registry.fnv1a('\u00e9')]];
  for (const [s, h] of cases) assert.equal(Registry.fnv1a(s), h, s);
  assert.match(Registry.hashOf({ x: 1 }), /^[0-9a-f]{8}$/);
  assert.equal(Registry.hashOf({ a: 1, b: 2 }), Registry.hashOf({ b: 2, a: 1 }));
});

// A page's clock and bridge from the shared fakes; `answers` as fakeBridge takes them.
// Time moves 500 ms at a time, letting the answers settle in between.
function fakePage(answers) {
  const clock = fakeClock(0);
  const bridge = fakeBridge(answers);
  const page = { clock, bridge, ports: [], redraws: 0 };
  page.env = {
    section: 'relative', invoke: bridge.invoke, now: clock.now,
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    hash: (s, t) => JSON.stringify([s, t]),
    setPort: (p) => page.ports.push(p),
    redraw: () => { page.redraws++; },
  };
  const settle = () => new Promise((r) => setImmediate(r));
  page.advance = async (ms) => {
    await settle();
    for (let left = ms; left > 0; left -= 500) {
      clock.advance(Math.min(500, left));
      await settle();
    }
  };
  page.reads = (name) => bridge.named('read_section').filter((c) => c.args.name === name).length;
  page.sent = () => bridge.named('overlay_settings_applied');
  return page;
}

// Sections as read_section answers them (JSON text); a value that is an Error fails.
function sections(stamp, over) {
  const s = Object.assign({ relative: '{"rows":5}', theme: '{"active":"dark"}', core: '{"port":7200}' }, over);
  return {
    settings_stamp: () => { const v = stamp(); if (v instanceof Error) throw v; return v; },
    read_section: (args) => {
      const v = typeof s[args.name] === 'function' ? s[args.name]() : s[args.name];
      if (v instanceof Error) throw v;
      return v;
    },
    overlay_settings_applied: null,
  };
}

test('settings watch: when it reads', async () => {
  const cases = [
    { what: 'an unchanged stamp reads once', stamp: () => 1234, ms: 5000, reads: 1 },
    { what: 'a changing stamp reads every 500 ms', stamp: (now) => now, ms: 2000, reads: 5 },
    { what: 'no stamp reads every 2 s', stamp: () => null, ms: 6000, reads: 4 },
    { what: 'a failing stamp reads every 2 s', stamp: () => new Error('gone'), ms: 4000, reads: 3 },
    { what: 'no stamp reads every second where asked', stamp: () => null, ms: 6000, reads: 7, noStampMs: 1000 },
    { what: 'a stamp is followed all the same', stamp: () => 1234, ms: 5000, reads: 1, noStampMs: 1000 },
  ];
  for (const c of cases) {
    let page = null;
    page = fakePage(sections(() => c.stamp(page.clock.now())));
    const w = Registry.watchSettings(Object.assign({}, page.env, c.noStampMs ? { noStampMs: c.noStampMs } : {}));
    await page.advance(c.ms);
    w.stop();
    assert.equal(page.reads('relative'), c.reads, c.what);
    assert.equal(page.reads('theme'), c.reads, c.what);
    assert.equal(page.reads('core'), c.reads, c.what);
    assert.equal(page.redraws, c.reads, c.what);
  }
});

test('settings watch: hash, port and failed reads', async () => {
  let theme = '{"active":"dark"}';
  let stamp = 1;
  const page = fakePage(sections(() => stamp, { theme: () => theme }));
  const w = Registry.watchSettings(page.env);
  await page.advance(0);
  assert.deepEqual(page.ports, [7200]);
  assert.equal(w.state.ready, true);
  assert.equal(page.sent().length, 1);
  assert.deepEqual(page.sent()[0].args, { hash: JSON.stringify([{ rows: 5 }, { active: 'dark' }]), tMs: 0 });

  stamp = 2;
  await page.advance(500);
  assert.equal(page.reads('relative'), 2);
  assert.equal(page.sent().length, 1, 'the same hash is not sent again');

  theme = new Error('read failed');
  stamp = 3;
  await page.advance(500);
  assert.equal(page.reads('core'), 2, 'a failed read stops there');
  assert.deepEqual(w.state.theme, { active: 'dark' }, 'what was read before is kept');
  assert.equal(page.redraws, 3, 'the page redraws all the same');

  theme = '{"active":"neon"}';
  stamp = 4;
  await page.advance(500);
  assert.equal(page.sent().length, 2);
  assert.equal(page.sent()[1].args.tMs, 1500);
  w.stop();
  await page.advance(5000);
  assert.equal(page.reads('relative'), 4, 'stopped');
});

test('settings watch: nothing asked while the window is hidden, at once when it is shown again', async () => {
  let stamp = 1;
  let hidden = false;
  const page = fakePage(sections(() => stamp));
  const w = Registry.watchSettings(Object.assign({}, page.env, { paused: () => hidden }));
  const asks = () => page.bridge.named('settings_stamp').length;
  await page.advance(0);
  // [what, hidden, a save at the start, ms, stamps asked, reads]
  const rows = [
    ['shown', false, false, 2000, 4, 0],
    ['hidden', true, false, 4000, 0, 0],
    ['a save while hidden', true, true, 1000, 0, 0],
  ];
  for (const [what, h, save, ms, wantAsks, wantReads] of rows) {
    hidden = h;
    if (save) stamp += 1;
    const before = [asks(), page.reads('relative')];
    await page.advance(ms);
    assert.deepEqual([asks() - before[0], page.reads('relative') - before[1]], [wantAsks, wantReads], what);
  }
  // Shown again after a save: asked and read at once, then every 500 ms.
  stamp += 1;
  hidden = false;
  const before = [asks(), page.reads('relative')];
  w.wake();
  await page.advance(0);
  assert.deepEqual([asks() - before[0], page.reads('relative') - before[1]], [1, 1], 'shown again');
  await page.advance(1000);
  assert.equal(asks() - before[0], 3, 'then every 500 ms');
  w.stop();
  w.wake();
  await page.advance(2000);
  assert.equal(asks() - before[0], 3, 'stopped: a wake asks nothing');
});

test('settings watch with the change signal: a save reads at once, nothing is asked at rest, a showing asks once', async () => {
  let stamp = 1;
  const page = fakePage(sections(() => stamp));
  const listeners = [];
  let hidden = false;
  const signal = (topic, v) => listeners.forEach((fn) => fn(topic, v));
  const w = Registry.watchSettings(Object.assign({}, page.env, { onChange: (fn) => listeners.push(fn), paused: () => hidden }));
  const asks = () => page.bridge.named('settings_stamp').length;
  await page.advance(0);
  const start = [asks(), page.reads('relative')];
  assert.deepEqual(start, [1, 1], 'the start asks and reads once');

  // [what, step, ms, stamps asked, reads]
  const rows = [
    ['at rest for a minute', () => {}, 60000, 0, 0],
    ['a save signalled: its stamp is not asked again', () => { stamp = 2; signal('settings', 2); }, 0, 0, 1],
    ['the same stamp signalled again', () => signal('settings', 2), 0, 0, 0],
    ['another topic', () => signal('edit', 1), 0, 0, 0],
    ['hidden, a save signalled: nothing asked', () => { hidden = true; stamp = 3; signal('settings', 3); }, 60000, 0, 0],
    ['shown again: asked and read once', () => { hidden = false; w.wake(); }, 60000, 1, 1],
    ['a showing after nothing changed asks the stamp only', () => w.wake(), 60000, 1, 0],
  ];
  for (const [what, step, ms, wantAsks, wantReads] of rows) {
    const before = [asks(), page.reads('relative')];
    step();
    await page.advance(ms);
    assert.deepEqual([asks() - before[0], page.reads('relative') - before[1]], [wantAsks, wantReads], what);
  }

  // A save signalled, or the window shown again, while the last save is still being
  // read is taken up as soon as that is done: there is no timer to find it.
  const before = [asks(), page.reads('relative')];
  stamp = 4;
  signal('settings', 4);
  stamp = 5;
  signal('settings', 5);
  await page.advance(0);
  assert.deepEqual([asks() - before[0], page.reads('relative') - before[1]], [0, 2], 'a signal during a read');
  stamp = 6;
  signal('settings', 6);
  stamp = 7;
  w.wake();
  await page.advance(0);
  assert.deepEqual([asks() - before[0], page.reads('relative') - before[1]], [1, 4], 'a showing during a read');
  w.stop();
  signal('settings', 8);
  await page.advance(10000);
  assert.deepEqual([asks() - before[0], page.reads('relative') - before[1]], [1, 4], 'stopped');
});
