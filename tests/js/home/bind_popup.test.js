'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const P = require(path.join(__dirname, '..', '..', '..', 'ui', 'home', 'bind_popup.js'));

function memory() {
  const store = {};
  return { getItem: (k) => (k in store ? store[k] : null), setItem: (k, v) => { store[k] = String(v); } };
}

test('the popup asks for what is missing, until Later in this run', () => {
  const rows = [
    [{}, ['move', 'hide']],
    [{ hotkey_move_all: 'Ctrl+Shift+M' }, ['hide']],
    [{ hotkey_move_all: '  ', hotkey_hide_all: 'Ctrl+Shift+H' }, ['move']],
    [{ hotkey_move_all: 'Joy1 Button3', hotkey_hide_all: 'Ctrl+Shift+H' }, []],
    [null, ['move', 'hide']]
  ];
  for (const [shell, want] of rows) {
    assert.deepEqual(P.missing(shell).map((k) => k.id), want, JSON.stringify(shell));
    assert.equal(P.shouldShow(shell, { storage: memory() }), want.length > 0);
  }
  const later = memory();
  later.setItem('ombrik-bind-popup-later', '1');
  assert.equal(P.shouldShow({}, { storage: later }), false);
  assert.deepEqual(P.KEYS.map((k) => k.field), ['hotkey_move_all', 'hotkey_hide_all']);
});
