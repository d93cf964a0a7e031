'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const S = require(path.join(__dirname, '..', '..', '..', 'ui', 'relative/relative_session.js'));

function car(idx, pct, extra) {
  return Object.assign({ idx, lap_dist_pct: pct, est_time_s: pct * 100, est_lap_s: 100, class_id: 1, pit_status: 'track',
    lap: 2, completed_laps: 1, name: 'Driver ' + idx, number: String(idx) }, extra);
}
const live = (cars, extra) => Object.assign({ type: 'frame', t: 10, player_idx: 0, player_mode: 'in_car',
  session: { session_type: 'Race', state: 'racing' }, cars }, extra);
const STILL = live([car(0, 0.5), car(1, 0.6, { class_id: 2 }), car(2, 0.4)]);

test('the hash follows what the overlay draws with, and only that', () => {
  const base = S.hash({}, {});
  assert.match(base, /^[0-9a-f]{8}$/);
  assert.equal(S.hash({ rows_ahead: 4 }, { language: 'es' }), base);
  assert.equal(S.hash({ rows_ahead: 99 }, {}), S.hash({ rows_ahead: 8 }, {}));
  for (const [rel, theme] of [[{ rows_ahead: 3 }, {}], [{}, { time_decimals: 2 }], [{}, { units: 'imperial' }],
    [{}, { delta_sign: 'minus_gains' }], [{}, { overlay_size_pct: 120 }], [{}, { flag_style: 'digi' }]]) {
    assert.notEqual(S.hash(rel, theme), base, JSON.stringify([rel, theme]));
  }
  const a = S.applied({ warn_gap_s: 0.2 }, { time_decimals: 3, text_scale: 1.2 });
  assert.deepEqual([a.settings.warn_gap_s, a.decimals, a.textScale, a.size], [0.5, 3, 1.2, 100]);
});

test('build picks the live frame, the sample or nothing as move mode and the preview say', () => {
  const f = live([car(0, 0.5), car(1, 0.6)]);
  const cases = [
    ['live', {}, { frame: f }, (r) => assert.deepEqual(r.view.rows.map((x) => x.idx), [1, 0])],
    ['no session outside move mode', {}, { sampleFrame: STILL },
      (r) => assert.deepEqual([r.view.visible, r.frame], [false, null])],
    ['preview sample, scroll ignored', {}, { sample: true, sampleFrame: STILL, scroll: 5 },
      (r) => assert.deepEqual([r.frame, r.view.rows.length, r.view.scrolled], [STILL, 3, 0])],
    ['move mode without a live frame draws the sample with every switch on', { features: { visible: false } },
      { editing: true, sampleFrame: STILL }, (r) => assert.deepEqual([r.frame, r.view.visible], [STILL, true])],
    ['move mode with a hidden live view falls back to the sample', { features: { show_in_car: false } },
      { editing: true, frame: live([car(0, 0.5)], { player_mode: 'out_of_car' }), sampleFrame: STILL },
      (r) => assert.deepEqual([r.sampleInEdit, r.liveWhy, r.frame], [true, 'you are not in a car: nothing is drawn until you are', STILL])],
    ['move mode with a live view keeps it', { features: { show_in_car: false } }, { editing: true, frame: f, sampleFrame: STILL },
      (r) => assert.deepEqual([r.liveInEdit, r.frame], [true, f])],
  ];
  for (const [name, rel, opts, check] of cases) check(S.build(rel, {}, opts), name);
});

test('the preview notes say why the live overlay differs from the sample, in order', () => {
  const sample = S.build({}, {}, { sample: true, sampleFrame: STILL });
  const at = (rel, frame) => S.build(rel, {}, { frame });
  const plain = { layout_v: 127, features: { col_logo: false, col_irating: false } };
  const cases = [
    ['no live frame', plain, null, [], ['No live session: the overlay stays hidden, with no text on screen, until a session starts.']],
    ['hidden live', { features: { visible: false } }, live([car(0, 0.5)]), [], ['Hidden live: the Visible switch is off.']],
    ['notice', plain, live([car(0, -1)]), [], ['Live shows \u201CNo lap data yet\u201D.']],
    ['class bar and flag chip', plain, live([car(0, 0.5), car(1, 0.6)], { session: { session_type: 'Race', flags: 0 } }), [],
      ['Hidden live: class bar (single-class session; Hide class bar for one class is on).',
        'Flag shows \u201C\u2014\u201D live: no flag is up in this session.']],
    ['logos and iRating', { layout_v: 127 },
      live([car(0, 0.5, { car_make: 'Alpha', irating: 2000 }), car(1, 0.6, { car_make: 'Beta', class_id: 2 })],
        { session: { session_type: 'Practice', irating_projection: 'no_data' } }), [{ alpha: 'data:image/png;base64,AA' }],
      ['Logos: 1 of 2 live cars have no logo file, so the neutral mark is shown.',
        'iRating change is empty live: no time set yet, or fewer than two rated cars with a time in a class.']],
    ['logo files unknown (no logo map): no car is said to lack one', { layout_v: 127, features: { col_irating: false } },
      live([car(0, 0.5, { car_make: 'Alpha' }), car(1, 0.6, { car_make: 'Beta', class_id: 2 })]), [null], []],
    ['no makes, no countries, empty columns', { layout_v: 127, features: { col_irating: false, col_flag: true, col_last_lap: true,
      col_pit_since: true } }, live([car(0, 0.5, { laps_since_pit: 3 }), car(1, 0.6, { class_id: 2 })]), [],
    ['Logos: no live car has a known make, so no logo is shown.',
      'Country flags are empty live: the feed has no country for these drivers.',
      'Column \u201Clast lap\u201D is empty live: the feed has no value for it yet.']],
  ];
  for (const [name, rel, frame, logo, want] of cases) {
    assert.deepEqual(S.notes(rel, sample, frame ? at(rel, frame) : null, logo.length ? logo[0] : {}), want, name);
  }
});
