'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const Theme = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime/theme.js'));

test('text scale', () => {
  const cases = [[1.234, 1.23], [5, 2], [0.1, 0.7], ['1.2', 1], [NaN, 1], [Infinity, 1], [undefined, 1], [1.005, 1], [0.7, 0.7]];
  for (const [v, want] of cases) assert.equal(Theme.scaleFrom(v), want, String(v));
});

test('resolve: order of sources and references', () => {
  const custom = (main, overrides) => ({ themes: [{ id: 'custom-1', name: 'Mine', base: 'dark', main, overrides }], active: 'custom-1' });
  const cases = [
    { what: 'only text_scale set is fresh: Ombrik', theme: { text_scale: 1.2 }, tok: 'accent', want: '#00E5FF' },
    { what: 'not an object is fresh', theme: 'x', tok: 'bg', want: '#0A0F1A' },
    { what: 'own colour first in override mode', theme: custom({}, { accent: '#111111' }), mode: 'override', own: { colors: { accent: '#222222' } }, tok: 'accent', want: '#222222' },
    { what: 'own colour ignored in shared mode', theme: custom({}, { accent: '#111111' }), mode: 'shared', own: { colors: { accent: '#222222' } }, tok: 'accent', want: '#111111' },
    { what: 'invalid own colour counts as absent', theme: custom({}, { accent: '#111111' }), mode: 'override', own: { colors: { accent: 'red' } }, tok: 'accent', want: '#111111' },
    { what: 'override before derivation', theme: custom({ text: '#FFFFFF', bg: '#000000' }, { dim: '#123456' }), tok: 'dim', want: '#123456' },
    { what: 'derivation before default', theme: custom({ text: '#FFFFFF', bg: '#000000' }, {}), tok: 'dim', want: '#999999' },
    { what: 'lower-case override kept upper-case', theme: custom({}, { pit: '#abcdef' }), tok: 'pit', want: '#ABCDEF' },
    { what: 'legacy palette', theme: { palette: 'midnight_violet' }, tok: 'accent', want: '#A78BFA' },
    { what: 'legacy flat colour over palette', theme: { palette: 'midnight_violet', colors: { accent: '#010203' } }, tok: 'accent', want: '#010203' },
    { what: 'legacy default where the palette is silent', theme: { palette: 'steel_red' }, tok: 'pit', want: '#FFC93C' },
    { what: 'flat colours ignored under a chosen theme', theme: { active: 'dark', colors: { accent: '#010203' } }, tok: 'accent', want: '#33D6FF' },
    { what: 'unknown active falls back to flat colours', theme: { active: 'gone', colors: { accent: '#010203' } }, tok: 'accent', want: '#010203' },
    { what: 'reference follows the resolved token', theme: custom({}, { text: '#0000FF' }), extra: [{ id: 'x', def: '@text' }], tok: 'x', want: '#0000FF' },
    { what: 'gap time takes the main gap colour', theme: custom({ gap: '#00FF00' }, {}), tok: 'gap_time', want: '#00FF00' },
    { what: 'reference to an unknown token', theme: { active: 'dark' }, extra: [{ id: 'x', def: '@nope' }], tok: 'x', want: '#FFFFFF' },
    {
      what: 'four levels are followed', theme: { active: 'dark' },
      extra: [{ id: 'r1', def: '@r2' }, { id: 'r2', def: '@r3' }, { id: 'r3', def: '@r4' }, { id: 'r4', def: '@pit' }], tok: 'r1', want: '#FFC93C'
    },
    {
      what: 'a fifth level is not', theme: { active: 'dark' },
      extra: [{ id: 'r1', def: '@r2' }, { id: 'r2', def: '@r3' }, { id: 'r3', def: '@r4' }, { id: 'r4', def: '@r5' }, { id: 'r5', def: '@pit' }], tok: 'r1', want: '#FFFFFF'
    },
    { what: 'a reference loop ends', theme: { active: 'dark' }, extra: [{ id: 'a1', def: '@a2' }, { id: 'a2', def: '@a1' }], tok: 'a1', want: '#FFFFFF' },
    { what: 'opacity: own in override mode', theme: { bg_opacity: 40 }, mode: 'override', own: { bg_opacity: 150 }, tok: 'bg_opacity', want: 100 },
    { what: 'opacity: own ignored in shared mode', theme: { bg_opacity: 40 }, own: { bg_opacity: 150 }, tok: 'bg_opacity', want: 40 },
    { what: 'opacity: rounded', theme: { bg_opacity: 12.6 }, tok: 'bg_opacity', want: 13 },
    { what: 'opacity: default', theme: { bg_opacity: '80' }, tok: 'bg_opacity', want: 60 },
  ];
  for (const c of cases) {
    const r = Theme.resolve(c.theme, c.mode || 'shared', c.own || null, c.extra || []);
    assert.equal(r[c.tok], c.want, c.what);
  }
});

