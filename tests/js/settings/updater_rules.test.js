'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const R = require(path.join(__dirname, '..', '..', '..', 'ui', 'settings', 'updater_rules.js'));

const OFFER = { state: 'available', available: '0.0.168', required: false };
const st = (extra) => R.status(Object.assign({}, OFFER, extra));

test('state lines', () => {
  const cases = [
    [{ state: 'idle', available: null }, 'Ombrik is up to date'],
    [{ state: 'available' }, 'Ombrik 0.0.168 is ready'],
    [{ state: 'later' }, 'Ombrik 0.0.168 is ready'],
    [{ state: 'ready' }, 'Ombrik 0.0.168 is downloaded and checked'],
    [{ state: 'pending_close' }, 'Will install when you close Ombrik'],
    [{ state: 'pending_next' }, 'It will be installed the next time Ombrik starts'],
    [{ state: 'paused' }, 'Updates are paused for now'],
    [{ state: 'no_key' }, 'Updates are not set up yet'],
    [{ state: 'error' }, "Couldn't check for updates. Ombrik keeps working."],
    [{ state: 'something_new' }, 'Ombrik is up to date'],
  ];
  for (const [extra, line] of cases) assert.equal(R.stateLine(st(extra)), line, extra.state);
  // A failed or unreadable read counts as an error, not as up to date.
  for (const raw of [null, 'text', [], undefined]) assert.equal(R.status(raw).state, 'error', String(raw));
});

test('card buttons', () => {
  const texts = (extra) => R.buttons(st(extra)).map((b) => b.text);
  const cases = [
    [{ state: 'idle', available: null }, ['Check now']],
    [{ state: 'available' }, ['Update now', 'Later', 'Check now']],
    [{ state: 'available', required: true }, ['Update now', 'Check now']],
    [{ state: 'later' }, ['Update now', 'Check now']],
    [{ state: 'ready' }, ['Install now', 'Install on next launch', 'Later', 'Check now']],
    [{ state: 'pending_next' }, ['Install now', 'Later', 'Check now']],
    [{ state: 'pending_close' }, ['Check now']],
    [{ state: 'idle', available: null, go_back: '0.0.166' }, ['Go back to 0.0.166', 'Check now']],
  ];
  for (const [extra, want] of cases) assert.deepEqual(texts(extra), want, JSON.stringify(extra));
  const back = (offer) => R.buttons(st({ state: 'idle', go_back: '0.0.166', go_back_offer: offer })).find((b) => b.op === 'go-back');
  assert.deepEqual([back(true).plain, back(false).plain], [true, false]);
});

test('banners', () => {
  const shape = (extra, where) => {
    const b = R.banner(st(extra), where);
    return b && [b.title, b.version, b.note, b.buttons.map((x) => x.text).join('|')];
  };
  const NEW = 'New update available';
  const cases = [
    [{ state: 'idle', available: null }, 'home', null],
    [{ state: 'paused' }, 'shared', null],
    [{ state: 'available', available: null }, 'shared', null],
    [{ state: 'available' }, 'home', [NEW, '0.0.168', '', 'Update now']],
    [{ state: 'available' }, 'shared', [NEW, '0.0.168', '', 'Update now|Next launch']],
    [{ state: 'later', required: true }, 'shared', ['Update required', '0.0.168', '', 'Update now|Next launch']],
    [{ state: 'ready' }, 'home', [NEW, '0.0.168', '', 'Install now|Install on next launch']],
    [{ state: 'ready' }, 'shared', [NEW, '0.0.168', '', 'Install now|Next launch']],
    [{ state: 'pending_next' }, 'home', [NEW, '0.0.168', 'It will be installed the next time Ombrik starts', 'Install now']],
    [{ state: 'pending_next' }, 'shared', [NEW, '0.0.168', 'It will be installed the next time Ombrik starts', 'Install now']],
    [{ state: 'pending_close' }, 'shared', [NEW, '0.0.168', 'Will install when you close Ombrik', '']],
  ];
  for (const [extra, where, want] of cases) assert.deepEqual(shape(extra, where), want, `${extra.state} ${where}`);
});

test('one automatic download per version, none after Later', () => {
  const offer = st({});
  const steps = [
    [null, 'available', true],
    [R.remember(null, 'downloaded', '0.0.168'), 'the same version again', false],
    [R.remember(null, 'later', '0.0.168'), 'put off', false],
    [R.remember(null, 'downloaded', '0.0.167'), 'an older one was downloaded', true],
    [{ downloaded: 'junk', later: [3] }, 'an unreadable memory', true],
  ];
  for (const [mem, what, want] of steps) assert.equal(R.autoDownload(mem, offer), want, what);
  for (const state of ['later', 'ready', 'idle']) assert.equal(R.autoDownload(null, st({ state })), false, state);
  // Remembering twice keeps one entry, and the memory stays short.
  let m = R.remember(R.remember(null, 'later', 'a'), 'later', 'a');
  assert.deepEqual(m.later, ['a']);
  for (let i = 0; i < 40; i++) m = R.remember(m, 'downloaded', 'v' + i);
  assert.equal(m.downloaded.length, 20);
  assert.equal(m.downloaded[19], 'v39');
});

