'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
// The hosted families the page loads by script tags before its own modules.
for (const m of ['relative/relative_features.js', 'relative/relative_logic.js', 'standings/standings_features.js',
  'standings/standings_logic.js']) require(path.join(UI, m));
const S = require(path.join(UI, 'stream/stream_session.js'));
const Demo = require(path.join(UI, 'stream/stream_demo.js'));
const L = require(path.join(UI, 'stream/stream_logic.js'));

const SECTION = { title: 'Sunday league', boxes: [{ kind: 'standings' }, { kind: 'card', items: ['hdr_sof'] }], color_accent: '#112233' };
const THEME = { units: 'metric', text_scale: 1.1, overlay_size_pct: 80, time_decimals: 2 };
const reversed = (o) => Object.fromEntries(Object.entries(o).reverse());

test('the hash: 8 hex digits, the same for the same settings in any key order, new when what is applied changes', () => {
  const base = S.hash(SECTION, THEME);
  assert.match(base, /^[0-9a-f]{8}$/);
  assert.equal(S.hash(reversed(SECTION), reversed(THEME)), base, 'key order');
  assert.equal(S.hash(Object.assign({ in_place_updates: true }, SECTION), THEME), base, 'a default written out');
  const changes = [
    // [what, section, theme]
    ['a setting', Object.assign({}, SECTION, { title: 'Monday league' }), THEME],
    ['a box', Object.assign({}, SECTION, { right_boxes: 2 }), THEME],
    ["the page's colour", Object.assign({}, SECTION, { color_accent: '#112234' }), THEME],
    ["the page's theme", Object.assign({}, SECTION, { theme: 'neon' }), THEME],
    ['the shared colours', SECTION, Object.assign({}, THEME, { active: 'light' })],
    ['the units', SECTION, Object.assign({}, THEME, { units: 'imperial' })],
    ['the text scale', SECTION, Object.assign({}, THEME, { text_scale: 1.2 })],
    ['the general size', SECTION, Object.assign({}, THEME, { overlay_size_pct: 90 })],
    ['the general opacity', SECTION, Object.assign({}, THEME, { overlay_opacity_pct: 70 })],
    ['the time decimals', SECTION, Object.assign({}, THEME, { time_decimals: 3 })],
  ];
  for (const [what, st, th] of changes) assert.notEqual(S.hash(st, th), base, what);
});

test("the colours: the shared theme or the page's own built-in one, the page's colours and opacity on top", () => {
  const shared = S.colors({}, {});
  const rows = [
    // [what, theme, section, expected values]
    ['the shared theme', {}, {}, { accent: shared.accent, bg: shared.bg, panel: shared.bg, bg_opacity: 60 }],
    ["the page's own colours", {}, { color_bg: '#101010', color_panel: '#202020', color_accent: '#abcdef', bg_opacity: 35 },
      { accent: '#ABCDEF', bg: '#101010', panel: '#202020', bg_opacity: 35 }],
    ["a built-in theme for this page only", {}, { theme: 'light' }, { accent: '#0A6CFF' }],
    ['a theme id that is no built-in one', {}, { theme: 'mine' }, { accent: shared.accent }],
    ['the glass cap holds the opacity', { glass_blur: true }, { bg_opacity: 95 }, { bg_opacity: 60 }],
    ["the shared opacity when the page's is blank", { bg_opacity: 40 }, { bg_opacity: null }, { bg_opacity: 40 }],
  ];
  for (const [what, th, st, want] of rows) {
    const c = S.colors(th, st);
    for (const k of Object.keys(want)) assert.equal(c[k], want[k], `${what}: ${k}`);
  }
  assert.notEqual(S.colors({ active: 'neon' }, { theme: 'light' }).accent, S.colors({ active: 'neon' }, {}).accent);
});

test("the sample session's three variants give the views they stand for", () => {
  const rows = [
    // [variant, view, pill, dock position, camera tag, session box's second item, lane of the middle car]
    ['race', 'race', 'LIVE', 'P4 / 10', 'Sam Carter', 'Track', 'You \u00b7 P4'],
    ['qualy', 'qualy', 'QUALY', 'P4 / 10', 'Sam Carter', 'Delta', 'You \u00b7 P4'],
    ['spectate', 'spectate', 'SPECTATING', 'P3 / 10', 'SPECTATING \u00b7 Kenji Watanabe', 'Track', 'Watching \u00b7 P3'],
  ];
  for (const [variant, view, pill, pos, tag, second, lane] of rows) {
    const v = L.compute(Demo.frame(variant), {}, { now: 0, msWithout: 0, relMem: {}, sample: true });
    const at = variant;
    assert.equal(v.state, 'live', at);
    assert.equal(v.view, view, at);
    assert.equal(v.pill, pill, at);
    assert.equal(v.dock.pos, pos, at);
    assert.equal(v.camTag.text, tag, at);
    assert.equal(v.boxes[1].items[1].label, second, at);
    assert.equal(v.dock.cars.find((c) => c.side === 'me').lane, lane, at);
    assert.ok(v.boxes.every((b) => !b.waiting), `${at}: every box filled`);
    const sb = v.boxes[0].standings;
    assert.equal(sb.rows.length, 14, `${at}: more rows than the box has room for`);
    assert.ok(sb.rows.some((r) => r.cells.name.tag === 'TOW'), `${at}: a towed car`);
    assert.equal(v.dock.cars.length, 7, `${at}: three cars a side`);
  }
  assert.equal(Demo.frame('nonsense').session.session_type, 'Race');
});

test('the build: the sample when the sample rule says so, else the live frame; look data for a frameless look only', () => {
  const live = Demo.frame('race');
  const rows = [
    // [what, section, options, frame drawn, a preset built]
    ['the sample asked for', {}, { sample: 'qualy', frame: live }, 'Lone Qualify', false],
    ['the sample of the forced mode', { mode: 'spectate' }, { sample: true }, 'spectating', false],
    ['move mode without a session', {}, { editing: true, frame: null }, 'in_car', false],
    ['the live frame', {}, { frame: live }, live, false],
    ['a frameless look', { layout: 'tv' }, { frame: live }, live, true],
  ];
  for (const [what, st, o, want, preset] of rows) {
    const r = S.build(st, {}, Object.assign({ now: 0 }, o));
    if (typeof want === 'object') assert.equal(r.frame, want, what);
    else assert.ok(r.frame.session.session_type === want || r.frame.player_mode === want, what);
    assert.match(r.hash, /^[0-9a-f]{8}$/, what);
    assert.equal(r.colors.accent !== undefined, true, what);
    assert.equal(!!r.view.preset, preset, what);
  }
  const tv = S.build({ layout: 'tv', handle: '@me' }, {}, { sample: 'race', now: 0 }).view.preset;
  assert.deepEqual([tv.live, tv.handle, tv.me.posText, tv.fuel, tv.ir], [true, '@me', 'P4 / 10', '11.8', { text: '+14', dir: 'up' }]);
});