test('Dark keeps the design defaults; a changed accent moves only what follows it', () => {
  const dark = Theme.resolve({ active: 'dark' }, 'shared', null, []);
  for (const tok of Theme.TOKENS) {
    const want = tok.def.startsWith('@') ? dark[tok.def.slice(1)] : tok.def;
    assert.equal(dark[tok.id], want, tok.id);
  }
  const extra = [{ id: 'me_tint', def: '@accent' }, { id: 'me_bar', def: '@accent' }, { id: 'pit_info', def: '#AAB4CC' }];
  const edited = Theme.applyPatch({ active: 'dark' }, Theme.setMain({ active: 'dark' }, 'accent', '#FF0000').patch);
  const r = Theme.resolve(edited, 'shared', null, extra);
  assert.equal(r.accent, '#FF0000');
  assert.equal(r.dim, '#9AA6BD');
  assert.equal(r.pit_info, '#AAB4CC');
  assert.equal(r.me_tint, '#FF0000');
  assert.equal(r.me_bar, '#FF0000');
});

test('restyle of a colour', () => {
  const cases = [
    { c: '#808080', style: { hue: 90, vivid: true }, want: '#808080', what: 'grey keeps its hue and is never vivid' },
    { c: '#FF0000', style: { hue: 120 }, want: '#00FF00', what: 'hue turned' },
    { c: '#FF0000', style: { light: 0.5 }, want: '#800000', what: 'lightness scaled' },
    { c: '#F0F0FF', style: { light: 2 }, want: '#E5E5FF', what: 'lightness at most 0.95' },
    { c: '#996666', style: { vivid: true }, want: '#F90606', what: 'vivid: saturation and lightness raised' },
    { c: '#FF8080', style: { sat: 0.5 }, want: '#DFA0A0', what: 'saturation scaled' },
  ];
  for (const c of cases) assert.equal(Theme.restyle(c.c, c.style), c.want, c.what);
});

