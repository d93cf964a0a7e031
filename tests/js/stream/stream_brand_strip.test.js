'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const S = require(path.join(UI, 'stream', 'stream_brand_strip.js'));
const G = require(path.join(UI, 'stream', 'stream_geom.js'));

const pv16 = (layout, aspect) => ({ visible: true, state: 'live', layout, portrait: G.geom(aspect || '16x9').portrait, geom: G.geom(aspect || '16x9') });
const pvTt = (layout, telemetry) => ({ visible: true, state: 'live', layout, telemetry });
const rect = (p) => [p.x, p.y, p.w, p.h];

test('place: each look and page puts the strip in its own band', () => {
  const g = G.geom('16x9');
  const gx = g.game.x, gy = g.game.y, gw = g.game.w, gb = g.game.y + g.game.h;
  const rows = [
    // [page, page view, position, [x, y, w, h], inset, compact]
    ['stream', pv16('classic'), 'top', [gx + 12, gy + 12, gw - 24, 44], 12, 'full'],
    ['stream', pv16('classic'), 'auto', [gx + 12, gb - 56, gw - 24, 44], 12, 'full'],
    ['stream', pv16('classic'), 'footer', [gx + 12, gb - 56, gw - 24, 44], 12, 'full'],
    ['stream', pv16('hud'), 'top', [468, 84, 1920 - 856, 44], 24, 'full'],
    ['stream', pv16('hud'), 'bottom_right', [290 + 1340 - 420, 938, 420, 44], 24, 'no_line'],
    ['stream', pv16('tv'), 'header', [284, 24, 1300, 44], 24, 'full'],
    ['stream', pv16('tv'), 'bottom_left', [24, 862, 420, 44], 24, 'no_line'],
    ['stream', pv16('minimal'), 'top_right', [24 + 1872 - 420, 24, 420, 44], 24, 'no_line'],
    ['stream', pv16('minimal'), 'nonsense', [24, 960, 1600, 44], 24, 'full'],
    // A 9:16 page size draws the Classic look whatever the saved look.
    ['stream', pv16('hud', '9x16'), 'bottom', [28, G.geom('9x16').game.y + G.geom('9x16').game.h - 56, 1024, 44], 12, 'full'],
    ['tiktok', pvTt('classic', true), 'bottom', [30, 1088 - 56, 852, 44], 12, 'full'],
    ['tiktok', pvTt('classic', false), 'bottom', [30, 1336 - 56, 852, 44], 12, 'full'],
    ['tiktok', pvTt('classic'), 'top', [30, 876, 852, 44], 12, 'full'],
    ['tiktok', pvTt('floating'), 'top_right', [30 + 1020 - 420, 540, 420, 44], 30, 'no_line'],
    ['tiktok', pvTt('split'), 'top', [30, 764, 852, 44], 30, 'full'],
    ['tiktok', pvTt('bignum'), 'top_left', [30, 548, 420, 44], 30, 'no_line'],
    ['tiktok', pvTt('bignum'), 'bottom', [30, 1452, 852, 44], 30, 'full'],
  ];
  for (const [page, pv, pos, want, inset, compact] of rows) {
    const p = S.place(page, pv, pos, {});
    assert.deepEqual([rect(p), p.inset, p.compact, p.dragged], [want, inset, compact, false], `${page} ${pv.layout} ${pos}`);
  }
});

test('place: a saved spot of the look replaces the band, kept on the page; a narrow corner shows the mark only', () => {
  const rows = [
    // [spots, [x, y], dragged]
    [{ classic: { x: 100, y: 200 } }, [100, 200], true],
    [{ hud: { x: 100, y: 200 } }, [16 + 12, 16 + 52 + 12 + 590 - 56], false],
    [{ classic: { x: 5000, y: -100 } }, [1920 - 1024, 0], true],
    [{ classic: { x: 'a', y: 3 } }, [28, 80 + 12], false],
  ];
  const pv = pv16('classic');
  pv.geom = Object.assign({}, pv.geom, { game: { x: 16, y: 80, w: 1048, h: 590 } });
  for (const [spots, xy, dragged] of rows) {
    const p = S.place('stream', pv, spots.classic && spots.classic.x === 'a' ? 'top' : 'bottom', spots);
    assert.deepEqual([p.x, p.y, p.dragged], xy.concat(dragged), JSON.stringify(spots));
  }
  // A band narrower than a corner strip: the strip is never under 160 wide.
  const narrow = Object.assign({}, pv, { geom: Object.assign({}, pv.geom, { game: { x: 0, y: 0, w: 200, h: 300 } }) });
  const c = S.place('stream', narrow, 'top_left', {});
  assert.deepEqual([c.w, c.compact], [176, 'logo_only']);
});

