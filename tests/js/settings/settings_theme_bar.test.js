'use strict';
// What the theme bar offers for a theme section, the name box's edit and the two-click rule.
const test = require('node:test');
const assert = require('node:assert/strict');
const Bar = require('../../../ui/settings/settings_theme_bar.js');

const mine = { active: 'custom-1', themes: [{ id: 'custom-1', name: 'Mine', base: 'dark', main: { accent: '#FF00FF' } }] };

test('the bar offers rename, delete and reset only for the user\'s own theme', () => {
  const cases = [
    ['fresh: the Ombrik theme', {}, { duplicate: true, rename: false, remove: false, toTheme: false }],
    ['a built-in', { active: 'carbon', bg_opacity: 30 }, { duplicate: true, rename: false, remove: false, toTheme: false }],
    ['an older section has no theme to copy', { palette: 'steel_red' }, { duplicate: false, rename: false, remove: false, toTheme: false }],
    ['an own theme', mine, { duplicate: true, rename: true, remove: true, toTheme: true }],
    ['an own theme that was deleted elsewhere', Object.assign({}, mine, { themes: [] }),
      { duplicate: true, rename: false, remove: false, toTheme: false }],
  ];
  for (const [what, t, want] of cases) assert.deepEqual(Bar.offers(t), want, what);
});

test('the name box saves a new theme or renames the one it was opened for', () => {
  const saved = Bar.named(mine, { mode: 'save' }, ' Night ');
  assert.deepEqual([saved.patch.active, saved.patch.themes.map((t) => t.name)], ['custom-2', ['Mine', 'Night']]);
  const renamed = Bar.named(mine, { mode: 'rename', id: 'custom-1' }, 'Night');
  assert.deepEqual(renamed.patch, { themes: [Object.assign({}, mine.themes[0], { name: 'Night' })] });
  assert.deepEqual(Bar.named(mine, { mode: 'save' }, 'mine'), { ok: false, error: 'There is already a theme called "mine".' });
});

test('a second click counts within 4 s, on the same thing', () => {
  const ask = { key: 'delete:custom-1', at: 1000 };
  const cases = [[ask, 'delete:custom-1', 5000, true], [ask, 'delete:custom-1', 5001, false], [ask, 'delete:custom-2', 2000, false],
    [null, 'reset', 1000, false]];
  for (const [a, key, t, want] of cases) assert.equal(Bar.confirmed(a, key, t), want, key + ' at ' + t);
});
