// The settings page's rules that need no page: which numbers follow a general value and
// what they show, the own value a control stores, the Features tooltips, the preview's
// zoom, and the page's fixed texts. Shared by the page's modules.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var TIP_MAX = 140;
  var COMMON_COLORS = ['#FFFFFF', '#000000', '#9AA6BD', '#FF3B3B', '#FF8A4C', '#FFC93C', '#3DFF8F', '#2BB673',
    '#33D6FF', '#3D8BFF', '#B98CFF', '#FF2BD6'];

  var TEXT = {
    saved: 'Saved. The overlay updates within a second.',
    themeSaved: 'Saved to the shared theme. Every overlay that follows it updates.',
    notSaved: 'Not saved: ',
    badColor: 'A color is six hex digits, like #33D6FF.',
    glassOn: 'Glass blur on: Background opacity lowered to 60 % so the blur shows. Unticking puts it back.',
    glassOff: 'Glass blur off: Background opacity is back to what it was.',
    glassNote: 'While Glass is on, a background above 60 % (shared or an overlay\u2019s own) is shown at 60 % so the ' +
      'blur is visible; the saved value comes back when Glass is off.',
    resetAsk: 'Click again to reset the columns',
    resetDone: 'The columns are back to the defaults.',
    noLive: 'No live session: the overlay stays hidden, with no text on screen, until a session starts.',
    positionTwo: 'Position needs two numbers.'
  };

  // A number that can follow a general value: its switch and where the general value lives.
  var GENERAL = {
    size_pct: { sw: 'use_general_size', value: function (t) { return isNum(t.overlay_size_pct) ? t.overlay_size_pct : 100; } },
    opacity_pct: { sw: 'use_general_opacity', value: function (t) { return isNum(t.overlay_opacity_pct) ? t.overlay_opacity_pct : 100; } },
    text_pct: { sw: 'use_general_text', value: function (t) { return Math.round(Theme.scaleFrom(t.text_scale) * 100); } },
    bg_opacity_pct: { sw: 'use_shared_bg_opacity', value: function (t) { return isNum(t.bg_opacity) ? t.bg_opacity : 60; } }
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }
  function parsed(v) {
    if (typeof v !== 'string') return v;
    try { return JSON.parse(v); } catch (e) { return null; }
  }
  function hex(v) {
    var s = String(v || '').trim();
    if (s && s.charAt(0) !== '#') s = '#' + s;
    return /^#[0-9a-fA-F]{6}$/.test(s) ? s.toUpperCase() : null;
  }
  function safe(f) {
    try { return f(); } catch (e) { return null; }
  }
  function errorText(e) { return String(e && e.message || e); }

  // Whether a number follows its general value now.
  function follows(key, cur) {
    var g = GENERAL[key];
    return !!g && isObj(cur.features) && cur.features[g.sw] === true;
  }

  // What a Basic adjustments control shows: the general value while it follows it.
  function shownValue(key, cur, theme) {
    return follows(key, cur) ? GENERAL[key].value(isObj(theme) ? theme : {}) : cur[key];
  }

  // The settings with an own value for `key`, its follow switch turned off.
  function ownValue(cur, key, value) {
    var n = copy(cur);
    n[key] = value;
    var g = GENERAL[key];
    if (g && isObj(n.features) && Object.prototype.hasOwnProperty.call(n.features, g.sw)) n.features[g.sw] = false;
    return n;
  }

  // A row's tooltip: the description's first sentence, at most 140 characters.
  function tooltip(desc) {
    var s = String(desc || '');
    var m = /^[\s\S]*?[.!?](\s|$)/.exec(s);
    var first = (m ? m[0] : s).trim();
    return first.length > TIP_MAX ? first.slice(0, TIP_MAX - 3) + '...' : first;
  }

  // The zoom that fits a drawing of `width` into `room` pixels; never above 1.
  function fitZoom(width, room) {
    if (!(width > 0) || !(room > 0) || width <= room) return 1;
    return Math.floor((room / width) * 1000) / 1000;
  }

  function saveAnswer(v) {
    var a = parsed(v);
    if (isObj(a) && a.ok === true) return { ok: true };
    return { ok: false, error: isObj(a) && a.error ? String(a.error) : 'no answer' };
  }

  var OmbrikSettingsRules = {
    GENERAL: GENERAL, COMMON_COLORS: COMMON_COLORS, TEXT: TEXT,
    isObj: isObj, isNum: isNum, copy: copy, parsed: parsed, hex: hex, safe: safe, errorText: errorText,
    follows: follows, shownValue: shownValue, ownValue: ownValue, tooltip: tooltip, fitZoom: fitZoom,
    saveAnswer: saveAnswer
  };

  root.OmbrikSettingsRules = OmbrikSettingsRules;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSettingsRules;
})(typeof window !== 'undefined' ? window : globalThis);
