// One reading of the sim's flag words for every overlay: the header flag chip, the
// flag the driver's own car is under (with its hold times), the flag that fills a
// car-number cell, the LED-panel picture and the small flag pictures.
(function (root) {
  'use strict';

  // Yellow is any of its four bits; green is only 0x4, because the "green held"
  // bit 0x400 stays up long after the start.
  const FLAG_BITS = Object.freeze({
    checkered: 0x1,
    white: 0x2,
    green: 0x4,
    yellow: 0x8 | 0x100 | 0x4000 | 0x8000,
    red: 0x10,
    blue: 0x20,
    debris: 0x40,
    black: 0x10000,
    dq: 0x20000,
    slowdown: 0x80000,
    meatball: 0x100000,
  });
  const YELLOW_WAVING = 0x100;
  const CAUTION = 0x4000 | 0x8000;

  const FLAG_ORDER = Object.freeze(['black', 'meatball', 'slowdown', 'checkered', 'red', 'yellow', 'debris', 'blue', 'white', 'green']);
  const FLAG_NAMES = Object.freeze({
    black: 'Black', slowdown: 'Furled black', meatball: 'Meatball', checkered: 'Checkered', red: 'Red',
    yellow: 'Yellow', blue: 'Blue', white: 'White', green: 'Green', debris: 'Debris', connection: 'Unstable connection',
  });
  const ALERT_KEYS = Object.freeze(['dq', 'black', 'meatball', 'slowdown', 'checkered', 'red', 'yellow', 'debris', 'blue', 'white', 'green']);
  const ALERT_NAMES = Object.freeze({
    black: 'Black flag', meatball: 'Repair (meatball)', slowdown: 'Furled black (warning)', checkered: 'Checkered flag',
    red: 'Red flag', yellow: 'Yellow flag', blue: 'Blue flag', white: 'White flag', green: 'Green flag', dq: 'Disqualified',
  });
  const ALERT_HELD = Object.freeze(['dq', 'black', 'meatball', 'slowdown', 'red', 'yellow', 'blue', 'debris']);
  const PENALTY_KEYS = Object.freeze(['dq', 'black', 'meatball', 'slowdown']);
  const CONN_UNSTABLE = 0.75;
  const PER_CAR = 0x20000 | 0x10000 | 0x100000 | 0x80000 | 0x20;

  const frameRow = (label, o) => Object.freeze(Object.assign({ label, dark: false, pattern: false, plain: false }, o));
  const FRAME = Object.freeze({
    green: frameRow('Green flag', { dark: true }),
    yellow: frameRow('Yellow flag', { dark: true }),
    yellow_waving: frameRow('Waving yellow flag', { dark: true }),
    caution: frameRow('Full course caution', { dark: true }),
    debris: frameRow('Debris flag', { pattern: true, plain: true }),
    blue: frameRow('Blue flag', { pattern: true }),
    white: frameRow('White flag', { dark: true }),
    checkered: frameRow('Checkered flag', { pattern: true, plain: true }),
    black: frameRow('Black flag'),
    slowdown: frameRow('Furled black (warning)'),
    meatball: frameRow('Meatball flag'),
    dq: frameRow('Disqualified'),
    connection: frameRow('Unstable connection'),
    red: frameRow('Red flag'),
  });
  const DRIVER_FLAG_KEYS = Object.freeze(['dq', 'black', 'meatball', 'slowdown', 'blue']);

  const CAR_FLAGS_NEEDS = 'car flags (optional field: flags)';
  const FLAG_FEATURES = Object.freeze([
    {
      id: 'show_flags', group: 'display', name: 'Show flags', default: true,
      needs: 'core feed v1: session.flags; ' + CAR_FLAGS_NEEDS,
      description: 'The current flag in the header (the Flag chip). Off hides it. The flag itself, big, is its own overlay (Flag), with its own position and size.',
    },
    {
      id: 'num_driver_flag', group: 'display', name: 'Driver flags on the car number', default: true,
      needs: CAR_FLAGS_NEEDS,
      description: 'While a driver has a flag of his own (black, furled black warning, meatball, disqualified, blue), it fills his car number cell; the number comes back when the flag clears. The position stays. Same cell width: the panel never grows.',
    },
    {
      id: 'hdr_flag', group: 'header', name: 'Current flag', default: true, sessions: true,
      needs: 'core feed v1: session.flags; your ' + CAR_FLAGS_NEEDS,
      description: 'The current flag as a colored mark and its name (Green, Yellow, Blue, White, Checkered, Black, Meatball, Red). Needs Show flags. Its settings choose a Simple mark or a Digi flag (an LED panel) and set the LED size.',
    },
  ].map((f) => Object.freeze(f)));
  const FLAG_NUMBERS = Object.freeze({
    digi_flag_px: Object.freeze({ def: 5, min: 3, max: 12, int: true, name: 'Digi flag LED size (px)' }),
  });
  // The hold time of green (and white and checkered without the iracing option); the
  // Flag overlay lists it among its numbers.
  const HOLD = Object.freeze({ def: 5, min: 2, max: 20, name: 'Time a green flag stays (s)' });

  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
  const word = (v) => (isNum(v) ? v >>> 0 : 0);
  const isSet = (all, key) => (all & FLAG_BITS[key]) !== 0;

  function currentFlag(sf, cf, q) {
    if (!isNum(sf) && !isNum(cf)) return null;
    const all = (word(sf) | word(cf)) >>> 0;
    if (isNum(q) && q < CONN_UNSTABLE && !PENALTY_KEYS.some((k) => isSet(all, k))) {
      return { key: 'connection', text: FLAG_NAMES.connection };
    }
    for (const key of FLAG_ORDER) if (isSet(all, key)) return { key, text: FLAG_NAMES[key] };
    return { key: '', text: '\u2014' };
  }

  function activeFlagKeys(sf, cf) {
    const all = (word(sf) | word(cf)) >>> 0;
    return ALERT_KEYS.filter((k) => isSet(all, k));
  }

  function myFlagKeys(session, me) {
    const s = session || {};
    const car = me || {};
    const inPits = car.pit_status === 'pit_road' || car.pit_status === 'pit_stall';
    // A rolling start shows blue bits before anyone has completed a lap.
    const noBlueYet = isNum(s.laps_complete_leader) && s.laps_complete_leader < 1;
    return activeFlagKeys(s.flags, car.flags).filter((k) => {
      if (k === 'slowdown') return !inPits;
      if (k === 'green') return s.state === 'green';
      if (k === 'blue') return !noBlueYet;
      return true;
    });
  }

  // Which of the driver's flags to show now: held flags while they are up, the
  // others for a hold time after they come up. `t` is the session clock.
  function flagAlerter(opts) {
    const iracing = !!(opts && opts.iracing);
    const held = (k) => ALERT_HELD.includes(k) || (iracing && (k === 'white' || k === 'checkered'));
    let lastT = null;
    let wasUp = new Set();
    let ends = new Map();
    return {
      update(t, keys, holdS) {
        if (!isNum(t)) return null;
        if (lastT !== null && t < lastT - 1) {
          wasUp = new Set();
          ends = new Map();
        }
        const up = new Set(Array.isArray(keys) ? keys : []);
        const hold = isNum(holdS) ? holdS : 0;
        for (const k of up) if (!wasUp.has(k) && !held(k)) ends.set(k, t + hold);
        wasUp = up;
        lastT = t;
        for (const k of ALERT_KEYS) {
          if (held(k) ? up.has(k) : ends.has(k) && t < ends.get(k)) return { key: k, held: held(k) };
        }
        return null;
      },
    };
  }

  function flagState(alerter, frame, me, holdS, sample) {
    let key;
    let bits = null;
    if (sample) {
      key = Object.prototype.hasOwnProperty.call(FRAME, sample) ? sample : 'blue';
    } else {
      if (!alerter || !frame || !isNum(frame.t) || !me) return null;
      const session = frame.session || {};
      bits = (word(session.flags) | word(me.flags)) >>> 0;
      const got = alerter.update(frame.t, myFlagKeys(session, me), holdS);
      key = got ? got.key : '';
      // A bad connection outranks every flag but a penalty, as in the header chip.
      if (!PENALTY_KEYS.includes(key) && connectionBad(frame)) key = 'connection';
      if (key === 'yellow') {
        if (bits & CAUTION) key = 'caution';
        else if (bits & YELLOW_WAVING) key = 'yellow_waving';
      }
    }
    if (!key || !Object.prototype.hasOwnProperty.call(FRAME, key)) return null;
    const row = FRAME[key];
    const art = key === 'yellow_waving' ? 'yellow' : key === 'connection' ? 'white' : key;
    return {
      key, art, bits, label: row.label, dark: row.dark, pattern: row.pattern, plain: row.plain,
      yellowish: key === 'yellow' || key === 'yellow_waving' || key === 'caution',
    };
  }

  function playerFlags(sf, cf) {
    if (!isNum(sf) && !isNum(cf)) return null;
    return (word(cf) | (word(sf) & PER_CAR)) >>> 0;
  }

  const carHasBlue = (flags) => isNum(flags) && isSet(word(flags), 'blue');

  function connectionBad(frame) {
    const q = frame && frame.session ? frame.session.connection_quality : undefined;
    return isNum(q) && q < CONN_UNSTABLE;
  }

  function driverFlagOf(cf) {
    if (!isNum(cf)) return '';
    const all = word(cf);
    return DRIVER_FLAG_KEYS.find((k) => isSet(all, k)) || '';
  }

  const DIGI_COLS = 12;
  const DIGI_ROWS = 8;
  const DIGI_PAINT = {
    green: () => 'green',
    yellow: () => 'yellow',
    white: () => 'white',
    red: () => 'red',
    caution: () => 'yellow',
    blue: (r, c) => (Math.abs((c * 7) / 11 - (7 - r)) < 1.05 ? 'yellow' : 'blue'),
    checkered: (r, c) => (((r >> 1) + (c >> 1)) % 2 === 1 ? 'checkered_alt' : 'checkered'),
    black: (r, c) => (r === 0 || r === DIGI_ROWS - 1 || c === 0 || c === DIGI_COLS - 1 ? 'edge' : 'black'),
    debris: (r, c) => (c % 4 < 2 ? 'yellow' : 'red'),
    slowdown: (r, c) => (c * 7 + r * 11 < 77 ? 'black' : 'white'),
    dq: (r, c) => {
      const d = Math.round((c * 7) / 11);
      return r === d || r === 7 - d ? 'white' : 'black';
    },
    meatball: (r, c) => ((c - 5.5) ** 2 + (r - 3.5) ** 2 <= 9.5 ? 'meatball' : 'black'),
  };

  // 8 rows of 12 LEDs: each the flag colour name that lights it, or '' when unlit.
  function digiFlag(key) {
    const paint = Object.prototype.hasOwnProperty.call(DIGI_PAINT, key) ? DIGI_PAINT[key] : () => '';
    const rows = [];
    for (let r = 0; r < DIGI_ROWS; r++) {
      const row = [];
      for (let c = 0; c < DIGI_COLS; c++) row.push(paint(r, c));
      rows.push(row);
    }
    return rows;
  }

  // The theme's CSS variable of each flag colour name (the LED names of digiFlag).
  const FLAG_VARS = Object.freeze({
    green: '--c-flag-green', yellow: '--c-flag-yellow', blue: '--c-flag-blue', white: '--c-flag-white',
    red: '--c-flag-red', black: '--c-flag-black', slowdown: '--c-flag-slowdown', meatball: '--c-flag-meatball',
    checkered: '--c-flag-checkered', checkered_alt: '--c-flag-checkered-bg', edge: '--c-digiflag-edge',
  });

  // Small flag pictures (30 x 20) painted from the theme's flag colours, so a page
  // that sets them restyles every picture.
  const fill = (name) => 'fill:var(' + FLAG_VARS[name] + ')';
  const stroke = (name) => 'stroke:var(' + FLAG_VARS[name] + ')';
  const field = (name) => '<rect width="30" height="20" style="' + fill(name) + '"/>';
  const border = (name, w) =>
    '<rect x="' + w / 2 + '" y="' + w / 2 + '" width="' + (30 - w) + '" height="' + (20 - w) +
    '" style="fill:none;' + stroke(name) + ';stroke-width:' + w + '"/>';
  const svg = (body) => '<svg xmlns="http://www.w3.org/2000/svg" width="30" height="20" viewBox="0 0 30 20">' + body + '</svg>';

  function checkeredArt() {
    let body = field('checkered_alt');
    for (let row = 0; row < 4; row++) {
      for (let col = 0; col < 6; col++) {
        if ((row + col) % 2 === 0) body += '<rect x="' + col * 5 + '" y="' + row * 5 + '" width="5" height="5" style="' + fill('checkered') + '"/>';
      }
    }
    return svg(body);
  }

  const FLAGART = Object.freeze({
    green: svg(field('green')),
    red: svg(field('red')),
    yellow: svg(field('yellow')),
    caution: svg(field('yellow')),
    black: svg(field('black') + border('edge', 1.5)),
    dq: svg(field('black') +
      '<path d="M8 4L22 16M22 4L8 16" style="fill:none;' + stroke('white') + ';stroke-width:3"/>'),
    meatball: svg(field('black') + '<circle cx="15" cy="10" r="6.2" style="' + fill('meatball') + '"/>'),
    slowdown: svg(field('white') + '<polygon points="0,0 30,0 0,20" style="' + fill('black') + '"/>' + border('black', 1.5)),
    blue: svg(field('blue') + '<polygon points="0,20 20,0 28,0 8,20" style="' + fill('yellow') + '"/>'),
    debris: svg(field('yellow') + [4, 13, 22].map((x) => '<rect x="' + x + '" width="4" height="20" style="' + fill('red') + '"/>').join('')),
    white: svg(field('white') + border('black', 1)),
    checkered: checkeredArt(),
  });

  const OmbrikFlags = {
    FLAG_BITS, FLAG_ORDER, FLAG_NAMES, ALERT_KEYS, ALERT_NAMES, ALERT_HELD, CONN_UNSTABLE, PER_CAR, FRAME,
    DRIVER_FLAG_KEYS, FLAG_FEATURES, FLAG_NUMBERS, HOLD, DIGI_COLS, DIGI_ROWS, FLAG_VARS, FLAGART,
    currentFlag, activeFlagKeys, myFlagKeys, flagAlerter, flagState, digiFlag, carHasBlue, playerFlags,
    connectionBad, driverFlagOf,
  };

  root.OmbrikFlags = OmbrikFlags;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikFlags;
})(typeof window !== 'undefined' ? window : globalThis);
