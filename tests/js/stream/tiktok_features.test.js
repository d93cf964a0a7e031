'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'stream/tiktok_features.js'));

// A `tiktok` section as the page, its strip drag, the Logos section and the Layout
// regions card leave it.
const saved = {
  title: 'TEAM X',
  brand_strip_pos: 'top', brand_strip_xy: { classic: { x: 40, y: 1200 } }, brand_strip_site: false, brand_strip_on: false,
  assets: { driver_logo: 'a1b2c3d4e5f6' }, game: { driver_logo: { x: 10, y: 20, w: 30 } },
  regions: { classic: { right: { split: 1, boxes: [{ el: 'chat' }] } } }, layout_v2_enabled: false,
  custom_layouts: [{ name: 'Chat', regions: { right: { split: 1, boxes: [{ el: 'chat' }] } }, over: false }],
  class_tint: false, features: { allow_over_gameplay: true },
};
const pick = (n, keys) => Object.fromEntries(keys.map((k) => [k, n[k]]));

test("a save of the section keeps the branding strip's, logos' and layout regions' keys", () => {
  // Where their modules are not loaded the keys are kept as saved.
  const keys = ['brand_strip_pos', 'brand_strip_xy', 'brand_strip_site', 'brand_strip_on', 'assets', 'game', 'regions',
    'layout_v2_enabled', 'custom_layouts', 'class_tint'];
  assert.deepEqual(pick(F.normalize(saved), keys), pick(saved, keys));

  // With them loaded (as on the settings page, whose save writes the normalised section),
  // by their own rules and this page's regions.
  for (const m of ['stream/stream_brand_strip.js', 'runtime/gamelogos_shared.js', 'stream/stream_layout.js',
    'stream/stream_extras.js']) require(path.join(UI, m));
  const n = F.normalize(saved);
  assert.equal(n.brand_strip_pos, 'top');
  assert.deepEqual(n.brand_strip_xy.classic, { x: 40, y: 1200 });
  assert.deepEqual([n.brand_strip_site, n.brand_strip_on, n.class_tint, n.layout_v2_enabled], [false, false, false, false]);
  assert.equal(n.assets.driver_logo, 'a1b2c3d4e5f6');
  assert.deepEqual(n.regions.classic.right.boxes.map((b) => b.el), ['chat'], 'a region only this page has is kept');
  assert.deepEqual(n.custom_layouts.map((l) => l.name), ['Chat']);
  assert.equal(n.features.allow_over_gameplay, true);
  // Read again and saved again, nothing moves.
  assert.deepEqual(F.normalize(JSON.parse(JSON.stringify(n))), n);
});