test('edits and their errors', () => {
  const two = {
    active: 'custom-2',
    themes: [
      { id: 'custom-2', name: 'Night', base: 'neon', main: { accent: '#FF00FF' }, overrides: { pit: '#111111', me_tint: '#222222', me_bar: '#333333' } },
      { id: 'custom-7', name: 'Day', base: 'light', main: {}, overrides: {} },
    ],
  };
  const cases = [
    { what: 'select unknown', run: () => Theme.select({}, 'nope'), err: 'No such theme.' },
    { what: 'select preset', run: () => Theme.select(two, 'carbon'), patch: { active: 'carbon', colors: {} } },
    { what: 'setMain not a main key', run: () => Theme.setMain(two, 'good', '#000000'), err: 'not a main color or not a #RRGGBB color' },
    { what: 'setMain bad colour', run: () => Theme.setMain(two, 'accent', '#12345'), err: 'not a main color or not a #RRGGBB color' },
    { what: 'setToken bad colour', run: () => Theme.setToken(two, 'pit', 'red'), err: 'not a #RRGGBB color' },
    { what: 'duplicate unknown', run: () => Theme.duplicate(two, 'zzz'), err: 'No such theme.' },
    { what: 'rename a preset', run: () => Theme.rename(two, 'dark', 'X'), err: "Built-in themes can't be renamed or deleted. Duplicate it first." },
    { what: 'remove a preset', run: () => Theme.remove(two, 'ombrik'), err: "Built-in themes can't be renamed or deleted. Duplicate it first." },
    { what: 'saveAs empty', run: () => Theme.saveAs(two, '   '), err: 'Give the theme a name.' },
    { what: 'saveAs a taken name in other case', run: () => Theme.saveAs(two, 'nIGHT'), err: 'There is already a theme called "nIGHT".' },
    { what: 'saveAs a preset name', run: () => Theme.saveAs(two, 'dark'), err: 'There is already a theme called "dark".' },
    { what: 'rename to another theme name', run: () => Theme.rename(two, 'custom-2', 'day'), err: 'There is already a theme called "day".' },
    { what: 'reset on a built-in', run: () => Theme.resetTokens({ active: 'dark' }, ['pit']), patch: {} },
    { what: 'reset to theme on a built-in', run: () => Theme.resetToTheme({ active: 'dark' }), patch: {} },
    {
      what: 'setMain on the active custom drops the pinned overrides', run: () => Theme.setMain(two, 'me', '#00ff00'),
      patch: { active: 'custom-2', themes: [two.themes[1], { id: 'custom-2', name: 'Night', base: 'neon', main: { accent: '#FF00FF', bg: '#141821', text: '#F4F6FA', good: '#3DFF8F', bad: '#FF5A5A', me: '#00FF00' }, overrides: { pit: '#111111' } }] }
    },
    {
      what: 'setToken on a preset makes a named copy', run: () => Theme.setToken({ active: 'neon' }, 'pit', '#00ff00'),
      patch: { active: 'custom-1', colors: {}, themes: [{ id: 'custom-1', name: 'Neon custom', base: 'neon', main: { accent: '#FF2BD6', bg: '#0B0614', text: '#F6F0FF', me: '#00F0FF', gap: '#39FF14', good: '#39FF14', bad: '#FF3D71' }, overrides: { pit: '#00FF00' } }] }
    },
    {
      what: 'the copy takes the next free number and a free name', run: () => Theme.setToken({ active: 'dark', themes: [{ id: 'custom-9', name: 'Dark custom', main: {} }] }, 'pit', '#000000'),
      check: (r) => { assert.equal(r.patch.active, 'custom-10'); assert.equal(r.patch.themes[1].name, 'Dark custom 2'); }
    },
    {
      what: 'a legacy section becomes My theme with its palette and colours', run: () => Theme.setToken({ palette: 'steel_red', colors: { off: '#010101', x: 'bad' } }, 'pit', '#020202'),
      check: (r) => {
        const th = r.patch.themes[0];
        assert.equal(th.name, 'My theme');
        assert.equal(th.base, 'dark');
        assert.deepEqual(th.overrides, { accent: '#FF5A5A', bg: '#1B1416', bar: '#0F0A0B', off: '#010101', pit: '#020202' });
        assert.deepEqual(r.patch.colors, {});
      }
    },
    {
      what: 'resetToTheme puts back the base preset', run: () => Theme.resetToTheme(two),
      check: (r) => { const th = r.patch.themes.find((x) => x.id === 'custom-2'); assert.deepEqual(th.overrides, {}); assert.equal(th.main.accent, '#FF2BD6'); }
    },
    {
      what: 'resetTokens clears only the listed', run: () => Theme.resetTokens(two, ['pit', 'me_bar']),
      check: (r) => assert.deepEqual(r.patch.themes.find((x) => x.id === 'custom-2').overrides, { me_tint: '#222222' })
    },
    {
      what: 'saveAs cleans the name', run: () => Theme.saveAs({ active: 'dark' }, '  My   theme  '),
      check: (r) => { assert.equal(r.patch.themes[0].name, 'My theme'); assert.equal(r.patch.active, 'custom-1'); assert.deepEqual(r.patch.colors, {}); }
    },
    {
      what: 'saveAs cuts to 40 characters', run: () => Theme.saveAs({}, 'x'.repeat(50)),
      check: (r) => assert.equal(r.patch.themes[0].name, 'x'.repeat(40))
    },
    {
      what: 'saveAs from a custom keeps its colours', run: () => Theme.saveAs(two, 'Other'),
      check: (r) => { const th = r.patch.themes[2]; assert.equal(th.id, 'custom-8'); assert.equal(th.base, 'neon'); assert.equal(th.overrides.pit, '#111111'); }
    },
    {
      what: 'duplicate names the copy', run: () => Theme.duplicate(two, 'custom-2'),
      check: (r) => { assert.equal(r.patch.themes[2].name, 'Night copy'); assert.equal(r.patch.active, 'custom-8'); }
    },
    { what: 'rename may keep its own name', run: () => Theme.rename(two, 'custom-2', 'NIGHT'), check: (r) => assert.equal(r.patch.themes[0].name, 'NIGHT') },
    { what: 'removing the active theme activates Ombrik', run: () => Theme.remove(two, 'custom-2'), patch: { themes: [two.themes[1]], active: 'ombrik' } },
    { what: 'removing another keeps the active', run: () => Theme.remove(two, 'custom-7'), patch: { themes: [two.themes[0]] } },
    {
      what: 'reset to Ombrik', run: () => Theme.resetToOmbrik(),
      patch: { active: 'ombrik', colors: {}, palette: null, pill_style: null, glass_blur: null, glass_prev_opacity: null }
    },
  ];
  for (const c of cases) {
    const r = c.run();
    if (c.err) { assert.deepEqual(r, { ok: false, error: c.err }, c.what); continue; }
    assert.equal(r.ok, true, c.what);
    if (c.patch) assert.deepEqual(r.patch, c.patch, c.what);
    if (c.check) c.check(r);
  }
});

