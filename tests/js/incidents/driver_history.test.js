'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const H = require(path.join(UI, 'incidents/driver_history.js'));
const { fakeClock } = require(path.join(__dirname, '..', 'fakes.js'));

const NOW = new Date(2026, 11, 14, 20, 30).getTime();

function frame(t, cars, session) {
  return {
    type: 'frame', t, player_idx: 0, track_name: 'Lakeside',
    session: Object.assign({ session_id: 9, session_num: 2, session_type: 'Race' }, session),
    cars: [{ idx: 0, lap: 6, cust_id: 1 }].concat(cars),
  };
}
const rival = (extra) => Object.assign({ idx: 3, cust_id: 555, name: 'Ana Ruiz', number: '31', lap: 5, results_incidents: -1 }, extra);
const entry = { idx: 3, number: '31', name: 'Ana Ruiz', lap: 4, session_time: 812.25, cust_id: 555 };

test('a contact makes the driver watched and keeps it in the session', () => {
  const h = H.create('');
  assert.equal(h.contact(entry, frame(812, [rival()]), NOW), true);
  assert.equal(h.contact(Object.assign({}, entry, { cust_id: null }), frame(812, []), NOW), false);
  assert.deepEqual(h.get(555), {
    cust_id: 555, name: 'Ana Ruiz', number: '31', watched: true,
    sessions: [{ key: '9|2', date: '2026-12-14', track: 'Lakeside', series: null, session_type: 'Race', session_num: 2,
      contacts: [{ lap: 6, session_time: 812.25 }], results: [], last_inc: null }],
  });
  assert.equal(h.dirty, true);
});

test('observe: the first published total is a base, each rise is one event', () => {
  const h = H.create({ v: 1, drivers: {} });
  h.watch(555);
  const totals = [-1, 2, 2, 4, 3, 7];
  totals.forEach((n, i) => h.observe(frame(100 + i, [rival({ results_incidents: n, lap: 10 + i })]), NOW));
  const s = h.get(555).sessions[0];
  assert.deepEqual(s.results, [
    { from: 2, to: 4, lap: 13, session_time: 103, approx: true },
    { from: 3, to: 7, lap: 15, session_time: 105, approx: true },
  ]);
  assert.equal(s.last_inc, 7);
  // A driver who is not watched is left alone; names and numbers follow the frame, cut.
  h.observe(frame(200, [rival({ cust_id: 777 }), rival({ name: 'x'.repeat(80), number: '12345' })]), NOW);
  assert.equal(h.get(777), null);
  assert.deepEqual([h.get(555).name.length, h.get(555).number], [64, '1234']);
});

test('a driver keeps 50 sessions, the oldest dropped', () => {
  const h = H.create({ v: 1, drivers: {} });
  h.watch(555);
  for (let n = 1; n <= 51; n++) h.observe(frame(1, [rival()], { session_id: n }), NOW);
  const keys = h.get(555).sessions.map((s) => s.key);
  assert.equal(keys.length, 50);
  assert.deepEqual([keys[0], keys[49]], ['2|2', '51|2']);
});

test('a file without drivers starts empty; the card counts events only', () => {
  for (const bad of ['{', '[]', '{"v":1}', '{"drivers":[]}', null]) assert.deepEqual(JSON.parse(H.create(bad).json().text), { v: 1, drivers: {} });
  const h = H.create(JSON.stringify({ v: 1, drivers: { 555: { cust_id: 555, name: 'Ana', number: '31', watched: true, sessions: [
    { key: '1|2', date: '2026-11-01', contacts: [{}, {}], results: [{}] },
    { key: '2|2', date: '2026-11-08', contacts: [], results: [] },
    { key: '9|2', date: '2026-12-14', contacts: [{}], results: [{}, {}, {}] },
  ] } } }));
  assert.deepEqual(h.card(555, '9|2'), {
    cust_id: 555, name: 'Ana', number: '31', contacts: 3, sessions_with_contacts: 2, sessions_seen: 3,
    contacts_session: 1, incidents_session: 3,
  });
  assert.equal(h.card(9, '9|2'), null);
  assert.deepEqual(h.page(0, '9|2').cards.map((c) => c.cust_id), [555]);
  assert.equal(h.forget(555), true);
  assert.equal(h.page(0, '').total, 0);
});

test('changes are saved at most once every 5 s', async () => {
  const clock = fakeClock(NOW);
  const saves = [];
  const flush = () => new Promise((resolve) => setImmediate(resolve));
  const h = H.create('{}');
  const save = H.saver(h, { invoke: (n, a) => { saves.push([n, JSON.parse(a.json)]); return true; }, now: clock.now });
  for (let i = 0; i < 5; i++) {
    h.contact(Object.assign({}, entry, { session_time: i }), frame(i, [rival()]), clock.now());
    save();
    clock.advance(900);
    await flush();
  }
  assert.equal(saves.length, 1);
  clock.advance(600);
  save();
  await flush();
  assert.equal(saves.length, 2);
  assert.equal(saves[1][1].drivers['555'].sessions[0].contacts.length, 5);
  clock.advance(6000);
  save();
  await flush();
  assert.equal(saves.length, 2, 'nothing changed');
});

