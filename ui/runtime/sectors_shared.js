// Live sector timing of every car from its lap-distance fraction and the session
// clock, kept in memory for the current session only, and the sector chips drawn
// against a reference lap.
(function (root) {
  'use strict';

  const NB = 200; // steps per lap: a lap table has NB + 1 points, one every 0.5 %
  const MAX_STEP = 0.05; // more than 5 % of a lap between two frames is a jump (tow, reset)
  const BACK_OK = 0.002; // jitter backwards that still counts as a clean lap
  const MATCH_S = 0.1; // a timed lap matches the sim's best lap within this

  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
  const round3 = (v) => (Math.sign(v) * Math.round((Math.abs(v) + 1e-9) * 1000)) / 1000 || 0;
  const inPits = (status) => status === 'pit_road' || status === 'pit_stall' || status === 'tow';

  function startsOf(list) {
    if (!Array.isArray(list)) return null;
    const vals = list
      .filter((v) => isNum(v) && v >= 0 && v < 1)
      .map((v) => Math.round(v * 1e6) / 1e6)
      .sort((a, b) => a - b);
    const out = [];
    for (const v of vals) if (!out.length || v - out[out.length - 1] > 1e-6) out.push(v);
    if (!out.length) return null;
    if (out[0] > 1e-6) out.unshift(0);
    else out[0] = 0;
    return out;
  }

  const labels = (starts) => (Array.isArray(starts) ? starts.map((_, i) => 'S' + (i + 1)) : []);

  function sectorAt(starts, pct) {
    if (!Array.isArray(starts) || !isNum(pct)) return -1;
    let at = -1;
    for (let i = 0; i < starts.length; i++) if (starts[i] <= pct) at = i;
    return at;
  }

  const sectorEnd = (starts, i) => (i + 1 < starts.length ? starts[i + 1] : 1);

  function timeAt(table, pct) {
    if (!Array.isArray(table) || !isNum(pct)) return null;
    const x = Math.min(1, Math.max(0, pct)) * NB;
    const lo = Math.floor(x);
    const hi = Math.min(NB, lo + 1);
    if (!isNum(table[lo])) return null;
    if (x === lo) return table[lo];
    if (!isNum(table[hi])) return null;
    return table[lo] + (x - lo) * (table[hi] - table[lo]);
  }

  function sectorTime(table, starts, i) {
    if (!Array.isArray(starts) || i < 0 || i >= starts.length) return null;
    const a = timeAt(table, starts[i]);
    const b = timeAt(table, sectorEnd(starts, i));
    return a === null || b === null ? null : b - a;
  }

  // Points k with k / NB in (p0, p1], interpolated between (p0, t0) and (p1, t1).
  function fill(table, p0, t0, p1, t1) {
    if (!(p1 > p0)) return;
    const from = Math.max(0, Math.floor(p0 * NB));
    const to = Math.min(NB, Math.ceil(p1 * NB));
    for (let k = from; k <= to; k++) {
      const p = k / NB;
      if (p > p0 && p <= p1) table[k] = t0 + ((p - p0) / (p1 - p0)) * (t1 - t0);
    }
  }

  // One car's lap: feed(pct, t, inPit) returns a lap when the car crosses the line.
  function lapClock() {
    let lastPct = null;
    let lastT = null;
    let lap = null; // {table, start, clean}

    function begin(tc, pct, t, inPit) {
      const table = new Array(NB + 1).fill(null);
      table[0] = 0;
      fill(table, 0, 0, pct, t - tc);
      lap = { table, start: tc, clean: !inPit };
    }

    return {
      feed(pct, t, inPit) {
        if (!isNum(pct) || pct < 0 || pct > 1 || !isNum(t)) return null;
        if (lastT === null || t < lastT) {
          lastPct = pct;
          lastT = t;
          lap = null;
          return null;
        }
        const p0 = lastPct;
        const t0 = lastT;
        lastPct = pct;
        lastT = t;
        if (p0 > 0.85 && pct < 0.15) {
          const tc = t0 + ((1 - p0) / (1 - p0 + pct)) * (t - t0);
          let done = null;
          if (lap) {
            fill(lap.table, p0, t0 - lap.start, 1, tc - lap.start);
            lap.table[NB] = tc - lap.start;
            done = {
              table: lap.table,
              time: tc - lap.start,
              complete: lap.clean && !inPit && lap.table.every(isNum),
            };
          }
          begin(tc, pct, t, inPit);
          return done;
        }
        if (!lap) return null;
        const step = pct - p0;
        if (step < -BACK_OK || step > MAX_STEP) lap.clean = false;
        if (step > 0) fill(lap.table, p0, t0 - lap.start, pct, t - lap.start);
        if (inPit) lap.clean = false;
        return null;
      },
      now() {
        return {
          table: lap ? lap.table : null,
          started: !!lap,
          elapsed: lap ? lastT - lap.start : null,
          pct: lastPct,
        };
      },
    };
  }

  const sessionKeyOf = (s) => (s ? [s.session_id, s.session_num, s.session_type, s.change].join('|') : '');
  function classKeyOf(car) {
    if (car.class_id !== undefined && car.class_id !== null && car.class_id !== '') return 'id:' + car.class_id;
    if (car.class_name !== undefined && car.class_name !== null && car.class_name !== '') return 'name:' + car.class_name;
    return '';
  }
  const isIdx = (v) => Number.isInteger(v) && v >= 0;

  // Every car's sector times for the current session (memory only).
  function tracker() {
    let sessKey = null;
    let sig = null;
    let starts = null;
    let cars = new Map();
    let classBest = new Map();

    function carOf(idx) {
      let c = cars.get(idx);
      if (!c) {
        c = { clock: lapClock(), latest: [], last: null, recent: [], best: [], bestLap: null, bestSeen: null, classKey: '' };
        cars.set(idx, c);
      }
      return c;
    }

    function improve(list, i, time, table) {
      if (!list[i] || time < list[i].time) list[i] = { time, table };
    }

    function finished(c, lap) {
      if (!lap.complete) return;
      if (starts) {
        let best = classBest.get(c.classKey);
        if (!best) classBest.set(c.classKey, (best = []));
        for (let i = 0; i < starts.length; i++) {
          const st = sectorTime(lap.table, starts, i);
          if (st === null) continue;
          c.latest[i] = st;
          improve(c.best, i, st, lap.table);
          improve(best, i, st, lap.table);
        }
      }
      c.last = lap;
      c.recent.push(lap);
      if (c.recent.length > 3) c.recent.shift();
    }

    function matchBest(c, bestS) {
      if (!isNum(bestS) || bestS <= 0 || bestS === c.bestSeen) return;
      let pick = null;
      for (let k = c.recent.length - 1; k >= 0; k--) {
        const lap = c.recent[k];
        const off = Math.abs(lap.time - bestS);
        if (off <= MATCH_S && (!pick || off < Math.abs(pick.time - bestS))) pick = lap;
      }
      // Until a timed lap matches, keep trying: the sim may report the best lap
      // a frame before this clock has seen the car cross the line.
      if (pick) {
        c.bestLap = pick;
        c.bestSeen = bestS;
      }
    }

    function feed(frame) {
      if (!frame || frame.type !== 'frame' || !Array.isArray(frame.cars) || !isNum(frame.t)) return;
      const key = sessionKeyOf(frame.session);
      const now = startsOf(frame.sectors);
      const nowSig = now ? now.join(',') : '';
      if (key !== sessKey || nowSig !== sig) {
        sessKey = key;
        sig = nowSig;
        starts = now;
        cars = new Map();
        classBest = new Map();
      }
      for (const car of frame.cars) {
        if (!car || car.is_pace_car === true || car.pit_status === 'out' || !isIdx(car.idx)) continue;
        const mine = car.idx === frame.player_idx && isNum(frame.player_lap_dist_pct);
        const pct = mine ? frame.player_lap_dist_pct : car.lap_dist_pct;
        const c = carOf(car.idx);
        c.classKey = classKeyOf(car);
        const lap = c.clock.feed(pct, frame.t, inPits(car.pit_status));
        if (lap) finished(c, lap);
        matchBest(c, car.best_lap_s);
        const cur = c.clock.now();
        if (starts && cur.started) {
          for (let i = 0; i < starts.length && sectorEnd(starts, i) <= cur.pct; i++) {
            const st = sectorTime(cur.table, starts, i);
            if (st !== null) c.latest[i] = st;
          }
        }
      }
    }

    const lapRef = (lap) => (lap ? { per: starts.map((_, i) => {
      const time = sectorTime(lap.table, starts, i);
      return time === null ? null : { time, table: lap.table };
    }) } : null);
    const sectorRef = (list) =>
      list && starts.every((_, i) => list[i]) ? { per: starts.map((_, i) => ({ time: list[i].time, table: list[i].table })) } : null;

    function sessionBest(frame, me) {
      const myClass = classKeyOf(me);
      let bestCar = null;
      for (const car of frame.cars) {
        if (!car || car.is_pace_car === true || !isIdx(car.idx) || classKeyOf(car) !== myClass) continue;
        if (!isNum(car.best_lap_s) || car.best_lap_s <= 0) continue;
        if (!bestCar || car.best_lap_s < bestCar.best_lap_s) bestCar = car;
      }
      const c = bestCar && cars.get(bestCar.idx);
      if (!c || !c.bestLap || Math.abs(c.bestLap.time - bestCar.best_lap_s) > MATCH_S) return null;
      return lapRef(c.bestLap);
    }

    // The player's reference lap of one kind: best, last, optimal, session_optimal, session_best.
    function reference(ref, frame) {
      if (!starts || !frame || !Array.isArray(frame.cars)) return null;
      const me = frame.cars.find((car) => car && car.idx === frame.player_idx);
      const c = me && cars.get(me.idx);
      if (!c) return null;
      switch (ref) {
        case 'best': return lapRef(c.bestLap);
        case 'last': return lapRef(c.last);
        case 'optimal': return sectorRef(c.best);
        case 'session_optimal': return sectorRef(classBest.get(classKeyOf(me)));
        case 'session_best': return sessionBest(frame, me);
        default: return null;
      }
    }

    return {
      feed,
      reference,
      now: (idx) => (cars.has(idx) ? cars.get(idx).clock.now() : null),
      latest: (idx) => (cars.has(idx) ? cars.get(idx).latest.slice() : []),
      lastLap: (idx) => (cars.has(idx) ? cars.get(idx).last : null),
      starts: () => starts,
    };
  }

  // One chip per sector against a reference; positive d = slower than the reference.
  function chips(starts, cur, ref) {
    if (!Array.isArray(starts)) return [];
    const at = cur && cur.started ? sectorAt(starts, cur.pct) : -1;
    return starts.map((start, i) => {
      const state = at < 0 || i > at ? 'todo' : i < at ? 'done' : 'live';
      let mine = null;
      if (state === 'done') mine = sectorTime(cur.table, starts, i);
      else if (state === 'live') {
        const t0 = timeAt(cur.table, start);
        mine = t0 === null || !isNum(cur.elapsed) ? null : cur.elapsed - t0;
      }
      const r = ref && Array.isArray(ref.per) ? ref.per[i] : null;
      let d = null;
      if (r && mine !== null) {
        if (state === 'done') d = mine - r.time;
        else {
          const a = timeAt(r.table, start);
          const b = timeAt(r.table, cur.pct);
          if (a !== null && b !== null) d = mine - (b - a);
        }
      }
      return { label: 'S' + (i + 1), state, d: d === null ? null : round3(d), cur: mine === null ? null : round3(mine) };
    });
  }

  function lapSoFar(starts, cur) {
    if (!Array.isArray(starts)) return [];
    const at = cur && cur.started ? sectorAt(starts, cur.pct) : -1;
    return starts.map((_, i) => (i < at ? sectorTime(cur.table, starts, i) : null));
  }

  function chipText(d) {
    if (!isNum(d)) return '\u2013';
    const r = round3(d);
    if (r === 0) return '0.000';
    return (r > 0 ? '+' : '\u2212') + Math.abs(r).toFixed(3);
  }

  function toneOf(d) {
    if (!isNum(d)) return 'none';
    const r = round3(d);
    return r < 0 ? 'faster' : r > 0 ? 'slower' : 'even';
  }

  const OmbrikSectors = {
    NB, MAX_STEP, BACK_OK, MATCH_S,
    startsOf, labels, sectorAt, timeAt, sectorTime, lapClock, tracker, chips, lapSoFar, chipText, toneOf,
  };

  root.OmbrikSectors = OmbrikSectors;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSectors;
})(typeof window !== 'undefined' ? window : globalThis);
