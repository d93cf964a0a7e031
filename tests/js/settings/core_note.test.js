'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { settle } = require('../fakes.js');

const CoreNote = require('../../../ui/settings/core_note.js');

// A read asked while another is on its way is not dropped: the one on its way may have
// been answered before the change that was just signalled.
test('a signal during a read has the section read again once that read is answered', async () => {
  const answers = [];
  const asks = [];
  const invoke = (name, args) => { asks.push(args.name); return new Promise((resolve) => answers.push(resolve)); };
  const note = { textContent: '', hidden: true, classList: { contains: () => false, toggle() {} } };
  const doc = { getElementById: (id) => (id === 'core-note' ? note : null) };
  let signal = null;
  const follow = (fn) => { signal = fn; return 1; };
  CoreNote.start({ invoke, document: doc, follow, clearInterval() {} });
  assert.equal(asks.length, 1);

  signal();  // the port moved while the first read was on its way
  assert.equal(asks.length, 1, 'one read at a time');
  answers.shift()(JSON.stringify({ port: 8775, wanted_port: 8775 }));
  await settle();
  assert.equal(asks.length, 2, 'read again after the signal');
  answers.shift()(JSON.stringify({ port: 8776, wanted_port: 8775 }));
  await settle();
  assert.match(note.textContent, /Port 8775 was in use, Ombrik is using 8776/);
});
