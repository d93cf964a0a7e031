'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');

const R = require('../../../ui/runtime/overlay_resize.js');

const start = { pct: 100, w: 300, h: 100 };

test('corner resize arithmetic', () => {
  const cases = [
    // [what, got, want]
    ['br out by the panel size doubles it', R.scaleOf(start, 'br', 300, 100, { min: 50, max: 300 }), 200],
    ['br doubling is clamped to the maximum', R.scaleOf(start, 'br', 300, 100, { min: 50, max: 150 }), 150],
    ['default limits are 50..200', R.scaleOf(start, 'br', 900, 300), 200],
    ['tl out (up and left) grows the same way', R.scaleOf(start, 'tl', -300, -100, { min: 50, max: 300 }), 200],
    ['tr: right and up', R.scaleOf(start, 'tr', 30, -10), 110],
    ['bl: left and down', R.scaleOf(start, 'bl', -30, 10), 110],
    ['br inwards shrinks, not below the minimum', R.scaleOf(start, 'br', -290, -95), 50],
    ['movement across the diagonal does little', R.scaleOf(start, 'br', 10, -30), 100],
    ['no usable start size: the start percent, rounded', R.scaleOf({ pct: 120.4, w: 0, h: 10 }, 'br', 50, 50), 120],
    ['shift: wider than Auto with no cap stays Auto', R.widthOf({ pct: 100, w: 400 }, 'br', 60), 0],
    ['shift: narrower gives a cap', R.widthOf({ pct: 100, w: 400 }, 'br', -100), 300],
    ['shift: never under 120', R.widthOf({ pct: 100, w: 400 }, 'br', -390), 120],
    ['shift: never over 3000', R.widthOf({ pct: 100, w: 400, cap: 400 }, 'br', 4000), 3000],
    ['shift: with a cap, wider widens it', R.widthOf({ pct: 100, w: 400, cap: 400 }, 'br', 50), 450],
    ['shift: a left corner widens leftwards', R.widthOf({ pct: 100, w: 400 }, 'bl', 100), 300],
    ['shift: in design pixels at 200 %', R.widthOf({ pct: 200, w: 800 }, 'br', -200), 300],
    ['settle: a cap far wider than drawn is Auto', R.settle(500, 400), 0],
    ['settle: within 4 px it stays', R.settle(404, 400), 404],
    ['settle: narrower stays', R.settle(300, 400), 300],
  ];
  for (const [what, got, want] of cases) assert.equal(got, want, what);
});

test('override and saved', () => {
  const section = { size_pct: 100, features: { use_general_size: true, gap: true }, overlay_width_px: 0 };
  const o = R.override(section, { pct: 140, width: null });
  assert.deepEqual(o, { size_pct: 140, features: { use_general_size: false, gap: true }, overlay_width_px: 0 });
  assert.equal(section.size_pct, 100, 'the section itself is not changed');
  assert.deepEqual(R.override({}, { pct: 90, width: 300 }), { size_pct: 90, features: { use_general_size: false }, overlay_width_px: 300 });

  const cases = [
    [{ size_pct: 140, features: { use_general_size: false } }, { pct: 140, width: null }, true],
    [{ size_pct: 140, features: { use_general_size: true } }, { pct: 140, width: null }, false],
    [{ size_pct: 140 }, { pct: 140, width: null }, false],
    [{ size_pct: 130, features: { use_general_size: false } }, { pct: 140, width: null }, false],
    [{ size_pct: 140, features: { use_general_size: false } }, { pct: 140, width: 0 }, true],
    [{ size_pct: 140, features: { use_general_size: false }, overlay_width_px: 300 }, { pct: 140, width: 300 }, true],
    [{ size_pct: 140, features: { use_general_size: false }, overlay_width_px: 300 }, { pct: 140, width: 0 }, false],
  ];
  cases.forEach(([s, ov, want], i) => assert.equal(R.saved(s, ov), want, 'case ' + i));
});
