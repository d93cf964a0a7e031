'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const F = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime/flags_shared.js'));

const GREEN = 0x4;
const BLUE = 0x20;
const BLACK = 0x10000;
const SLOWDOWN = 0x80000;

test('header flag: most important first, an unstable connection outranks all but penalties', () => {
  const cases = [
    { sf: GREEN | BLUE, q: 1, key: 'blue', text: 'Blue' },
    { sf: GREEN | BLUE, q: 0.6, key: 'connection', text: 'Unstable connection' },
    { sf: GREEN | BLUE | BLACK, q: 0.6, key: 'black', text: 'Black' },
    { sf: GREEN, cf: 0x100000, key: 'meatball', text: 'Meatball' },
    { sf: 0x400, key: '', text: '\u2014' }, // "green held" alone is no green flag
    { sf: 0x4000 | 0x1, key: 'checkered', text: 'Checkered' },
    { sf: 0x4000 | 0x2, key: 'yellow', text: 'Yellow' },
    { cf: SLOWDOWN, q: 0.5, key: 'slowdown', text: 'Furled black' },
    { sf: GREEN, q: 0.75, key: 'green', text: 'Green' },
  ];
  for (const c of cases) {
    assert.deepEqual(F.currentFlag(c.sf, c.cf, c.q), { key: c.key, text: c.text }, JSON.stringify(c));
  }
  assert.equal(F.currentFlag(undefined, 'x', 0.1), null);
});

test("the driver's flags leave out what the sim shows by mistake", () => {
  const cases = [
    { why: 'furled black in the stall', session: { flags: SLOWDOWN | GREEN, state: 'green' }, me: { pit_status: 'pit_stall' }, keys: ['green'] },
    { why: 'furled black on pit road', session: { flags: 0 }, me: { flags: SLOWDOWN, pit_status: 'pit_road' }, keys: [] },
    { why: 'furled black on track', session: { flags: 0 }, me: { flags: SLOWDOWN, pit_status: 'track' }, keys: ['slowdown'] },
    { why: 'blue at a rolling start', session: { flags: BLUE, laps_complete_leader: 0 }, me: {}, keys: [] },
    { why: 'blue after the first lap', session: { flags: 0, laps_complete_leader: 1 }, me: { flags: BLUE }, keys: ['blue'] },
    { why: 'green outside a green state', session: { flags: GREEN, state: 'checkered' }, me: {}, keys: [] },
    { why: 'order of alerts', session: { flags: 0x20000 | 0x1 | 0x8 | GREEN, state: 'green' }, me: {}, keys: ['dq', 'checkered', 'yellow', 'green'] },
  ];
  for (const c of cases) assert.deepEqual(F.myFlagKeys(c.session, c.me), c.keys, c.why);
});

test('a green flag shows for its hold time, a yellow while it is up', () => {
  const a = F.flagAlerter({});
  const steps = [
    { t: 99, keys: [], want: null },
    { t: 100, keys: ['green'], want: 'green' },
    { t: 104.99, keys: ['green'], want: 'green' },
    { t: 105, keys: ['green'], want: null },
    { t: 106, keys: ['green', 'yellow'], want: 'yellow' },
    { t: 300, keys: ['green', 'yellow'], want: 'yellow' },
    { t: 301, keys: ['green', 'white'], want: 'white' }, // white only for the hold without the iracing option
    { t: 306.5, keys: ['green', 'white'], want: null },
    { t: 306.1, keys: ['green', 'white'], want: null }, // a small step back keeps the memory
    { t: 200, keys: ['green'], want: 'green' }, // a clock that went back starts again
  ];
  for (const s of steps) {
    const got = a.update(s.t, s.keys, 5);
    assert.equal(got ? got.key : null, s.want, 't=' + s.t);
  }
  const held = F.flagAlerter({ iracing: true });
  held.update(0, ['white'], 5);
  assert.deepEqual(held.update(60, ['white'], 5), { key: 'white', held: true });
});

test('flag state: caution, waving yellow, connection and samples', () => {
  const frame = (flags, q) => ({ t: 10, session: { flags, state: 'green', connection_quality: q } });
  const cases = [
    { flags: 0x8 | 0x8000, key: 'caution', art: 'caution' },
    { flags: 0x4000, key: 'caution', art: 'caution' },
    { flags: 0x100, key: 'yellow_waving', art: 'yellow' },
    { flags: 0x8, key: 'yellow', art: 'yellow' },
    { flags: 0x8, q: 0.5, key: 'connection', art: 'white' },
    { flags: 0, q: 0.5, key: 'connection', art: 'white' },
    { flags: BLACK, q: 0.5, key: 'black', art: 'black' },
    { flags: 0, key: null },
  ];
  for (const c of cases) {
    const st = F.flagState(F.flagAlerter({}), frame(c.flags, c.q), { flags: 0 }, 5);
    assert.equal(st ? st.key : null, c.key, JSON.stringify(c));
    if (!st) continue;
    assert.equal(st.art, c.art);
    assert.equal(st.bits, c.flags);
    assert.equal(st.yellowish, ['yellow', 'yellow_waving', 'caution'].includes(c.key));
  }
  const sample = F.flagState(null, null, null, 5, 'checkered');
  assert.deepEqual(sample, {
    key: 'checkered', art: 'checkered', bits: null, label: 'Checkered flag', dark: false, pattern: true, plain: true, yellowish: false,
  });
  assert.equal(F.flagState(null, null, null, 5, 'nonsense').key, 'blue');
  assert.equal(F.flagState(F.flagAlerter({}), { session: {} }, {}, 5), null); // no clock
});

