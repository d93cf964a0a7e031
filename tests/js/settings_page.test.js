'use strict';
// The settings page's own rules that need no page: what a follow-able number shows,
// the own value a control stores, the Features tooltips and the preview's zoom.
const test = require('node:test');
const assert = require('node:assert/strict');
const P = require('../../ui/settings_page.js');

test('a number shows the general value while it follows it, its own value otherwise', () => {
  const theme = { overlay_size_pct: 130, overlay_opacity_pct: 70, text_scale: 1.25, bg_opacity: 40 };
  const cases = [
    ['size follows', 'size_pct', { size_pct: 90, features: { use_general_size: true } }, theme, 130],
    ['size own', 'size_pct', { size_pct: 90, features: { use_general_size: false } }, theme, 90],
    ['size follows, theme unset', 'size_pct', { size_pct: 90, features: { use_general_size: true } }, {}, 100],
    ['opacity follows', 'opacity_pct', { opacity_pct: 50, features: { use_general_opacity: true } }, theme, 70],
    ['text follows the text scale', 'text_pct', { text_pct: 100, features: { use_general_text: true } }, theme, 125],
    ['own background follows the shared one', 'bg_opacity_pct',
      { bg_opacity_pct: 85, features: { use_shared_bg_opacity: true } }, theme, 40],
    ['shared background unset is 60', 'bg_opacity_pct', { bg_opacity_pct: 85, features: { use_shared_bg_opacity: true } }, {}, 60],
    ['a number without a switch is its own', 'logo_size_pct', { logo_size_pct: 80, features: {} }, theme, 80],
  ];
  for (const [what, key, cur, th, want] of cases) assert.equal(P.shownValue(key, cur, th), want, what);
});

test('an own value turns the follow switch off only where the family has it', () => {
  const cur = { size_pct: 100, features: { use_general_size: true, other: true } };
  assert.deepEqual(P.ownValue(cur, 'size_pct', 120), { size_pct: 120, features: { use_general_size: false, other: true } });
  assert.deepEqual(cur.features.use_general_size, true, 'the old settings are left alone');
  assert.deepEqual(P.ownValue({ text_pct: 100, features: {} }, 'text_pct', 90), { text_pct: 90, features: {} });
});

test('a tooltip is the first sentence, cut to 137 characters and "..." past 140', () => {
  const long = 'a'.repeat(150) + '. Second.';
  const cases = [
    ['Tints your own row. With a bar on its right edge.', 'Tints your own row.'],
    ['No full stop at all', 'No full stop at all'],
    ['Version 1.5 of it. Then more.', 'Version 1.5 of it.'],
    ['x'.repeat(140) + '.', 'x'.repeat(137) + '...'],
    ['x'.repeat(139) + '.', 'x'.repeat(139) + '.'],
    [long, 'a'.repeat(137) + '...'],
    [undefined, ''],
  ];
  for (const [desc, want] of cases) assert.equal(P.tooltip(desc), want, String(desc).slice(0, 30));
});

test('the preview zoom fits the drawing and never enlarges it', () => {
  assert.equal(P.fitZoom(3000, 600), 0.2);
  assert.equal(P.fitZoom(500, 600), 1);
  assert.equal(P.fitZoom(0, 600), 1);
  assert.ok(P.fitZoom(1001, 1000) * 1001 <= 1000);
});
