// One question from the Ask key to the spoken answer, and the spoken confirm of a pit
// command: listening, speech and the cloud are the core's (reached through `engine`), the
// matching and the answers are ours. Nothing here touches the page: the engine, the key
// state, the radio click and the clock are handed in, and every line said goes through
// the priority gate.
(function (root) {
  'use strict';

  var G = root.AskEngineerGrammar || require('./ask_engineer_grammar.js');
  var A = root.AskEngineerAnswers || require('./ask_engineer_answers.js');
  var L = root.AskEngineerLogic || require('./ask_engineer_logic.js');
  var Gate = root.AskEngineerGate || require('./ask_engineer_gate.js');
  var C = root.AskEngineerContext || require('./ask_engineer_context.js');

  var HOLD_MS = 400;
  var LISTEN_S = 8;
  var CONFIRM_S = 10;
  var HOLD_CAP_MS = 30000;
  var LEVEL_FRESH_MS = 150;  // a level read this recent stands for the tick's own
  var LISTEN_SHOWN_MS = 28000;
  var HELD_SHOWN_MS = 45000;
  var ANSWER_MS = 9000;
  var NOTE_MS = 5000;
  var AUTO_MS = 4000;
  var THINK_MS = 20000;
  var CONFIRM_WAIT_MS = 6000;
  var RESULT_WAIT_MS = 6000;
  var NO_VOICE_MS = 2500;
  var READBACK_MAX_MS = 25000;
  var FREE_MAX_MS = 120000;
  var CAR_EVERY_MS = 1000;
  var DEFAULT_PORT = 8775;
  var ROUTE = '/ombrik/engineer/';
  var GUESS_FLOOR = 0.40;
  var MISS_TEXT_MAX = 80;

  // Spanish / English.
  var SPOKEN = {
    pit_again: ['Repite el comando de pits.', 'Say the pit command again.'],
    miss: ['No te entendí. Repite la pregunta.', 'I did not catch that. Say it again.'],
    set_only: ['Eso no es una pregunta fija y Solo integradas está activado. Prueba: cuántas vueltas quedan.',
      'That is not a set question, and Built-in only is on. Try: how many laps left.'],
    nomic: ['No encuentro el micrófono.', 'I cannot find the microphone.'],
    noaudio: ['El micrófono no manda sonido.', 'The microphone is sending no sound.'],
    nolang: ['No puedo escuchar ahora.', 'I cannot listen right now.'],
    silent: ['Tu micrófono está en silencio: revisa si está silenciado o elige otro.', 'Your mic is silent - check mute or mic selection'],
    busy: ['Gemini está ocupado, prueba en un momento. Las preguntas fijas y el combustible siguen funcionando.',
      'Gemini is busy, try again in a moment. Fuel and set questions still work.'],
    quota: ['Cuota de IA agotada por hoy; las preguntas fijas siguen funcionando.', 'AI quota used up for today; built-in questions still work.'],
    dropped: ['No pude conectar con Google, prueba otra vez.', 'Couldn\'t reach Google, try again.'],
    credit: ['El crédito de Google se agotó; las preguntas fijas siguen funcionando.', 'Google credit used up; built-in questions still work.']
  };
  var CANCELLED = { cancel: ['Cancelado.', 'Cancelled.'], timeout: ['Sin respuesta: cancelado.', 'No answer: cancelled.'] };
  var NOT_IN_CAR = ['Tienes que estar en el coche para cambiar la parada.', 'You need to be in the car to change the pit stop.'];
  var SAY_AGAIN = ['Repite, por favor.', 'Say again, please.'];
  // Why the core heard nothing, and the note for it.
  var WHY_NOTE = { no_recognizer: 'nolang', no_speech: 'nolang', no_mic: 'nomic', no_audio: 'noaudio', mic_silent: 'silent' };
  var PIT_WORDS = ['fuel', 'add', 'put', 'change', 'tyres', 'tyre', 'repair', 'tear', 'litres', 'litre', 'gallons', 'combustible',
    'gasolina', 'pon', 'ponle', 'echa', 'carga', 'cambia', 'llantas', 'ruedas', 'reparacion', 'litros', 'galones'];

  function isObj(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function str(v) { return typeof v === 'string' ? v : ''; }
  function pick(lang, pair) { return lang === 'es' ? pair[0] : pair[1]; }

  // Why a cloud question failed, as the panel and the notes name it.
  function reasonOf(result) {
    var r = isObj(result) ? result : {};
    var error = str(r.error);
    if (error === 'clip' || (r.stage === 'stt' && (error === 'empty' || error === 'provider'))) return 'stt';
    return error;
  }

  // A guess that sounds like a pit command: never applied, the driver says it again.
  function pitLike(text) {
    var l = G.loose(text);
    if (l && l.match.command) return true;
    var ws = G.norm(text).split(' ');
    return ws.some(function (w) { return PIT_WORDS.indexOf(w) >= 0; }) && ws.some(function (w) { return /^[0-9]{1,3}$/.test(w); });
  }

  function create(o) {
    var now = typeof o.now === 'function' ? o.now : function () { return Date.now(); };
    var changed = typeof o.changed === 'function' ? o.changed : function () {};
    var cueFn = typeof o.cue === 'function' ? o.cue : function () {};

    var shown = null;
    var until = 0;
    var seq = null;
    var on = false;
    var cloud = { wanted: false, ready: false, builtinOnly: false, failed: false, reason: '', okN: null, ai: '' };
    var quotaSaid = false;
    var pend = null;
    var pitCount = 0;
    var hold = null; // null, 'maybe' or 'held'
    var keyAt = 0;
    var stopped = false;
    var press = null; // a key press while a pit command waits: {at, held}
    var starting = false;
    var ticking = null;
    var thinkAt = 0;
    var cloudAsk = false;
    var handled = '';
    var car = {};
    var carAt = -Infinity;
    var live = null;
    var listenEngine = '';
    var speaking = false;
    var latest = null;
    var sectors = A.sectorTracker();
    var caller = L.caller();

    function settings() { var s = o.settings(); return isObj(s) ? s : {}; }
    // A switch of the section; the section as saved may lack it.
    function feature(id, def) {
      var f = settings().features;
      return isObj(f) && typeof f[id] === 'boolean' ? f[id] : def;
    }
    function speaks() { return feature('speak_answer', true); }
    function holdMode() { return settings().talk_mode !== 'press'; }
    function appLang() { return o.appLang() === 'es' ? 'es' : 'en'; }
    function listenLang() { return L.langOf(settings().language, null, appLang()); }
    function accent(lang) {
      var s = settings();
      return lang === 'es' ? str(s.accent_es) || 'es-MX' : str(s.accent_en) || 'en-US';
    }
    function frameNow() { return latest || (typeof o.frame === 'function' ? o.frame() : null); }
    function readKey() {
      var k;
      try { k = o.keyDown(); } catch (e) { k = null; }
      return typeof k === 'boolean' ? k : null;
    }

    // An engine call never throws: an error status or no core is no answer.
    function call(op, params) {
      return Promise.resolve().then(function () { return o.engine(op, params || {}); })
        .then(function (a) { return isObj(a) ? a : null; }, function () { return null; });
    }

    var gate = Gate.create({
      say: function (text, lang) { call('say', { text: text, lang: accent(lang), style: str(settings().style) || 'pro' }); },
      speaking: function () { return speaking; },
      cadence: function () { return settings().cadence; },
      log: function (kind, what, why) { call('gate', { kind: kind, what: what, why: why }); },
      now: now
    });

    function situation() {
      var f = frameNow();
      return Gate.situation(f, L.me(f), L.gaps(f));
    }

    function cue(kind) { if (speaks()) cueFn(kind); }
    function speak(kind, text, lang) { if (speaks()) gate.push(kind, text, lang, situation()); }

    function show(phase, ms, extra) {
      shown = { phase: phase, question: '', answer: '', source: '', lang: listenLang(), note: '', held: false, confirm: false,
        waitLimit: false, auto: false };
      Object.keys(extra || {}).forEach(function (k) { shown[k] = extra[k]; });
      until = now() + ms;
      changed();
    }

    function idle() {
      hold = null;
      cloudAsk = false;
      show('idle', 0);
    }

    function answer(text, lang, source, kind) {
      show('answer', ANSWER_MS, { question: shown.question, answer: text, lang: lang, source: source || 'local' });
      speak(kind || 'answer', text, lang);
    }

    function note(key, lang) {
      var text = pick(lang, SPOKEN[key]);
      show('note', NOTE_MS, { question: shown.question, note: key, answer: text, lang: lang });
      speak('answer', text, lang);
    }

    function unavailable(reason) {
      show('unavailable', ANSWER_MS, { question: shown.question, note: reason || '', lang: shown.lang });
    }

    function busy() { return starting || (shown.phase === 'thinking' && cloudAsk) || (pend !== null && pend.stage === 'sent'); }

    function logMiss(stage, text, r, why) {
      var k = G.keyword(text);
      call('miss', { stage: stage, text: str(text).replace(/\s+/g, ' ').trim().slice(0, MISS_TEXT_MAX),
        conf: isObj(r) && isNum(r.guess_conf) ? r.guess_conf : '', alts: altsOf(r).join('|'), kw: k ? k.topic : '', why: why });
    }

    function altsOf(r) { return (isObj(r) && Array.isArray(r.alts) ? r.alts : []).filter(function (a) { return typeof a === 'string' && a; }).slice(0, 3); }

    // ---- the listen ----

    function startListen() {
      var lang = listenLang();
      var readable = readKey() !== null;
      var holding = holdMode() && readable;
      var params = { lang: accent(lang), phrases: G.listenPhrases(lang, settings().language !== 'es' && settings().language !== 'en').join('|'),
        secs: LISTEN_S };
      if (holding) params.hold = 1;
      starting = true;
      keyAt = now();
      return call('listen', params).then(function (a) {
        starting = false;
        if (!a || !isNum(a.seq) || !on) return;
        seq = a.seq;
        stopped = false;
        hold = holding ? 'maybe' : null;
        cue('open');
        show('listening', LISTEN_SHOWN_MS, { lang: lang });
      });
    }

    function stopListen() {
      if (stopped) return;
      stopped = true;
      hold = null;
      cue('close');
      call('stop');
    }

    function ptt() {
      if (!on || busy()) return Promise.resolve();
      if (pend) {
        if (holdMode() && readKey() !== null) press = { at: now(), held: false };
        else cancel('cancel');
        return Promise.resolve();
      }
      if (shown.phase === 'listening') {
        stopListen();
        return Promise.resolve();
      }
      return startListen();
    }

    function confirmTick() {
      var k = readKey();
      if (k === null) {
        press = null;
        cancel('cancel');
      } else if (k && !press.held && now() - press.at >= HOLD_MS) {
        press.held = true;
        if (pend.stage === 'ask') openConfirm(true);
        else if (pend.stage === 'confirm') { pend.holdOpen = true; call('hold'); }
      } else if (!k) {
        var was = press;
        press = null;
        if (!was.held) cancel('cancel');
        else if (pend.stage === 'confirm') {
          pend.holdOpen = false;
          cue('close');
          call('stop');
        }
      }
    }

    function holdTick() {
      if (press && pend) { confirmTick(); return; }
      press = null;
      if (shown.phase !== 'listening' || hold === null) return;
      var k = readKey();
      if (k === null) { hold = null; return; }
      if (k && hold === 'maybe' && now() - keyAt >= HOLD_MS) {
        hold = 'held';
        call('hold');
        shown.held = true;
        until = Math.max(until, now() + HELD_SHOWN_MS);
        changed();
      } else if (k && hold === 'held' && now() - keyAt >= HOLD_CAP_MS) {
        stopListen();
      } else if (!k) {
        if (hold === 'held') stopListen();
        else hold = null;
      }
    }

    function holding() { return hold !== null || press !== null; }

    // ---- what was heard ----

    function take(m, lang, path, confirmed) {
      call('path', { path: path, why: confirmed ? 'confirmed' : '', topic: m.topic });
      var f = frameNow();
      if (!m.command) {
        answer(A.answer(m, f, lang, { car: car, sectors: sectors.last, now: now() }), lang, 'local');
        return;
      }
      var plan = A.pitPlan(m, f, lang, { car: car });
      if (!plan.ok) { answer(plan.say, lang, 'local'); return; }
      pend = { plan: plan, phrase: m.phrase, lang: lang, stage: confirmed ? 'confirm' : 'ask', at: now(), spoke: false,
        preYes: !!confirmed, openAt: now(), holdOpen: false, seq: null, id: '' };
      if (confirmed) return;
      show('answer', READBACK_MAX_MS + CONFIRM_S * 1000, { question: shown.question, answer: plan.ask, lang: lang, confirm: true });
      speak('pit', plan.ask, lang);
    }

    function local(text) {
      var m = G.match(text);
      if (m) { take(m, L.langOf(settings().language, m.lang, appLang()), 'exact', false); return true; }
      var l = G.loose(text);
      if (l) { take(l.match, L.langOf(settings().language, l.match.lang, appLang()), 'loose', l.confirmed); return true; }
      var k = G.keyword(text);
      if (k) { take(k, L.langOf(settings().language, k.lang, appLang()), 'keyword', false); return true; }
      return false;
    }

    function guessed(r) {
      var guess = str(r.guess);
      var alts = altsOf(r);
      var hit = null;
      var first = function (list, fn, path) {
        for (var i = 0; i < list.length && !hit; i++) {
          var m = fn(list[i]);
          if (m) hit = { m: m, path: path };
        }
      };
      if (guess && isNum(r.guess_conf) && r.guess_conf >= GUESS_FLOOR) first([guess], G.match, 'guess');
      first(alts, G.match, 'alt');
      if (guess) first([guess], function (t) { var l = G.loose(t); return l && !l.confirmed ? l.match : null; }, 'guess_loose');
      if (guess) first([guess], G.keyword, 'guess_keyword');
      first(alts, G.keyword, 'alt_keyword');
      if ((!hit || hit.m.command) && [guess].concat(alts).some(function (t) { return t && pitLike(t); })) {
        logMiss(listenEngine, guess, r, 'pit_unclear');
        note('pit_again', hit ? L.langOf(settings().language, hit.m.lang, appLang()) : shown.lang);
        return true;
      }
      if (!hit || hit.m.command) return false;
      take(hit.m, L.langOf(settings().language, hit.m.lang, appLang()), hit.path, false);
      return true;
    }

    function heard(r) {
      var text = str(r.heard);
      shown.question = text || str(r.guess);
      if (text && local(text)) return;
      var said = r.why === 'heard';
      if (!text && said && (str(r.guess) || altsOf(r).length) && guessed(r)) return;
      if (!text && !said) { note(WHY_NOTE[r.why] || 'miss', shown.lang); return; }
      notSet(text || str(r.guess), r);
    }

    // Something said that is not a set question: the cloud, only when the driver allows it.
    function notSet(text, r) {
      if (feature('builtin_only', false) || cloud.builtinOnly) {
        logMiss(listenEngine, text, r, 'builtin_only');
        note('set_only', shown.lang);
        return;
      }
      if (!feature('cloud_free', false) || !cloud.ready) {
        logMiss(listenEngine, text, r, 'cloud_off');
        unavailable('');
        return;
      }
      var lang = shown.lang;
      call('stt', { lang: accent(lang) }).then(function (a) {
        if (a && isNum(a.seq)) {
          seq = a.seq;
          thinking(THINK_MS, lang);
        } else {
          free('', lang);
        }
      });
    }

    function thinking(ms, lang) {
      cloudAsk = true;
      thinkAt = now();
      show('thinking', ms, { question: shown.question, lang: lang });
    }

    function free(q, lang) {
      var f = frameNow();
      thinking(THINK_MS, lang);
      return call('free', { lang: accent(lang), ctx: C.contextFull(f), q: q, sess: C.sessionKey(f) }).then(function (a) {
        if (a && isNum(a.seq) && a.ok !== false) { seq = a.seq; return; }
        cloudAsk = false;
        unavailable(a && a.error === 'cloud_off' ? '' : str(a && a.error));
      });
    }

    // The core's cloud transcript: a set question is still answered here.
    function transcribed(r) {
      var text = str(r.text) || str(r.heard);
      shown.question = text;
      if (!text) {
        cloudAsk = false;
        logMiss('cloud', '', r, 'empty');
        note('miss', shown.lang);
        return;
      }
      cloudAsk = false;
      if (local(text)) return;
      free(text, shown.lang);
    }

    function freeAnswer(r) {
      var text = str(r.answer);
      if (str(r.question)) shown.question = r.question;
      cloudAsk = false;
      var lang = shown.lang;
      if (!text || SAY_AGAIN.some(function (x) { return G.norm(x) === G.norm(text); })) { note('miss', lang); return; }
      answer(text, lang, 'cloud');
    }

    function freeFailed(r) {
      var reason = reasonOf(r);
      var lang = shown.lang;
      cloudAsk = false;
      cloud.failed = true;
      cloud.reason = reason;
      var key = reason === 'busy' ? 'busy' : reason === 'dropped' || reason === 'offline' ? 'dropped' : '';
      if ((reason === 'quota' || reason === 'credit') && !quotaSaid) { quotaSaid = true; key = reason; }
      if (key) speak('answer', pick(lang, SPOKEN[key]), lang);
      unavailable(reason);
    }

    // ---- the pit command ----

    function cancel(reason) {
      var p = pend;
      pend = null;
      press = null;
      if (!p) return;
      call('pit', { id: 'x', cmds: '', phrase: p.phrase, parsed: p.plan.parsed, confirm: reason });
      answer(pick(p.lang, CANCELLED[reason] || CANCELLED.cancel), p.lang, 'local');
    }

    function openConfirm(held) {
      var p = pend;
      if (p.opening) return;
      p.opening = true;
      var params = { lang: accent(p.lang), phrases: G.confirmPhrases(settings().language === 'es' || settings().language === 'en' ? p.lang : 'auto').join('|'),
        secs: CONFIRM_S };
      if (holdMode() && readKey() !== null) params.hold = 1;
      call('listen', params).then(function (a) {
        if (pend !== p) return;
        p.opening = false;
        if (!a || !isNum(a.seq)) { cancel('timeout'); return; }
        p.stage = 'confirm';
        p.seq = a.seq;
        p.openAt = now();
        seq = a.seq;
        cue('open');
        if (held && press && press.held) { p.holdOpen = true; call('hold'); }
        show('listening', CONFIRM_WAIT_MS + CONFIRM_S * 1000, { question: shown.question, answer: p.plan.ask, lang: p.lang, confirm: true });
      });
    }

    function sendYes(p) {
      pitCount += 1;
      p.id = 'p' + pitCount + '-' + now();
      p.stage = 'sent';
      p.sentAt = now();
      call('pit', { id: p.id, cmds: p.plan.cmds.map(function (c) { return c[0] + ':' + c[1]; }).join(','), phrase: p.phrase,
        parsed: p.plan.parsed, confirm: 'yes' });
      show('thinking', RESULT_WAIT_MS, { question: shown.question, lang: p.lang });
    }

    function pitResult(p, text) {
      pend = null;
      answer(text, p.lang, 'local');
    }

    function pitStep(st) {
      var p = pend;
      if (p.stage === 'ask') {
        if (st.speaking === true) p.spoke = true;
        var said = p.spoke && st.speaking !== true;
        var waited = now() - p.at;
        if (said || !speaks() || (!p.spoke && waited >= NO_VOICE_MS) || waited >= READBACK_MAX_MS) openConfirm(false);
      } else if (p.stage === 'confirm') {
        if (p.preYes) { sendYes(p); return; }
        if (p.seq !== null && st.seq === p.seq && st.phase === 'heard') {
          var c = G.confirmOf(str(isObj(st.result) ? st.result.heard : ''));
          if (c === 'yes') sendYes(p);
          else cancel(c === 'no' ? 'cancel' : 'timeout');
        } else if (p.seq !== null && !p.holdOpen && now() - p.openAt > CONFIRM_WAIT_MS + CONFIRM_S * 1000) {
          cancel('timeout');
        }
      } else if (p.stage === 'sent') {
        var r = isObj(st.pit) ? st.pit : {};
        if (r.id === p.id) {
          if (r.applied === true) {
            call('hist', { line: p.plan.done, sess: C.sessionKey(frameNow()) });
            pitResult(p, p.plan.done);
          } else {
            pitResult(p, r.why === 'not_in_car' ? pick(p.lang, NOT_IN_CAR) : p.plan.fail);
          }
        } else if (now() - p.sentAt >= RESULT_WAIT_MS) {
          pitResult(p, p.plan.fail);
        }
      }
    }

    // ---- the state poll ----

    function readCloud(st) {
      var c = isObj(st.cloud) ? st.cloud : {};
      cloud.wanted = c.wanted === true;
      cloud.ready = c.ready === true;
      cloud.builtinOnly = c.builtin_only === true;
      if (st.cloud_ok_n !== undefined && st.cloud_ok_n !== cloud.okN) {
        if (cloud.okN !== null) { cloud.failed = false; cloud.reason = ''; }
        cloud.okN = st.cloud_ok_n;
      }
      if (st.cloud_state === 'connected' && (cloud.reason === 'busy' || cloud.reason === 'dropped') && shown.phase !== 'unavailable') {
        cloud.failed = false;
        cloud.reason = '';
      } else if (st.cloud_state === 'busy' && cloud.ready) {
        cloud.failed = true;
        cloud.reason = 'busy';
      }
      cloud.ai = str(st.ai_status);
      if (cloud.ai !== 'quota_out' && cloud.ai !== 'credit_out') quotaSaid = false;
    }

    function readAudio(st) {
      var a = isObj(st.audio) ? st.audio : {};
      live = isObj(a.live) ? a.live : null;
      if (typeof a.listen_engine === 'string') listenEngine = a.listen_engine;
      speaking = st.speaking === true;
    }

    function askCar() {
      if (now() - carAt < CAR_EVERY_MS) return;
      carAt = now();
      call('car').then(function (c) { if (c) car = c; });
    }

    function phaseStep(st) {
      if (st.seq !== seq) return;
      var r = isObj(st.result) ? st.result : {};
      var k = seq + ':' + st.phase;
      if (st.phase === 'heard' && shown.phase === 'listening' && handled !== k) { handled = k; heard(r); }
      else if (st.phase === 'free_answer' && shown.phase === 'thinking' && handled !== k) { handled = k; freeAnswer(r); }
      else if (st.phase === 'stt_text' && shown.phase === 'thinking' && handled !== k) { handled = k; transcribed(r); }
      else if (st.phase === 'free_failed' && shown.phase === 'thinking' && handled !== k) { handled = k; freeFailed(r); }
    }

    function thinkStep(st) {
      if (shown.phase !== 'thinking' || !cloudAsk) return;
      var wait = st.ai_wait === true;
      if (wait !== shown.waitLimit) { shown.waitLimit = wait; changed(); }
      if (wait) until = Math.max(until, now() + 5000);
      if (st.seq === seq && st.phase === 'thinking' && now() - thinkAt < FREE_MAX_MS) until = Math.max(until, now() + 3000);
    }

    function switchedOff() {
      pend = null;
      press = null;
      gate.clear();
      idle();
    }

    function poll(st) {
      if (!st || st.on !== true) {
        if (on) { on = false; switchedOff(); }
        return;
      }
      on = true;
      readCloud(st);
      readAudio(st);
      askCar();
      if (pend) pitStep(st);
      else {
        phaseStep(st);
        thinkStep(st);
      }
      if (shown.phase !== 'idle' && !pend && now() >= until && !(shown.phase === 'answer' && speaking)) idle();
      gate.tick(situation());
    }

    // While listening the level poll reads the state about every 70 ms: the tick takes
    // that read when it is recent, or the one on its way, instead of asking the core
    // again; and a read still on its way (a slow core) is not asked again on top of it.
    var levelRead = null;  // {st, at}
    var levelReading = null;

    function tick() {
      if (ticking) return ticking;
      if (levelRead && now() - levelRead.at <= LEVEL_FRESH_MS) {
        poll(levelRead.st);
        return Promise.resolve();
      }
      var read = levelReading ? levelReading.then(function () { return levelRead.st; }) : call('state');
      ticking = read.then(function (st) {
        ticking = null;
        poll(st);
      });
      return ticking;
    }

    function levelTick() {
      if (levelReading) return levelReading;
      levelReading = call('state').then(function (st) {
        levelReading = null;
        levelRead = { st: st, at: now() };
        if (st && st.on === true) readAudio(st);
      });
      return levelReading;
    }

    function frame(fr) {
      if (!isObj(fr)) return;
      latest = fr;
      sectors.update(fr);
      if (!on || !feature('auto_calls', true)) return;
      var lang = listenLang();
      var lines = caller.update(fr, lang, now());
      if (!lines.length) return;
      lines.forEach(function (text, i) { speak(lines.kinds[i] === 'safety' ? 'safety' : 'auto', text, lang); });
      if (shown.phase === 'idle') show('answer', AUTO_MS, { answer: lines[lines.length - 1], lang: lang, auto: true });
    }

    function copy(x) { return x ? JSON.parse(JSON.stringify(x)) : x; }

    idle();

    return {
      ptt: ptt, tick: tick, frame: frame, holdTick: holdTick, holding: holding, levelTick: levelTick,
      live: function () { return copy(live); },
      isOn: function () { return on; },
      speaking: function () { return speaking; },
      state: function () { return copy(shown); },
      pending: function () { return pend ? { stage: pend.stage, ask: pend.plan.ask, id: pend.id, lang: pend.lang } : null; },
      cloud: function () { return copy(cloud); },
      lang: function () { return shown.lang; }
    };
  }

  // The address of one of the core's engine routes: `op` with its parameters on the
  // core's port (the default one while the port is unknown).
  function engineUrl(port, op, params) {
    var p = typeof port === 'number' && port > 0 && port <= 65535 ? port : DEFAULT_PORT;
    var q = Object.keys(isObj(params) ? params : {}).filter(function (k) {
      return params[k] !== undefined && params[k] !== null;
    }).map(function (k) { return encodeURIComponent(k) + '=' + encodeURIComponent(String(params[k])); }).join('&');
    return 'http://127.0.0.1:' + p + ROUTE + encodeURIComponent(op) + (q ? '?' + q : '');
  }

  var AskEngineerRun = {
    create: create, reasonOf: reasonOf, engineUrl: engineUrl, SPOKEN: SPOKEN, HOLD_MS: HOLD_MS, LISTEN_S: LISTEN_S,
    DEFAULT_PORT: DEFAULT_PORT
  };

  root.AskEngineerRun = AskEngineerRun;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerRun;
})(typeof window !== 'undefined' ? window : globalThis);
