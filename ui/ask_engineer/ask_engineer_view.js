// The Engineer's overlay page: the shared overlay loop with the Engineer's view, and the
// question run around it. The run's engine is an uncached GET of the core's engineer
// routes on the port of the last read of `core`; the Ask key arrives as the page hook
// `OmbrikScroll` and its held state is asked of the shell (`ask_key_down`) at the press,
// then followed by the window's change signal (asked on each hold tick without it); the radio
// click is made here with Web Audio. Loaded last by ask_engineer.html, it starts the
// page; outside a page it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Pause = root.OmbrikPause || require('../runtime/overlay_pause.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Glass = root.OmbrikGlass || require('../runtime/glass_shared.js');
  var Features = root.AskEngineerFeatures || require('./ask_engineer_features.js');
  var Run = root.AskEngineerRun || require('./ask_engineer_run.js');
  var Session = root.AskEngineerSession || require('./ask_engineer_session.js');
  var Logic = root.AskEngineerLogic || require('./ask_engineer_logic.js');
  var Render = root.AskEngineerRender || require('./ask_engineer_render.js');

  var TICK_MS = 300;
  var HOLD_MS = 60;
  var LEVEL_MS = 70;
  var FRAME_LIVE_MS = 1500;  // a feed frame this recent: the race moves, auto calls may come
  var CLOSE_MS = 160;
  var CORNER = 18;
  // The radio click: a short, very quiet square tone, higher as the microphone opens.
  var CLICK = { open: 1250, close: 880, ms: 60, gain: 0.06 };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function parsed(raw) {
    if (isObj(raw)) return raw;
    try {
      var v = JSON.parse(raw);
      return isObj(v) ? v : {};
    } catch (e) {
      return {};
    }
  }

  // The level meter is repainted in place by its own poll: a new level alone draws nothing.
  function signView(view) {
    if (!isObj(view) || !view.level) return view;
    return Object.assign({}, view, { level: null });
  }

  // The report names the phase and, while the bar answers, what it shows: the question
  // heard (none for an automatic call) and the answer, so a log tells one from the other.
  function describe(view) {
    var v = isObj(view) ? view : {};
    var notice = 'ask_engineer: ' + String(v.phase);
    if (v.phase === 'answer' || v.phase === 'note') {
      if (v.question) notice += ' ' + String(v.question);
      if (v.text) notice += ': ' + String(v.text);
    }
    return { rows: 1, cars: 0, notice: notice };
  }

  function quietly(p) { if (p && typeof p.catch === 'function') p.catch(function () {}); }

  // A click on the page's own audio context (an overlay window plays without a gesture).
  // Between clicks the context is suspended: a running one keeps its audio threads busy.
  function clicker(win) {
    var ctx = null;
    var count = 0;
    var sounding = 0;
    function play(kind) {
      count++;
      try {
        var AC = win.AudioContext || win.webkitAudioContext;
        if (!AC) return;
        if (!ctx) ctx = new AC();
        if (ctx.state === 'suspended') quietly(ctx.resume());
        var t = ctx.currentTime;
        var osc = ctx.createOscillator();
        var gain = ctx.createGain();
        osc.type = 'square';
        osc.frequency.value = kind === 'open' ? CLICK.open : CLICK.close;
        gain.gain.setValueAtTime(CLICK.gain, t);
        gain.gain.exponentialRampToValueAtTime(0.0001, t + CLICK.ms / 1000);
        osc.connect(gain);
        gain.connect(ctx.destination);
        osc.onended = function () {
          sounding--;
          if (sounding === 0 && ctx.state === 'running') quietly(ctx.suspend());
        };
        osc.start(t);
        osc.stop(t + CLICK.ms / 1000);
        sounding++;
      } catch (e) { /* no sound device: the click is only counted */ }
    }
    return { play: play, count: function () { return count; }, state: function () { return ctx ? ctx.state : 'none'; } };
  }

  function barRects(panel) { return [Glass.rects(panel, CORNER)].filter(Boolean); }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var now = e.now || function () { return Date.now(); };
    var fetcher = e.fetch || function (url, opts) { return win.fetch(url, opts); };
    var inner = View.invoker(e, win);
    var ports = View.corePort(inner);
    var settings = Features.normalize({});
    var askKey = '';
    var keyDown = null;
    var appLang = 'en';
    var loop = null;
    var lastFrameAt = -Infinity;
    var timers = { tick: null, hold: null, level: null };
    var stopped = false;
    var lastPhase = 'idle';
    var closeUntil = 0;
    var click = clicker(win);

    // Every read of `core` also reads the Ask key's text (the shell's answer holds only it).
    function invoke(name, args) {
      var p = ports.invoke(name, args);
      if (name !== 'read_section' || !isObj(args) || args.name !== 'core') return p;
      return p.then(function (raw) {
        return inner('read_section', { name: 'shell' }).then(function (s) {
          var keys = parsed(s).action_keys;
          askKey = isObj(keys) && typeof keys.ask_engineer === 'string' ? keys.ask_engineer : '';
        }, function () { /* the last key text stays */ }).then(function () { return raw; });
      });
    }

    function engine(op, params) {
      return Promise.resolve(fetcher(Run.engineUrl(ports.port(), op, params), { cache: 'no-store' })).then(function (res) {
        return res && res.ok ? res.json() : null;
      }).catch(function () { return null; });
    }

    // The window tells each change of the key with the signal "askkey" (1 down, 0 up, -1
    // unreadable): a held key is then followed by the signal alone. An answer asked
    // before the last signal is stale and left aside.
    var changes = View.receiver(e, win);
    var keyHeard = 0;
    function readKey() {
      var asked = keyHeard;
      return inner('ask_key_down', {}).then(function (v) {
        if (asked !== keyHeard) return;
        var k = typeof v === 'string' ? parsed('{"k":' + v + '}').k : v;
        keyDown = typeof k === 'boolean' ? k : null;
      }, function () { if (asked === keyHeard) keyDown = null; });
    }

    var run = Run.create({
      engine: engine,
      settings: function () { return settings; },
      frame: function () { return loop ? loop.feed.frame() : null; },
      appLang: function () { return appLang; },
      keyDown: function () { return keyDown; },
      cue: function (kind) { click.play(kind); },
      changed: function () {
        if (loop) loop.draw();
        schedule();
      },
      now: now
    });

    function build(s, th, opts) {
      settings = Features.normalize(s);
      var i18n = e.i18n || root.OmbrikI18n;
      appLang = i18n && typeof i18n.lang === 'function' && i18n.lang() === 'es' ? 'es' : 'en';
      var st = run.state();
      if (lastPhase !== 'idle' && st.phase === 'idle') closeUntil = now() + CLOSE_MS;
      lastPhase = st.phase;
      var closing = now() < closeUntil;
      if (closing) win.setTimeout(function () { if (loop) loop.draw(); }, CLOSE_MS);
      return Session.build(s, th, Object.assign({}, opts, {
        // The bar's language: the Engineer's own setting, else the page's (the run's state
        // carries the language its question was asked in).
        state: st, cloud: run.cloud(), live: run.live(), lang: Logic.langOf(settings.language, null, appLang), on: run.isOn(),
        askKey: askKey,
        closing: closing, speaking: run.speaking()
      }));
    }

    function draw(result, host) {
      Render.setVars(host, Render.cssVars(result.colors, result.view));
      return Render.draw(host.ownerDocument, host, result.view);
    }

    var glass = Glass.keeper(function (n, a) { return loop.invoke(n, a); }, barRects, null, 'ae-glass');

    loop = View.run({
      kind: 'ask_engineer',
      build: build,
      hash: Session.hash,
      signView: signView,
      draw: draw,
      describe: describe,
      vars: function () { return {}; },
      hz: 15,
      fitOnChange: true,
      emptyOnHide: true,
      onFrame: function (msg) {
        if (!Registry.live(msg)) return;
        lastFrameAt = now();
        run.frame(msg);
        schedule();
      },
      glass: { keep: function (host, view) { var v = view || {}; glass(host, { visible: v.visible && !v.idle, glass: v.glassBlur === true, nobg: v.nobg === true }); } },
      resize: { min: 50, max: 250, pct: function () { return Math.round(settings.size_pct); } }
    }, Object.assign({}, e, { invoke: invoke, now: now, changes: changes }));

    // Followed while the window is hidden too: a question asked with the key goes on unseen.
    if (changes) {
      changes.follow('askkey', function (topic, v) {
        keyHeard++;
        keyDown = v === 1 ? true : v === 0 ? false : null;
        // A release ends the held listen at once.
        if (run.holding()) run.holdTick();
      }, { unseen: true });
    }

    // Each timer runs only while there is something for it: the core's state is read
    // every 300 ms while a question, an answer, a pit command or speech is under way, or
    // while the race's frames come (auto calls); the hold tick while the key may be held;
    // the level while listening. At rest the page asks the core nothing: the Ask key reads
    // the state first.
    function keep(name, want, fn, ms) {
      if (want && timers[name] === null) {
        timers[name] = win.setInterval(fn, ms);
        // The state tick carries on a question asked with the Ask key while hide all
        // hides the window: the pause keeps it then, once a second.
        if (name === 'tick') Pause.keep(timers[name]);
      } else if (!want && timers[name] !== null) {
        win.clearInterval(timers[name]);
        timers[name] = null;
      }
    }
    function underWay() {
      return run.state().phase !== 'idle' || run.holding() || run.pending() !== null || run.speaking() ||
        now() - lastFrameAt <= FRAME_LIVE_MS;
    }
    function tick() { return run.tick().then(schedule); }
    function schedule() {
      if (stopped || !run || !loop) return;
      keep('tick', underWay(), tick, TICK_MS);
      keep('hold', run.holding(), holdTick, HOLD_MS);
      keep('level', run.state().phase === 'listening', levelTick, LEVEL_MS);
    }
    // The hold tick times the hold; the key's state is asked on it only where no signal
    // tells it.
    function holdTick() {
      if (!run.holding()) {
        schedule();
        return;
      }
      if (changes) run.holdTick();
      else readKey().then(function () { run.holdTick(); });
    }
    function levelTick() {
      if (run.state().phase !== 'listening') {
        schedule();
        return;
      }
      if (Pause.paused()) return;
      run.levelTick().then(function () { Render.level(e.panel || win.document.getElementById('panel'), Session.levelOf(run.live())); });
    }
    tick();

    // The Ask key: its held state first, so a hold can be told from a tap; at rest, the
    // core's state too (the switch may have changed meanwhile).
    win.OmbrikScroll = function () {
      var resting = timers.tick === null;
      readKey().then(function () { return resting ? run.tick() : null; }).then(function () { return run.ptt(); })
        .then(schedule, schedule);
    };

    var stop = loop.stop;
    loop.stop = function () {
      stopped = true;
      Object.keys(timers).forEach(function (k) { keep(k, false); });
      stop();
    };
    loop.run = run;
    loop.clicks = click.count;
    loop.audioState = click.state;
    return loop;
  }

  var AskEngineerView = { start: start, describe: describe, engineUrl: Run.engineUrl, DEFAULT_PORT: Run.DEFAULT_PORT };

  root.AskEngineerView = AskEngineerView;
  if (typeof module === 'object' && module.exports) {
    module.exports = AskEngineerView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'ask_engineer') {
    AskEngineerView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
