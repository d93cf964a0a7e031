'use strict';
// The Stream Deck profile builder: the keys of both models, the "More" folder of the
// smaller one, and an archive that Debian's unzip reads back whole.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const P = require(path.join(__dirname, '..', '..', '..', 'ui', 'home/streamdeck_profile.js'));

// A repeatable random source.
function seeded(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

const text = (bytes) => new TextDecoder().decode(bytes);
const manifests = (files) => Object.keys(files).filter((n) => n.endsWith('/manifest.json'))
  .map((n) => ({ path: n, doc: JSON.parse(text(files[n])), raw: text(files[n]) }));
const UUID = /^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-A[0-9A-F]{3}-[0-9A-F]{12}$/;

test('CRC-32 of known texts', () => {
  const cases = [['', 0], ['a', 0xE8B7BE43], ['123456789', 0xCBF43926],
    ['The quick brown fox jumps over the lazy dog', 0x414FA339]];
  for (const [s, want] of cases) assert.equal(P.crc32(new TextEncoder().encode(s)), want, s);
});

test('both models: keys in order, row by row, with the port and the titles', () => {
  const cases = [
    { model: 'xl', port: 4324, file: 'Ombrik-StreamDeckXL.streamDeckProfile', device: '20GAT9901', url: 4324,
      top: 20, last: '3,2' },
    { model: 'weird', port: 80, file: 'Ombrik-StreamDeckXL.streamDeckProfile', device: '20GAT9901', url: 8775,
      top: 20, last: '3,2' },
    { model: 'mk2', port: 50000.4, file: 'Ombrik-StreamDeck.streamDeckProfile', device: '20GAA9902', url: 50000,
      top: 15, last: '4,2' },
  ];
  for (const c of cases) {
    const built = P.build({ port: c.port, model: c.model, rnd: seeded(7), t: (s) => '~' + s });
    assert.equal(built.name, c.file, c.model);
    assert.equal(built.port, c.url, c.model);
    const top = manifests(built.files).find((m) => m.doc.Name === 'Ombrik');
    assert.match(top.path, /^[0-9A-F-]{36}\.sdProfile\/manifest\.json$/);
    assert.match(top.path.slice(0, 36), UUID);
    assert.equal(top.doc.DeviceModel, c.device);
    assert.equal(top.doc.DeviceUUID, '');
    assert.equal(top.doc.Version, '1.0');
    assert.equal(top.raw, JSON.stringify(top.doc, null, 1), 'one-space indent');
    const places = Object.keys(top.doc.Actions);
    assert.equal(places.length, c.top, c.model);
    assert.equal(places[0], '0,0');
    assert.equal(places[1], '1,0');
    assert.equal(places[places.length - 1], c.last);
    const first = top.doc.Actions['0,0'];
    assert.equal(first.UUID, 'com.elgato.streamdeck.system.website');
    assert.deepEqual(first.Settings, { openInBrowser: false, path: `http://127.0.0.1:${c.url}/ombrik/overlay/relative/toggle` });
    assert.deepEqual(first.States, [{ FSize: '9', Title: '~Relative', TitleAlignment: 'bottom', TitleColor: '#ffffff' }]);
  }
});

test('the 15-key model puts the last six keys behind a More folder that leads back', () => {
  const built = P.build({ model: 'mk2', port: 8775, rnd: seeded(3) });
  const all = manifests(built.files);
  assert.equal(all.length, 2);
  const top = all.find((m) => m.doc.Name === 'Ombrik').doc;
  const more = all.find((m) => m.doc.Name === 'Ombrik More');
  const folder = top.Actions['4,2'];
  assert.equal(folder.UUID, 'com.elgato.streamdeck.profile.openchild');
  assert.equal(folder.States[0].Title, 'More');
  assert.match(folder.Settings.ProfileUUID, UUID);
  assert.equal(more.path, `${Object.keys(built.files)[0].split('/')[0]}/Profiles/${folder.Settings.ProfileUUID}.sdProfile/manifest.json`);
  assert.equal(top.Actions['3,2'].Settings.path, 'http://127.0.0.1:8775/ombrik/relative/scroll/down');
  const child = more.doc.Actions;
  assert.deepEqual(Object.keys(child), ['0,0', '1,0', '2,0', '3,0', '4,0', '0,1', '1,1']);
  assert.equal(child['0,0'].UUID, 'com.elgato.streamdeck.profile.backtoparent');
  assert.deepEqual(Object.values(child).slice(1).map((a) => a.Settings.path.replace('http://127.0.0.1:8775', '')), [
    '/ombrik/relative/scroll/reset', '/ombrik/alerts/toggle', '/ombrik/overlay/delta/deck_cycle',
    '/ombrik/overlay/telemetry/deck_cycle', '/ombrik/overlays/hide_all/toggle', '/ombrik/move/toggle']);
  // Every button appears once across both pages.
  const paths = Object.values(top.Actions).concat(Object.values(child)).map((a) => a.Settings.path).filter(Boolean);
  assert.equal(new Set(paths).size, P.BUTTONS.length);
});

test('a key gets its picture only when the page gave that icon', () => {
  const png = Uint8Array.from([0x89, 0x50, 0x4e, 0x47]);
  const built = P.build({ model: 'mk2', rnd: seeded(1), icons: { eye: png, back: [1, 2, 3] } });
  const pictures = Object.keys(built.files).filter((n) => n.endsWith('.png')).map((n) => n.replace(/^[^/]+\//, ''));
  // The eleven overlay keys with the eye all fit on the first page.
  assert.equal(pictures.filter((n) => !n.startsWith('Profiles/')).length, 11);
  assert.ok(pictures.includes('0,0/CustomImages/state0.png'));
  assert.ok(pictures.some((n) => /^Profiles\/[^/]+\/0,0\/CustomImages\/state0\.png$/.test(n)), 'the Back key');
  assert.equal(pictures.length, 12);
});

test('the archive: stored, sorted, readable by unzip, the same bytes each time', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'deck-profile-'));
  try {
    const built = P.build({ model: 'mk2', rnd: seeded(9), icons: { eye: Uint8Array.from([137, 80, 78, 71, 0, 255]) } });
    const bytes = P.zip(built.files);
    assert.deepEqual(P.zip(built.files), bytes);
    assert.equal(String.fromCharCode(bytes[0], bytes[1]), 'PK');
    const file = path.join(dir, built.name);
    fs.writeFileSync(file, bytes);
    const tested = execFileSync('unzip', ['-t', file], { encoding: 'utf8' });
    assert.match(tested, /No errors detected/);
    const listed = execFileSync('unzip', ['-Z1', file], { encoding: 'utf8' }).trim().split('\n');
    assert.deepEqual(listed, Object.keys(built.files).sort());
    const verbose = execFileSync('unzip', ['-Zv', file], { encoding: 'utf8' });
    assert.equal((verbose.match(/compression method:\s+none \(stored\)/g) || []).length, listed.length);
    const manifest = listed.find((n) => /^[^/]+\/manifest\.json$/.test(n));
    assert.equal(execFileSync('unzip', ['-p', file, manifest], { encoding: 'utf8' }), text(built.files[manifest]));
    const empty = P.zip({});
    assert.equal(empty.length, 22);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
