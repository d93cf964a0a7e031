// The Incident tracker's pure logic. The sim never names the car that was hit, so the
// tracker keeps the last seconds of distances to the cars around the driver and, when
// the incident count rises or a contact pulse comes, takes the car that came closest
// just before as the contact. Also the view (`compute`) and the replay tap: the request
// sent for a contact (`jumpRequest`), what the core's answer means (`jumpOutcome`) and
// when a tap counts (`tapAllowed`).
(function (root) {
  'use strict';

  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var CONTACT_M = 12;
  var CAR_CONTACT_M = 30;
  var KEEP_M = 60;
  var HISTORY_S = 3;
  var LOOK_BACK_S = 2.5;
  var MERGE_S = 2;
  var PULSE_AHEAD_S = 0.5;
  var MAX_ENTRIES = 50;
  var MAX_NOTES = 40;
  var CAR_CONTACT_REPS = [7, 8];

  var POPUP_MS = { '3': 3000, '5': 5000, '10': 10000, tap: Infinity };
  var PRE_ROLL_DEF = 5;
  var PRE_ROLL_MAX = 30;
  // The core starts its replay this long before the time it is given.
  var CORE_LEAD_S = 5;
  var TAP_GAP_MS = 600;
  var POLL_MS = 300;
  var ANSWER_MS = 3000;
  var DECIDE_MS = 9000;
  var LINE_MS = 6000;
  // A result answers the request sent when its time is within 0.01 s (and a hair more, so
  // 100.01 against 100 is not lost to binary fractions).
  var SAME_TIME_S = 0.01 + 1e-9;

  var TEXT = {
    going: 'Replay: going to the contact\u2026',
    showing: 'Replay: showing the contact.',
    notMoved: 'The replay could not be moved.',
    onlyOut: 'Replay: only out of the car, in your pit stall or after the race.',
    noTime: 'No replay time was saved for this contact.',
    older: 'That contact is older than iRacing\'s replay memory. iRacing only keeps the last part of the session.',
    refused: 'iRacing did not move the replay. Leave the car (Esc), then tap the contact again.',
    gone: 'iRacing\'s replay does not have that moment any more (too old, or another session).',
    noAnswer: 'No answer from iRacing. The replay was not moved.'
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function round1(v) { return Math.round(v * 10) / 10; }
  function round3(v) { return Math.round(v * 1000) / 1000; }
  function text(v) { return v === null || v === undefined ? '' : String(v); }

  function sessionKeyOf(frame) {
    var s = isObj(frame) && isObj(frame.session) ? frame.session : null;
    if (!s) return null;
    return text(s.session_id) + '|' + text(s.session_num);
  }

  function carsOf(frame) { return isObj(frame) && Array.isArray(frame.cars) ? frame.cars.filter(isObj) : []; }

  function carByIdx(frame, idx) {
    var cars = carsOf(frame);
    for (var i = 0; i < cars.length; i++) if (cars[i].idx === idx) return cars[i];
    return null;
  }

  function playerOf(frame) {
    return isObj(frame) && isNum(frame.player_idx) ? carByIdx(frame, frame.player_idx) : null;
  }

  // Metres along the track between two lap fractions, the shorter way round.
  function trackGap(a, b, length) {
    var d = Math.abs(a - b) % 1;
    return Math.min(d, 1 - d) * length;
  }

  // The cars within 60 m of the driver this frame: {idx: metres}; null when the driver's
  // place on the lap or the track's length is unknown.
  function distances(frame) {
    var me = playerOf(frame);
    var length = frame.track_length_m;
    if (!me || !isNum(me.lap_dist_pct) || me.lap_dist_pct < 0 || !isNum(length) || length <= 0) return null;
    var out = {};
    carsOf(frame).forEach(function (c) {
      if (c.idx === me.idx || !isNum(c.idx) || c.is_pace_car === true || c.pit_status === 'out') return;
      if (!isNum(c.lap_dist_pct) || c.lap_dist_pct < 0) return;
      var d = trackGap(c.lap_dist_pct, me.lap_dist_pct, length);
      if (d <= KEEP_M) out[c.idx] = round1(d);
    });
    return out;
  }

  // The car that came closest in the history since `since` (s), among the cars still in
  // the frame: {idx, m, t}, or null.
  function nearest(history, since, frame) {
    var best = null;
    (Array.isArray(history) ? history : []).forEach(function (rec) {
      if (!isObj(rec) || !isNum(rec.t) || rec.t < since) return;
      Object.keys(rec.cars || {}).forEach(function (k) {
        var idx = Number(k);
        var m = rec.cars[k];
        if (!isNum(m) || (frame && !carByIdx(frame, idx))) return;
        if (!best || m < best.m) best = { idx: idx, m: m, t: rec.t };
      });
    });
    return best;
  }

  // The list entry for a car at the time of its closest approach.
  function entryOf(frame, car, sessionTime, nowMs) {
    var me = playerOf(frame) || {};
    var s = isObj(frame) && isObj(frame.session) ? frame.session : {};
    var make = typeof car.car_make === 'string' ? car.car_make : '';
    var place = car.position;
    return {
      idx: car.idx,
      number: text(car.number),
      name: text(car.name),
      logoKey: make.trim() ? Cell.logoKey(make) : '',
      place: isNum(place) && place > 0 && Math.floor(place) === place ? place : null,
      lap: isNum(me.lap) && me.lap > 0 ? me.lap : null,
      at: nowMs,
      session_num: isNum(s.session_num) ? s.session_num : null,
      session_time: isNum(sessionTime) ? round3(sessionTime) : null,
      cust_id: isNum(car.cust_id) && car.cust_id > 0 ? car.cust_id : null
    };
  }

  function numberTag(car) { return '#' + text(car && car.number); }

  // The contact tracker, fed with every frame. `now()` gives the local time in ms.
  function tracker() {
    var st = {
      key: undefined, lastCount: null, lastSeq: null, list: [], last: null, lastAt: null,
      history: [], event: null, notes: []
    };

    function note(line) { if (st.notes.length < MAX_NOTES) st.notes.push(line); }

    function reset(key) {
      st.key = key;
      st.list = [];
      st.last = null;
      st.lastAt = null;
      st.history = [];
      st.lastCount = null;
      st.lastSeq = null;
      st.event = null;
    }

    function record(frame, clock) {
      var prev = st.history.length ? st.history[st.history.length - 1].t : null;
      // A clock that went back is a replay jump: distances before it say nothing now.
      if (prev !== null && clock < prev) st.history = [];
      var cars = distances(frame);
      if (cars) st.history.push({ t: clock, cars: cars });
      while (st.history.length && st.history[0].t < clock - HISTORY_S) st.history.shift();
    }

    function triggers(frame, clock) {
      var out = [];
      var pi = frame.player_incident;
      if (isObj(pi) && isNum(pi.seq)) {
        if (st.lastSeq !== null && pi.seq > st.lastSeq) {
          out.push({
            what: 'pulse rep=' + text(pi.rep) + ' pen=' + text(pi.pen),
            t: isNum(pi.t) && pi.t <= clock + PULSE_AHEAD_S ? pi.t : clock,
            car: CAR_CONTACT_REPS.indexOf(pi.rep) >= 0
          });
        }
        st.lastSeq = pi.seq;
      }
      var me = playerOf(frame);
      if (me && isNum(me.incident_count)) {
        if (st.lastCount !== null && me.incident_count > st.lastCount) {
          out.push({ what: 'count ' + st.lastCount + '->' + me.incident_count, t: clock, car: false });
        }
        st.lastCount = me.incident_count;
      }
      return out;
    }

    function decide(frame, trig, nowMs) {
      var ev = st.event;
      var near = ev && Math.abs(trig.t - ev.t) <= MERGE_S;
      if (near && ev.entry) {
        note('incidents: ' + trig.what + ': same incident as the entry for ' + numberTag(ev.entry));
        return;
      }
      var car = trig.car || !!(near && ev.car);
      var since = (near ? Math.min(trig.t, ev.t) : trig.t) - LOOK_BACK_S;
      var best = nearest(st.history, since, frame);
      var limit = car ? CAR_CONTACT_M : CONTACT_M;
      var bestCar = best ? carByIdx(frame, best.idx) : null;
      var line = 'incidents: ' + trig.what +
        '; closest_car=' + (bestCar ? numberTag(bestCar) : '-') +
        '; closest_m=' + (best ? best.m : '>' + KEEP_M);
      if (!best || best.m > limit) {
        note(line + '; no_entry=' + (car ? 'car_contact' : 'contact') + '; no_car_within_m=' + limit);
        st.event = { t: trig.t, entry: null, car: car };
        return;
      }
      var entry = entryOf(frame, bestCar, best.t, nowMs);
      st.list.push(entry);
      while (st.list.length > MAX_ENTRIES) st.list.shift();
      st.last = entry;
      st.lastAt = nowMs;
      st.event = { t: trig.t, entry: entry, car: car };
      note(line + '; entry_car=' + numberTag(entry) + '; entry_m=' + best.m);
    }

    // Takes one frame; answers the entries it made.
    function feed(frame, nowMs) {
      if (!isObj(frame)) return [];
      var key = sessionKeyOf(frame);
      if (key !== st.key) reset(key);
      var clock = isNum(frame.t) ? frame.t : nowMs / 1000;
      record(frame, clock);
      var before = st.list.length ? st.list[st.list.length - 1] : null;
      triggers(frame, clock).forEach(function (trig) { decide(frame, trig, nowMs); });
      var made = [];
      for (var i = st.list.length - 1; i >= 0 && st.list[i] !== before; i--) made.unshift(st.list[i]);
      return made;
    }

    // The notes waiting since the last call (at most 40), handed over once.
    function takeNotes() {
      var out = st.notes;
      st.notes = [];
      return out;
    }

    return { feed: feed, takeNotes: takeNotes, state: st };
  }

  // ---- the view ----

  function hidden(why) { return { visible: false, show: false, why: why }; }

  function popupMs(settings) {
    return Object.prototype.hasOwnProperty.call(POPUP_MS, settings.popup_time) ? POPUP_MS[settings.popup_time] : POPUP_MS['5'];
  }

  // ctx: tracker (its state), now (ms), open (the list is tapped open), ended (the `at`
  // of a popup tapped away), line (the last tap's line), generalSize, generalOpacity.
  function compute(frame, settings, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var st = isObj(settings) ? settings : {};
    var F = isObj(st.features) ? st.features : {};
    if (F.visible !== true) return hidden('the Visible switch is off');
    var tr = c.tracker;
    if (!isObj(frame) || !isObj(tr)) return hidden('no session');
    var why = Registry.whenWhy(frame, F);
    if (why) return hidden(why);
    var now = isNum(c.now) ? c.now : Date.now();
    var list = Array.isArray(tr.list) ? tr.list : [];
    var last = tr.last;
    var mode = c.open ? 'expanded' : 'collapsed';
    if (!c.open && F.live_popup === true && last && isNum(tr.lastAt) && c.ended !== last.at &&
        now - tr.lastAt < popupMs(st)) {
      mode = 'popup';
    }
    var state = isObj(frame.session) ? frame.session.state : null;
    var sizePct = F.use_general_size ? (isNum(c.generalSize) ? c.generalSize : 100) : st.size_pct;
    var opPct = F.use_general_opacity ? (isNum(c.generalOpacity) ? c.generalOpacity : 100) : st.opacity_pct;
    return {
      visible: true, show: true, why: '', mode: mode,
      entry: mode === 'popup' ? last : null,
      entries: list.slice().reverse(),
      count: list.length,
      postRace: state === 'checkered' || state === 'cooldown',
      line: isObj(c.line) ? c.line : null,
      scale: isNum(sizePct) ? Math.round(sizePct) / 100 : 1,
      opacity: isNum(opPct) ? opPct / 100 : 1
    };
  }

  // ---- the replay tap ----

  // A tap counts when no jump is working and 600 ms have passed since the last one.
  function tapAllowed(tap, now) {
    var t = isObj(tap) ? tap : {};
    return t.busy !== true && (!isNum(t.lastTap) || now - t.lastTap >= TAP_GAP_MS);
  }

  // The command's arguments for a contact: {ok, args, targetMs} or {ok: false, text}.
  function jumpRequest(entry, settings) {
    var e = isObj(entry) ? entry : {};
    if (!isNum(e.session_num) || e.session_num < 0 || !isNum(e.session_time) || e.session_time < 0) {
      return { ok: false, text: TEXT.noTime };
    }
    var pre = isObj(settings) && isNum(settings.pre_roll_s) ? Math.max(0, Math.min(PRE_ROLL_MAX, settings.pre_roll_s)) : PRE_ROLL_DEF;
    var number = text(e.number);
    return {
      ok: true,
      args: {
        sessionNum: e.session_num,
        sessionTime: Math.max(0, round3(e.session_time + CORE_LEAD_S - pre)),
        car: /^[0-9]{1,3}$/.test(number) ? number : '',
        play: true
      },
      targetMs: Math.max(0, (e.session_time - pre) * 1000)
    };
  }

  function parseResult(result) {
    if (isObj(result)) return result;
    if (typeof result !== 'string' || !result) return null;
    try {
      var v = JSON.parse(result);
      return isObj(v) ? v : null;
    } catch (e) {
      return null;
    }
  }

  function done(tone, line) { return { done: true, tone: tone, text: line }; }

  // What a jump has come to. job: at (the tap's time, ms), args (what was sent), shell
  // (true: written, false: refused or failed, else not answered yet); result: the
  // result file's text (or object). Answers {done, tone, text}.
  function jumpOutcome(job, result, now) {
    var j = isObj(job) ? job : {};
    if (j.shell === false) return done('bad', TEXT.notMoved);
    var sent = isObj(j.args) ? j.args : {};
    var r = parseResult(result);
    var own = !!r && isNum(r.at_ms) && r.at_ms >= j.at - 1000 && r.session_num === sent.sessionNum &&
      isNum(r.session_time) && Math.abs(r.session_time - sent.sessionTime) <= SAME_TIME_S;
    var age = now - j.at;
    if (!own) return age >= ANSWER_MS ? done('bad', TEXT.noAnswer) : { done: false, tone: 'wait', text: TEXT.going };
    if (r.ok !== true) {
      var why = text(r.why);
      if (why.indexOf('pits or after the race') >= 0) return done('bad', TEXT.onlyOut);
      if (why.indexOf('no session time') >= 0) return done('bad', TEXT.noTime);
      return done('bad', TEXT.notMoved);
    }
    if (isObj(r.read_back)) {
      if (r.read_back.matches === true) return done('ok', TEXT.showing);
      if (r.read_back.why === 'older') return done('bad', TEXT.older);
      if (r.read_back.why === 'refused') return done('bad', TEXT.refused);
      return done('bad', TEXT.gone);
    }
    return age >= DECIDE_MS ? done('bad', TEXT.gone) : { done: false, tone: 'wait', text: TEXT.going };
  }

  var IncidentsLogic = {
    tracker: tracker, compute: compute, jumpRequest: jumpRequest, jumpOutcome: jumpOutcome, tapAllowed: tapAllowed,
    nearest: nearest, entryOf: entryOf, distances: distances, sessionKeyOf: sessionKeyOf, playerOf: playerOf,
    CONTACT_M: CONTACT_M, CAR_CONTACT_M: CAR_CONTACT_M, KEEP_M: KEEP_M, HISTORY_S: HISTORY_S, LOOK_BACK_S: LOOK_BACK_S,
    MERGE_S: MERGE_S, MAX_ENTRIES: MAX_ENTRIES, MAX_NOTES: MAX_NOTES, POPUP_MS: POPUP_MS, TAP_GAP_MS: TAP_GAP_MS,
    POLL_MS: POLL_MS, ANSWER_MS: ANSWER_MS, DECIDE_MS: DECIDE_MS, LINE_MS: LINE_MS, TEXT: TEXT
  };

  root.IncidentsLogic = IncidentsLogic;
  if (typeof module === 'object' && module.exports) module.exports = IncidentsLogic;
})(typeof window !== 'undefined' ? window : globalThis);
