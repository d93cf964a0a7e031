'use strict';
// What the Telemetry overlay draws from a view: text from a file or the feed stays text,
// and the card is replaced only when its markup changes. What its log line says of the
// reference. And which finished lap the overlay keeps as its best.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { L, R, LEN, UI, reference, lap, frame } = require('./telemetry_fixture.js');
const Render = require(path.join(UI, 'telemetry', 'telemetry_render.js'));
const View = require(path.join(UI, 'telemetry', 'telemetry_view.js'));

const MARKUP = '<img src=x onerror="alert(1)">';

test('names with markup are drawn as text in every view', () => {
  const ref = reference({ name: MARKUP });
  const rec = L.recorder();
  rec.cur = lap([120.6, 999.5]);
  const f = frame({ player_lap_dist_pct: 1500 / LEN, track_name: MARKUP });
  for (const view of ['brake', 'coach', 'pulse', 'ribbon']) {
    for (const layout of ['compact', 'expanded']) {
      const html = Render.html(L.compute(f, { view, layout }, { ref, rec, now: 0 }));
      assert.ok(html.length > 0, view + ' ' + layout);
      assert.ok(!html.includes('<img'), view + ' ' + layout + ' keeps no markup of the name');
    }
  }
  const pulse = Render.html(L.compute(f, { view: 'pulse' }, { ref, rec, now: 0 }));
  assert.ok(pulse.includes('&lt;img src=x onerror=&quot;alert(1)&quot;&gt;'), 'the reference name shows as text');
  const note = Render.html(L.compute(f, { view: 'brake' }, { rec, now: 0 }));
  assert.ok(note.includes('No reference lap for &lt;img'), 'the track name in the note shows as text');
  assert.equal(Render.html(L.compute(null, { view: 'brake' }, {})), '', 'a hidden view draws nothing');
});

test('the card is replaced only when its markup changed', () => {
  let writes = 0;
  const panel = {
    firstChild: null,
    set innerHTML(v) { writes++; this.firstChild = v ? { v } : null; },
  };
  const view = L.compute(frame(), { view: 'inputs' }, {});
  assert.equal(Render.draw(null, panel, view), true);
  assert.equal(Render.draw(null, panel, view), false);
  assert.equal(Render.draw(null, panel, Object.assign({}, view, { flash: 'up' })), true);
  panel.firstChild = null;
  assert.equal(Render.draw(null, panel, Object.assign({}, view, { flash: 'up' })), true, 'an emptied panel is drawn again');
  assert.equal(writes, 3);
  assert.deepEqual([12.4, -7.6, 0, 0.3, null].map(Render.degText), ['L 12\u00B0', 'R 8\u00B0', '0\u00B0', '0\u00B0', '\u2013']);
});

test('the kept best lap: only a lap faster than the stored one and every lap kept this session', () => {
  const cases = [
    ['nothing stored yet', 80, null, null, true],
    ['slower than the stored lap', 80, { lap_s: 79.5 }, null, false],
    ['as fast as the stored lap', 80, { lap_s: 80 }, null, false],
    ['faster than the stored lap', 79, { lap_s: 79.5 }, null, true],
    ['a stored lap without a time', 80, { lap_s: null }, null, true],
    ['slower than one kept this session', 80, null, 79.9, false],
    ['faster than one kept this session', 79.8, { lap_s: 81 }, 79.9, true],
    ['no time', null, null, null, false]
  ];
  for (const [what, lapS, stored, saved, want] of cases) assert.equal(View.bestWanted(lapS, stored, saved), want, what);
  // The lap is kept under the id of the track and car, the same id every time.
  const id = R.bestId({ track_id: 7, track_name: 'Test Ring', car_path: 'testcar', car_name: 'Test Car' });
  assert.equal(id, 'ombrik-best-id-7-testcar');
});

test("the log line of the Inputs view standing in for a coaching view gives the reference's real state", () => {
  const garage = frame({ is_on_track: false });
  const rec = L.recorder();
  const cases = [
    // [what, settings, ctx, the notice's end]
    ['a chosen reference still loading', { view: 'brake' }, { refWhy: 'the reference is loading' },
      'inputs expanded gear 4 speed 180 (the reference is loading) |src=player'],
    ['a chosen file that failed its check', { view: 'coach' }, { refWhy: 'the reference file could not be read' },
      'inputs expanded gear 4 speed 180 (the reference file could not be read) |src=player'],
    ['none stored for this track and car', { view: 'brake' }, { refWhy: 'no reference for this track and car' },
      'inputs expanded gear 4 speed 180 (no reference for this track and car) |src=player'],
    ['the Inputs view chosen, without a reference', { view: 'inputs' }, { refWhy: 'the reference is loading' },
      'inputs expanded gear 4 speed 180 |src=player'],
    ['a reference in use', { view: 'brake' }, { ref: reference() }, /^brake expanded \S+ \S+ \|src=player$/]
  ];
  for (const [what, st, ctx, want] of cases) {
    const notice = View.describe(L.compute(garage, st, Object.assign({ rec, now: 0 }, ctx))).notice;
    const text = notice.replace(/^telemetry: /, '');
    if (want instanceof RegExp) assert.match(text, want, what);
    else assert.equal(text, want, what);
  }
});
