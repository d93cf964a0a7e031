// One path from the saved `telemetry` and `theme` sections, a frame and what the page's
// recorder knows to the Telemetry overlay's view, shared by the overlay window, its OBS
// page, the settings preview, the New view's preview and the stream boxes; the colours it
// paints with; the hash of what was applied; and the sample lap at any place.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.TelemetryFeatures || require('./telemetry_features.js');
  var Logic = root.TelemetryLogic || require('./telemetry_logic.js');
  var Demo = root.TelemetryDemo || require('./telemetry_demo.js');

  var TOKENS = ['bg', 'text', 'dim', 'accent', 'delta_faster', 'delta_slower', 'tm_throttle', 'tm_brake', 'tm_clutch',
    'tm_shift_up', 'tm_shift_down'];
  var PHASES = ['approach', 'braking', 'after'];
  var BG_UNKNOWN = 60;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  // The theme's colours, with the section's own background opacity when it has one.
  function colors(theme, st) {
    var th = isObj(theme) ? theme : {};
    var n = Features.normalize(st);
    var all = Tokens.resolve(th);
    var out = {};
    TOKENS.forEach(function (k) { if (all[k] !== undefined) out[k] = all[k]; });
    out.bg_opacity = Theme.effectiveBgOpacity(th, n.bg_opacity === null ? undefined : n.bg_opacity);
    return out;
  }

  // The panel's gradient at the background opacity and the stronger one under a glass
  // fallback.
  function ownVars(c) {
    var col = isObj(c) ? c : {};
    return Theme.panelVars({ bg: col.bg }, isNum(col.bg_opacity) ? col.bg_opacity : BG_UNKNOWN, 'tm');
  }

  function applied(raw, theme) {
    var th = isObj(theme) ? theme : {};
    var n = Features.normalize(raw);
    return {
      settings: n, colors: colors(th, n), units: th.units === 'imperial' ? 'imperial' : 'metric',
      text_scale: Theme.scaleFrom(th.text_scale), overlay_size_pct: pct(th.overlay_size_pct),
      overlay_opacity_pct: pct(th.overlay_opacity_pct)
    };
  }

  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }

  var appliedNow = Registry.lastCall(function (raw, theme) {
    var a = applied(raw, theme);
    return { a: a, hash: Registry.hashOf(a) };
  });

  // The sample at m metres: the reference, a recorder holding "your" previous lap and
  // this lap up to there, and the frame. The laps are cached per place; the recorder is
  // new on every call, so the sample never ages (a verdict stays just done).
  var samples = {};
  function sample(m, phase) {
    var key = m + '|' + (phase || '');
    var s = samples[key];
    if (!s) {
      s = { ref: Demo.reference(), cur: Demo.lapTo(m), trace: Demo.traceTo(m), frame: Demo.frameAt(m), old: [] };
      if (phase === 'after') {
        // After a corner, the corner just passed is the one whose verdict is new.
        var info = Logic.refInfo(s.ref, Demo.LEN);
        s.old = Object.keys(Logic.lapVerdicts(s.cur, s.ref, info.ck, info.corners, info.len)).slice(0, -1);
      }
      samples[key] = s;
    }
    var rec = Logic.recorder();
    rec.laps = [Demo.yourLap()];
    rec.best = rec.laps[0];
    rec.cur = s.cur;
    rec.trace = s.trace;
    rec.clutchSeen = true;
    rec.doneLap = phase === 'after' ? s.cur : null;
    rec.doneAt = {};
    s.old.forEach(function (id) { rec.doneAt[id] = -Infinity; });
    return { ref: s.ref, rec: rec, frame: s.frame };
  }

  // opts: frame, ref, refWhy, rec, now, editing / moving / sample (true, or the moment
  // of the sample: `approach`, `braking` or `after`), samplePhase, layout, view, stream,
  // streamWhen, inputsFrame, corners, map.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var m = appliedNow(raw, theme);
    var a = m.a;
    var stand = Registry.useSample(o) || o.moving === true;
    var frame = o.frame || null;
    var ref = o.ref || null;
    var rec = o.rec || null;
    var phase = PHASES.indexOf(o.samplePhase) >= 0 ? o.samplePhase : PHASES.indexOf(o.sample) >= 0 ? o.sample : 'approach';
    var inputsFrame = o.inputsFrame || null;
    if (stand && !Registry.live(frame)) {
      var s = sample(Demo.PHASES[phase], phase);
      frame = s.frame;
      ref = s.ref;
      rec = s.rec;
      inputsFrame = null;
    }
    var view = Logic.compute(frame, a.settings, {
      ref: ref, refWhy: o.refWhy, rec: rec, now: isNum(o.now) ? o.now : 0, sample: stand && !o.moving, samplePhase: phase,
      sampleFlash: stand ? 'up' : '', layoutHint: o.layout, forceView: o.view, theme: { units: a.units },
      generalSize: a.overlay_size_pct, generalOpacity: a.overlay_opacity_pct, stream: o.stream, streamWhen: o.streamWhen,
      inputsFrame: inputsFrame, corners: o.corners, map: o.map
    });
    var look = Theme.look(isObj(theme) ? theme : {}, a.colors);
    view.ownVars = ownVars(a.colors);
    view.nobg = a.colors.bg_opacity <= 10;
    view.glassBlur = !view.nobg && look.glassBlur;
    view.textScale = a.text_scale;
    return { view: view, colors: a.colors, hash: m.hash, frame: frame };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize);

  var TelemetrySession = { colors: colors, ownVars: ownVars, applied: applied, hash: hash, sample: sample, build: build,
    plainBuild: plainBuild, TOKENS: TOKENS, PHASES: PHASES };

  root.TelemetrySession = TelemetrySession;
  if (typeof module === 'object' && module.exports) module.exports = TelemetrySession;
})(typeof window !== 'undefined' ? window : globalThis);
