// One path from the saved `stream_overlays` and `theme` sections to the page view, shared
// by the page, its settings preview and the New view's preview: the page's colours (the
// shared theme, or a built-in theme chosen for this page only, with the page's own
// colours on top), the hash of what was applied, and the build (the sample session when
// the sample rule says so; the look data for a frameless look).
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.StreamFeatures || require('./stream_features.js');
  var Logic = root.StreamLogic || require('./stream_logic.js');
  var Demo = root.StreamDemo || require('./stream_demo.js');
  var Presets = root.OmbrikPresets || require('./presets_logic.js');

  // The theme tokens the page and its boxes draw with.
  var TOKENS = ['bg', 'text', 'dim', 'accent', 'bar', 'bar_text', 'pit', 'off', 'me_text', 'me_tint', 'pos_gained', 'pos_lost',
    'delta_faster', 'delta_slower', 'laptime_best', 'ir_up', 'ir_down', 'st_tow_bg', 'st_tow_text',
    'cls_1', 'cls_2', 'cls_3', 'cls_4', 'cls_5', 'cls_6', 'tm_throttle', 'tm_brake', 'tm_clutch', 'tm_shift_up', 'tm_shift_down'];
  var SAMPLE_OF_MODE = { qualy: 'qualy', spectate: 'spectate' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pct(v) { return isNum(v) ? v : 100; }

  var normalizeNow = Registry.lastCall(function (raw) { return Features.normalize(raw); });

  // The theme the page resolves: the shared one, or the built-in one this page chose.
  function themeFor(th, id) {
    if (!id) return th;
    var builtIn = Theme.PRESETS.some(function (p) { return p.id === id; });
    return builtIn ? Object.assign({}, th, { active: id, colors: {}, themes: [] }) : th;
  }

  // Token -> "#RRGGBB", plus `panel` (the boxes' fill) and `bg_opacity` (the panels' and
  // the page fill's opacity, held under the theme's glass cap).
  function colorsOf(theme, st) {
    var th = isObj(theme) ? theme : {};
    var all = Tokens.resolve(themeFor(th, st.theme));
    var out = {};
    TOKENS.forEach(function (k) { if (all[k] !== undefined) out[k] = all[k]; });
    out.panel = st.color_panel || out.bg;
    if (st.color_bg) out.bg = st.color_bg;
    if (st.color_accent) out.accent = st.color_accent;
    out.bg_opacity = Theme.effectiveBgOpacity(th, isNum(st.bg_opacity) ? st.bg_opacity : undefined);
    return out;
  }

  function colors(theme, section) { return colorsOf(theme, normalizeNow(section)); }

  // What the page applies: the hash covers exactly this. Both stream pages apply the
  // same, each with its own section and colours.
  function appliedOf(st, th, colors) {
    return {
      settings: st,
      colors: colors,
      units: th.units === 'imperial' ? 'imperial' : 'metric',
      text_scale: Theme.scaleFrom(th.text_scale),
      overlay_size_pct: pct(th.overlay_size_pct),
      overlay_opacity_pct: pct(th.overlay_opacity_pct),
      decimals: th.time_decimals === 2 || th.time_decimals === 3 ? th.time_decimals : 1
    };
  }

  function applied(section, theme) {
    var th = isObj(theme) ? theme : {};
    var st = Features.normalize(section);
    return appliedOf(st, th, colorsOf(th, st));
  }

  function hash(section, theme) { return Registry.hashOf(applied(section, theme)); }

  var appliedNow = Registry.lastCall(function (section, theme) {
    var a = applied(section, theme);
    return { a: a, hash: Registry.hashOf(a) };
  });

  function sampleOf(o, st) {
    if (typeof o.sample === 'string' && Demo.VARIANTS.indexOf(o.sample) >= 0) return o.sample;
    return SAMPLE_OF_MODE[st.mode] || 'race';
  }

  // The look data of a frameless look, from the values the Classic view shows.
  function lookData(view, frame, st, theme) {
    var d = view.dock || {};
    var car = view.state === 'live' ? Logic.meOf(frame, view.view === 'spectate') : null;
    var pills = Array.isArray(d.pills) ? d.pills : [];
    function pillValue(id) {
      for (var i = 0; i < pills.length; i++) if (pills[i].id === id) return pills[i].value;
      return '';
    }
    var tag = view.camTag || {};
    return Presets.build(frame, car, {
      live: view.state === 'live', handle: st.handle, title: st.title, pill: view.pill, label: view.label,
      cam: { name: tag.text || '', flag: tag.flag || '', spectate: view.view === 'spectate' },
      posText: d.pos, clsTok: d.clsTok, fuel: pillValue('laps'),
      flag: d.flag ? { key: d.flag.key, text: d.flag.label } : null, ir: d.ir || null, theme: theme
    });
  }

  // opts: frame, sample (a variant name, or true), editing, preview, obs, wide, aspect, now,
  // msWithout, fuel (the Fuel Calculator's section), fuelTrack, fuelLatch, steadyMem,
  // flagAlerter, telemetry, sponsors, liveSizePct, relMem, windMem, content, gated, gateMem.
  // -> {view, colors, hash, frame}: frame is the one drawn (the sample's when it is used).
  function build(section, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var th = isObj(theme) ? theme : {};
    var m = appliedNow(section, th);
    var a = m.a;
    var st = a.settings;
    var sample = Registry.useSample(o);
    var frame = sample ? Demo.frame(sampleOf(o, st)) : o.frame || null;
    var now = isNum(o.now) ? o.now : 0;
    var view = Logic.compute(frame, st, {
      theme: th, units: a.units, decimals: a.decimals, deltaMinusGains: th.delta_sign === 'minus_gains',
      own: Tokens.own(th), colors: a.colors, fuel: isObj(o.fuel) ? o.fuel : {},
      fuelTrack: sample ? null : o.fuelTrack, fuelLatch: sample ? null : o.fuelLatch, steadyMem: sample ? null : o.steadyMem,
      generalSize: a.overlay_size_pct, generalOpacity: a.overlay_opacity_pct, liveSizePct: o.liveSizePct,
      flagAlerter: sample ? null : o.flagAlerter, now: now, msWithout: sample ? 0 : o.msWithout, wide: !!o.wide,
      aspect: o.aspect, sample: sample, preview: !!o.preview, obs: !!o.obs, telemetry: o.telemetry || null,
      sponsors: o.sponsors, relMem: sample ? {} : o.relMem, windMem: sample ? {} : o.windMem,
      content: o.content || null, editing: !!o.editing, gated: o.gated, gateMem: o.gateMem
    });
    view.textScale = a.text_scale;
    view.glass = Theme.look(th).glassBlur;
    if (view.layout !== 'classic') view.preset = lookData(view, frame, st, th);
    return { view: view, colors: a.colors, hash: m.hash, frame: frame };
  }

  var StreamSession = { colors: colors, colorsOf: colorsOf, applied: applied, appliedOf: appliedOf, hash: hash, build: build, TOKENS: TOKENS };

  root.StreamSession = StreamSession;
  if (typeof module === 'object' && module.exports) module.exports = StreamSession;
})(typeof window !== 'undefined' ? window : globalThis);
