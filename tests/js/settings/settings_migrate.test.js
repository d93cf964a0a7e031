'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { fakeBridge, fakeSettings } = require('../fakes.js');
const OmbrikTheme = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime/theme.js'));
const OmbrikMigrate = require(path.join(__dirname, '..', '..', '..', 'ui', 'settings/settings_migrate.js'));

// A shell with these sections saved and this state; `extra` replaces answers.
function shell(sections, state = {}, extra = {}) {
  const store = fakeSettings(sections);
  const bridge = fakeBridge(Object.assign({ get_state: JSON.stringify(state) }, store.answers, extra));
  return { store, bridge, saves: () => bridge.named('save_section').map((c) => c.args.name) };
}

const OLD_RELATIVE = {
  colors_mode: 'override', colors: { accent: '#FF0000', tyre_soft: '#00FF00' }, bg_opacity: 80, font: 'big',
};

test('own colours of an old Relative move into an active custom copy of Dark', async () => {
  const s = shell({ relative: OLD_RELATIVE, theme: {} });
  const r = await OmbrikMigrate.run(s.bridge.invoke);
  assert.equal(r.ok, true);
  assert.equal(r.changed, true);
  assert.equal(r.migration.section, 'relative');
  assert.deepEqual(s.saves(), ['theme', 'relative'], 'the theme is saved before the section');

  const theme = s.store.sections.theme;
  const custom = theme.themes.find((t) => t.id === theme.active);
  assert.ok(custom, 'the active theme is a custom one: ' + JSON.stringify(theme));
  assert.equal(custom.base, 'dark');
  assert.deepEqual(custom.overrides, { accent: '#FF0000' });
  assert.equal(theme.bg_opacity, 80);
  const look = OmbrikTheme.resolve(theme);
  assert.equal(look.accent, '#FF0000');
  assert.equal(look.bg_opacity, 80);

  assert.deepEqual(s.store.sections.relative, { font: 'big' }, 'colour keys removed, the rest kept');
  assert.doesNotMatch(JSON.stringify(s.store.sections), /tyre_/);
});

test('a second run, or a file without colour keys, saves nothing', async () => {
  const s = shell({ relative: OLD_RELATIVE, standings: { layout_v: 127 }, theme: {} });
  await OmbrikMigrate.run(s.bridge.invoke);
  const before = JSON.stringify(s.store.sections);
  s.bridge.calls.length = 0;
  assert.deepEqual(await OmbrikMigrate.run(s.bridge.invoke), { ok: true, changed: false, migration: null });
  assert.deepEqual(s.saves(), []);
  assert.equal(JSON.stringify(s.store.sections), before);

  const clean = shell({ relative: { font: 'big' }, theme: { active: 'dark', colors: { accent: '#112233' } } });
  assert.deepEqual(await OmbrikMigrate.run(clean.bridge.invoke), { ok: true, changed: false, migration: null });
  assert.deepEqual(clean.saves(), []);
});

test('later sections edit the custom theme the earlier ones made', async () => {
  const s = shell({
    relative: { colors_mode: 'override', colors: { accent: '#FF0000' } },
    standings: { colors_mode: 'override', colors: { good: '#00AA00' } },
    theme: {},
  });
  const r = await OmbrikMigrate.run(s.bridge.invoke);
  assert.equal(r.migration.section, 'standings');
  const theme = s.store.sections.theme;
  assert.equal(theme.themes.length, 1, JSON.stringify(theme));
  assert.deepEqual(theme.themes[0].overrides, { accent: '#FF0000', good: '#00AA00' });
  assert.equal(theme.active, theme.themes[0].id);
});

