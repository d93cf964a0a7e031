'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
require(path.join(UI, 'standings/standings_demo.js'));
const S = require(path.join(UI, 'standings/standings_session.js'));
const Demo = globalThis.StandingsDemo;

test('the preview and move mode without a live session draw the sample; move mode with one draws it', () => {
  const sample = S.build({}, {}, { sample: true });
  assert.equal(sample.view.rows.filter((r) => r.kind === 'me').length, 1);
  assert.deepEqual(sample.view.carCount, { shown: 10, total: 14 });
  const moving = S.build({}, {}, { editing: true, frame: null });
  assert.equal(moving.view.rows.length, sample.view.rows.length);
  const live = Demo.frame();
  live.cars = live.cars.slice(0, 5);
  assert.equal(S.build({}, {}, { editing: true, frame: live }).view.carCount.total, 5);
  assert.equal(S.build({}, {}, { frame: null }).view.visible, false);
});

test('the hash follows what is applied, not how it was saved', () => {
  const base = S.hash({ other_shown: 3 }, { units: 'metric' });
  const cases = [
    ['a value that normalises the same', { other_shown: 3.2 }, { units: 'metric' }, true],
    ['an unknown key', { other_shown: 3, junk: 1 }, { units: 'metric' }, true],
    ['another number', { other_shown: 4 }, { units: 'metric' }, false],
    ['other units', { other_shown: 3 }, { units: 'imperial' }, false],
    ['another general size', { other_shown: 3 }, { units: 'metric', overlay_size_pct: 120 }, false],
  ];
  for (const [name, st, th, same] of cases) assert.equal(S.hash(st, th) === base, same, name);
  assert.match(base, /^[0-9a-f]{8}$/);
});

test('frames of one section and theme normalise the section no more after the first', () => {
  const F = require(path.join(UI, 'standings/standings_features.js'));
  const plain = F.normalize;
  let calls = 0;
  F.normalize = (raw) => { calls += 1; return plain(raw); };
  try {
    const section = { other_shown: 3 };
    const theme = { units: 'metric' };
    const frames = [0, 1, 2, 3].map(() => Demo.frame());
    S.build(section, theme, { frame: frames[0] });
    const first = calls;
    const views = frames.slice(1).map((f) => S.build(section, theme, { frame: f }).view);
    assert.equal(calls, first, 'no normalising on the later frames');
    assert.equal(views[2].rows.length, S.build({ other_shown: 3 }, theme, { frame: Demo.frame() }).view.rows.length);
  } finally {
    F.normalize = plain;
  }
});
