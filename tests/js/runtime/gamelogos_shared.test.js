'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const L = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime', 'gamelogos_shared.js'));

const REF_A = 'aaaaaaaaaaaa';
const REF_B = 'bbbbbbbbbbbb';
const PNG = 'data:image/png;base64,iVBORw0KGgo=';

test('snap: a logo near an edge or centre line on both axes takes the 9-point position, else custom', () => {
  const rows = [
    // [left, top, width, height] in % -> {pos, x, y}
    [[3, 47, 10, 10], { pos: 'l', x: 8, y: 52 }],
    [[0, 0, 10, 10], { pos: 'tl', x: 5, y: 5 }],
    [[45, 45, 10, 10], { pos: 'c', x: 50, y: 50 }],
    [[87, 88, 10, 10], { pos: 'br', x: 92, y: 93 }],
    [[44, 96, 10, 5], { pos: 'b', x: 49, y: 98.5 }],
    [[3, 30, 10, 10], { pos: 'custom', x: 8, y: 35 }],
    [[20, 2, 10, 10], { pos: 'custom', x: 25, y: 7 }],
    [[-20, -20, 10, 10], { pos: 'custom', x: 0, y: 0 }],
    [[33.33, 60.07, 10, 10], { pos: 'custom', x: 38.3, y: 65.1 }],
  ];
  for (const [r, want] of rows) assert.deepEqual(L.snap(r[0], r[1], r[2], r[3]), want, JSON.stringify(r));
});

test('fix: an older section reads its header and footer pictures as the team and driver logos until new ones come', () => {
  const rows = [
    // [raw, assets.team_logo, assets.driver_logo, asset_src, key of team_logo]
    [{ assets: { header_logo: REF_A } }, REF_A, '', { team_logo: 'header_logo' }, REF_A + '@header_logo'],
    [{ assets: { header_logo: REF_A, footer_logo: REF_B } }, REF_A, REF_B, { team_logo: 'header_logo', driver_logo: 'footer_logo' }, REF_A + '@header_logo'],
    // A new upload of its own wins, and its saved source goes with the upload.
    [{ assets: { header_logo: REF_A, team_logo: REF_B } }, REF_B, '', {}, REF_B + '@team_logo'],
    // Read back after a save: the source entry stays while it names exactly the older slot.
    [{ assets: { team_logo: REF_A }, asset_src: { team_logo: 'header_logo' } }, REF_A, '', { team_logo: 'header_logo' }, REF_A + '@header_logo'],
    [{ assets: { team_logo: REF_A }, asset_src: { team_logo: 'footer_logo', sponsor_1: 'header_logo' } }, REF_A, '', {}, REF_A + '@team_logo'],
    [{ assets: { team_logo: 'ABCDEF123456', header_logo: 'short' } }, '', '', {}, ''],
  ];
  for (const [raw, team, driver, src, key] of rows) {
    const out = L.fix({}, raw);
    assert.deepEqual([out.assets.team_logo, out.assets.driver_logo, out.asset_src, L.keyOf(out, 'team_logo')], [team, driver, src, key], JSON.stringify(raw));
  }
});

// The preset import's check for outside addresses trims as the program and the pages do;
// an address behind any white space but ASCII's is not shown whatever a check read.
test('an address behind white space other than ASCII\'s is not shown', () => {
  const rows = [
    ['\t\n https://x.example/a.png \r\v\f', 'https://x.example/a.png'],
    ['\ufeffhttp://beacon.example/p.png', ''],
    ['\u00a0https://beacon.example/p.png', ''],
    ['\u2028http://beacon.example/p.png', ''],
    ['\u3000https://beacon.example/p.png', ''],
    [' \ufeff https://beacon.example/p.png', ''],
    ['https://beacon.example/p.png\ufeff', ''],
  ];
  for (const [raw, want] of rows) assert.equal(L.urlOf(raw), want, JSON.stringify(raw));
});

test('fix: addresses and placements, each field on its own default', () => {
  const out = L.fix({}, {
    urls: { sponsor_1: ' https://x.example/a.png ', sponsor_2: 'ftp://x/a.png', sponsor_3: 'https://a b', sponsor_4: 'https://x/"a', sponsor_5: 'http://ab' },
    game: { sponsor_1: { on: true, pos: 'zz', x: 120, y: 33.33, size: 2, opacity: 55.5 }, team_logo: 'no' }
  });
  assert.deepEqual([out.urls.sponsor_1, out.urls.sponsor_2, out.urls.sponsor_3, out.urls.sponsor_4, out.urls.sponsor_5],
    ['https://x.example/a.png', '', '', '', '']);
  assert.deepEqual(out.game.sponsor_1, { on: true, pos: 'bl', x: 100, y: 33.3, size: 5, opacity: 56 });
  assert.deepEqual(out.game.team_logo, L.DEF);
});

test('imageOf and gameItems: the upload when it loaded as a picture, else the address, else nothing', () => {
  const section = L.fix({}, {
    assets: { sponsor_1: REF_A, sponsor_2: REF_B, sponsor_3: REF_A },
    urls: { sponsor_2: 'https://x.example/b.png', sponsor_4: 'https://x.example/d.png' },
    game: { sponsor_1: { on: true, pos: 'br' }, sponsor_3: { on: true }, sponsor_4: { on: true, size: 20 }, sponsor_5: { on: true } }
  });
  const pics = { sponsor_1: PNG, sponsor_2: 'not a picture', sponsor_3: '' };
  const rows = [['sponsor_1', PNG], ['sponsor_2', 'https://x.example/b.png'], ['sponsor_3', ''], ['sponsor_4', 'https://x.example/d.png'], ['sponsor_5', '']];
  for (const [slot, want] of rows) assert.equal(L.imageOf(section, pics, slot), want, slot);
  assert.deepEqual(L.gameItems(section, pics).map((i) => [i.slot, i.pos, i.size]), [['sponsor_1', 'br', 12], ['sponsor_4', 'bl', 20]]);
});
