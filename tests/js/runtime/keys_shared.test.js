'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const K = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime', 'keys_shared.js'));
const table = JSON.parse(fs.readFileSync(path.join(__dirname, '..', '..', 'fixtures', 'binding_texts.json'), 'utf8'));

test('the shared table of binding texts', () => {
  assert.ok(table.cases.length > 40);
  for (const c of table.cases) {
    assert.equal(K.problem(c.text), c.problem, `problem of '${c.text}'`);
    assert.equal(K.norm(c.text), c.norm, `norm of '${c.text}'`);
    // What the shell writes back reads as the same key.
    if (c.written) assert.equal(K.norm(c.written), c.norm, `norm of the written form of '${c.text}'`);
  }
});

test('a keyboard event becomes the text the shell would write', () => {
  const rows = [
    [{ code: 'KeyH', ctrlKey: true, shiftKey: true }, 'Ctrl+Shift+H'],
    [{ code: 'F5', ctrlKey: true, altKey: true }, 'Ctrl+Alt+F5'],
    [{ code: 'Digit7', metaKey: true, shiftKey: true, altKey: true }, 'Alt+Shift+Win+7'],
    [{ code: 'NumpadEnter' }, 'Enter'],
    [{ code: 'Numpad4' }, 'Num4'],
    [{ code: 'ArrowLeft', shiftKey: true }, 'Shift+Left'],
    [{ code: 'Equal' }, 'Equals'],
    [{ code: 'Escape' }, 'Esc'],
    [{ code: 'ContextMenu' }, 'Menu'],
    [{ code: 'NumpadDecimal' }, 'NumDot'],
    [{ code: 'ControlLeft', ctrlKey: true, altKey: true }, ''],  // modifiers alone
    [{ code: 'AltRight', altKey: true }, ''],
    [{ code: 'MediaPlayPause' }, ''],
    [{ code: 'F25' }, '']
  ];
  for (const [e, want] of rows) {
    assert.equal(K.fromEvent(e), want, JSON.stringify(e));
    if (want) assert.equal(K.problem(want), '', want);
  }
});

test('warnings, never refusals', () => {
  const others = [{ label: 'hide all', text: 'Ctrl+Shift+H' }, { label: 'panel', key: 'Alt+P' }];
  const rows = [
    ['ctrl + shift + h', 'Ombrik also uses this key for "hide all": both will run.'],
    ['alt+p', 'Ombrik also uses this key for "panel": both will run.'],
    ['Ctrl+Shift+M', 'Discord uses Ctrl+Shift+M (mute): both will get it.'],
    ['Alt+Win+R', 'Windows uses Win+Alt+R (Game Bar recording): both will get it.'],
    ['Escape', 'iRacing uses Esc: both will get it.'],
    ['Space', 'iRacing uses Space (chat / push to talk on many setups): both will get it.'],
    ['F7', 'iRacing uses F7 for its own boxes: both will get it.'],
    ['F11', ''],
    ['Shift+F7', ''],
    ['K', 'A typing key on its own also runs while you type (chat).'],
    ['Shift+-', 'A typing key on its own also runs while you type (chat).'],
    ['NumStar', 'A typing key on its own also runs while you type (chat).'],
    ['Ctrl+K', ''],
    ['Joy1 Button3', ''],
    ['Ctrl+', ''],
    ['', '']
  ];
  for (const [text, want] of rows) assert.equal(K.warning(text, others), want, text);
  // Another binding with the same key comes first.
  assert.equal(K.warning('Ctrl+Shift+M', [{ label: 'move all', text: 'ctrl+shift+m' }]),
    'Ombrik also uses this key for "move all": both will run.');
});

test('state texts and defaults', () => {
  assert.equal(K.STATE_TEXT.shared, 'works (another program uses it too)');
  assert.deepEqual(Object.keys(K.STATE_TEXT).sort(), ['invalid', 'off', 'on', 'pending', 'shared', 'taken']);
  assert.deepEqual(K.DEFAULTS, { hotkey_hide_all: '', hotkey_move_all: '' });
});