test('migrate: colours without override are dropped, tyre keys leave the theme, a set theme is kept', () => {
  const theme = {
    active: 'custom-1', palette: 'ice_blue', colors: { tyre_hard: '#FFFFFF', text: '#EEEEEE' },
    themes: [{ id: 'custom-1', name: 'Mine', base: 'dark', main: {}, overrides: { tyre_wet: '#0000FF', bad: '#FF0000' } }],
  };
  const m = OmbrikMigrate.migrate({ colors_mode: 'shared', colors: { accent: '#123456' }, bg_opacity: 30 }, theme);
  assert.equal(m.changed, true);
  assert.deepEqual(m.relPatch, { colors: null, colors_mode: null, bg_opacity: null });
  assert.deepEqual(m.rel, {});
  assert.deepEqual(Object.keys(m.themePatch).sort(), ['colors', 'themes']);
  assert.deepEqual(m.themePatch.colors, { text: '#EEEEEE' });
  assert.deepEqual(m.themePatch.themes[0].overrides, { bad: '#FF0000' });
  assert.equal(theme.themes[0].overrides.tyre_wet, '#0000FF', 'the input is not changed');

  // A theme someone chose is not switched to Dark; the edit lands on its own custom theme.
  const chosen = OmbrikMigrate.migrate({ colors_mode: 'override', colors: { accent: '#FF0000' } }, { active: 'custom-1', themes: theme.themes });
  assert.equal(chosen.theme.active, 'custom-1');
  assert.equal(chosen.theme.themes[0].overrides.accent, '#FF0000');
  assert.equal(OmbrikMigrate.migrate('x', null).changed, false);
});

test('a failed read or save stops the run and says what went through', async () => {
  const cases = [
    { what: 'theme unreadable', extra: { read_section: ({ name }) => (name === 'theme' ? 'not json' : '{}') },
      want: { ok: false, changed: false }, saves: [] },
    { what: 'bridge fails', extra: { read_section: () => { throw new Error('gone'); } },
      want: { ok: false, changed: false }, saves: [] },
    { what: 'theme save refused', fail: 'theme', want: { ok: false, changed: false }, saves: ['theme'], kept: true },
    { what: 'section save refused', fail: 'relative', want: { ok: false, changed: true }, saves: ['theme', 'relative'], kept: true },
  ];
  for (const c of cases) {
    const s = shell({ relative: OLD_RELATIVE, theme: {} }, {}, c.extra || {});
    if (c.fail) s.store.failSave(c.fail);
    const r = await OmbrikMigrate.run(s.bridge.invoke);
    assert.deepEqual({ ok: r.ok, changed: r.changed }, c.want, c.what);
    assert.deepEqual(s.saves(), c.saves, c.what);
    if (c.kept) assert.equal(s.store.sections.relative.colors.accent, '#FF0000', c.what + ': own colours are not lost');
  }
});

test('stampFresh stamps the table sections on a fresh install only', async () => {
  const cases = [
    { state: { fresh_install: true }, fresh: true, saves: ['standings'] },
    { state: { fresh_install: false, settings_status: 'defaults (no settings file yet)' }, fresh: true, saves: ['standings'] },
    { state: { fresh_install: false, settings_status: 'loaded' }, fresh: false, standings: 100, saves: [] },
    { state: 'not json', fresh: false, saves: [] },
  ];
  for (const c of cases) {
    const s = shell({ relative: { layout_v: 127 }, standings: { layout_v: 100 } }, {},
      { get_state: typeof c.state === 'string' ? c.state : JSON.stringify(c.state) });
    assert.equal(await OmbrikMigrate.stampFresh(s.bridge.invoke), c.fresh, JSON.stringify(c.state));
    assert.deepEqual(s.saves(), c.saves, JSON.stringify(c.state));
    if (c.fresh) {
      assert.equal(s.store.sections.relative.layout_v, 127);
      assert.equal(s.store.sections.standings.layout_v, 127);
    }
    if (c.standings === 100) assert.equal(s.store.sections.standings.layout_v, 100, 'an existing file is not stamped');
  }
  // Failed saves are ignored: the answer is still a fresh install.
  const s = shell({}, { fresh_install: true });
  s.store.failSave('relative');
  assert.equal(await OmbrikMigrate.stampFresh(s.bridge.invoke), true);
  assert.deepEqual(s.saves(), ['relative', 'standings']);
  assert.equal(s.store.sections.standings.layout_v, 127);
});

test('clearOverlayColors removes own colours everywhere but keeps the background opacity', async () => {
  const s = shell({ relative: OLD_RELATIVE, flag: { colors: { bad: '#FF0000' }, size: 2 } });
  s.store.failSave('standings');
  await OmbrikMigrate.clearOverlayColors(s.bridge.invoke);
  assert.deepEqual(s.saves(), OmbrikMigrate.SECTIONS);
  assert.deepEqual(s.store.sections.relative, { bg_opacity: 80, font: 'big' });
  assert.deepEqual(s.store.sections.flag, { size: 2 });
  assert.deepEqual(s.store.sections.fuel, {});
});