test('when a check is due', () => {
  const now = 10 * 3600000;
  const cases = [
    [null, 'hour', true],
    ['', 'hour', true],
    ['not a time', 'focus', true],
    [String(now - 3600000), 'hour', true],
    [String(now - 3600000 + 1), 'hour', false],
    [String(now - 900000), 'focus', true],
    [String(now - 900000 + 1), 'focus', false],
    [String(now - 900000), 'hour', false],
    [String(now + 60000), 'hour', true],
  ];
  for (const [last, kind, want] of cases) assert.equal(R.checkDue(last, now, kind), want, `${last} ${kind}`);
});

test('the logo pack note', () => {
  const cases = [
    [{ stage: 'download', pct: 40 }, true, 'Car logos: downloading the logo pack\u2026 40%'],
    [{ stage: 'install', pct: 0 }, true, 'Car logos: checking and installing\u2026'],
    [{ done: true, ok: true, changed: true, count: 10 }, true, 'Car logos: installed (10 logos).'],
    [{ done: true, ok: true, changed: false, count: 10 }, true, 'Car logos: up to date (10 logos).'],
    [{ done: true, ok: false, error: 'the pack cannot be read' }, true,
      'Car logos: the pack cannot be read. The overlays use the neutral marks; Ombrik tries again in 5 minutes.'],
    [{ done: true, ok: false }, true, 'Car logos: not available. The overlays use the neutral marks; Ombrik tries again in 5 minutes.'],
    [null, true, 'Car logos: checking for the logo pack\u2026'],
    [{ done: true, ok: true, count: 10 }, false, 'Car logos: no logo pack URL set (Beta settings). The overlays use the neutral marks.'],
  ];
  for (const [status, url, want] of cases) assert.equal(R.logoNote(status, url), want, JSON.stringify(status));
});

test('report outcomes', () => {
  const cases = [
    [null, 'No answer from the bug report helper after 90 s. Check your connection and try again.', false],
    [{ stage: 'send', pct: 60 }, 'No answer from the bug report helper after 90 s. Check your connection and try again.', false],
    [{ done: true, ok: true, sent: true }, 'Thanks: the report was sent.', true],
    [{ done: true, ok: true, sent: true, screenshot: 'failed' },
      'Thanks: the report was sent. The screenshot could not be taken, so it went without one.', true],
    [{ done: true, ok: false, error: 'too_many', saved: '/a/reports/r.json' },
      'Too many reports in one hour. Try again later. It is saved on this PC in /a/reports/r.json.', true],
    [{ done: true, ok: false, error: 'too_many' }, 'Too many reports in one hour. Try again later.', false],
    [{ done: true, ok: false, sent: false, saved: '/a/r.json' }, 'Could not send it (offline). It is saved on this PC in /a/r.json.', true],
    [{ done: true, ok: false, error: 'disk full' }, 'Could not send the report: disk full.', false],
    [{ done: true, ok: false }, 'Could not send the report: unknown error.', false],
  ];
  for (const [status, text, kept] of cases) {
    const out = R.reportOutcome(status);
    assert.deepEqual([out.text, out.kept], [text, kept], JSON.stringify(status));
  }
});

test('Beta settings addresses', () => {
  const cases = [
    [{ a: 'http://x' }, null],
    [{ a: 'https://' }, null],
    [{ a: 'https://a b' }, null],
    [{ a: 'ftp://x.zip' }, null],
    [{ a: '', b: '   ' }, { a: null, b: null }],
    [{ a: ' https://x.example/p.zip ', b: '' }, { a: 'https://x.example/p.zip', b: null }],
    [{ a: 'https://ok.example', b: 'http://no' }, null],
  ];
  for (const [values, patch] of cases) {
    const r = R.addresses(values);
    assert.deepEqual([r.ok, r.patch], [patch !== null, patch], JSON.stringify(values));
  }
});

test('release notes in the page language only', () => {
  const cases = [
    ['en', 'Faster start.', 'Arranque rápido.', ['Faster start.']],
    ['es', 'Faster start.', 'Arranque rápido.', ['Arranque rápido.']],
    ['es', 'Faster start.', '', ['Faster start.']],
    ['en', '', 'Arranque rápido.', ['Arranque rápido.']],
    ['es', '', '', []]
  ];
  for (const [lang, en, es, want] of cases) {
    assert.deepEqual(R.notes({ notes_en: en, notes_es: es }, lang), want, lang + ' ' + JSON.stringify([en, es]));
  }
});
