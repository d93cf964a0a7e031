// The first-run setup's rules, without the page: its steps, the binds it asks for and
// where each is saved, the device cards, the clashes, the summary and the completion
// patch. The key module (grammar and warnings) is passed in where a rule needs it.
(function (root) {
  'use strict';

  var STEPS = ['language', 'controls', 'binds', 'conflict', 'done'];
  var STEP_TITLES = ['Language', 'Controls', 'Binds', 'Conflict', 'Done'];

  // The binds asked for first, then the optional ones under "Add more".
  var BINDS = [
    { id: 'move', label: 'Move all overlays', key: 'hotkey_move_all' },
    { id: 'hide', label: 'Hide / show all overlays', key: 'hotkey_hide_all' },
    { id: 'panel', label: 'Open the Ombrik Panel', action: 'panel' }
  ];
  var MORE = [
    { id: 'up', label: 'Scroll up', action: 'relative_scroll_up' },
    { id: 'down', label: 'Scroll down', action: 'relative_scroll_down' },
    { id: 'next', label: 'Next page', action: 'overlay_next' }
  ];
  var ALL = BINDS.concat(MORE);

  var KINDS = [
    { kind: 'wheel', label: 'Wheel' }, { kind: 'box', label: 'Button box' },
    { kind: 'deck', label: 'Stream Deck' }, { kind: 'keys', label: 'Keyboard' }
  ];

  // Without the key module a key compares by its text alone and warns of nothing.
  var PLAIN_KEYS = {
    norm: function (t) { return typeof t === 'string' ? t.replace(/\s+/g, '').toLowerCase() : ''; },
    problem: function () { return ''; },
    warning: function () { return ''; },
    fromEvent: function () { return ''; }
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function keysOr(K) { return K || PLAIN_KEYS; }
  function text(v) { return typeof v === 'string' ? v : ''; }

  function bind(id) {
    for (var i = 0; i < ALL.length; i++) if (ALL[i].id === id) return ALL[i];
    return null;
  }

  function shouldShow(theme) {
    var t = isObj(theme) ? theme : {};
    return !(t.setup_completed === true || t.setup_v1_done === true);
  }

  // `used`: kind to whether it is switched on.
  function donePatch(used) {
    var u = isObj(used) ? used : {};
    return {
      setup_controls: KINDS.filter(function (k) { return u[k.kind] === true; }).map(function (k) { return k.kind; }),
      setup_completed: true,
      setup_v1_done: true
    };
  }

  // Each bind's key as saved in the shell settings; "" when none.
  function current(settings) {
    var s = isObj(settings) ? settings : {};
    var actions = isObj(s.action_keys) ? s.action_keys : {};
    var out = {};
    ALL.forEach(function (b) { out[b.id] = text(b.key ? s[b.key] : actions[b.action]); });
    return out;
  }

  // The settings patch for one bind: its own key, or an action map of that action only.
  function patchFor(id, key) {
    var b = bind(id);
    if (!b) return null;
    var patch = {};
    if (b.key) {
      patch[b.key] = key;
    } else {
      patch.action_keys = {};
      patch.action_keys[b.action] = key;
    }
    return patch;
  }

  // One card per kind: the first three device names, whether one was found (the keyboard
  // always is) and whether it starts switched on (a Stream Deck does not).
  function cards(devices) {
    var list = Array.isArray(devices) ? devices.filter(isObj) : [];
    return KINDS.map(function (k) {
      var names = list.filter(function (d) { return d.kind === k.kind; }).map(function (d) { return text(d.name); });
      var found = k.kind === 'keys' || names.length > 0;
      return { kind: k.kind, label: k.label, names: names.slice(0, 3), found: found, on: found && k.kind !== 'deck' };
    });
  }

  function same(a, b, K) {
    var n = keysOr(K).norm(text(a));
    return n !== '' && n === keysOr(K).norm(text(b));
  }

  // Every bind with a key that the key module warns about, against the other binds
  // with keys and `further` ({label, text} each).
  function conflicts(keys, further, K) {
    var k = isObj(keys) ? keys : {};
    var more = Array.isArray(further) ? further : [];
    var out = [];
    ALL.forEach(function (b) {
      var key = text(k[b.id]);
      if (key === '') return;
      var others = ALL.filter(function (o) { return o.id !== b.id && text(k[o.id]) !== ''; })
        .map(function (o) { return { label: o.label, text: k[o.id] }; }).concat(more);
      var w = keysOr(K).warning(key, others);
      if (w) out.push({ id: b.id, label: b.label, key: key, warning: w });
    });
    return out;
  }

  // The short tag of a warning: the program named at its start, when there is one.
  function whoAlso(warning) {
    var m = /^([A-Z][A-Za-z0-9]*) uses /.exec(text(warning));
    return m ? 'also used by ' + m[1] : 'also used elsewhere';
  }

  // The Done step's rows: every first bind, and the optional ones that have a key.
  // `st`: skipped and tested (id to true / false); `further` as for conflicts.
  function summary(keys, st, K, further) {
    var k = isObj(keys) ? keys : {};
    var s = isObj(st) ? st : {};
    var skipped = isObj(s.skipped) ? s.skipped : {};
    var tested = isObj(s.tested) ? s.tested : {};
    var warned = {};
    conflicts(k, further, K).forEach(function (c) { warned[c.id] = c.warning; });
    return BINDS.concat(MORE.filter(function (b) { return text(k[b.id]) !== ''; })).map(function (b) {
      var key = text(k[b.id]);
      var state = 'set';
      if (key === '' || skipped[b.id]) state = 'skipped';
      else if (warned[b.id]) state = 'warn';
      else if (tested[b.id] === true) state = 'tested';
      var row = { id: b.id, label: b.label, key: key, state: state };
      if (state === 'warn') {
        row.warning = warned[b.id];
        row.tag = whoAlso(warned[b.id]);
      }
      return row;
    });
  }

  // The step after (or before) `step`; the Conflict step only when there is a clash.
  function move(step, dir, keys, K) {
    var i = step + dir;
    if (STEPS[i] === 'conflict' && conflicts(keys, [], K).length === 0) i += dir;
    return Math.max(0, Math.min(STEPS.length - 1, i));
  }
  function next(step, keys, K) { return move(step, 1, keys, K); }
  function back(step, keys, K) { return move(step, -1, keys, K); }

  var OmbrikSetup = {
    STEPS: STEPS, STEP_TITLES: STEP_TITLES, BINDS: BINDS, MORE: MORE, KINDS: KINDS, PLAIN_KEYS: PLAIN_KEYS,
    bind: bind, shouldShow: shouldShow, donePatch: donePatch, current: current, patchFor: patchFor, cards: cards,
    conflicts: conflicts, summary: summary, next: next, back: back, same: same, whoAlso: whoAlso
  };
  root.OmbrikSetup = OmbrikSetup;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSetup;
})(typeof window !== 'undefined' ? window : globalThis);
