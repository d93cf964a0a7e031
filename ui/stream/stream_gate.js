// On a live stream page each data box (and the 16:9 dock, the vertical page's strip)
// follows its desktop overlay's When-to-show rule: with the overlay's saved switches,
// `visible` forced on (hiding the desktop window does not hide the stream box) and the
// in-car form (out of the car is "not now"). A reason counts only after it held for the
// hold time on the same box, so one odd frame never hides a box; the first good frame
// brings it back.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var HOLD_MS = 300;
  // A frame older than this counts as none (the page loop hands none then).
  var STALE_MS = 1500;
  var NO_DATA = ['hide', 'wait'];
  var NO_DATA_NAMES = { hide: 'Hide', wait: 'Show \u201cWaiting for data\u201d' };
  var NEVER = ['chat', 'sponsors', 'message'];
  var OWN = ['fuel', 'delta', 'wind', 'pitdash', 'trackstatus', 'radio', 'gforce', 'heartrate', 'battle', 'trackmap', 'rejoin',
    'blindspot', 'incidents'];
  var SECTION_OF = {
    standings: 'standings', standings_panel: 'standings', relative: 'relative', dock: 'relative', strip: 'relative',
    datablock: 'datablocks'
  };
  OWN.forEach(function (k) { SECTION_OF[k] = k; });

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // The section whose rule a kind follows; null for a kind that is never gated or that
  // follows the page's own switches.
  function sectionOf(kind) {
    if (typeof kind !== 'string') return null;
    if (kind.indexOf('tm_') === 0) return 'telemetry';
    return Object.prototype.hasOwnProperty.call(SECTION_OF, kind) ? SECTION_OF[kind] : null;
  }

  // The When-to-show switches of a saved section over the shared defaults, Visible on.
  function features(section) {
    var saved = isObj(section) && isObj(section.features) ? section.features : {};
    var out = {};
    Registry.WHEN_IDS.forEach(function (id) {
      out[id] = typeof saved[id] === 'boolean' ? saved[id] : Registry.WHEN_DEFAULTS[id] === true;
    });
    out.visible = true;
    return out;
  }

  // Off in the settings preview, with sample data, in move mode and on a page that passes
  // no sections.
  function active(ctx) {
    var c = isObj(ctx) ? ctx : {};
    return !c.preview && !c.sample && !c.editing && isObj(c.sections);
  }

  // "" when the box may show now, else why not.
  function why(kind, frame, sections, pageFeatures) {
    if (NEVER.indexOf(kind) >= 0) return '';
    var name = sectionOf(kind);
    var F = name ? features(isObj(sections) ? sections[name] : null) : features({ features: pageFeatures });
    return Registry.whenWhy(frame, F, { car: true });
  }

  // The reason once it has held for HOLD_MS on this key, else ""; a good frame clears it.
  function hold(memory, key, reason, now) {
    if (!isObj(memory)) return '';
    if (!reason) {
      delete memory[key];
      return '';
    }
    if (!isNum(now)) return '';
    var m = memory[key];
    if (!isObj(m) || !isNum(m.since) || m.since > now) m = memory[key] = { since: now };
    return now - m.since >= HOLD_MS ? reason : '';
  }

  function noData(v) { return NO_DATA.indexOf(v) >= 0 ? v : 'hide'; }

  var OmbrikStreamGate = {
    active: active, why: why, hold: hold, noData: noData, sectionOf: sectionOf, features: features,
    HOLD_MS: HOLD_MS, STALE_MS: STALE_MS, NO_DATA: NO_DATA, NO_DATA_NAMES: NO_DATA_NAMES, NEVER: NEVER
  };

  root.OmbrikStreamGate = OmbrikStreamGate;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikStreamGate;
})(typeof window !== 'undefined' ? window : globalThis);
