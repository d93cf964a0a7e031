'use strict';
// A driver for the Delta's lap recorder: laps of a given number of samples with the
// sim's last and best lap times as the test posts them, and stores kept in memory.
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'delta/delta_logic.js'));
const F = require(path.join(UI, 'delta/delta_features.js'));
const V = require(path.join(UI, 'delta/delta_view.js'));

// A store of one value, as the page's local storage keeps it (JSON text).
function memStore(initial) {
  let text = initial === undefined ? null : JSON.stringify(initial);
  return {
    load: () => (text === null ? null : JSON.parse(text)),
    save: (v) => { text = JSON.stringify(v); },
    get value() { return text === null ? null : JSON.parse(text); },
  };
}

// session: the recorder's session key parts; car: track and car.
function driver(opts = {}) {
  const slot = opts.slot || memStore();
  const all = opts.all || memStore();
  const rec = L.cornerTracker(slot, all);
  const sess = opts.session || { id: 7, num: 0, type: 'Race', change: 0 };
  let car = opts.carKey === undefined ? 't1|gt3' : opts.carKey;
  let lap = 1;
  let last = -1;
  let best = -1;
  const sample = (pct, extra = {}) => Object.assign({
    pct, speed: 40 + pct * 20, lap, lastLap: last, bestLap: best, inPit: false,
    session: [sess.id, sess.num, sess.type, sess.change].join('|'), persist: [sess.id, sess.num, sess.type].join('|'),
    carKey: car, now: 0,
  }, extra);
  const d = {
    rec, slot, all,
    // One lap of `n` samples from the line, then the line crossed (lap number up).
    lap(n = 100, extra = {}) {
      for (let i = 0; i < n; i++) rec.feed(sample(i / n, extra));
      lap += 1;
      rec.feed(sample(0.001));
    },
    post(lastS, bestS) {
      last = lastS;
      if (bestS !== undefined) best = bestS;
      rec.feed(sample(0.002));
    },
    setCar(k) { car = k; },
    feed: (pct, extra) => rec.feed(sample(pct, extra)),
    state: () => rec.state(),
  };
  return d;
}

module.exports = { L, F, V, memStore, driver };
