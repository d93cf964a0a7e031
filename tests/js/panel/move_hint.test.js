'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');

const Hint = require('../../../ui/panel/move_hint.js');
const { fakeBridge } = require('../fakes.js');

const LEAD = 'Drag each overlay to its place, or a corner to resize.';

test('words: the key when one is chosen, where to choose one otherwise', () => {
  const cases = [
    ['Ctrl+Shift+M', { text: LEAD + ' To finish press', key: 'Ctrl+Shift+M' }],
    ['  F9 ', { text: LEAD + ' To finish press', key: 'F9' }],
    ['', { text: LEAD + ' No Move all key yet: choose it in Ombrik, Keys.', key: '' }],
    ['   ', { text: LEAD + ' No Move all key yet: choose it in Ombrik, Keys.', key: '' }],
    [null, { text: LEAD + ' No Move all key yet: choose it in Ombrik, Keys.', key: '' }],
  ];
  for (const [key, want] of cases) assert.deepEqual(Hint.words(key), want, String(key));
});

// Elements by id with text and a hidden flag, as the page has them.
function fakePage() {
  const els = {};
  for (const id of ['text', 'key', 'done']) {
    els[id] = { textContent: '', hidden: false, listeners: {}, addEventListener(t, fn) { this.listeners[t] = fn; } };
  }
  return { getElementById: (id) => els[id] || null, els };
}

test('read takes the key from the shell status; Done ends move mode', async () => {
  let state = JSON.stringify({ settings: { hotkey_move_all: 'Ctrl+M' } });
  const bridge = fakeBridge({
    get_state: () => state,
    read_section: () => '{}',
    move_hint_done: false,
  });
  const doc = fakePage();
  Hint.start({ document: doc, invoke: bridge.invoke, window: {} });
  await Hint.wake();
  assert.equal(doc.els.key.textContent, 'Ctrl+M');
  assert.equal(doc.els.key.hidden, false);

  state = JSON.stringify({ settings: { hotkey_move_all: '' } });
  await Hint.wake();
  assert.equal(doc.els.key.hidden, true);
  assert.match(doc.els.text.textContent, /No Move all key yet/);

  // A failed read leaves what shows.
  state = 'not json';
  await Hint.wake();
  assert.match(doc.els.text.textContent, /No Move all key yet/);

  doc.els.done.listeners.click();
  assert.equal(bridge.named('move_hint_done').length, 1);
});
