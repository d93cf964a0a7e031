'use strict';
// The glass keeper of every overlay page, with a fake bridge and clock: when it asks
// the process, how often, and which answers it believes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { fakeClock, fakeBridge } = require('../fakes.js');
const G = require('../../../ui/table/grid_render.js');

const RECT = [10, 10, 300, 200, 12];
const settle = () => new Promise((r) => setImmediate(r));

function panel() {
  const set = new Set();
  return { classList: { toggle: (c, on) => (on ? set.add(c) : set.delete(c)) }, has: (c) => set.has(c) };
}

function keeperWith(answer) {
  const clock = fakeClock();
  const bridge = fakeBridge({ overlay_glass: answer });
  let rects = [RECT];
  const keep = G.glassKeeper(bridge.invoke, () => rects, clock);
  return { clock, bridge, keep, asks: () => bridge.named('overlay_glass'), setRects: (r) => { rects = r; } };
}

// Moves the clock on in one-second steps, letting each answer arrive.
async function run(k, ms) {
  for (let t = 0; t < ms; t += 1000) {
    k.clock.advance(1000);
    await settle();
  }
}

test('a window that does not blur yet is asked eight more times, a second apart, with the fallback panel shown', async () => {
  const k = keeperWith(false);
  const p = panel();
  const view = { visible: true, glass: true, nobg: false };
  k.keep(p, view);
  await settle();
  assert.equal(k.asks().length, 1);
  assert.deepEqual(k.asks()[0].args, { on: true, rects: [RECT] });
  assert.ok(p.has('rv-glass-fb'), 'the stronger panel while not blurring');
  await run(k, 8000);
  assert.equal(k.asks().length, 9, 'the first ask and eight retries');
  await run(k, 3000);
  k.keep(p, view); // same pair, before the 4 s re-check
  await settle();
  assert.equal(k.asks().length, 9, 'nothing more until 4 s after the last ask');
  await run(k, 1000);
  k.keep(p, view);
  await settle();
  assert.equal(k.asks().length, 10, 'the 4 s re-check');
  assert.ok(p.has('rv-glass-fb'));
});

test('while the blur is on the process is asked again every 4 s, and only then', async () => {
  let blur = true;
  const k = keeperWith(() => blur);
  const p = panel();
  const view = { visible: true, glass: true };
  k.keep(p, view);
  await settle();
  assert.ok(!p.has('rv-glass-fb'));
  for (let i = 0; i < 39; i++) {
    k.clock.advance(100);
    k.keep(p, view);
  }
  await settle();
  assert.equal(k.asks().length, 1, 'no ask within 4 s of an unchanged pair');
  blur = false; // the sim runs: the process turned the blur off
  k.clock.advance(100);
  k.keep(p, view);
  await settle();
  assert.equal(k.asks().length, 2);
  assert.ok(p.has('rv-glass-fb'), 'the re-check learnt the window no longer blurs');
});

test('glass off, no background or a hidden view switches off once; no rectangle means off', async () => {
  const cases = [
    ['glass off', { visible: true, glass: false }],
    ['no background', { visible: true, glass: true, nobg: true }],
    ['hidden view', { visible: false, glass: true }],
  ];
  for (const [name, view] of cases) {
    const k = keeperWith(false);
    const p = panel();
    k.keep(p, view);
    k.keep(p, view);
    await run(k, 10000);
    k.keep(p, view);
    await settle();
    assert.deepEqual(k.asks().map((c) => c.args), [{ on: false, rects: [] }], name);
    assert.ok(!p.has('rv-glass-fb'), name);
  }
  const k = keeperWith(true);
  k.setRects([]);
  k.keep(panel(), { visible: true, glass: true });
  await settle();
  assert.deepEqual(k.asks()[0].args, { on: false, rects: [] });
});

test('an answer for an older pair is ignored', async () => {
  const clock = fakeClock();
  const pending = [];
  const invoke = (cmd, args) => new Promise((resolve) => pending.push({ args, resolve }));
  let rects = [RECT];
  const keep = G.glassKeeper(invoke, () => rects, clock);
  const p = panel();
  keep(p, { visible: true, glass: true });
  await settle();
  rects = [[10, 10, 320, 200, 12]];
  keep(p, { visible: true, glass: true });
  await settle();
  assert.equal(pending.length, 2);
  pending[1].resolve(false); // the newer pair: not blurring
  await settle();
  pending[0].resolve(true); // a late answer for the old rectangles
  await settle();
  assert.ok(p.has('rv-glass-fb'), 'the old pair\'s answer changed nothing');
  clock.advance(1000);
  await settle();
  assert.equal(pending.length, 3, 'the retry of the newer pair goes on');
  assert.deepEqual(pending[2].args.rects, rects);
});

const Theme = require('../../../ui/runtime/theme.js');
const Tokens = require('../../../ui/runtime/colors_shared.js');
const Pick = require('../../../ui/table/grid_pick.js');

test('colour variables: soft pills take 42 % of their colour on a light background, 52 % on a dark one', () => {
  const cases = [
    ['#141821', 0.52],
    ['#F2F3F5', 0.42],
  ];
  for (const [bg, k] of cases) {
    const colors = { bg, text: '#000000', chip: '#FF0000', border: '#FFFFFF', divider: '#FFFFFF', me_tint: '#00FF00' };
    const v = G.cssVars(colors, { bgOpacity: 80 });
    assert.equal(v['--soft-k'], String(k), bg);
    assert.equal(v['--sx-chip'], Theme.mix('#000000', '#FF0000', k), bg);
    assert.equal(v['--c-chip'], '#FF0000');
    assert.equal(v['--me-g1'], 'rgba(0,255,0,0.2)');
    assert.equal(v['--line-row'], 'rgba(255,255,255,0.045)');
    assert.equal(v['--panel-bg'], Theme.panelGradient(bg, 80));
    assert.equal(v['--panel-bg-fb'], Theme.panelGradient(bg, 100), 'the fallback panel at min(100, opacity + 22)');
  }
});

test('every colour a drawn part names is a colour setting, and the strip lists only what the preview lacks', () => {
  const known = new Set(Theme.TOKENS.concat(Tokens.TOKENS).map((t) => t.id));
  const unknown = Pick.everyToken().filter((t) => !known.has(t));
  assert.deepEqual(unknown, []);
  const drawn = Pick.reached([Pick.PICK.panel, Pick.STATUS.pit]);
  assert.deepEqual(drawn, ['bg', '~bg_opacity', 'border', 'st_pit_bg', 'st_pit_text']);
  assert.deepEqual(Pick.stripTokens(['bg', 'text', 'st_pit_bg', 'dim'], drawn), ['text', 'dim']);
});
