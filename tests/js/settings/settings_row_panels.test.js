'use strict';
// The logos panel's lines from the shell's answers.
const test = require('node:test');
const assert = require('node:assert/strict');
const R = require('../../../ui/settings/settings_row_panels.js');

test('the logos folder line and the Open logos folder message', () => {
  const status = [
    ['one logo', JSON.stringify({ count: 1, dir: '/a/logos', exists: true }), { ok: true, text: '1 logo found: /a/logos' }],
    ['none yet, no folder', JSON.stringify({ count: 0, dir: '/a/logos', exists: false }),
      { ok: true, text: '0 logos found (folder not created yet): /a/logos' }],
    ['several', { count: 12, dir: 'C:\\x', exists: true }, { ok: true, text: '12 logos found: C:\\x' }],
    ['not an answer', 'oops', { ok: false, text: 'Could not read the logos folder: no answer' }],
  ];
  for (const [what, answer, want] of status) assert.deepEqual(R.logosStatus(answer), want, what);

  const opened = [
    ['opened', JSON.stringify({ ok: true, dir: '/a/logos' }), { ok: true, text: 'Opened /a/logos' }],
    ['refused', JSON.stringify({ ok: false, dir: '/a/logos', error: 'could not start the file manager' }),
      { ok: false, text: 'Could not open the logos folder: could not start the file manager' }],
    ['no answer', null, { ok: false, text: 'Could not open the logos folder: no answer' }],
  ];
  for (const [what, answer, want] of opened) assert.deepEqual(R.openedText(answer), want, what);
});
