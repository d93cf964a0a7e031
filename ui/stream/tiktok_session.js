// One path from the saved `tiktok` and `theme` sections to the TikTok page view, shared
// by the page, its settings preview and the New view's preview: the colours (the shared
// theme with this page's own on top; no theme choice of its own), the hash of what was
// applied, and the build (the sample session when the sample rule says so, the look
// data for a frameless look, the Classic view's layout slots).
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.TikTokFeatures || require('./tiktok_features.js');
  var Logic = root.TikTokLogic || require('./tiktok_logic.js');
  var Demo = root.TikTokDemo || require('./tiktok_demo.js');
  var Slots = root.OmbrikTikTokSlots || require('./tiktok_slot_fit.js');
  var Presets = root.OmbrikPresets || require('./presets_logic.js');
  var StreamSession = root.StreamSession || require('./stream_session.js');
  var Stream = root.StreamLogic || require('./stream_logic.js');

  var SAMPLE_OF_MODE = { qualy: 'qualy', spectate: 'spectate' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // The page's colours: never a page theme, so the section's theme key plays no part.
  function colorsOf(theme, st) { return StreamSession.colorsOf(theme, Object.assign({}, st, { theme: '' })); }

  // What the page applies: the hash covers exactly this.
  function applied(section, theme) {
    var th = isObj(theme) ? theme : {};
    var st = Features.normalize(section);
    return StreamSession.appliedOf(st, th, colorsOf(th, st));
  }

  function hash(section, theme) { return Registry.hashOf(applied(section, theme)); }

  var appliedNow = Registry.lastCall(function (section, theme) {
    var a = applied(section, theme);
    return { a: a, hash: Registry.hashOf(a) };
  });

  function sampleOf(o, st) {
    if (typeof o.sample === 'string' && Demo.VARIANTS.indexOf(o.sample) >= 0) return o.sample;
    return SAMPLE_OF_MODE[st.idle_mode] || 'race';
  }

  // The look data of a frameless look, from the values the Classic view shows.
  function lookData(view, frame, st, theme) {
    var s = isObj(view.strip) ? view.strip : {};
    var live = view.state === 'live' && !s.waiting;
    var tag = view.camTag || {};
    return Presets.build(frame, live ? Logic.meOf(frame) : null, {
      live: live, handle: st.handle, title: st.title, pill: view.pill, label: view.label,
      cam: { name: tag.text || '', flag: tag.flag || '', spectate: view.view === 'spectate' },
      posText: s.pos, clsTok: s.clsTok, lap: s.lap ? s.lap.replace(/^Lap /, '') : '',
      fuel: s.fuelLine ? s.fuelLine.laps : '', flag: s.flag ? { key: s.flag.key, text: s.flag.word } : null,
      ir: s.ir || null, theme: theme
    });
  }

  // opts: frame, sample (a variant name, or true), editing, preview, obs, now, fuel,
  // fuelTrack, fuelLatch, steadyMem, flagAlerter, telemetry, sponsors, liveSizePct,
  // relMem, windMem, content, gated, gateMem. -> {view, colors, hash, frame}.
  function build(section, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var th = isObj(theme) ? theme : {};
    var m = appliedNow(section, th);
    var a = m.a;
    var st = a.settings;
    var sample = Registry.useSample(o);
    var frame = sample ? Demo.frame(sampleOf(o, st)) : o.frame || null;
    var ctx = {
      theme: th, units: a.units, decimals: a.decimals, own: Tokens.own(th), colors: a.colors,
      fuel: isObj(o.fuel) ? o.fuel : {}, fuelTrack: sample ? null : o.fuelTrack, fuelLatch: sample ? null : o.fuelLatch,
      steadyMem: sample ? null : o.steadyMem, generalSize: a.overlay_size_pct, generalOpacity: a.overlay_opacity_pct,
      liveSizePct: o.liveSizePct, flagAlerter: sample ? null : o.flagAlerter, sampleFlag: Demo.FLAG,
      now: isNum(o.now) ? o.now : 0, sample: sample, preview: !!o.preview, obs: !!o.obs, telemetry: o.telemetry || null,
      sponsors: o.sponsors, relMem: sample ? {} : o.relMem, windMem: sample ? {} : o.windMem,
      content: o.content || null, editing: !!o.editing, gated: o.gated, gateMem: o.gateMem
    };
    // The slots are added only while the page is live (see tiktok_slot_fit.js).
    ctx.callbacks = Stream.slotParts(ctx, { frame: frame, tiktok: true }, function () { return true; });
    var view = Slots.apply(Logic.compute(frame, st, ctx), st, frame, ctx);
    view.textScale = a.text_scale;
    view.glass = Theme.look(th).glassBlur;
    if (view.layout !== 'classic') view.preset = lookData(view, frame, st, th);
    return { view: view, colors: a.colors, hash: m.hash, frame: frame };
  }

  var TikTokSession = { colors: function (theme, section) { return colorsOf(theme, Features.normalize(section)); },
    applied: applied, hash: hash, build: build };

  root.TikTokSession = TikTokSession;
  if (typeof module === 'object' && module.exports) module.exports = TikTokSession;
})(typeof window !== 'undefined' ? window : globalThis);
