'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.join(__dirname, '..', '..', '..');
const G = require(path.join(ROOT, 'scripts', 'make_sounds.js'));

const LENGTHS = {
  soft_chime: 0.94, glass_ping: 0.93, bubble_pop: 0.21, two_tone: 0.48, bell: 1.33, coin: 0.57, fanfare: 1.17,
};

test('the seven stored sounds: mono 16-bit 22,050 Hz PCM of their lengths, audible, ending quietly, as the generator makes them', () => {
  assert.deepEqual(Object.keys(G.SOUNDS).sort(), Object.keys(LENGTHS).sort());
  for (const [id, secs] of Object.entries(LENGTHS)) {
    const b = fs.readFileSync(path.join(ROOT, 'ui', 'sounds', id + '.wav'));
    const data = b.length - 44;
    assert.deepEqual(
      [b.toString('ascii', 0, 4), b.readUInt32LE(4), b.toString('ascii', 8, 16), b.readUInt32LE(16), b.readUInt16LE(20),
        b.readUInt16LE(22), b.readUInt32LE(24), b.readUInt32LE(28), b.readUInt16LE(32), b.readUInt16LE(34),
        b.toString('ascii', 36, 40), b.readUInt32LE(40)],
      ['RIFF', 36 + data, 'WAVEfmt ', 16, 1, 1, 22050, 44100, 2, 16, 'data', data], id);
    assert.equal(data / 2, Math.round(secs * 22050), id);
    let peak = 0;
    for (let i = 44; i < b.length; i += 2) peak = Math.max(peak, Math.abs(b.readInt16LE(i)));
    assert.ok(peak > 10000 && peak <= 16384, id + ' peak ' + peak);
    // No click at either end: a sound starts and stops near silence.
    assert.ok(Math.abs(b.readInt16LE(44)) < 200 && Math.abs(b.readInt16LE(b.length - 2)) < 200, id);
    assert.ok(G.build(id).equals(b), id + ' differs from what scripts/make_sounds.js makes');
  }
});
