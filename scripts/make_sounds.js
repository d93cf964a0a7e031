#!/usr/bin/env node
// Writes the seven stored chat sounds, ui/sounds/<id>.wav: mono, 16-bit, 22,050 Hz PCM,
// each made of sine partials. The output depends on nothing but this file, so running it
// again gives the same bytes (the sound-file test checks that the committed files match).
//
//   node scripts/make_sounds.js        writes the files
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const RATE = 22050;
const PEAK = 0.5 * 32767;    // at full volume; the shell and the page scale it down
const ATTACK_S = 0.005;
const RELEASE_S = 0.01;      // every note and the whole sound end on a short fade, never a click

// A note: frequency (Hz), start and length (s), decay time constant (s), partials as
// [frequency multiple, amplitude]; `glide` makes the frequency move to f x glide over its length.
const SOUNDS = {
  soft_chime: { secs: 0.94, notes: [
    { f: 1046.5, at: 0, len: 0.94, tau: 0.28, partials: [[1, 1], [2, 0.22], [3, 0.08]] },
    { f: 1568.0, at: 0.12, len: 0.82, tau: 0.26, partials: [[1, 0.8], [2, 0.18]] }] },
  glass_ping: { secs: 0.93, notes: [
    { f: 2093.0, at: 0, len: 0.93, tau: 0.22, partials: [[1, 1], [2.76, 0.35], [5.4, 0.12], [8.93, 0.05]] }] },
  bubble_pop: { secs: 0.21, notes: [
    { f: 320, at: 0, len: 0.21, tau: 0.06, glide: 2.8, partials: [[1, 1], [2, 0.15]] }] },
  two_tone: { secs: 0.48, notes: [
    { f: 880, at: 0, len: 0.2, tau: 0.12, partials: [[1, 1], [2, 0.2]] },
    { f: 660, at: 0.22, len: 0.26, tau: 0.14, partials: [[1, 1], [2, 0.2]] }] },
  bell: { secs: 1.33, notes: [
    { f: 523.25, at: 0, len: 1.33, tau: 0.45,
      partials: [[0.5, 0.35], [1, 1], [1.19, 0.45], [1.5, 0.3], [2, 0.5], [2.5, 0.18], [3, 0.12]] }] },
  coin: { secs: 0.57, notes: [
    { f: 987.77, at: 0, len: 0.08, tau: 0.2, partials: [[1, 1], [3, 0.2], [5, 0.08]] },
    { f: 1318.51, at: 0.08, len: 0.49, tau: 0.16, partials: [[1, 1], [3, 0.2], [5, 0.08]] }] },
  fanfare: { secs: 1.17, notes: [
    { f: 523.25, at: 0, len: 0.16, tau: 0.3, partials: [[1, 1], [2, 0.5], [3, 0.3], [4, 0.12]] },
    { f: 659.25, at: 0.15, len: 0.16, tau: 0.3, partials: [[1, 1], [2, 0.5], [3, 0.3], [4, 0.12]] },
    { f: 783.99, at: 0.3, len: 0.16, tau: 0.3, partials: [[1, 1], [2, 0.5], [3, 0.3], [4, 0.12]] },
    { f: 1046.5, at: 0.45, len: 0.72, tau: 0.35, partials: [[1, 1], [2, 0.5], [3, 0.3], [4, 0.12]] }] },
};

function fade(t, len) {
  return Math.min(t / ATTACK_S, 1, (len - t) / RELEASE_S);
}

function samples(sound) {
  const n = Math.round(sound.secs * RATE);
  const sum = new Float64Array(n);
  for (const note of sound.notes) {
    const first = Math.round(note.at * RATE);
    const count = Math.min(Math.round(note.len * RATE), n - first);
    let phase = 0;  // in cycles of the fundamental, so a glide stays smooth
    for (let i = 0; i < count; i++) {
      const t = i / RATE;
      const f = note.f * (note.glide ? Math.pow(note.glide, t / note.len) : 1);
      let v = 0;
      for (const [mult, amp] of note.partials) v += amp * Math.sin(2 * Math.PI * mult * phase);
      sum[first + i] += v * fade(t, note.len) * Math.exp(-t / note.tau);
      phase += f / RATE;
    }
  }
  const secs = n / RATE;
  for (let i = 0; i < n; i++) sum[i] *= Math.max(0, Math.min(1, (secs - i / RATE) / RELEASE_S));
  let peak = 0;
  for (const v of sum) peak = Math.max(peak, Math.abs(v));
  return Array.from(sum, (v) => Math.round((v / peak) * PEAK));
}

// A 44-byte header and the samples.
function wav(values) {
  const data = values.length * 2;
  const b = Buffer.alloc(44 + data);
  b.write('RIFF', 0, 'ascii');
  b.writeUInt32LE(36 + data, 4);
  b.write('WAVE', 8, 'ascii');
  b.write('fmt ', 12, 'ascii');
  b.writeUInt32LE(16, 16);
  b.writeUInt16LE(1, 20);          // PCM
  b.writeUInt16LE(1, 22);          // mono
  b.writeUInt32LE(RATE, 24);
  b.writeUInt32LE(RATE * 2, 28);   // bytes a second
  b.writeUInt16LE(2, 32);          // bytes a sample
  b.writeUInt16LE(16, 34);
  b.write('data', 36, 'ascii');
  b.writeUInt32LE(data, 40);
  values.forEach((v, i) => b.writeInt16LE(v, 44 + i * 2));
  return b;
}

function build(id) {
  return wav(samples(SOUNDS[id]));
}

module.exports = { RATE, SOUNDS, build };

if (require.main === module) {
  const dir = path.join(__dirname, '..', 'ui', 'sounds');
  fs.mkdirSync(dir, { recursive: true });
  for (const id of Object.keys(SOUNDS)) fs.writeFileSync(path.join(dir, id + '.wav'), build(id));
}