test('drop: a release within 8 px of a page edge ends flush with it, on every side', () => {
  const pv = pv16('classic');
  const w = 400, h = 44;
  const rows = [
    // [released at, kept at]
    [[1920 - w - 5, 300], [1920 - w, 300]],
    [[5, 300], [0, 300]],
    [[700, 1080 - h - 5], [700, 1080 - h]],
    [[700, 8], [700, 0]],
    [[700, 9], [700, 9]],
    [[-30, 2000], [0, 1080 - h]],
    [[700.4, 300.6], [700, 301]],
  ];
  for (const [at, want] of rows) {
    const p = S.drop('stream', pv, { x: at[0], y: at[1], w, h }, []);
    assert.deepEqual([p.x, p.y], want, JSON.stringify(at));
  }
  // Other rects are targets too, and the nearest edge wins.
  assert.deepEqual(S.drop('tiktok', pvTt('classic'), { x: 500, y: 900, w: 300, h: 44 }, [{ x: 0, y: 0, w: 803, h: 897 }]), { x: 503, y: 897 });
  assert.deepEqual(S.drop('tiktok', pvTt('classic'), { x: 4, y: 900, w: 300, h: 44 }, [{ x: 0, y: 0, w: 2, h: 10 }]), { x: 2, y: 900 });
});

test('fix: the section keys, older names, spots and opacity cleaned', () => {
  const rows = [
    [{}, { brand_strip_pos: 'auto', brand_strip_xy: {}, brand_strip_site: true, brand_strip_bg: null, brand_strip_on: true }],
    [{ brand_strip_pos: 'header', brand_strip_bg: '45.6', brand_strip_site: false, brand_strip_on: false },
      { brand_strip_pos: 'top', brand_strip_xy: {}, brand_strip_site: false, brand_strip_bg: 46, brand_strip_on: false }],
    [{ brand_strip_pos: 'footer', brand_strip_bg: 140 }, { brand_strip_pos: 'bottom', brand_strip_bg: 100 }],
    [{ brand_strip_pos: 'middle', brand_strip_bg: 'x' }, { brand_strip_pos: 'auto', brand_strip_bg: null }],
    [{ brand_strip_xy: { hud: { x: 12.6, y: -300 }, 'Bad-Name': { x: 1, y: 1 }, tv: { x: 1 }, gone_look: { x: 3, y: 4 } } },
      { brand_strip_xy: { hud: { x: 13, y: -100 }, gone_look: { x: 3, y: 4 } } }],
  ];
  for (const [raw, want] of rows) {
    const out = S.fix({}, raw);
    for (const k of Object.keys(want)) assert.deepEqual(out[k], want[k], `${JSON.stringify(raw)} ${k}`);
  }
  const many = {};
  for (let i = 0; i < 20; i++) many['l' + i] = { x: i, y: i };
  assert.equal(Object.keys(S.cleanXY(many)).length, 16);
});

test('view: only while live and on, with the line and site as wide as the strip allows', () => {
  const live = pv16('classic');
  const rows = [
    // [section, page view, options, null or [line, site]]
    [{}, live, {}, ['Ombrik \u00b7 Free limited download', 'Ombrik']],
    [{}, live, { theme: { language: 'es' } }, ['Ombrik \u00b7 Descarga gratis por tiempo limitado', 'Ombrik']],
    [{ brand_strip_site: false }, live, {}, ['Ombrik \u00b7 Free limited download', '']],
    [{ brand_strip_pos: 'top_left' }, live, {}, ['', 'Ombrik']],
    [{ brand_strip_on: false }, live, {}, null],
    [{}, Object.assign({}, live, { state: 'waiting' }), {}, null],
    [{}, Object.assign({}, live, { state: 'idle' }), {}, null],
    [{}, Object.assign({}, live, { visible: false }), {}, null],
    [{}, null, {}, null],
    [{}, live, { gated: true }, null],
    [{}, pvTt('classic'), { live: false }, null],
  ];
  for (const [section, pv, opts, want] of rows) {
    const v = S.view('stream', section, pv, opts);
    assert.deepEqual(v && [v.line, v.site], want, JSON.stringify([section, pv && pv.state, opts]));
  }
  // Only the background has the strip's opacity, capped under the theme's glass.
  const bg = (section, theme) => S.view('stream', section, live, { theme, colors: { panel: '#000000' } }).bg;
  assert.match(bg({}, {}), /,\.60\)\)$/);
  assert.match(bg({ brand_strip_bg: 90 }, {}), /,\.90\)\)$/);
  assert.match(bg({ brand_strip_bg: 90 }, { glass_blur: true }), /,\.60\)\)$/);
  assert.match(bg({ brand_strip_bg: 0 }, {}), /,\.00\)\)$/);
});
