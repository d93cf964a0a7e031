'use strict';
// The settings page's rules for stored laps: a pin the section could not keep is never
// made, an import takes the live session's ids only where its fields name the session's
// track and car, and the track-length line of an import.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { UI, reference } = require('./telemetry_fixture.js');
const L = require(path.join(UI, 'telemetry', 'telemetry_library.js'));

const SESSION = { track_id: 7, track_name: 'Test Ring', car_path: 'testcar', car_name: 'Test Car', length_m: 2000 };

test('a new pin makes room by dropping pins of laps no longer stored, else is refused', () => {
  const full = {};
  for (let i = 0; i < 200; i++) full['name:t' + String(i).padStart(3, '0') + '|car'] = 'lap-' + i;
  const stored = Object.values(full).map((id) => ({ id }));
  const oneGone = stored.filter((m) => m.id !== 'lap-150');
  const cases = [
    ['room left', { a: 'x' }, 'id:7|testcar', 'new', stored, { pins: { a: 'x', 'id:7|testcar': 'new' } }],
    ['full, one names a lap no longer stored', full, 'id:7|testcar', 'new', oneGone, 'pruned'],
    ['full of stored laps', full, 'id:7|testcar', 'new', stored, { why: L.TEXT.pinsFull }],
    ['full, the key already pinned', full, 'name:t010|car', 'new', stored, 'replaced'],
    ['a key the section would drop', {}, 'x'.repeat(161), 'new', stored, { why: L.TEXT.pinKeyLong }],
  ];
  for (const [what, pins, key, id, metas, want] of cases) {
    const got = L.pinsWith(pins, key, id, metas);
    if (want === 'pruned') {
      assert.equal(Object.keys(got.pins).length, 200, what);
      assert.equal(got.pins[key], id, what);
      assert.ok(!Object.values(got.pins).includes('lap-150'), what);
    } else if (want === 'replaced') {
      assert.equal(Object.keys(got.pins).length, 200, what);
      assert.equal(got.pins[key], id, what);
    } else {
      assert.deepEqual(got, want, what);
    }
  }
  assert.equal(Object.keys(full).length, 200, 'the saved pins are left as they were');
});

test('an import takes the session\'s track id and car path only for the session\'s own names', () => {
  const lap = reference({ id: '', name: 'long lap', track: '', track_id: null, car: '', car_path: '' });
  const cases = [
    ['the session\'s names', { name: 'My lap', track: 'Test Ring', car: 'Test Car' }, SESSION,
      { track: 'Test Ring', track_id: 7, car: 'Test Car', car_path: 'testcar' }],
    ['an empty track is the session\'s', { name: 'My lap', track: ' ', car: 'Other' }, SESSION,
      { track: 'Test Ring', track_id: 7, car: 'Other', car_path: '' }],
    ['another track keeps no id', { name: 'My lap', track: 'Other Ring', car: 'Test Car' }, SESSION,
      { track: 'Other Ring', track_id: null, car: 'Test Car', car_path: 'testcar' }],
    ['no session: as typed', { name: 'My lap', track: '', car: 'Test Car' }, null,
      { track: '', track_id: null, car: 'Test Car', car_path: '' }],
  ];
  for (const [what, fields, session, want] of cases) {
    const m = L.prepared(lap, fields, session, 1700000012345).meta;
    assert.deepEqual({ track: m.track, track_id: m.track_id, car: m.car, car_path: m.car_path }, want, what);
    assert.deepEqual([m.id, m.name, m.created], ['my-lap-00012345', 'My lap', 1700000012345], what);
  }
  const withPath = reference({ car_path: 'gt3' });
  assert.equal(L.prepared(withPath, { name: 'x', track: 'Test Ring', car: 'Test Car' }, SESSION, 1).meta.car_path, 'gt3',
    'the lap\'s own car path stays');
  const long = L.prepared(lap, { name: 'n'.repeat(80), track: 't'.repeat(80), car: '' }, null, 1).meta;
  assert.deepEqual([long.name.length, long.track.length, long.id], [60, 64, 'n'.repeat(40) + '-1']);
  assert.equal(L.prepared(lap, { name: '  ', track: '', car: '' }, null, 5).meta.name, 'Reference');
  assert.equal(lap.meta.name, 'long lap', 'the parsed lap is left as it was');
});

test('the track line of an import against the live track', () => {
  const cases = [
    [2029, SESSION, { ok: true, text: 'Track: matches this session (2000 m).' }],
    [2080, SESSION, { ok: false, text: 'Track: this lap is 2080 m, this session\'s track is 2000 m. Check it is the same track and layout.' }],
    [2080, null, null],
    [null, SESSION, null],
    [2080, Object.assign({}, SESSION, { length_m: null }), null],
  ];
  for (const [len, session, want] of cases) assert.deepEqual(L.trackLine(len, session), want, `${len} ${JSON.stringify(session)}`);
});
