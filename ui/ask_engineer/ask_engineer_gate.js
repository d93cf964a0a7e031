// The Engineer's one mouth: every line it says (safety calls, answers, pit read-backs,
// automatic calls) waits here in one queue with priorities and hold rules, so a car
// alongside is never talked over and a line that went out of date is dropped, not said
// late. Pure: say, speaking, cadence, log and the clock are handed in.
(function (root) {
  'use strict';

  var PRI = { safety: 1, answer: 2, pit: 2, auto: 3 };
  var MAX_WAIT_MS = 12000;
  var HOLD_GAP_S = 1.0;
  var CADENCE = { short: 2000, normal: 4000, long: 8000 };
  // A line just handed to the voice counts as being spoken before the engine says so.
  var START_MS = 700;
  // Spotter values 2..6 of the sim: one or two cars on a side, or both sides.
  var SIDE_CODES = [2, 3, 4, 5, 6];

  function isObj(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function alongside(v) {
    return v === 'left' || v === 'right' || v === 'both' || SIDE_CODES.indexOf(v) >= 0;
  }

  // What the hold rules need of the present moment.
  function situation(frame, me, gaps) {
    var f = isObj(frame) ? frame : {};
    var m = isObj(me) ? me : {};
    var g = isObj(gaps) ? gaps : {};
    var s = isObj(f.session) ? f.session : {};
    var race = typeof s.session_type === 'string' && /race/i.test(s.session_type);
    var done = isNum(m.completed_laps) ? m.completed_laps : isNum(m.lap) ? m.lap - 1 : null;
    var near = function (x) { return isNum(x) && x > 0 && x < HOLD_GAP_S; };
    return {
      alongside: alongside(f.car_left_right),
      close: near(g.ahead) || near(g.behind),
      lap: isNum(m.lap) ? m.lap : null,
      pos: isNum(m.position) ? m.position : null,
      race: race,
      lap1: race && (done === null || done < 1)
    };
  }

  function create(o) {
    var opts = isObj(o) ? o : {};
    var now = typeof opts.now === 'function' ? opts.now : function () { return Date.now(); };
    var log = typeof opts.log === 'function' ? opts.log : function () {};
    var queue = [];
    var nextId = 1;
    var current = null; // the last line handed to the voice
    var startedAt = -Infinity;
    var lastAuto = -Infinity;
    var cut = null;

    function speakingNow() {
      return (typeof opts.speaking === 'function' && opts.speaking() === true) || now() - startedAt < START_MS;
    }

    function cadenceMs() {
      var c = typeof opts.cadence === 'function' ? opts.cadence() : null;
      return CADENCE[c] || CADENCE.normal;
    }

    function order(a, b) { return a.pri - b.pri || (b.front ? 1 : 0) - (a.front ? 1 : 0) || a.id - b.id; }

    function make(kind, text, lang, sit) {
      return { id: nextId++, kind: kind, pri: PRI[kind], text: text, lang: lang, at: now(),
        lap: sit.lap, pos: sit.pos, held: false, heldWhy: '' };
    }

    function push(kind, text, lang, situationNow) {
      if (!PRI[kind] || typeof text !== 'string' || text === '') return null;
      var sit = isObj(situationNow) ? situationNow : {};
      if (kind === 'auto' && sit.lap1) {
        log(kind, 'dropped', 'lap1');
        return null;
      }
      if (kind === 'safety' && current && current.kind !== 'safety' && speakingNow()) cut = current;
      var m = make(kind, text, lang, sit);
      queue.push(m);
      queue.sort(order);
      return m.id;
    }

    function staleWhy(m, sit) {
      if (m.kind === 'safety' || m.kind === 'pit') return '';
      if (now() - m.at > MAX_WAIT_MS) return 'too_late';
      if (isNum(sit.lap) && isNum(m.lap) && sit.lap > m.lap) return 'old_lap';
      if (isNum(sit.pos) && isNum(m.pos) && sit.pos !== m.pos) return 'position_changed';
      return '';
    }

    function hold(m, why) {
      if (m.heldWhy !== why) log(m.kind, 'held', why);
      m.held = true;
      m.heldWhy = why;
    }

    function pick(sit) {
      for (var i = 0; i < queue.length; i++) {
        var m = queue[i];
        if (m.kind === 'safety') return i;
        if (sit.alongside) { hold(m, 'alongside'); continue; }
        if (sit.close && m.kind !== 'pit') { hold(m, 'close'); continue; }
        if (m.kind === 'auto' && now() - lastAuto < cadenceMs()) continue;
        return i;
      }
      return -1;
    }

    function tick(situationNow) {
      var sit = isObj(situationNow) ? situationNow : {};
      queue = queue.filter(function (m) {
        var why = staleWhy(m, sit);
        if (why) log(m.kind, 'dropped', why);
        return !why;
      });
      if (!queue.length) return null;
      // A safety call talks over any other line (that line was marked cut); else nothing
      // starts while a line is being spoken.
      var over = queue[0].kind === 'safety' && current !== null && current.kind !== 'safety';
      if (speakingNow() && !over) return null;
      var at = pick(sit);
      if (at < 0) return null;
      var m = queue.splice(at, 1)[0];
      if (m.kind === 'auto') lastAuto = now();
      if (m.kind === 'safety' && cut && /^(clear|libre)/i.test(m.text)) {
        var again = make(cut.kind, cut.text, cut.lang, sit);
        again.front = true;
        queue.push(again);
        queue.sort(order);
        cut = null;
      }
      current = m;
      startedAt = now();
      log(m.kind, 'spoken', '');
      if (typeof opts.say === 'function') opts.say(m.text, m.lang, m.kind);
      return m;
    }

    function pending() { return queue.map(function (m) { return m.kind; }); }

    function clear() {
      queue = [];
      cut = null;
    }

    return { push: push, tick: tick, pending: pending, clear: clear };
  }

  var AskEngineerGate = {
    create: create, situation: situation,
    PRI: PRI, MAX_WAIT_MS: MAX_WAIT_MS, HOLD_GAP_S: HOLD_GAP_S, CADENCE: CADENCE
  };

  root.AskEngineerGate = AskEngineerGate;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerGate;
})(typeof window !== 'undefined' ? window : globalThis);