test('Reset to theme: offered for an own theme with something to put back, and it forgets the opacity', () => {
  const own = (main, overrides, extra) => Object.assign({ active: 'custom-1', themes: [{ id: 'custom-1', name: 'Mine', base: 'dark', main, overrides }] }, extra);
  const offered = [
    ['a fresh section', {}, false],
    ['a built-in with an opacity', { active: 'dark', bg_opacity: 40 }, false],
    ['an own theme equal to its base', own({}, {}), false],
    ['an own theme with an override', own({}, { pit: '#111111' }), true],
    ['an own theme with its own accent', own({ accent: '#FF00FF' }), true],
    ['an own theme equal to its base, with an opacity', own({}, {}, { bg_opacity: 40 }), true],
    ['an own theme on an unknown base equal to Ombrik', own(Theme.PRESETS[0].main, {}, { themes: [{ id: 'custom-1', name: 'M', base: 'gone', main: Theme.PRESETS[0].main }] }), false],
  ];
  for (const [what, t, want] of offered) assert.equal(Theme.resetOffered(t), want, what);

  assert.deepEqual(Theme.resetToBase({ active: 'neon', bg_opacity: 40 }),
    { ok: false, error: 'Built-in themes are never changed, so there is nothing to reset.' });
  // Glass on over a saved 85: the reset must not let Glass off bring the 85 back.
  const t = own({ accent: '#FF00FF' }, { pit: '#111111' }, { bg_opacity: 60, glass_blur: true, glass_prev_opacity: 85 });
  const r = Theme.resetToBase(t);
  assert.equal(r.ok, true);
  const after = Theme.applyPatch(t, r.patch);
  assert.deepEqual(after.themes[0], { id: 'custom-1', name: 'Mine', base: 'dark', main: Theme.copyMain(Theme.DARK_MAIN), overrides: {} });
  assert.equal(after.bg_opacity, undefined);
  assert.equal(Theme.resetOffered(after), false, 'nothing left to reset');
  const off = Theme.applyPatch(after, Theme.glassToggle(after, false));
  assert.equal(off.bg_opacity, undefined, 'Glass off keeps the default');
});

