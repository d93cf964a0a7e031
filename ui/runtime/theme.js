// The shared theme: one `theme` settings section turned into resolved colours and CSS
// variables for every page, and the edits the settings page makes to it. Overlays keep
// no colours of their own, so one change here shows on every overlay at once.
(function (root) {
  'use strict';

  var MIN = 0.7;
  var MAX = 2.0;
  var BG_OPACITY_DEF = 60;
  var GLASS_OPACITY = 60;
  var REF_DEPTH = 4;
  var NAME_MAX = 40;

  var GROUPS = [
    { id: 'base', name: 'Text and background' },
    { id: 'state', name: 'State colors' }
  ];

  var TOKENS = [
    { id: 'bg', group: 'base', name: 'Background', def: '#141821' },
    { id: 'text', group: 'base', name: 'Text', def: '#F4F6FA' },
    { id: 'dim', group: 'base', name: 'Secondary text', def: '#9AA6BD' },
    { id: 'accent', group: 'base', name: 'Accent', def: '#33D6FF' },
    { id: 'bar', group: 'base', name: 'Header and footer', def: '#0A0E16' },
    { id: 'bar_text', group: 'base', name: 'Header and footer text', def: '#F4F6FA' },
    { id: 'gap_time', group: 'base', name: 'Gap time color (REL column numbers)', def: '@text' },
    { id: 'pit', group: 'state', name: 'Pit', def: '#FFC93C' },
    { id: 'off', group: 'state', name: 'Off track', def: '#FF8A4C' }
  ];

  var PALETTES = {
    ice_blue: { name: 'Ice Blue', colors: {} },
    midnight_violet: { name: 'Midnight Violet', colors: { accent: '#A78BFA', bg: '#171428', bar: '#0C0A18' } },
    graphite_amber: { name: 'Graphite Amber', colors: { accent: '#FFB020', bg: '#1A1815', bar: '#0F0E0C' } },
    steel_red: { name: 'Steel Red', colors: { accent: '#FF5A5A', bg: '#1B1416', bar: '#0F0A0B' } },
    forest_lime: { name: 'Forest Lime', colors: { accent: '#9AE62E', bg: '#121A15', bar: '#0A100C' } }
  };

  function preset(id, name, c, style) {
    return {
      id: id, name: name, style: style,
      main: { accent: c[0], bg: c[1], text: c[2], me: c[3], gap: c[4], good: c[5], bad: c[6] }
    };
  }

  var PRESETS = [
    preset('ombrik', 'Ombrik', ['#00E5FF', '#0A0F1A', '#FFFFFF', '#FFB000', '#7CFF6B', '#00FF66', '#FF3030'], { vivid: true }),
    preset('dark', 'Dark', ['#33D6FF', '#141821', '#F4F6FA', '#33D6FF', '#F4F6FA', '#3DFF8F', '#FF5A5A'], null),
    preset('light', 'Light', ['#0A6CFF', '#F2F4F8', '#161B26', '#0A6CFF', '#161B26', '#0A8A3E', '#D12424'], { light: 0.72 }),
    preset('high_contrast', 'High contrast', ['#FFFF00', '#000000', '#FFFFFF', '#FFFF00', '#00FF66', '#00FF66', '#FF3030'], { vivid: true, hue: 25 }),
    preset('iracing', 'iRacing-style', ['#E4002B', '#16181C', '#F5F5F5', '#E4002B', '#F5F5F5', '#34C759', '#FF453A'], { hue: -25, sat: 1.1 }),
    preset('carbon', 'Carbon', ['#9BA3AF', '#101113', '#E8EAED', '#C9D1DB', '#E8EAED', '#6FCF97', '#EB5757'], { sat: 0.35 }),
    preset('neon', 'Neon', ['#FF2BD6', '#0B0614', '#F6F0FF', '#00F0FF', '#39FF14', '#39FF14', '#FF3D71'], { vivid: true, hue: 70 })
  ];

  var MAIN_KEYS = ['accent', 'bg', 'text', 'me', 'gap', 'good', 'bad'];

  var MAIN = [
    { id: 'accent', name: 'Accent', note: 'Highlights, bars and the selected items.' },
    { id: 'bg', name: 'Background', note: 'The panel behind every overlay.' },
    { id: 'text', name: 'Text', note: 'The main text of every overlay.' },
    { id: 'me', name: 'Your row highlight', note: 'Marks your own car in the tables.' },
    { id: 'gap', name: 'Gap time color', note: 'The gap numbers of the Relative.' }
  ];

  var DARK_MAIN = PRESETS[1].main;

  // Overrides that stand for the same setting as a main colour: editing that main
  // colour drops them so the new value shows.
  var PINNED = { accent: ['accent'], bg: ['bg'], text: ['text'], gap: ['gap_time'], me: ['me_tint', 'me_bar'] };

  // The theme-section keys that hold the colour choice.
  var COLOR_KEYS = ['active', 'themes', 'colors', 'palette'];

  var SIZES = {
    xs: 11, sm: 12, md: 14, lg: 18, xl: 30, title: 24, label: 10, colname: 9.5, badge: 10.5, chip: 11,
    hdr: 12, row: 13, micro: 9, cue: 31, pnum: 17, plbig: 56, plgnum: 40, plcue: 22, pltab: 8.5,
    plbar: 15, pldelta: 20, pdlabel: 8, pdchip: 12, pdbig: 22, pdpop: 46, pdname: 11, pdadj: 7
  };

  // Derivation rules: `token` takes main[src], or mix(main[src], main[to] or a colour, t).
  // A rule applies only when one of its source main colours differs from Dark's, so the
  // Dark theme keeps the design defaults.
  var DEPS = [];

  function rule(token, src, to, t) {
    var r = { token: token, src: src };
    if (to !== undefined) { r.to = to; r.t = t; }
    return r;
  }

  // ---- colours ----

  function hex(v) {
    return typeof v === 'string' && /^#[0-9a-fA-F]{6}$/.test(v) ? v.toUpperCase() : null;
  }

  function channels(h) {
    var n = parseInt(h.slice(1), 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }

  function fromChannels(c) {
    var s = '#';
    for (var i = 0; i < 3; i++) {
      var v = Math.max(0, Math.min(255, Math.round(c[i])));
      s += (v < 16 ? '0' : '') + v.toString(16);
    }
    return s.toUpperCase();
  }

  function mix(a, b, t) {
    var x = hex(a), y = hex(b);
    if (!x || !y) return null;
    var p = channels(x), q = channels(y);
    return fromChannels([p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, p[2] + (q[2] - p[2]) * t]);
  }

  function rgba(h, a) {
    var x = hex(h);
    if (!x) return null;
    var c = channels(x);
    return 'rgba(' + c[0] + ',' + c[1] + ',' + c[2] + ',' + a + ')';
  }

  function toHsl(h) {
    var c = channels(h);
    var r = c[0] / 255, g = c[1] / 255, b = c[2] / 255;
    var mx = Math.max(r, g, b), mn = Math.min(r, g, b);
    var l = (mx + mn) / 2, s = 0, hue = 0;
    var d = mx - mn;
    if (d > 0) {
      s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
      if (mx === r) hue = ((g - b) / d + (g < b ? 6 : 0)) * 60;
      else if (mx === g) hue = ((b - r) / d + 2) * 60;
      else hue = ((r - g) / d + 4) * 60;
    }
    return { h: hue, s: s, l: l };
  }

  function fromHsl(hue, s, l) {
    hue = ((hue % 360) + 360) % 360 / 360;
    if (s === 0) return fromChannels([l * 255, l * 255, l * 255]);
    var q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    var p = 2 * l - q;
    function f(t) {
      if (t < 0) t += 1;
      if (t > 1) t -= 1;
      if (t < 1 / 6) return p + (q - p) * 6 * t;
      if (t < 1 / 2) return q;
      if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
      return p;
    }
    return fromChannels([f(hue + 1 / 3) * 255, f(hue) * 255, f(hue - 1 / 3) * 255]);
  }

  // A preset's look applied to a design default: turn the hue, scale saturation and
  // lightness; near-grey colours keep their hue and are never made vivid.
  function restyle(h, style) {
    var x = hex(h);
    if (!x || !style) return x;
    var c = toHsl(x);
    var neutral = c.s < 0.08;
    var hue = neutral ? c.h : c.h + (style.hue || 0);
    var s = Math.min(1, c.s * (style.sat === undefined ? 1 : style.sat));
    var l = Math.min(0.95, c.l * (style.light === undefined ? 1 : style.light));
    if (style.vivid && !neutral) {
      s = Math.max(s, 0.95);
      l = Math.max(0.5, Math.min(0.62, l));
    }
    return fromHsl(hue, s, l);
  }

  function validColors(map) {
    var out = {};
    if (!map || typeof map !== 'object' || Array.isArray(map)) return out;
    for (var k in map) {
      if (!Object.prototype.hasOwnProperty.call(map, k)) continue;
      var v = hex(map[k]);
      if (v) out[k] = v;
    }
    return out;
  }

  function hasKeys(o) {
    for (var k in o) if (Object.prototype.hasOwnProperty.call(o, k)) return true;
    return false;
  }

  // ---- main sets ----

  function fullMain(m) {
    m = m && typeof m === 'object' ? m : {};
    var out = {};
    ['accent', 'bg', 'text', 'good', 'bad'].forEach(function (k) { out[k] = hex(m[k]) || DARK_MAIN[k]; });
    out.me = hex(m.me) || out.accent;
    out.gap = hex(m.gap) || out.text;
    return out;
  }

  // The main set as a custom theme stores it: `me` and `gap` are left out where they
  // equal what they default to, so they keep following the accent and the text.
  function copyMain(m) {
    var f = fullMain(m);
    var out = {};
    MAIN_KEYS.forEach(function (k) { out[k] = f[k]; });
    if (out.me === out.accent) delete out.me;
    if (out.gap === out.text) delete out.gap;
    return out;
  }

  function derive(main) {
    var m = fullMain(main);
    var out = { accent: m.accent, bg: m.bg, text: m.text, gap_time: m.gap };
    for (var i = 0; i < DEPS.length; i++) {
      var r = DEPS[i];
      var from = [r.src];
      if (r.to !== undefined && MAIN_KEYS.indexOf(r.to) >= 0) from.push(r.to);
      var differs = from.some(function (k) { return m[k] !== DARK_MAIN[k]; });
      if (!differs) continue;
      if (r.to === undefined) out[r.token] = m[r.src];
      else out[r.token] = mix(m[r.src], MAIN_KEYS.indexOf(r.to) >= 0 ? m[r.to] : r.to, r.t);
    }
    return out;
  }

  function derivedTokens() {
    var out = ['accent', 'bg', 'text', 'gap_time'];
    DEPS.forEach(function (r) { if (out.indexOf(r.token) < 0) out.push(r.token); });
    return out;
  }

  function addDeps(list) {
    (list || []).forEach(function (r) {
      if (!r || typeof r.token !== 'string' || MAIN_KEYS.indexOf(r.src) < 0) return;
      for (var i = 0; i < DEPS.length; i++) if (DEPS[i].token === r.token) return;
      DEPS.push(rule(r.token, r.src, r.to, r.t));
    });
  }

  addDeps([
    rule('dim', 'text', 'bg', 0.4),
    rule('bar', 'bg', '#000000', 0.45),
    rule('bar_text', 'text'), rule('border', 'text'), rule('divider', 'text'),
    rule('laptime_text', 'text'), rule('chip', 'text'),
    rule('me_tint', 'me'), rule('me_bar', 'me'),
    rule('pit_info', 'text', 'bg', 0.35), rule('stint_text', 'text', 'bg', 0.35),
    rule('chip_text', 'bg'),
    rule('delta_faster', 'good'), rule('pos_gained', 'good'),
    rule('delta_slower', 'bad'), rule('pos_lost', 'bad'),
    rule('ir_up', 'good', '#000000', 0.45),
    rule('ir_down', 'bad', '#000000', 0.45)
  ]);

  function palette(id) {
    var p = Object.prototype.hasOwnProperty.call(PALETTES, id) ? PALETTES[id] : PALETTES.ice_blue;
    return p.colors;
  }

  function presetById(id) {
    for (var i = 0; i < PRESETS.length; i++) if (PRESETS[i].id === id) return PRESETS[i];
    return null;
  }

  // ---- which theme is in use ----

  function section(t) {
    return t && typeof t === 'object' && !Array.isArray(t) ? t : {};
  }

  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function pct(v) { return Math.max(0, Math.min(100, Math.round(v))); }

  // Custom themes with a text id and name, cleaned; an id that repeats a preset's or an
  // earlier theme's is skipped so one id always names one theme.
  function customs(t) {
    var list = Array.isArray(section(t).themes) ? section(t).themes : [];
    var out = [], seen = Object.create(null);
    PRESETS.forEach(function (p) { seen[p.id] = true; });
    for (var i = 0; i < list.length; i++) {
      var c = list[i];
      if (!c || typeof c !== 'object' || typeof c.id !== 'string' || typeof c.name !== 'string') continue;
      if (seen[c.id] === true) continue;
      seen[c.id] = true;
      out.push({
        id: c.id, name: c.name, base: typeof c.base === 'string' && c.base ? c.base : 'dark',
        main: fullMain(c.main), overrides: validColors(c.overrides), custom: true
      });
    }
    return out;
  }

  function isFresh(t) {
    if (!t || typeof t !== 'object' || Array.isArray(t)) return true;
    return t.active == null && t.palette == null && !hasKeys(validColors(t.colors)) &&
      customs(t).length === 0 && !isNum(t.bg_opacity);
  }

  function themeList(t) {
    var out = PRESETS.map(function (p) {
      return { id: p.id, name: p.name, base: p.id, main: fullMain(p.main), overrides: {}, custom: false };
    });
    return out.concat(customs(t));
  }

  function findTheme(t, id) {
    if (typeof id !== 'string') return null;
    var list = themeList(t);
    for (var i = 0; i < list.length; i++) if (list[i].id === id) return list[i];
    return null;
  }

  // The theme resolve and the edits use; null for a legacy section (flat colours on a palette).
  function chosen(t) {
    if (isFresh(t)) return findTheme(t, 'ombrik');
    return findTheme(t, section(t).active);
  }

  function isLegacy(t) {
    var s = section(t);
    return s.active == null && typeof s.palette === 'string' && s.palette !== 'ice_blue';
  }

  function activeId(t) {
    if (isFresh(t)) return 'ombrik';
    if (findTheme(t, section(t).active)) return section(t).active;
    if (isLegacy(t)) return null;
    return 'dark';
  }

  function activeTheme(t) {
    var id = activeId(t);
    return id === null ? null : findTheme(t, id);
  }

  // ---- resolve ----

  function resolve(theme, mode, own, extraTokens) {
    var t = section(theme);
    var ch = chosen(t);
    var ownColors = mode === 'override' && own ? validColors(own.colors) : {};
    var shared = ch ? ch.overrides : validColors(t.colors);
    var derived = ch ? derive(ch.main) : {};
    var pal = ch ? palette('ice_blue') : palette(t.palette);
    var basePreset = ch ? presetById(ch.base) : null;
    var style = basePreset ? basePreset.style : null;
    var all = TOKENS.concat(Array.isArray(extraTokens) ? extraTokens : []);
    var byId = {};
    all.forEach(function (k) { if (k && typeof k.id === 'string' && !byId[k.id]) byId[k.id] = k; });
    var memo = {};

    // Only whole resolutions are kept: one cut short by the reference depth is not.
    function one(id, depth) {
      if (depth === 0 && memo[id]) return memo[id];
      var tok = byId[id];
      if (!tok || depth > REF_DEPTH) return '#FFFFFF';
      var v = ownColors[id] || shared[id] || derived[id] || hex(pal[id]);
      if (!v) {
        var d = tok.def;
        if (typeof d === 'string' && d.charAt(0) === '@') v = one(d.slice(1), depth + 1);
        else {
          v = hex(d) || '#FFFFFF';
          if (style && !tok.fixed && id.indexOf('lic_') !== 0) v = restyle(v, style);
        }
      }
      if (depth === 0) memo[id] = v;
      return v;
    }

    var out = {};
    all.forEach(function (k) { if (k && typeof k.id === 'string') out[k.id] = one(k.id, 0); });
    var op = mode === 'override' && own && isNum(own.bg_opacity) ? own.bg_opacity
      : (isNum(t.bg_opacity) ? t.bg_opacity : BG_OPACITY_DEF);
    out.bg_opacity = pct(op);
    return out;
  }

  // ---- edits ----

  function ok(patch) { return { ok: true, patch: patch }; }
  function fail(error) { return { ok: false, error: error }; }

  function rawThemes(t) {
    return Array.isArray(section(t).themes) ? section(t).themes.slice() : [];
  }

  function nextId(t) {
    var n = 0;
    rawThemes(t).forEach(function (c) {
      var m = c && typeof c.id === 'string' ? /^custom-(\d+)$/.exec(c.id) : null;
      if (m) n = Math.max(n, parseInt(m[1], 10));
    });
    return 'custom-' + (n + 1);
  }

  function nameTaken(t, name, exceptId) {
    var low = name.toLowerCase();
    return themeList(t).some(function (x) { return x.id !== exceptId && x.name.toLowerCase() === low; });
  }

  function uniqueName(t, name) {
    if (!nameTaken(t, name)) return name;
    for (var i = 2; ; i++) if (!nameTaken(t, name + ' ' + i)) return name + ' ' + i;
  }

  function cleanName(name) {
    if (typeof name !== 'string') return '';
    var s = name.trim().replace(/\s+/g, ' ');
    return Array.from(s).slice(0, NAME_MAX).join('').trim();
  }

  function stored(x) {
    return { id: x.id, name: x.name, base: x.base, main: x.main, overrides: x.overrides };
  }

  // The theme an edit changes: the active custom theme, else a new custom copy of what
  // is shown (built-ins are never changed).
  function editable(t) {
    var ch = chosen(t);
    if (ch && ch.custom) {
      return { isNew: false, theme: { id: ch.id, name: ch.name, base: ch.base, main: copyMain(ch.main), overrides: ch.overrides } };
    }
    if (ch) {
      return { isNew: true, theme: { id: nextId(t), name: uniqueName(t, ch.name + ' custom'), base: ch.id, main: copyMain(ch.main), overrides: {} } };
    }
    var s = section(t);
    var over = {};
    var pal = palette(s.palette), flat = validColors(s.colors), k;
    for (k in pal) over[k] = pal[k];
    for (k in flat) over[k] = flat[k];
    return { isNew: true, theme: { id: nextId(t), name: uniqueName(t, 'My theme'), base: 'dark', main: copyMain(DARK_MAIN), overrides: over } };
  }

  function commit(t, ed) {
    var list = rawThemes(t).filter(function (c) { return !(c && c.id === ed.theme.id); });
    list.push(stored(ed.theme));
    var patch = { themes: list, active: ed.theme.id };
    if (ed.isNew) patch.colors = {};
    return ok(patch);
  }

  function builtinChosen(t) {
    var ch = chosen(t);
    return !!(ch && !ch.custom);
  }

  function select(t, id) {
    if (!findTheme(t, id)) return fail('No such theme.');
    return ok({ active: id, colors: {} });
  }

  function setMain(t, key, value) {
    var v = hex(value);
    var isMain = MAIN.some(function (m) { return m.id === key; });
    if (!isMain || !v) return fail('not a main color or not a #RRGGBB color');
    var ed = editable(t);
    ed.theme.main[key] = v;
    var over = {};
    for (var k in ed.theme.overrides) if (PINNED[key].indexOf(k) < 0) over[k] = ed.theme.overrides[k];
    ed.theme.overrides = over;
    return commit(t, ed);
  }

  function setToken(t, tok, value) {
    if (typeof tok !== 'string' || !/^[a-z][a-z0-9_]*$/.test(tok)) return fail('not a color token');
    var v = hex(value);
    if (!v) return fail('not a #RRGGBB color');
    var ed = editable(t);
    ed.theme.overrides = Object.assign({}, ed.theme.overrides);
    ed.theme.overrides[tok] = v;
    return commit(t, ed);
  }

  function resetTokens(t, toks) {
    if (builtinChosen(t)) return ok({});
    var ed = editable(t);
    var drop = Array.isArray(toks) ? toks : [];
    var over = {};
    for (var k in ed.theme.overrides) if (drop.indexOf(k) < 0) over[k] = ed.theme.overrides[k];
    ed.theme.overrides = over;
    return commit(t, ed);
  }

  function resetToTheme(t) {
    if (builtinChosen(t)) return ok({});
    var ed = editable(t);
    var base = presetById(ed.theme.base) || presetById('ombrik');
    ed.theme.main = copyMain(base.main);
    ed.theme.overrides = {};
    return commit(t, ed);
  }

  function saveAs(t, name) {
    var n = cleanName(name);
    if (!n) return fail('Give the theme a name.');
    if (nameTaken(t, n)) return fail('There is already a theme called "' + n + '".');
    var ch = chosen(t);
    var theme;
    if (ch && !ch.custom) theme = { base: ch.id, main: copyMain(ch.main), overrides: {} };
    else {
      var ed = editable(t).theme;
      theme = { base: ed.base, main: ed.main, overrides: ed.overrides };
    }
    theme.id = nextId(t);
    theme.name = n;
    return commit(t, { isNew: true, theme: theme });
  }

  function duplicate(t, id) {
    var src = findTheme(t, id);
    if (!src) return fail('No such theme.');
    var copy = {
      id: nextId(t), name: uniqueName(t, src.name + ' copy'), base: src.base,
      main: copyMain(src.main), overrides: src.overrides
    };
    var list = rawThemes(t);
    list.push(stored(copy));
    return ok({ themes: list, active: copy.id });
  }

  function customOnly(t, id) {
    var x = findTheme(t, id);
    if (!x) return { error: fail('No such theme.') };
    if (!x.custom) return { error: fail("Built-in themes can't be renamed or deleted. Duplicate it first.") };
    return { theme: x };
  }

  function rename(t, id, name) {
    var c = customOnly(t, id);
    if (c.error) return c.error;
    var n = cleanName(name);
    if (!n) return fail('Give the theme a name.');
    if (nameTaken(t, n, id)) return fail('There is already a theme called "' + n + '".');
    var list = rawThemes(t).map(function (x) {
      return x && x.id === id ? Object.assign({}, x, { name: n }) : x;
    });
    return ok({ themes: list });
  }

  function remove(t, id) {
    var c = customOnly(t, id);
    if (c.error) return c.error;
    var patch = { themes: rawThemes(t).filter(function (x) { return !(x && x.id === id); }) };
    if (section(t).active === id) patch.active = 'ombrik';
    return ok(patch);
  }

  // The theme in use when it is one of the user's own, else null.
  function activeCustom(t) {
    var a = activeTheme(t);
    return a && a.custom ? a : null;
  }

  // Whether "Reset to theme" has anything to put back: the user's own theme in use with
  // main colours or colours of its own, or a background opacity set.
  function resetOffered(t) {
    var a = activeCustom(t);
    if (!a) return false;
    var base = fullMain((presetById(a.base) || presetById('ombrik')).main);
    var differs = MAIN_KEYS.some(function (k) { return a.main[k] !== base[k]; });
    return differs || hasKeys(a.overrides) || isNum(section(t).bg_opacity);
  }

  // "Reset to theme" of the settings page: the theme's own main colours, no overrides and
  // the default background opacity. An opacity Glass remembers is forgotten too, else
  // switching Glass off later would bring the old value back.
  function resetToBase(t) {
    if (!activeCustom(t)) return fail('Built-in themes are never changed, so there is nothing to reset.');
    var r = resetToTheme(t);
    r.patch.bg_opacity = null;
    if (isNum(section(t).glass_prev_opacity)) r.patch.glass_prev_opacity = 'unset';
    return r;
  }

  function resetToOmbrik() {
    return ok({ active: 'ombrik', colors: {}, palette: null, pill_style: null, glass_blur: null, glass_prev_opacity: null });
  }

  // ---- Glass, opacity, looks ----

  function sectionOpacity(t) {
    var s = section(t);
    return isNum(s.bg_opacity) ? pct(s.bg_opacity) : BG_OPACITY_DEF;
  }

  // Switching Glass on brings the shared opacity to 60 and remembers what it was;
  // switching off puts it back. A shared value below 60 is left alone: the switch never
  // raises it (an overlay's own higher opacity is capped when drawn, effectiveBgOpacity).
  function glassToggle(t, on, current) {
    var s = section(t);
    var patch = { glass_blur: on === true };
    var remembered = s.glass_prev_opacity === 'unset' || isNum(s.glass_prev_opacity);
    if (on === true) {
      var inUse = isNum(current) ? pct(current) : sectionOpacity(s);
      if (inUse > GLASS_OPACITY && sectionOpacity(s) >= GLASS_OPACITY && !remembered) {
        patch.glass_prev_opacity = isNum(s.bg_opacity) ? s.bg_opacity : 'unset';
        patch.bg_opacity = GLASS_OPACITY;
      }
    } else if (remembered) {
      patch.bg_opacity = s.glass_prev_opacity === 'unset' ? null : pct(s.glass_prev_opacity);
      patch.glass_prev_opacity = null;
    }
    return patch;
  }

  function effectiveBgOpacity(t, op) {
    var v = isNum(op) ? pct(op) : sectionOpacity(t);
    if (section(t).glass_blur === true && v > GLASS_OPACITY) return GLASS_OPACITY;
    return v;
  }

  function look(t, c) {
    var s = section(t);
    var op = c && isNum(c.bg_opacity) ? pct(c.bg_opacity) : sectionOpacity(s);
    return { pillStyle: s.pill_style === 'solid' ? 'solid' : 'soft', glassBlur: s.glass_blur === true, nobg: op <= 10 };
  }

  // A panel's colour variables: each token as --c-<token>, and the panel's background
  // (and the stronger one under a glass fallback) as --<prefix>-panel-bg(-fb).
  function panelVars(colors, bgOpacity, prefix) {
    var out = {};
    var c = colors && typeof colors === 'object' ? colors : {};
    Object.keys(c).forEach(function (k) {
      var h = hex(c[k]);
      if (h) out['--c-' + k] = h;
    });
    var op = isNum(bgOpacity) ? bgOpacity : BG_OPACITY_DEF;
    var bg = hex(c.bg) || '#141821';
    out['--' + prefix + '-panel-bg'] = panelGradient(bg, op);
    out['--' + prefix + '-panel-bg-fb'] = panelGradient(bg, Math.min(100, op + 22));
    return out;
  }

  function alpha2(a) {
    return a.toFixed(2).replace(/^0\./, '.');
  }

  function panelGradient(bg, opacityPct) {
    var c = channels(hex(bg) || '#141821');
    var a = Math.max(0, Math.min(1, (isNum(opacityPct) ? opacityPct : BG_OPACITY_DEF) / 100));
    var top = channels(fromChannels([c[0] + 6, c[1] + 8, c[2] + 15]));
    var bot = channels(fromChannels([c[0] - 6, c[1] - 6, c[2] - 6]));
    return 'linear-gradient(180deg, rgba(' + top.join(',') + ',' + alpha2(Math.max(0, a - 0.04)) + '), rgba(' +
      bot.join(',') + ',' + alpha2(a) + '))';
  }

  // ---- page variables ----

  function scaleFrom(v) {
    if (!isNum(v)) return 1;
    return Math.min(MAX, Math.max(MIN, Math.round(v * 100) / 100));
  }

  function apply(doc, textScale, colors) {
    var scale = scaleFrom(textScale);
    var st = doc && doc.documentElement && doc.documentElement.style;
    if (!st) return scale;
    // An equal value is not written again: every write has the page restyled.
    if (st.getPropertyValue('--ombrik-scale') !== String(scale)) st.setProperty('--ombrik-scale', String(scale));
    var c = colors && typeof colors === 'object' ? colors : {};
    for (var k in c) {
      if (!Object.prototype.hasOwnProperty.call(c, k)) continue;
      var v = hex(c[k]);
      if (v && st.getPropertyValue('--c-' + k) !== v) st.setProperty('--c-' + k, v);
    }
    return scale;
  }

  // CSS variables on one node, each written only when its value changed: a written
  // variable has the node and everything in it restyled, even for an equal value, which
  // for a page drawing many times a second cost more than all else it did. Every
  // overlay family writes its colours through this one. A null value removes the
  // variable, as the style's own setProperty does with it. The engine reads a value
  // back in its own form (`.60` as `0.6`), so a value is also taken as unchanged when
  // it is the one last written here and the node still reads as that write left it
  // (a value written from elsewhere in between is written over again).
  var writtenVars = typeof WeakMap === 'function' ? new WeakMap() : null;
  function setVars(node, vars) {
    var st = node && node.style;
    if (!st || !vars) return;
    var memo = writtenVars ? writtenVars.get(node) : null;
    if (!memo) {
      memo = {};
      if (writtenVars) writtenVars.set(node, memo);
    }
    Object.keys(vars).forEach(function (k) {
      var v = vars[k] === null ? '' : String(vars[k]);
      var read = st.getPropertyValue(k);
      var was = memo[k];
      if (read === v || (was && was.set === v && was.read === read)) return;
      st.setProperty(k, v);
      memo[k] = { set: v, read: st.getPropertyValue(k) };
    });
  }

  // A family's colour variables written through setVars, worked out and compared again
  // only when the colours (one object while the section and theme stay), the view's
  // background opacity or the node changed: a meter redrawn 30 times a second otherwise
  // builds and reads them back each time. cssVars(colors, view) gives the variables.
  function varsWriter(cssVars) {
    var last = null;
    return function (node, colors, view) {
      var bg = view ? view.bgOpacity : null;
      if (last && last.node === node && last.colors === colors && last.bg === bg) return;
      setVars(node, cssVars(colors, view));
      last = { node: node, colors: colors, bg: bg };
    };
  }

  // The colours a family paints on a canvas, by key: the given colours, else (when none
  // are given, as in a preview that sets only the variables) the node's CSS variable
  // prefix + key with '_' as '-', else the family's default (as its style sheet has it).
  function inks(colors, node, defaults, prefix) {
    var out = {};
    var cs = null;
    Object.keys(defaults).forEach(function (k) {
      var v = colors && colors[k];
      if (!v && !colors && node && node.ownerDocument && node.ownerDocument.defaultView) {
        cs = cs || node.ownerDocument.defaultView.getComputedStyle(node);
        v = String(cs.getPropertyValue(prefix + k.replace('_', '-')) || '').trim();
      }
      out[k] = v || defaults[k];
    });
    return out;
  }

  function sizeVars(scale) {
    var s = isNum(scale) ? scale : 1;
    var out = {};
    for (var k in SIZES) out['--ombrik-size-' + k] = (SIZES[k] * s).toFixed(2) + 'px';
    return out;
  }

  function applyPatch(t, patch) {
    var out = Object.assign({}, section(t));
    var p = patch && typeof patch === 'object' ? patch : {};
    for (var k in p) {
      if (!Object.prototype.hasOwnProperty.call(p, k)) continue;
      if (p[k] === null) delete out[k];
      else out[k] = p[k];
    }
    return out;
  }

  var OmbrikTheme = {
    TOKENS: TOKENS, GROUPS: GROUPS, PALETTES: PALETTES, PRESETS: PRESETS, MAIN: MAIN, DARK_MAIN: DARK_MAIN,
    SIZES: SIZES, MIN: MIN, MAX: MAX, BG_OPACITY_DEF: BG_OPACITY_DEF, GLASS_OPACITY: GLASS_OPACITY,
    COLOR_KEYS: COLOR_KEYS,
    scaleFrom: scaleFrom, apply: apply, setVars: setVars, varsWriter: varsWriter, inks: inks, sizeVars: sizeVars, resolve: resolve,
    derive: derive, derivedTokens: derivedTokens, fullMain: fullMain, copyMain: copyMain,
    mix: mix, hex: hex, rgba: rgba, palette: palette, restyle: restyle,
    themeList: themeList, activeId: activeId, activeTheme: activeTheme,
    select: select, setMain: setMain, setToken: setToken, resetTokens: resetTokens, resetToTheme: resetToTheme,
    saveAs: saveAs, duplicate: duplicate, rename: rename, remove: remove, resetToOmbrik: resetToOmbrik,
    activeCustom: activeCustom, resetOffered: resetOffered, resetToBase: resetToBase,
    glassToggle: glassToggle, effectiveBgOpacity: effectiveBgOpacity, look: look, panelGradient: panelGradient, panelVars: panelVars,
    applyPatch: applyPatch, addDeps: addDeps
  };

  root.OmbrikTheme = OmbrikTheme;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTheme;
})(typeof window !== 'undefined' ? window : globalThis);
