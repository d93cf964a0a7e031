// The Telemetry overlay page: the shared overlay loop with the lap recorder fed on every
// frame and every fast input sample, the reference chosen for the live track and car
// (the core's list read every 5 s, the chosen file fetched and checked), the driver's
// best clean lap kept as a reference, a redraw every 200 ms (so a corner verdict times
// out without a new frame), the live inputs row played back at the screen's rate between
// the full draws, the brake and gas beeps, and the page's log lines. Loaded last by
// telemetry.html, it starts the page; outside a page it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Resize = root.OmbrikOverlayResize || require('../runtime/overlay_resize.js');
  var Glass = root.OmbrikGlass || require('../runtime/glass_shared.js');
  var Pause = root.OmbrikPause || require('../runtime/overlay_pause.js');
  var Box = root.OmbrikTelemetryBox || require('./telemetry_box.js');
  var Features = root.TelemetryFeatures || require('./telemetry_features.js');
  var Logic = root.TelemetryLogic || require('./telemetry_logic.js');
  var Session = root.TelemetrySession || require('./telemetry_session.js');
  var Render = root.TelemetryRender || require('./telemetry_render.js');
  function Ref() { return root.OmbrikTelemetryRef || require('./telemetry_ref.js'); }

  var TICK_MS = 200;
  var LIST_MS = 5000;
  var FIT_SAME_MS = 5000;
  var FPS_MS = 10000;
  var RECENT_MS = 120;
  var BEHIND_MS = 50;
  var OFFSET_MS = 2000;
  var OFFSET_SAMPLES = 8;
  var STEP_MAX_MS = 100;
  var STEP_DEF_MS = 16.7;
  var GAPS_MAX = 2000;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // ---- the beeps ----

  // One sine tone: a 10 ms linear rise, then an exponential decay to silence.
  function tone(ctx, freq, start, dur, vol) {
    var osc = ctx.createOscillator();
    var gain = ctx.createGain();
    osc.type = 'sine';
    osc.frequency.setValueAtTime(freq, start);
    gain.gain.setValueAtTime(0, start);
    gain.gain.linearRampToValueAtTime(vol, start + 0.01);
    gain.gain.exponentialRampToValueAtTime(0.0001, start + dur);
    osc.connect(gain);
    gain.connect(ctx.destination);
    osc.start(start);
    osc.stop(start + dur + 0.02);
  }

  // The cue player. makeContext() -> a Web Audio context, made at the first beep; a
  // failure (no sound device) is ignored and asked again at the next beep.
  function cuePlayer(makeContext) {
    var ctx = null;
    function play(kind, volume) {
      try {
        if (!ctx) ctx = makeContext();
        if (!ctx) return false;
        if (ctx.state === 'suspended' && typeof ctx.resume === 'function') ctx.resume();
        var v = Math.min(1, isNum(volume) ? Math.max(0, volume) : 0) * 0.5;
        var t = ctx.currentTime;
        if (kind === 'brake') {
          tone(ctx, 440, t, 0.16, v);
        } else {
          tone(ctx, 880, t, 0.08, v);
          tone(ctx, 1175, t + 0.11, 0.1, v);
        }
        return true;
      } catch (e) {
        ctx = null;
        return false;
      }
    }
    return { play: play };
  }

  // Whether a lap beats the kept best lap stored under its id and every lap kept in this
  // session (a lap as fast is not kept again).
  function bestWanted(lapS, stored, savedBest) {
    if (!isNum(lapS) || lapS <= 0) return false;
    if (isObj(stored) && isNum(stored.lap_s) && stored.lap_s <= lapS) return false;
    return !(isNum(savedBest) && savedBest <= lapS);
  }

  // ---- texts of the log ----

  function describe(view) {
    var v = isObj(view) ? view : {};
    var i = isObj(v.inputs) ? v.inputs : {};
    var text = 'telemetry: ';
    if (v.view === 'inputs') {
      // Standing in for a coaching view, the line says why there is no reference: one may
      // be chosen and still loading, or unreadable, not only missing.
      text += 'inputs ' + v.layout + (i.live ? ' gear ' + i.gear + ' speed ' + (isNum(i.speed) ? i.speed : Logic.DASH) : ' (no iRacing data yet)') +
        (v.standIn ? ' (' + (v.refWhy || Logic.NO_REF_WHY) + ')' : '');
    } else {
      text += v.view + ' ' + v.layout + ' ' + (v.phase || '-') + ' ' + (isObj(v.delta) ? v.delta.text : Logic.DASH);
    }
    return { rows: v.visible === true ? 1 : 0, cars: 0, notice: text + ' |src=' + (i.source || 'none') };
  }

  function decisionNote(view) {
    var v = isObj(view) ? view : {};
    var d = isObj(v.decision) ? v.decision : {};
    var s = function (x) { return x === undefined ? 'null' : String(x); };
    return 'telemetry_decision shown=' + (v.visible === true) + ' why=' + JSON.stringify(v.why || '') +
      ' player_mode=' + s(d.player_mode) + ' is_on_track=' + s(d.is_on_track) + ' is_replay=' + s(d.is_replay) +
      ' cam_mine=' + s(d.cam_mine) + ' session_state=' + s(d.session_state) + ' override=' + s(d.override) +
      ' held=' + s(d.held || '');
  }

  // What of a view decides whether the card is built again: its inputs row only by its
  // structure (the values and the gear's shift flash change in place), never the
  // decision fields.
  function signView(view) {
    if (!isObj(view)) return view;
    var out = Object.assign({}, view);
    delete out.decision;
    delete out.flash;
    var i = view.inputs;
    if (isObj(i)) out.inputs = { hasClutch: i.hasClutch, live: i.live, source: i.source, unit: i.unit };
    return out;
  }

  function pctile(sorted, q) {
    if (!sorted.length) return 0;
    return Math.round(sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]);
  }

  // The frame for the inputs row played back about 50 ms behind the newest sample on the
  // session clock. pb: {offset, at} kept between steps.
  function playback(frame, samples, pb, nowMs) {
    var list = samples.filter(function (q) { return q.source !== 'car' && isNum(q.t) && isNum(q.at); });
    if (!list.length || !isObj(frame)) return null;
    var recent = list.slice(-OFFSET_SAMPLES);
    var off = Infinity;
    recent.forEach(function (q) { off = Math.min(off, q.at - q.t * 1000); });
    if (pb.offset === null || off < pb.offset || nowMs - pb.at >= OFFSET_MS) {
      pb.offset = off;
      pb.at = nowMs;
    }
    var pt = (nowMs - pb.offset - BEHIND_MS) / 1000;
    var bi = -1;
    for (var i = 0; i < list.length; i++) if (list[i].t >= pt) { bi = i; break; }
    if (bi <= 0) bi = bi === 0 && list.length > 1 ? 1 : list.length - 1;
    var b = list[bi];
    var a = bi > 0 ? list[bi - 1] : b;
    var k = b.t > a.t ? Math.max(0, Math.min(1, (pt - a.t) / (b.t - a.t))) : 1;
    var step = b.t > a.t ? Math.min(STEP_MAX_MS, (b.t - a.t) * 1000) : STEP_DEF_MS;
    var bare = Object.assign({}, frame);
    delete bare.t;
    return Logic.withFast(bare, a === b ? [b] : [a, b], b.at + k * step);
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var now = e.now || function () { return Date.now(); };
    var obs = !!win.__OMBRIK_OBS__;
    var pause = e.pause || Pause;
    var ports = View.corePort(e.invoke || View.invoker({}, win));
    var rec = Logic.recorder();
    var st = Features.defaults();
    var ready = false;
    var editing = false;
    var key = null;
    // The lap times kept this run, per kept-best id: a new session at another track or
    // with another car starts from its own.
    var savedBest = {};
    var saving = false;
    var loop = null;
    var panel = null;
    var shown = false;
    var lastView = null;
    var lastFrame = null;
    var lastShown = null;
    var cuePct = null;
    var clearsSeen = 0;
    var screen = null;
    var pb = { offset: null, at: -Infinity };
    var lastSampleAt = null;
    var lastFrameAt = null;
    var stepSampleAt = null;
    var counts = { steps: 0, rebuilds: 0, since: now() };
    var gaps = [];
    var statsAt = { late: 0, dropped: 0, clears: 0, holds: 0 };
    var fitKey = null;
    var fitAt = -Infinity;
    var player = cuePlayer(e.audioContext || function () {
      var A = win.AudioContext || win.webkitAudioContext;
      return A ? new A() : null;
    });

    function quiet(name, args) {
      return loop ? loop.invoke(name, args).catch(function () { return undefined; }) : Promise.resolve();
    }
    function report(notice) { quiet('overlay_report', { rows: 0, cars: 0, notice: notice }); }
    function note(msg) { quiet('overlay_note', { msg: msg }); }

    var refs = Box.refSource({
      fetch: e.fetch || function (u, o) { return win.fetch(u, o); },
      base: function () { return ready ? Box.coreBase(win.location, ports.port()) : null; },
      every: LIST_MS, now: now, report: report, Ref: Ref
    });

    function noteClears() {
      var total = rec.stats.cleared || 0;
      var fresh = Math.min(total - clearsSeen, rec.stats.clears.length);
      rec.stats.clears.slice(rec.stats.clears.length - fresh).forEach(function (c) {
        note('telemetry_trace_clear why=' + c.why + ' old_t=' + c.old_t + ' new_t=' + c.new_t);
      });
      clearsSeen = total;
    }

    // The driver's best clean lap here, kept under its id when it beats the stored one
    // and every lap saved this session.
    function keepBest(lap, frame) {
      var R = Ref();
      var id = R.bestId(Box.sessionOf(frame));
      var stored = refs.list().filter(function (m) { return m.id === id; })[0];
      if (saving || !bestWanted(lap.lap_s, stored, isNum(savedBest[id]) ? savedBest[id] : null)) return;
      var samples = lap.pct.map(function (p, i) {
        return { pct: p, speed: lap.speed[i], throttle: lap.throttle[i], brake: lap.brake[i], steer: lap.steer[i],
          gear: lap.gear[i], lat: lap.lat[i], lon: lap.lon[i], time: lap.t[i] };
      });
      var ref = R.build(samples, {
        id: id, name: 'My best (lap ' + lap.lap + ')', source: 'ombrik', track: frame.track_name, track_id: frame.track_id,
        car: frame.car_name, car_path: frame.car_path, length_m: frame.track_length_m, created: Date.now()
      });
      if (!ref || ref.error || !isObj(ref.meta)) return;
      ref.meta.lap_s = Math.round(lap.lap_s * 1000) / 1000;
      saving = true;
      quiet('telemetry_ref_save', { id: id, json: JSON.stringify(ref) }).then(function (ans) {
        saving = false;
        var a = ans;
        try { if (typeof a === 'string') a = JSON.parse(a); } catch (err) { a = null; }
        if (!isObj(a) || a.ok !== true) return;
        savedBest[id] = ref.meta.lap_s;
        refs.reread();
        report('telemetry: kept your best lap here as a reference (' + Logic.lapTime(ref.meta.lap_s) + ')');
      });
    }

    function onFrame(frame) {
      lastFrameAt = now();
      var k = Box.sessionKey(frame);
      if (key !== null && k !== key) {
        rec.reset();
        refs.reset();
        cuePct = null;
      }
      key = k;
      var lap = rec.feed(frame);
      noteClears();
      if (lap && ready && st.features.save_best !== false && !obs && !editing) keepBest(lap, frame);
      if (ready) refs.tick(frame, st.pins);
    }

    function onSample(q) {
      rec.fast(q);
      if (q.source === 'car') return;
      if (isNum(lastSampleAt) && isNum(q.at)) {
        gaps.push(q.at - lastSampleAt);
        if (gaps.length > GAPS_MAX) gaps.splice(0, gaps.length - GAPS_MAX);
      }
      if (isNum(q.at)) lastSampleAt = q.at;
      if (screen) screen.wake();
    }

    function cues(view) {
      var place = isObj(view) && isNum(view.place) ? view.place : null;
      var prev = cuePct;
      cuePct = place;
      if (obs || editing || !view || view.visible !== true || !isObj(view.audio) || !view.audio.on || !(view.audio.volume > 0)) return;
      var passed = Logic.cuesPassed(prev, place, view.cuePoints);
      if (!passed.length) return;
      passed.forEach(function (c) { player.play(c.kind, view.audio.volume); });
      report('telemetry: cue ' + passed.map(function (c) { return c.kind + ' ' + c.id; }).join(', '));
    }

    function decisionLog(view) {
      var on = !!view && view.visible === true;
      if (lastShown !== null && on !== lastShown && !editing && !obs) note(decisionNote(view));
      lastShown = on;
    }

    function build(raw, theme, opts) {
      st = Features.normalize(raw);
      ready = true;
      var frame = opts.frame;
      var fast = loop ? loop.feed.fast() : [];
      var inputsFrame = frame && fast.length ? Logic.withFast(frame, fast, now()) : null;
      var r = Session.build(raw, theme, Object.assign({}, opts, {
        ref: refs.ref(), refWhy: refs.why(), rec: rec, now: now(), inputsFrame: inputsFrame
      }));
      var view = r && r.view;
      lastView = view;
      lastFrame = frame || null;
      shown = !!view && view.visible === true;
      if (!opts.editing) {
        cues(view);
        decisionLog(view);
      }
      // While the screen-rate loop plays the inputs row back, the loop's step before the
      // next paint is the row's one writer: the card carries the row as the step shows it
      // now (a rebuilt card starts from those values) and nothing is written here. Else an
      // unchanged card keeps its nodes and only the inputs rows take the new values.
      var t = now();
      var row = shown && !editing && !pause.paused() && sampling(t) ? rowAt(frame, fast, t, view.inputs) : null;
      if (row) {
        view.inputs = row.inputs;
        view.flash = row.flash;
      } else if (panel && shown) {
        Render.tick(panel, view);
      }
      if (screen) screen.wake();
      return r;
    }

    function draw(result, host) {
      panel = host;
      Render.setVars(host, Render.cssVars(result.colors, result.view));
      var changed = Render.draw(host.ownerDocument, host, result.view);
      if (changed) counts.rebuilds++;
      return {};
    }

    // The window is fitted to the card; the same size and place are not sent again
    // within 5 s.
    function fit(view) {
      var card = panel && panel.querySelector ? panel.querySelector('.tm') : null;
      if (!card) return;
      var z = isNum(view.scale) && view.scale > 0 ? view.scale : 1;
      var r = Resize.pageRect(card, z);
      if (!r) return;
      var cssW = Math.ceil(r.right + 8 * z + 8);
      var cssH = Math.ceil(r.bottom + 4 * z + 8);
      var inset = [Math.max(0, Math.round(r.left)), Math.max(0, Math.round(r.top)), Math.max(0, Math.round(cssW - r.right)),
        Math.max(0, Math.round(cssH - r.bottom))];
      var k = cssW + ',' + cssH + ',' + inset.join(',');
      var t = now();
      if (k === fitKey && t - fitAt < FIT_SAME_MS) return;
      fitKey = k;
      fitAt = t;
      quiet('overlay_fit', { cssW: cssW, cssH: cssH, inset: inset });
    }

    // Whether a screen-rate step can still change the picture: the inputs row is played
    // back only shortly after a sample came, and the ribbon slides on only just after a
    // frame or sample. Otherwise the loop asks for no frames until the next one wakes it.
    function sampling(t) { return isNum(lastSampleAt) && t - lastSampleAt <= RECENT_MS; }

    function moving() {
      var t = now();
      if (sampling(t)) return true;
      return !!(lastView && lastView.ribbon) && isNum(lastFrameAt) && t - lastFrameAt <= RECENT_MS;
    }

    function playing() { return shown && !editing && !pause.paused() && moving(); }

    // The inputs row as the screen-rate loop shows it at t: played back behind the newest
    // sample over the frame, in the units of the drawn row. Null without samples.
    function rowAt(frame, fast, t, drawn) {
      var f = playback(frame, fast, pb, t);
      if (!f) return null;
      var units = isObj(drawn) && drawn.unit === 'MPH' ? 'imperial' : 'metric';
      return { inputs: Logic.inputsOf(f, rec, st, units, false),
        flash: st.features.show_shift !== false ? Logic.shiftFlash(rec, f.t) : '' };
    }

    // One screen-rate step: the ribbon slid on, the inputs row played back.
    function step() {
      if (!shown || editing || !lastView || !lastFrame || !panel || !loop) return;
      var fast = loop.feed.fast();
      if (!fast.length) return;
      var t = now();
      var any = false;
      if (lastView.ribbon) any = Render.ribbonTick(panel, lastView.ribbon, Logic.ribbonShift(lastView.ribbon, rec.dist, t));
      var newest = fast[fast.length - 1];
      if (newest.at !== stepSampleAt || t - newest.at <= RECENT_MS) {
        stepSampleAt = newest.at;
        var row = rowAt(lastFrame, fast, t, lastView.inputs);
        if (row) any = Render.tick(panel, row) || any;
      }
      if (any) counts.steps++;
      fpsReport(t);
    }

    function fpsReport(t) {
      if (t - counts.since < FPS_MS) return;
      var secs = (t - counts.since) / 1000;
      if (!obs) {
        var s = rec.stats;
        var sorted = gaps.slice().sort(function (a, b) { return a - b; });
        var fastOn = loop && loop.feed.fast().length > 0;
        var pts = lastView && isObj(lastView.inputs) ? lastView.inputs.trace.length : 0;
        report('telemetry: fps ' + Math.round(counts.steps / secs) + ' ' + (lastView ? lastView.view : '-') +
          (fastOn ? ' (60 Hz inputs)' : ' (frames only)') + ' |painted=' + (counts.steps + counts.rebuilds) +
          ' rebuilds=' + (counts.rebuilds / secs).toFixed(1) + ' points=' + pts + ' late=' + (s.late - statsAt.late) +
          ' dropped=' + (s.dropped - statsAt.dropped) + ' clears=' + ((s.cleared || 0) - statsAt.clears) +
          ' holds=' + (s.holds - statsAt.holds) + ' gap_p50=' + pctile(sorted, 0.5) + ' gap_p95=' + pctile(sorted, 0.95) +
          ' gap_max=' + (sorted.length ? Math.round(sorted[sorted.length - 1]) : 0));
      }
      statsAt = { late: rec.stats.late, dropped: rec.stats.dropped, clears: rec.stats.cleared || 0, holds: rec.stats.holds };
      counts = { steps: 0, rebuilds: 0, since: t };
      gaps = [];
    }

    // The glass is behind the card.
    var glass = Glass.keeper(function (n, a) { return loop.invoke(n, a); }, function (host) {
      var card = host.querySelector ? host.querySelector('.tm') : null;
      return card ? [Glass.rects(card)].filter(Boolean) : [];
    }, null, 'tm-glass-fb');

    loop = View.run({
      kind: 'telemetry',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      signView: signView,
      fit: fit,
      vars: function () { return {}; },
      hz: 10,
      tickMs: TICK_MS,
      emptyOnHide: true,
      glass: { keep: function (host, view) {
        var v = view || {};
        glass(host, { visible: v.visible, glass: v.glassBlur === true, nobg: v.nobg === true });
      } },
      onFrame: onFrame,
      onHide: function () { shown = false; panel = null; fitKey = null; },
      onEditing: function (on) { editing = on; },
      resize: { min: 50, max: 250 }
    }, Object.assign({}, e, { invoke: ports.invoke, now: now }));
    panel = null;

    screen = Box.screenLoop(step, { raf: e.raf, setTimeout: e.setTimeout, clearTimeout: e.clearTimeout,
      // Hidden (by hide all, or with nothing to show), moved, or with nothing moving, no
      // frame is asked for.
      active: playing });
    loop.feed.onInputs(onSample);
    loop.recorder = rec;
    loop.refs = refs;
    loop.step = step;
    loop.screen = screen;
    return loop;
  }

  var TelemetryView = { start: start, describe: describe, bestWanted: bestWanted, decisionNote: decisionNote, signView: signView, cuePlayer: cuePlayer,
    playback: playback };

  root.TelemetryView = TelemetryView;
  if (typeof module === 'object' && module.exports) {
    module.exports = TelemetryView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'telemetry') {
    TelemetryView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