test("a car's own flags", () => {
  assert.equal(F.playerFlags(GREEN | BLUE | BLACK, 0x8), (BLUE | BLACK | 0x8) >>> 0);
  assert.equal(F.playerFlags(0x80000000 | 0x20000, undefined), 0x20000);
  assert.equal(F.playerFlags('x', null), null);
  assert.equal(F.carHasBlue(BLUE | GREEN), true);
  assert.equal(F.carHasBlue(GREEN), false);
  assert.equal(F.connectionBad({ session: { connection_quality: 0.74 } }), true);
  assert.equal(F.connectionBad({ session: {} }), false);
  const drivers = [[BLUE | 0x20000, 'dq'], [BLUE | SLOWDOWN, 'slowdown'], [BLUE, 'blue'], [GREEN, ''], [undefined, '']];
  for (const [cf, key] of drivers) assert.equal(F.driverFlagOf(cf), key);
});

test('LED panel pictures', () => {
  const at = (key, r, c) => F.digiFlag(key)[r][c];
  const checks = {
    green: [[0, 0, 'green'], [7, 11, 'green']],
    yellow: [[3, 3, 'yellow']],
    white: [[3, 3, 'white']],
    red: [[3, 3, 'red']],
    caution: [[4, 9, 'yellow']],
    blue: [[7, 0, 'yellow'], [0, 11, 'yellow'], [4, 5, 'yellow'], [0, 0, 'blue'], [7, 11, 'blue']],
    checkered: [[0, 0, 'checkered'], [1, 1, 'checkered'], [0, 2, 'checkered_alt'], [2, 2, 'checkered']],
    black: [[0, 5, 'edge'], [7, 11, 'edge'], [3, 0, 'edge'], [1, 1, 'black']],
    debris: [[0, 0, 'yellow'], [0, 1, 'yellow'], [0, 2, 'red'], [5, 4, 'yellow'], [5, 11, 'red']],
    slowdown: [[0, 10, 'black'], [0, 11, 'white'], [7, 0, 'white'], [6, 1, 'black']],
    dq: [[0, 0, 'white'], [7, 0, 'white'], [3, 0, 'black'], [3, 5, 'white'], [4, 5, 'white'], [0, 5, 'black'], [0, 11, 'white']],
    meatball: [[3, 5, 'meatball'], [1, 5, 'meatball'], [3, 3, 'meatball'], [3, 2, 'black'], [0, 5, 'black'], [0, 0, 'black']],
    yellow_waving: [[0, 0, ''], [4, 6, '']],
    connection: [[0, 0, '']],
  };
  for (const [key, leds] of Object.entries(checks)) {
    const pic = F.digiFlag(key);
    assert.equal(pic.length, F.DIGI_ROWS);
    for (const row of pic) assert.equal(row.length, F.DIGI_COLS);
    for (const [r, c, want] of leds) assert.equal(at(key, r, c), want, `${key} r${r} c${c}`);
  }
  // Every key of the LED table is a picture of its own.
  const keys = Object.keys(F.FRAME).filter((k) => k !== 'yellow_waving' && k !== 'connection');
  for (const k of keys) assert.ok(F.digiFlag(k).some((row) => row.some((v) => v !== '')), k);
});

test('flag pictures name only theme colours', () => {
  for (const key of ['green', 'red', 'yellow', 'caution', 'black', 'dq', 'meatball', 'slowdown', 'blue', 'debris', 'white', 'checkered']) {
    const svg = F.FLAGART[key];
    assert.match(svg, /^<svg [^>]*viewBox="0 0 30 20"/, key);
    assert.doesNotMatch(svg, /#[0-9a-f]{3}/i, key);
  }
  assert.equal((F.FLAGART.checkered.match(/style="fill:var\(--c-flag-checkered\)"/g) || []).length, 12);
  // Every colour an LED or a picture names has a theme variable.
  const used = new Set(Object.keys(F.FRAME).flatMap((k) => F.digiFlag(k).flat()).filter(Boolean));
  for (const name of used) assert.ok(F.FLAG_VARS[name], name);
  assert.doesNotMatch(Object.values(F.FLAGART).join(''), /var\(undefined\)/);
});
