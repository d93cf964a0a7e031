'use strict';
// The New view's colour edits: the picker's changes as one theme patch (each change the
// patch the classic colour pages save), what a clicked colour edits, and the page's
// pure rules (hex field, change order, part tokens, search entries).
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const Theme = require(path.join(UI, 'runtime/theme.js'));
const Tokens = require(path.join(UI, 'runtime/colors_shared.js'));
const NewView = require(path.join(UI, 'newview/newview.js'));
const Colors = require(path.join(UI, 'newview/newview_colors.js'));

// A custom theme in use with one token of its own, and an older section of flat colours.
const CUSTOM = {
  active: 'custom-1',
  themes: [{ id: 'custom-1', name: 'Mine', base: 'dark', main: { accent: '#112233' }, overrides: { dim: '#445566' } }]
};
const LEGACY = { palette: 'steel_red', colors: { text: '#EEEEEE' } };

test('one change gives exactly the patch the classic colour pages save for it', () => {
  const cases = [
    ['main colour on the fresh theme', {}, { main: 'accent' }, '#33D6FF', () => Theme.setMain({}, 'accent', '#33D6FF')],
    ['gap colour of a custom theme', CUSTOM, { main: 'gap' }, '#ABCDEF', () => Theme.setMain(CUSTOM, 'gap', '#ABCDEF')],
    ['token of a custom theme', CUSTOM, { token: 'lapped_ahead' }, '#FF0000', () => Theme.setToken(CUSTOM, 'lapped_ahead', '#FF0000')],
    ['token of an older section', LEGACY, { token: 'bar' }, '#010203', () => Theme.setToken(LEGACY, 'bar', '#010203')],
    ['lower-case colour', { active: 'dark' }, { main: 'bg' }, '#0a0b0c', () => Theme.setMain({ active: 'dark' }, 'bg', '#0A0B0C')]
  ];
  for (const [name, theme, target, color, classic] of cases) {
    const r = NewView.colorPatch(theme, [{ target, color }]);
    assert.equal(r.ok, true, name);
    assert.deepEqual(r.patch, classic().patch, name);
    assert.deepEqual(r.theme, Theme.applyPatch(theme, r.patch), name);
  }
});

test('a change back to the colour shown now saves nothing', () => {
  const shown = Tokens.resolve(CUSTOM);
  const cases = [
    ['main colour', CUSTOM, [{ target: { main: 'accent' }, color: shown.accent }]],
    ['its own token, in lower case', CUSTOM, [{ target: { token: 'dim' }, color: '#445566'.toLowerCase() }]],
    ['gap on the fresh theme', {}, [{ target: { main: 'gap' }, color: Tokens.resolve({}).gap_time }]],
    ['no change at all', CUSTOM, []]
  ];
  for (const [name, theme, changes] of cases) {
    const r = NewView.colorPatch(theme, changes);
    assert.deepEqual([r.ok, r.error, r.patch], [false, 'Not changed.', {}], name);
    assert.equal(r.theme, theme, name);
  }
  // Among other changes, only the one that changes something is saved.
  const mixed = NewView.colorPatch(CUSTOM, [
    { target: { main: 'accent' }, color: shown.accent },
    { target: { token: 'bar' }, color: '#222222' }
  ]);
  assert.deepEqual(mixed.patch, Theme.setToken(CUSTOM, 'bar', '#222222').patch);
});

