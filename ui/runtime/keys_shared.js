// The key binding grammar as the pages read it: a keyboard event to its binding text,
// whether a text is usable, its comparable form, and the warnings shown when a key is
// saved (never a refusal). The shell reads the same texts with its own twin of these
// rules; both are held to tests/fixtures/binding_texts.json.
(function (root) {
  'use strict';

  var STATE_TEXT = {
    off: 'no key',
    invalid: 'not a usable key',
    on: 'works',
    shared: 'works (another program uses it too)',
    taken: 'could not be set up',
    pending: '...'
  };

  // A fresh install has neither of the two overlay keys.
  var DEFAULTS = { hotkey_hide_all: '', hotkey_move_all: '' };

  // What the user sees each binding called (Home's key boxes): the shell's own keys by
  // their field, in Home's order, and the actions by their name.
  var SHELL_KEYS = [
    ['hotkey_hide_all', 'Hide / show all overlays'], ['hotkey_move_all', 'Move all overlays'],
    ['hotkey_delta_cycle', 'Delta, next reference'], ['hotkey_telemetry_view', 'Telemetry, next view'],
    ['hotkey_alerts_mute', 'Mute the alert sounds'], ['hotkey_iracing_ui', "Hide / show iRacing's own UI"]
  ];
  var ACTION_LABELS = {
    toggle_relative: 'Show / hide the Relative', toggle_standings: 'Show / hide the Standings',
    toggle_fuel: 'Show / hide the Fuel Calculator', toggle_flag: 'Show / hide the Flag',
    toggle_chat: 'Show / hide Multi Chat', toggle_delta: 'Show / hide the Delta',
    toggle_battle: 'Show / hide the Battle Card', toggle_wind: 'Show / hide Wind',
    toggle_telemetry: 'Show / hide Telemetry', panel: 'Open / close the overlay panel',
    overlay_next: 'Overlay panel: next overlay', overlay_prev: 'Overlay panel: previous overlay',
    overlay_toggle_selected: 'Overlay panel: show / hide the picked overlay',
    relative_scroll_down: 'Relative: scroll the list down', relative_scroll_up: 'Relative: scroll the list up',
    relative_scroll_reset: 'Relative: back to me', toggle_pitdash: 'Show / hide the Pit Dash',
    pitdash_view: 'Pit Dash: switch view', pitdash_next: 'Pit Dash: next field', pitdash_prev: 'Pit Dash: previous field',
    pitdash_inc: 'Pit Dash: increase (refuel +)', pitdash_dec: 'Pit Dash: decrease (refuel -)',
    pitdash_toggle: 'Pit Dash: switch the field on / off', pitdash_use_finish: 'Pit Dash: use the fuel to finish',
    pitdash_clear: 'Pit Dash: clear all pit service',
    standings_scroll_down: 'Standings: scroll the list down', standings_scroll_up: 'Standings: scroll the list up',
    standings_scroll_reset: 'Standings: back to me', ask_engineer: 'Ask the Engineer'
  };

  // A binding's label by its settings key (a shell key's field or an action's name); a
  // name without one is written out in words.
  function label(id) {
    var k = String(id);
    for (var i = 0; i < SHELL_KEYS.length; i++) if (SHELL_KEYS[i][0] === k) return SHELL_KEYS[i][1];
    if (Object.prototype.hasOwnProperty.call(ACTION_LABELS, k)) return ACTION_LABELS[k];
    return k.replace(/^hotkey_/, '').replace(/_/g, ' ');
  }

  // Written name by lower-case name; `typing` for keys that type a character.
  var NAMED = {};
  function named(list, typing) {
    list.forEach(function (w) { NAMED[w.toLowerCase()] = { written: w, typing: typing }; });
  }
  named(['Tab', 'Enter', 'Backspace', 'Esc', 'Insert', 'Delete', 'Home', 'End', 'PageUp', 'PageDown', 'Up', 'Down',
    'Left', 'Right', 'Pause', 'PrintScreen', 'ScrollLock', 'CapsLock', 'NumLock', 'Menu'], false);
  named(['Space', 'NumPlus', 'NumMinus', 'NumStar', 'NumSlash', 'NumDot', 'Minus', 'Equals', 'Comma', 'Period', 'Slash',
    'Semicolon', 'Quote', 'Backquote', 'BracketLeft', 'BracketRight', 'Backslash'], true);
  var ALIASES = { ins: 'Insert', del: 'Delete', pgup: 'PageUp', pgdn: 'PageDown', escape: 'Esc', 'return': 'Enter',
    prtsc: 'PrintScreen', numenter: 'Enter', apps: 'Menu' };
  var CHARS = { '-': 'Minus', '=': 'Equals', ',': 'Comma', '.': 'Period', '/': 'Slash', ';': 'Semicolon',
    "'": 'Quote', '`': 'Backquote', '[': 'BracketLeft', ']': 'BracketRight', '\\': 'Backslash' };

  // KeyboardEvent.code names that are not written as they are.
  var CODES = { NumpadEnter: 'Enter', Escape: 'Esc', ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left',
    ArrowRight: 'Right', ContextMenu: 'Menu', NumpadAdd: 'NumPlus', NumpadSubtract: 'NumMinus',
    NumpadMultiply: 'NumStar', NumpadDivide: 'NumSlash', NumpadDecimal: 'NumDot', Equal: 'Equals' };
  var CODES_AS_THEY_ARE = ['Space', 'Tab', 'Enter', 'Backspace', 'Insert', 'Delete', 'Home', 'End', 'PageUp',
    'PageDown', 'Pause', 'PrintScreen', 'ScrollLock', 'CapsLock', 'NumLock', 'Minus', 'Comma', 'Period', 'Slash',
    'Semicolon', 'Quote', 'Backquote', 'BracketLeft', 'BracketRight', 'Backslash'];

  var JOY_PROBLEM = 'a button is written like Joy1 Button3 (joystick 1-16, button 1-32)';
  var MODS_PROBLEM = 'press a key together with Ctrl / Alt / Shift';
  var NOT_A_KEY = 'that is not a key';

  var CONFLICTS = [
    ['ctrl+shift+m', 'Discord uses Ctrl+Shift+M (mute)'], ['ctrl+shift+d', 'Discord uses Ctrl+Shift+D (deafen)'],
    ['alt+z', 'NVIDIA uses Alt+Z (overlay)'], ['alt+f9', 'NVIDIA uses Alt+F9 (record)'],
    ['alt+f10', 'NVIDIA uses Alt+F10 (instant replay)'], ['alt+f1', 'NVIDIA uses Alt+F1 (screenshot)'],
    ['win+g', 'Windows uses Win+G (Game Bar)'], ['win+alt+r', 'Windows uses Win+Alt+R (Game Bar recording)'],
    ['alt+tab', 'Windows uses Alt+Tab'], ['alt+f4', 'Alt+F4 closes the window in front'],
    ['shift+tab', 'Steam uses Shift+Tab (overlay)'], ['printscreen', 'Windows uses PrintScreen (Snipping Tool)'],
    ['esc', 'iRacing uses Esc'], ['space', 'iRacing uses Space (chat / push to talk on many setups)']
  ];

  function str(v) { return typeof v === 'string' ? v : ''; }
  function digits(s) { return /^[0-9]+$/.test(s) && s.length <= 6 ? parseInt(s, 10) : -1; }

  function keyName(code) {
    var c = str(code);
    var m = /^Key([A-Z])$/.exec(c) || /^Digit([0-9])$/.exec(c);
    if (m) return m[1];
    if ((m = /^F([0-9]{1,2})$/.exec(c)) && +m[1] >= 1 && +m[1] <= 24) return c;
    if ((m = /^Numpad([0-9])$/.exec(c))) return 'Num' + m[1];
    if (Object.prototype.hasOwnProperty.call(CODES, c)) return CODES[c];
    return CODES_AS_THEY_ARE.indexOf(c) >= 0 ? c : '';
  }

  function fromEvent(e) {
    var name = e ? keyName(e.code) : '';
    if (!name) return '';
    return (e.ctrlKey ? 'Ctrl+' : '') + (e.altKey ? 'Alt+' : '') + (e.shiftKey ? 'Shift+' : '') +
      (e.metaKey ? 'Win+' : '') + name;
  }

  // The key piece of a keyboard text: its written name and whether it types, or null.
  function resolveKey(piece) {
    if (piece.length === 1) {
      if (/[a-z0-9]/.test(piece)) return { written: piece.toUpperCase(), typing: true };
      return CHARS[piece] ? { written: CHARS[piece], typing: true } : null;
    }
    var n;
    if (piece.indexOf('num') === 0 && (n = digits(piece.slice(3))) >= 0 && n <= 9) {
      return { written: 'Num' + n, typing: true };
    }
    if (piece[0] === 'f' && (n = digits(piece.slice(1))) >= 1 && n <= 24) return { written: 'F' + n, typing: false };
    if (Object.prototype.hasOwnProperty.call(NAMED, piece)) return NAMED[piece];
    if (Object.prototype.hasOwnProperty.call(ALIASES, piece)) return NAMED[ALIASES[piece].toLowerCase()];
    return null;
  }

  function deviceOf(t) {
    var m = /\[((?:hid|midi):[0-9a-z:]{3,60})\]$/i.exec(t);
    if (!m) return null;
    var id = m[1].toLowerCase();
    if (id.length > 60) return null;
    var seg = id.slice(id.lastIndexOf(':') + 1);
    if (!/^(?:[bcnv][0-9]{1,5}|h[0-9]{1,5}[urdl]|a[0-9]{1,5}[pm])$/.test(seg)) return null;
    return { kind: 'device', id: id };
  }

  // The text read as a binding: {kind: 'device'|'joy'|'key', ...}, {kind: 'bad', why}, or
  // null for no text.
  function parse(text) {
    var t = str(text).trim();
    if (t === '') return null;
    var dev = deviceOf(t);
    if (dev) return dev;
    var lower = t.toLowerCase();
    if (lower.indexOf('joy') === 0) {
      var m = /^joy\s*([0-9]+)\s*hat\s*(up|right|down|left)$/.exec(lower);
      if (m && +m[1] >= 1 && +m[1] <= 16) return { kind: 'joy', norm: 'joy' + (+m[1]) + 'hat' + m[2] };
      m = /^joy\s*([0-9]+)\s*button\s*([0-9]+)$/.exec(lower);
      if (m && +m[1] >= 1 && +m[1] <= 16 && +m[2] >= 1 && +m[2] <= 32) {
        return { kind: 'joy', norm: 'joy' + (+m[1]) + 'button' + (+m[2]) };
      }
      return { kind: 'bad', why: JOY_PROBLEM };
    }
    var mods = { ctrl: false, alt: false, shift: false, win: false };
    var key = null;
    var pieces = lower.split('+');
    for (var i = 0; i < pieces.length; i++) {
      var p = pieces[i].trim();
      if (p === '') return { kind: 'bad', why: NOT_A_KEY };
      if (p === 'ctrl' || p === 'control') mods.ctrl = true;
      else if (p === 'alt') mods.alt = true;
      else if (p === 'shift') mods.shift = true;
      else if (p === 'win' || p === 'windows' || p === 'meta') mods.win = true;
      else {
        if (key) return { kind: 'bad', why: NOT_A_KEY };
        key = resolveKey(p);
        if (!key) return { kind: 'bad', why: NOT_A_KEY };
      }
    }
    if (!key) return { kind: 'bad', why: MODS_PROBLEM };
    var parts = ['ctrl', 'alt', 'shift', 'win'].filter(function (k) { return mods[k]; });
    return {
      kind: 'key', mods: mods, key: key.written, written: key.written,
      bare: key.typing && !mods.ctrl && !mods.alt && !mods.win,
      norm: parts.concat([key.written.toLowerCase()]).join('+')
    };
  }

  function problem(text) {
    var b = parse(text);
    return b && b.kind === 'bad' ? b.why : '';
  }

  function norm(text) {
    var b = parse(text);
    if (!b || b.kind === 'bad') return '';
    return b.kind === 'device' ? 'dev:' + b.id : b.norm;
  }

  function warning(text, others) {
    var n = norm(text);
    if (n === '') return '';
    var list = Array.isArray(others) ? others : [];
    for (var i = 0; i < list.length; i++) {
      var o = list[i] || {};
      if (norm(str(o.text) || str(o.key)) === n) {
        return 'Ombrik also uses this key for "' + str(o.label) + '": both will run.';
      }
    }
    for (var j = 0; j < CONFLICTS.length; j++) {
      // The table's keys are compared in the same order-free form as the text.
      if (norm(CONFLICTS[j][0]) === n) return CONFLICTS[j][1] + ': both will get it.';
    }
    var b = parse(text);
    if (b.kind !== 'key') return '';
    var none = !b.mods.ctrl && !b.mods.alt && !b.mods.shift && !b.mods.win;
    var f = /^F([0-9]+)$/.exec(b.key);
    if (none && f && +f[1] <= 10) return 'iRacing uses ' + str(text).trim() + ' for its own boxes: both will get it.';
    if (b.bare) return 'A typing key on its own also runs while you type (chat).';
    return '';
  }

  var OmbrikKeys = {
    STATE_TEXT: STATE_TEXT, DEFAULTS: DEFAULTS, SHELL_KEYS: SHELL_KEYS, ACTION_LABELS: ACTION_LABELS, label: label,
    keyName: keyName, fromEvent: fromEvent, problem: problem, norm: norm, warning: warning
  };
  root.OmbrikKeys = OmbrikKeys;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikKeys;
})(typeof window !== 'undefined' ? window : globalThis);