test('which theme is in use', () => {
  const custom = { themes: [{ id: 'custom-1', name: 'Mine' }, { id: 'dark', name: 'Fake' }, { name: 'no id' }] };
  const cases = [
    { t: undefined, id: 'ombrik' },
    { t: { text_scale: 2 }, id: 'ombrik' },
    { t: { bg_opacity: 50 }, id: 'dark' },
    { t: { palette: 'ice_blue' }, id: 'dark' },
    { t: { palette: 'forest_lime' }, id: null },
    { t: { palette: 'forest_lime', active: 'light' }, id: 'light' },
    { t: Object.assign({ active: 'custom-1' }, custom), id: 'custom-1' },
    { t: Object.assign({ active: 'custom-9' }, custom), id: 'dark' },
  ];
  for (const c of cases) assert.equal(Theme.activeId(c.t), c.id, JSON.stringify(c.t));
  const list = Theme.themeList(custom);
  assert.deepEqual(list.map((x) => x.id), ['ombrik', 'dark', 'light', 'high_contrast', 'iracing', 'carbon', 'neon', 'custom-1']);
  assert.equal(list[7].base, 'dark');
  assert.equal(list[7].main.me, list[7].main.accent);
});

test('Glass blur keeps and restores the shared opacity', () => {
  const on85 = Theme.glassToggle({ bg_opacity: 85 }, true);
  assert.deepEqual(on85, { glass_blur: true, glass_prev_opacity: 85, bg_opacity: 60 });
  const t85 = Theme.applyPatch({ bg_opacity: 85 }, on85);
  assert.equal(Theme.effectiveBgOpacity(t85), 60);
  const off = Theme.glassToggle(t85, false);
  assert.deepEqual(Theme.applyPatch(t85, off), { bg_opacity: 85, glass_blur: false });

  assert.deepEqual(Theme.glassToggle({ bg_opacity: 40 }, true), { glass_blur: true });
  assert.deepEqual(Theme.glassToggle({ bg_opacity: 40 }, true, 85), { glass_blur: true }, 'an own opacity never raises the shared one');

  const unset = { text_scale: 1 };
  const onU = Theme.glassToggle(unset, true, 90);
  assert.deepEqual(onU, { glass_blur: true, glass_prev_opacity: 'unset', bg_opacity: 60 });
  const tU = Theme.applyPatch(unset, onU);
  assert.deepEqual(Theme.applyPatch(tU, Theme.glassToggle(tU, false)), { text_scale: 1, glass_blur: false }, 'an unset opacity comes back unset');
  const legacy = { glass_blur: true, glass_prev_opacity: 'unset', bg_opacity: 60 };
  assert.deepEqual(Theme.applyPatch(legacy, Theme.glassToggle(legacy, false)), { glass_blur: false });

  const again = Theme.glassToggle(t85, true);
  assert.deepEqual(again, { glass_blur: true }, 'a remembered value is not overwritten');

  const cases = [
    [{ glass_blur: true, bg_opacity: 85 }, 90, 60], [{ glass_blur: true }, 40, 40], [{ bg_opacity: 85 }, undefined, 85],
    [{ glass_blur: 'yes', bg_opacity: 85 }, undefined, 85], [{}, 150, 100],
  ];
  for (const [t, op, want] of cases) assert.equal(Theme.effectiveBgOpacity(t, op), want, JSON.stringify([t, op]));
});

