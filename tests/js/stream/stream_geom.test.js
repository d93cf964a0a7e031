'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const G = require(path.join(__dirname, '..', '..', '..', 'ui', 'stream', 'stream_geom.js'));

const xywh = (r) => [r.x, r.y, r.w, r.h];
const right = (r) => r.x + r.w;
const bottom = (r) => r.y + r.h;
const overlap = (a, b) => a.x < right(b) && b.x < right(a) && a.y < bottom(b) && b.y < bottom(a);

test('geom: design width, zoom and the parts that follow the page size', () => {
  const rows = [
    // [size, box %, what to read, expected]
    ['4x3', 100, (g) => [g.W, g.H, g.zoom, g.game.w], [1440, 1080, 1, 1028]],
    ['16x9', undefined, (g) => [g.W, g.zoom, xywh(g.camera), xywh(g.column)], [1920, 1, [1536, 80, 368, 207], [1536, 299, 368, 541]]],
    ['16x9_1440', 100, (g) => [g.W, g.H, g.zoom, g.pageW, g.pageH], [1920, 1080, 4 / 3, 2560, 1440]],
    ['21x9', 100, (g) => [g.W, xywh(g.dock), xywh(g.ir), g.game.w], [2560, [16, 852, 2528, 148], [2408, 852, 136, 148], 2148]],
    ['21x9_1440', 100, (g) => [g.W, g.zoom], [2580, 4 / 3]],
    ['32x9', 100, (g) => [g.W, g.footer.w, g.camera.x], [3840, 3808, 3456]],
    ['16x10', 100, (g) => [g.W, g.dock.w, g.zoom], [1728, 1696, 1200 / 1080]],
    [true, 100, (g) => [g.aspect, g.W], ['21x9', 2560]],
    ['', 100, (g) => [g.aspect, g.W], ['16x9', 1920]],
    ['ultrawide', 100, (g) => [g.aspect, g.W], ['16x9', 1920]],
    [null, 100, (g) => [g.aspect, g.W], ['16x9', 1920]],
    // The column widens into the gameplay window and never past its limits.
    ['16x9', 150, (g) => [g.camera.w, g.column.x, g.game.w], [552, 1352, 1324]],
    ['16x9', 400, (g) => [g.camera.w, g.column.w], [552, 552]],
    ['16x9', 10, (g) => [g.camera.w, g.column.x, g.game.w], [294, 1610, 1582]],
    ['16x9', '120', (g) => [g.camera.w], [442]],
    ['16x9', 'wide', (g) => [g.camera.w], [368]],
    ['16x9', NaN, (g) => [g.camera.w], [368]],
  ];
  for (const [size, pct, read, want] of rows) {
    assert.deepEqual(read(G.geom(size, pct)), want, `${String(size)} at ${String(pct)} %`);
  }
});

test('geom: the vertical page has its own fixed parts and ignores the column width', () => {
  for (const pct of [80, 100, 150]) {
    const g = G.geom('9x16', pct);
    assert.deepEqual([g.W, g.H, g.zoom, g.portrait], [1080, 1920, 1, true]);
    assert.deepEqual(
      ['header', 'game', 'camera', 'column', 'dock', 'ir', 'footer'].map((k) => xywh(g[k])),
      [[16, 16, 1048, 52], [16, 80, 1048, 590], [696, 682, 368, 207], [16, 682, 668, 998], [16, 1692, 1048, 148],
        [928, 1692, 136, 148], [16, 1852, 1048, 52]]);
  }
});

test('geom: on every landscape size and width the parts tile the canvas without overlapping', () => {
  for (const size of G.SIZES.filter((s) => s.w >= s.h)) {
    for (const pct of [80, 100, 150]) {
      const g = G.geom(size.id, pct);
      const at = `${size.id} at ${pct} %`;
      assert.equal(g.portrait, false, at);
      assert.equal(right(g.game) + G.GAP, g.camera.x, at);
      assert.equal(right(g.camera), g.W - 16, at);
      assert.equal(bottom(g.camera) + G.GAP, g.column.y, at);
      assert.equal(right(g.ir), right(g.dock), at);
      for (const k of ['header', 'dock', 'footer']) assert.equal(right(g[k]), g.W - 16, `${at} ${k}`);
      const parts = ['header', 'game', 'camera', 'column', 'dock', 'footer'].map((k) => g[k]);
      parts.forEach((a, i) => parts.slice(i + 1).forEach((b) => assert.ok(!overlap(a, b), at)));
      assert.ok(bottom(g.footer) <= g.H, at);
    }
  }
});

test('GEOM: the TikTok parts that carry text stay clear of the app zones', () => {
  const T = G.GEOM;
  const texts = { header: T.header, tm: T.tm, ir: T.ir, standings: T.side.standings };
  for (const [name, r] of Object.entries(texts)) {
    for (const [zone, z] of Object.entries(T.zones)) assert.ok(!overlap(r, z), `${name} under ${zone}`);
  }
  assert.equal(right(T.ir), T.zones.buttons.x);
  assert.equal(right(T.side.camera) + 20, T.side.standings.x);
  assert.ok(Object.isFrozen(T.side.camera) && Object.isFrozen(T.zones));
});
