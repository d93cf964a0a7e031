'use strict';
// The settings page's own rules that need no page: what a follow-able number shows,
// the own value a control stores, the Features tooltips and the preview's zoom.
const test = require('node:test');
const assert = require('node:assert/strict');
const P = require('../../../ui/settings/settings_page.js');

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

const Preview = require('../../../ui/settings/settings_preview.js');
const PartEditor = require('../../../ui/settings/settings_part_editor.js');

test('the live preview says why nothing is drawn', () => {
  const frame = { type: 'frame' };
  const cases = [
    ['no frame', null, { view: { rows: [] } }, P.TEXT.noLive],
    ['no build', frame, null, P.TEXT.noLive],
    ['not a live frame', { type: 'inputs' }, { view: { rows: [] } }, P.TEXT.noLive],
    ['hidden with a reason', frame, { view: { visible: false, why: 'not in a race' } }, 'Hidden live: not in a race.'],
    ['hidden without one', frame, { view: { show: false } }, 'Hidden live: the overlay is not shown for the current state.'],
    ['shown', frame, { view: { rows: [] } }, null],
  ];
  for (const [what, f, build, want] of cases) assert.equal(Preview.liveNote(f, build), want, what);
});

test('the classes kept from a live view are its class slots, at most 16', () => {
  const slots = Array.from({ length: 20 }, (_, i) => ({ key: 'k' + i, slot: i + 1, id: i, name: 'C' + i, color: '#112233', extra: 1 }));
  const kept = Preview.classesOf({ classSlots: [null].concat(slots) });
  assert.equal(kept.length, 16);
  assert.deepEqual(kept[0], { key: 'k0', slot: 1, id: 0, name: 'C0', color: '#112233' });
  assert.deepEqual(Preview.classesOf({ rows: [] }), []);
});

test('a drawn part\'s tag gives its label, its colours and its other settings', () => {
  const node = (attrs) => ({ getAttribute: (k) => (k in attrs ? attrs[k] : null) });
  const cases = [
    ['colours', { 'data-cl': 'Row', 'data-ct': 'bg divider text' },
      { label: 'Row', fixed: false, tokens: ['bg', 'divider', 'text'], targets: [] }],
    ['with settings that are not colours', { 'data-cl': 'Class bar', 'data-ct': '~class_slots bg ~class_tint_pct' },
      { label: 'Class bar', fixed: false, tokens: ['bg'], targets: ['class_slots', 'class_tint_pct'] }],
    ['the sim\'s own colours', { 'data-cl': 'Flag (not editable)', 'data-fixed': '1' },
      { label: 'Flag', fixed: true, tokens: [], targets: [] }],
  ];
  for (const [what, attrs, want] of cases) assert.deepEqual(PartEditor.describe(node(attrs)), want, what);
  assert.equal(PartEditor.hoverText({ label: 'Flag', fixed: true }), 'Flag \u2014 matches iRacing, not editable');
});