test('several changes on a built-in theme make one custom theme holding all of them', () => {
  const r = NewView.colorPatch({ active: 'neon' }, [
    { target: { main: 'accent' }, color: '#111111' },
    { target: { token: 'divider' }, color: '#222222' },
    { target: { main: 'text' }, color: '#333333' }
  ]);
  assert.equal(r.ok, true);
  assert.equal(r.patch.themes.length, 1);
  assert.equal(r.patch.active, r.patch.themes[0].id);
  assert.deepEqual(r.patch.colors, {});
  const shown = Tokens.resolve(Theme.applyPatch({ active: 'neon' }, r.patch));
  assert.deepEqual([shown.accent, shown.divider, shown.text], ['#111111', '#222222', '#333333']);
  // The second edit of the same main colour wins, and the first edit's pinned token is
  // still dropped by it.
  const twice = NewView.colorPatch(CUSTOM, [
    { target: { token: 'accent' }, color: '#444444' },
    { target: { main: 'accent' }, color: '#555555' }
  ]);
  assert.equal(Tokens.resolve(twice.theme).accent, '#555555');
});

test('a colour the setter refuses is its error, and nothing is saved', () => {
  const r = NewView.colorPatch(CUSTOM, [{ target: { token: 'bar' }, color: '#222222' }, { target: { main: 'good' }, color: '#123456' }]);
  assert.deepEqual([r.ok, r.error, r.patch], [false, 'not a main color or not a #RRGGBB color', {}]);
  assert.equal(NewView.colorPatch(CUSTOM, [{ target: { token: 'bar' }, color: '#22' }]).error, 'not a #RRGGBB color');
});

test('what a clicked colour edits', () => {
  const cases = [
    ['gap_time', { main: 'gap' }], ['accent', { main: 'accent' }], ['bg', { main: 'bg' }], ['text', { main: 'text' }],
    ['dim', { token: 'dim' }], ['me_tint', { token: 'me_tint' }], ['lapped_ahead', { token: 'lapped_ahead' }]
  ];
  for (const [id, want] of cases) assert.deepEqual(NewView.colorTarget(id), want, id);
});

test('the hex field counts only six hex digits, with or without #', () => {
  const cases = [['33d6ff', '#33D6FF'], ['#33d6ff', '#33D6FF'], [' 33D6FF ', '#33D6FF'], ['33d', null], ['#33d6f', null],
    ['33d6fg', null], ['##33d6f', null], ['', null]];
  for (const [text, want] of cases) assert.equal(Colors.hexInput(text), want, text);
});

test('a colour chosen again for a target keeps its first place', () => {
  let c = Colors.record([], { main: 'accent' }, '#111111');
  c = Colors.record(c, { token: 'dim' }, '#222222');
  c = Colors.record(c, { main: 'accent' }, '#333333');
  assert.deepEqual(c, [{ target: { main: 'accent' }, color: '#333333' }, { target: { token: 'dim' }, color: '#222222' }]);
});

test('a part opens its colour tokens once each, skipping the settings that are not colours', () => {
  assert.deepEqual(Colors.partTargets('bg ~bg_opacity border text bg'),
    [{ main: 'bg' }, { token: 'border' }, { main: 'text' }]);
  assert.deepEqual(Colors.partTargets('~class_slots'), []);
});

test('the search finds every theme and colour, each at its own control', () => {
  const entries = Colors.searchEntries(CUSTOM);
  const where = (label) => entries.filter((e) => e.label === label).map((e) => e.where);
  assert.deepEqual(where('Mine'), ['Colors: theme']);
  assert.deepEqual(where('Ombrik'), ['Colors: theme']);
  assert.deepEqual(where('Your row highlight'), ['Colors: Main colors']);
  assert.deepEqual(where('Cars lapping you (a lap or more ahead of you)'), ['Colors: Rows', 'Colors: Lapped car colors']);
  assert.ok(entries.every((e) => e.page === 'colors'));
  const targets = entries.map((e) => e.target);
  assert.equal(new Set(targets).size, targets.length, 'one control per entry');
});

test('the picker offers each colour once: the theme\'s derived ones, then the common ones', () => {
  const p = Colors.palette({ active: 'dark' });
  assert.equal(new Set(p).size, p.length);
  assert.ok(Colors.COMMON.every((c) => p.includes(c)));
  assert.ok(p.indexOf('#33D6FF') < p.indexOf('#FFFFFF'), 'the Dark accent comes from the theme');
});