test('looks and the panel gradient', () => {
  assert.equal(Theme.panelGradient('#141821', 84), 'linear-gradient(180deg, rgba(26,32,48,.80), rgba(14,18,27,.84))');
  assert.equal(Theme.panelGradient('#FCFCFC', 150), 'linear-gradient(180deg, rgba(255,255,255,.96), rgba(246,246,246,1.00))');
  assert.equal(Theme.panelGradient('#030303', 2), 'linear-gradient(180deg, rgba(9,11,18,.00), rgba(0,0,0,.02))');
  const cases = [
    [{}, { bg_opacity: 10 }, { pillStyle: 'soft', glassBlur: false, nobg: true }],
    [{}, { bg_opacity: 11 }, { pillStyle: 'soft', glassBlur: false, nobg: false }],
    [{ pill_style: 'solid', glass_blur: true, bg_opacity: 5 }, null, { pillStyle: 'solid', glassBlur: true, nobg: true }],
    [{ pill_style: 'round', glass_blur: 1 }, null, { pillStyle: 'soft', glassBlur: false, nobg: false }],
  ];
  for (const [t, c, want] of cases) assert.deepEqual(Theme.look(t, c), want, JSON.stringify([t, c]));
});

test('page variables', () => {
  const set = {};
  let writes = 0;
  const style = { setProperty: (k, v) => { set[k] = v; writes += 1; }, getPropertyValue: (k) => set[k] || '' };
  const doc = { documentElement: { style } };
  assert.equal(Theme.apply(doc, 1.234, { accent: '#abcdef', bad: 'red', bg_opacity: 60 }), 1.23);
  assert.deepEqual(set, { '--ombrik-scale': '1.23', '--c-accent': '#ABCDEF' });
  // The same scale and colours again are not written again (each write restyles the page).
  writes = 0;
  Theme.apply(doc, 1.23);
  Theme.apply(doc, 1.23, { accent: '#ABCDEF' });
  assert.equal(writes, 0);
  Theme.apply(doc, 1.23, { accent: '#123456', text: '#ABCDEF' });
  assert.equal(writes, 2);
  const v = Theme.sizeVars(1.5);
  assert.equal(Object.keys(v).length, 27);
  assert.equal(v['--ombrik-size-colname'], '14.25px');
  assert.equal(v['--ombrik-size-plbig'], '84.00px');
});

// A node whose style records each write; setProperty turns null into '' as a page's does,
// and a value reads back with its numbers in the engine's own form (.60 as 0.6).
const engineForm = (v) => v.replace(/\d*\.\d+/g, (n) => String(parseFloat(n)));
function styleNode() {
  const writes = [];
  const values = {};
  const node = { style: {
    getPropertyValue: (k) => engineForm(values[k] || ''),
    setProperty: (k, v) => {
      writes.push(k);
      if (v === '' || v === null) delete values[k];
      else values[k] = String(v);
    }
  } };
  return { node, writes, values };
}

test('variables on a node: only a changed value is written', () => {
  const { node, writes, values } = styleNode();
  const cases = [
    // vars given, names written
    [{ '--a': '#FFFFFF', '--b': 'rgba(1, 2, 3, 0.5)' }, ['--a', '--b']],
    [{ '--a': '#FFFFFF', '--b': 'rgba(1, 2, 3, 0.5)' }, []],
    [{ '--a': '#000000', '--b': 'rgba(1, 2, 3, 0.5)' }, ['--a']],
    [{ '--c': '' }, []],
    [{ '--b': '' }, ['--b']],
    [{ '--d': '5', '--e': 5 }, ['--d', '--e']],
    [{ '--d': 5, '--e': '5' }, []],
    [{ '--d': null }, ['--d']],
    [{ '--d': null }, []]
  ];
  for (const [vars, want] of cases) {
    writes.length = 0;
    Theme.setVars(node, vars);
    assert.deepEqual(writes, want, JSON.stringify(vars));
  }
  assert.deepEqual(values, { '--a': '#000000', '--e': '5' });
});