test('the saved text is the whole history after every kind of change', () => {
  const doc = { v: 1, drivers: {
    7: { cust_id: 7, name: 'Old', number: '5', watched: true },
    8: { cust_id: 8, name: 'Gone', number: '6', watched: true, sessions: [] },
  }, note: 'kept' };
  const h = H.create(doc);
  const steps = [
    ['nothing changed yet', () => {}],
    ['a contact', () => h.contact(entry, frame(812, [rival()]), NOW)],
    ['a first published total', () => h.observe(frame(813, [rival({ results_incidents: 2 })]), NOW)],
    ['a rise', () => h.observe(frame(814, [rival({ results_incidents: 4, lap: 7 })]), NOW)],
    ['a new name and number', () => h.observe(frame(815, [rival({ name: 'Ana R. "Zoë"', number: '9' })]), NOW)],
    ['a driver without sessions seen', () => h.observe(frame(816, [rival({ idx: 4, cust_id: 7 })]), NOW)],
    ['a driver watched', () => h.watch(900, { name: 'Nuevo', number: '12' })],
    ['the driver changed by whoever asked for it', () => { h.get(555).name = 'Changed'; }],
    ['a card and a page asked', () => { h.card(555, '9|2'); h.page(0, '9|2'); }],
    ['a driver forgotten', () => h.forget(8)],
    ['a driver put in place of another', () => { doc.drivers[900] = { cust_id: 900, name: 'Other', watched: false }; }],
    ['the 51st session', () => {
      for (let n = 100; n <= 150; n++) h.observe(frame(1, [rival()], { session_id: n }), NOW);
    }],
  ];
  for (const [what, step] of steps) {
    step();
    assert.equal(h.json().text, JSON.stringify(doc), what);
  }
});

test('a history that would pass the save limit drops its oldest sessions first', () => {
  const pad = 'x'.repeat(400);
  const drivers = {};
  for (let d = 0; d < 200; d++) {
    drivers[d + 1] = { cust_id: d + 1, name: 'D' + d, number: '1', watched: true, sessions: [] };
    for (let s = 0; s < 50; s++) {
      const date = '2026-' + String(1 + (s % 12)).padStart(2, '0') + '-' + String(1 + (d % 28)).padStart(2, '0');
      drivers[d + 1].sessions.push({ key: d + '|' + s, date, contacts: [{ lap: 1, session_time: 1, note: pad }], results: [] });
    }
  }
  // Whose sessions are all in the oldest month goes entirely.
  drivers[999] = { cust_id: 999, name: 'Old', number: '2', watched: true, sessions: [{ key: 'o', date: '2025-01-01', contacts: [] }] };
  const doc = { v: 1, drivers };
  const h = H.create(doc);
  const out = h.json();
  assert.equal(out.trimmed, true);
  assert.equal(out.text, JSON.stringify(doc));
  const bytes = H.utf8Bytes(out.text);
  assert.ok(bytes <= H.TRIM_TO_BYTES && bytes > H.TRIM_TO_BYTES - 100000, String(bytes));
  const kept = JSON.parse(out.text).drivers;
  assert.equal(kept[999], undefined);
  const dates = Object.values(kept).flatMap((d) => d.sessions.map((s) => s.date)).sort();
  assert.ok(dates[0] >= '2026-02', dates[0]);
  assert.equal(H.create({ v: 1, drivers: { 1: drivers[1] } }).json().trimmed, false);
});

test('a history is trimmed only once its text passes the save limit by a byte', () => {
  // Members before and after the drivers, and texts of two, three and four bytes a
  // character, so that every part of the count is in the sum.
  const sized = (bytes) => {
    const doc = { note: 'é€', drivers: { 1: { name: '🏁', sessions: [{ date: '2026-01-01', pad: '' }] }, 2: { n: 'ü', sessions: [] } }, v: 1 };
    doc.drivers[1].sessions[0].pad = 'x'.repeat(bytes - Buffer.byteLength(JSON.stringify(doc)));
    return doc;
  };
  for (const [bytes, trimmed] of [[H.SAVE_MAX_BYTES, false], [H.SAVE_MAX_BYTES + 1, true]]) {
    const doc = sized(bytes);
    assert.equal(Buffer.byteLength(JSON.stringify(doc)), bytes);
    assert.equal(H.create(doc).json().trimmed, trimmed, String(bytes));
    // The same size reached by a change after a save: one driver's part made again,
    // the others' taken from the save before.
    const h = H.create(sized(bytes - 4));
    assert.equal(h.json().trimmed, false);
    h.get(2).n = 'ü€x';
    assert.equal(h.json().trimmed, trimmed, 'after a change, ' + bytes);
  }
});
