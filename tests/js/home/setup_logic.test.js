'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const S = require(path.join(__dirname, '..', '..', '..', 'ui', 'home/setup_logic.js'));

// A key module with the one outside clash the cases need and the same-key warning.
const keys = {
  norm: (t) => t.replace(/\s+/g, '').toLowerCase(),
  problem: () => '',
  warning(text, others) {
    const n = keys.norm(text);
    const twin = others.find((o) => keys.norm(o.text) === n);
    if (twin) return 'Ombrik also uses this key for "' + twin.label + '": both will run.';
    return n === 'ctrl+shift+m' ? 'Discord uses Ctrl+Shift+M (mute): both will get it.' : '';
  },
};

const none = { move: '', hide: '', panel: '', up: '', down: '', next: '' };

test('the setup shows unless the theme carries either completion mark', () => {
  const cases = [
    [{}, true], [null, true], [{ setup_v1_done: true }, false], [{ setup_completed: true }, false],
    [{ setup_completed: false, setup_v1_done: false }, true], [{ setup_v1_done: 'yes' }, true],
  ];
  for (const [theme, want] of cases) assert.equal(S.shouldShow(theme), want, JSON.stringify(theme));
});

test('setup rules', () => {
  const cases = [
    { what: 'keys are read from their own setting or the action map',
      got: () => S.current({ hotkey_move_all: 'Ctrl+M', action_keys: { panel: 'F8', relative_scroll_up: 7 } }),
      want: Object.assign({}, none, { move: 'Ctrl+M', panel: 'F8' }) },
    { what: 'a shell key saves as itself', got: () => S.patchFor('hide', 'Ctrl+H'), want: { hotkey_hide_all: 'Ctrl+H' } },
    { what: 'an action saves as a map of that action only', got: () => S.patchFor('next', 'Joy1 Button3'),
      want: { action_keys: { overlay_next: 'Joy1 Button3' } } },
    { what: 'without a device only the keyboard is detected and on',
      got: () => S.cards([]).map((c) => [c.kind, c.found, c.on]),
      want: [['wheel', false, false], ['box', false, false], ['deck', false, false], ['keys', true, true]] },
    { what: 'a found Stream Deck starts off; three names at most',
      got: () => S.cards([{ name: 'Deck', kind: 'deck' }, { name: 'W1', kind: 'wheel' }, { name: 'W2', kind: 'wheel' },
        { name: 'W3', kind: 'wheel' }, { name: 'W4', kind: 'wheel' }]).map((c) => [c.kind, c.names.length, c.found, c.on]),
      want: [['wheel', 3, true, true], ['box', 0, false, false], ['deck', 1, true, false], ['keys', 0, true, true]] },
    { what: 'the completion patch lists the kinds switched on',
      got: () => S.donePatch({ wheel: true, box: false, deck: false, keys: true }),
      want: { setup_controls: ['wheel', 'keys'], setup_completed: true, setup_v1_done: true } },
    { what: 'no clash: Binds goes straight to Done and back',
      got: () => [S.next(2, Object.assign({}, none, { move: 'Ctrl+M' }), keys), S.back(4, none, keys), S.next(4, none, keys), S.back(0, none, keys)],
      want: [4, 2, 4, 0] },
    { what: 'a clash with another program opens the Conflict step',
      got: () => [S.next(2, Object.assign({}, none, { move: 'Ctrl+Shift+M' }), keys), S.back(4, Object.assign({}, none, { move: 'Ctrl+Shift+M' }), keys)],
      want: [3, 3] },
    { what: 'two binds on one key both clash',
      got: () => S.conflicts(Object.assign({}, none, { move: 'F5', up: 'f5' }), [], keys).map((c) => c.id), want: ['move', 'up'] },
    { what: 'a kept clash shows its program in the summary; tested, skipped and set binds',
      got: () => S.summary(Object.assign({}, none, { move: 'Ctrl+Shift+M', hide: 'Ctrl+H', panel: 'F8', down: 'PageDown' }),
        { skipped: { panel: true }, tested: { hide: true, down: false }, kept: { move: true } }, keys),
      want: [
        { id: 'move', label: 'Move all overlays', key: 'Ctrl+Shift+M', state: 'warn',
          warning: 'Discord uses Ctrl+Shift+M (mute): both will get it.', tag: 'also used by Discord' },
        { id: 'hide', label: 'Hide / show all overlays', key: 'Ctrl+H', state: 'tested' },
        { id: 'panel', label: 'Open the Ombrik Panel', key: 'F8', state: 'skipped' },
        { id: 'down', label: 'Scroll down', key: 'PageDown', state: 'set' },
      ] },
    { what: 'nothing bound: the three first binds read skipped',
      got: () => S.summary(none, {}, keys).map((r) => r.id + ':' + r.state), want: ['move:skipped', 'hide:skipped', 'panel:skipped'] },
    { what: 'the tag names a program only when the warning starts with one',
      got: () => [S.whoAlso('NVIDIA uses Alt+Z (overlay): both will get it.'), S.whoAlso('Ombrik also uses this key for "x"'),
        S.whoAlso('iRacing uses Esc: both will get it.'), S.whoAlso('A typing key on its own also runs while you type (chat).')],
      want: ['also used by NVIDIA', 'also used elsewhere', 'also used elsewhere', 'also used elsewhere'] },
    { what: 'the same key after normalisation, never two empty keys',
      got: () => [S.same('ctrl + shift + m', 'Ctrl+Shift+M', keys), S.same('', '', keys), S.same('F1', 'F2', keys)],
      want: [true, false, false] },
  ];
  for (const c of cases) assert.deepEqual(c.got(), c.want, c.what);
});