// The engine reads a gradient's numbers back in its own form: the same value is still not
// written again, while one changed or removed from elsewhere is put back.
test('variables on a node: one read back in another form or changed elsewhere', () => {
  const { node, writes } = styleNode();
  const bg = 'linear-gradient(180deg, rgba(16,23,41,.56), rgba(4,9,20,.60))';
  const cases = [
    // written elsewhere first, vars given, names written
    [null, { '--bg': bg }, ['--bg']],
    [null, { '--bg': bg }, []],
    [['--bg', 'red'], { '--bg': bg }, ['--bg']],
    [['--bg', ''], { '--bg': bg }, ['--bg']],
    [null, { '--bg': bg.replace('.56', '.5') }, ['--bg']],
    [null, { '--bg': bg.replace('.56', '.5') }, []]
  ];
  for (const [other, vars, want] of cases) {
    if (other) node.style.setProperty(other[0], other[1]);
    writes.length = 0;
    Theme.setVars(node, vars);
    assert.deepEqual(writes, want, JSON.stringify([other, vars]));
  }
});

// The families that draw their panel themselves, each many times a second: an unchanged
// colour costs no write, a changed one only its own.
test('every family writes an unchanged colour variable once', () => {
  const ui = (f) => path.join(__dirname, '..', '..', '..', 'ui', f);
  const families = ['abs', 'battle', 'blindspot', 'delta', 'gforce', 'heartrate', 'pitdash', 'pitlimiter', 'radio', 'rejoin',
    'telemetry', 'trackmap', 'trackstatus', 'wind'];
  const colors = (bg) => ({ bg, text: '#EEEEEE', dim: '#888888', accent: '#FF8A4C', bs_marker: '#FF0000', heart: '#E5484D' });
  for (const kind of families) {
    const Render = require(ui(kind + '/' + kind + '_render.js'));
    const { node, writes } = styleNode();
    const vars = (bg) => Render.cssVars(colors(bg), { bgOpacity: 60, bgPct: 60 });
    Render.setVars(node, vars('#101010'));
    const all = writes.length;
    assert.ok(all > 0, kind);
    Render.setVars(node, vars('#101010'));
    assert.equal(writes.length, all, kind + ': the same colours again');
    Render.setVars(node, vars('#202020'));
    const changed = Object.keys(vars('#202020')).filter((k) => vars('#202020')[k] !== vars('#101010')[k]);
    assert.deepEqual(writes.slice(all), changed, kind + ': a new background');
  }
});

// A meter redrawn many times a second works its variables out only when what they come
// from changed; a change of any of the three still reaches the node.
test('a family\'s variable writer: worked out again only on new colours, opacity or node', () => {
  const made = [];
  const write = Theme.varsWriter((colors, view) => {
    made.push(colors.bg);
    return { '--x-bg': Theme.rgba(colors.bg, view.bgOpacity / 100) };
  });
  const a = styleNode();
  const b = styleNode();
  const dark = { bg: '#101010' };
  const light = { bg: '#F0F0F0' };
  const cases = [
    // [node, colours, background opacity, worked out again, the node's --x-bg after]
    [a, dark, 60, true, 'rgba(16,16,16,0.6)'],
    [a, dark, 60, false, 'rgba(16,16,16,0.6)'],
    [a, light, 60, true, 'rgba(240,240,240,0.6)'],
    [a, light, 30, true, 'rgba(240,240,240,0.3)'],
    [b, light, 30, true, 'rgba(240,240,240,0.3)'],
    [b, light, 30, false, 'rgba(240,240,240,0.3)']
  ];
  for (const [n, colors, bg, again, want] of cases) {
    made.length = 0;
    write(n.node, colors, { bgOpacity: bg });
    assert.equal(made.length, again ? 1 : 0, JSON.stringify([colors, bg]));
    assert.equal(n.values['--x-bg'], want, JSON.stringify([colors, bg]));
  }
});
