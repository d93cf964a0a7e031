// The overlay panel's pure rules: page rows and options from the shell's model, the
// eye's click guard and the reason texts of a row that waits, the "Show now" switch,
// auto hide and the row order. No page element, timer or bridge here.
(function (root) {
  'use strict';

  var HIDE_MS = 5000;
  var REPEAT_MS = 250;

  var OWN_RULES = 'Hidden by its own rules';
  // The switch labels a When-to-show reason ends with, and their settings keys.
  var LABELS = [
    ['Show in Practice', 'show_practice'],
    ['Show in Qualifying', 'show_qualifying'],
    ['Show in Race', 'show_race'],
    ['Show in Warmup / other', 'show_other'],
    ['Show in the car', 'show_in_car'],
    ['Show in the garage', 'show_garage'],
    ['Show while spectating', 'show_spectating'],
    ['Show while spotting', 'show_spotting']
  ];
  // Reasons by their words before the first ":" or " (".
  var FIXED = {
    'the Visible switch is off': { text: 'Hidden: Visible is off', key: 'visible' },
    off: { text: 'Hidden: Visible is off', key: 'visible' },
    'not near the pits': { text: 'Hidden: not near the pits', key: null },
    'you are not in a car': { text: 'Hidden: you are not in a car', key: null },
    'no pit data': { text: 'Hidden: no pit data yet', key: null },
    'no session': { text: 'Hidden: no iRacing session yet', key: null },
    'no iRacing session yet': { text: 'Hidden: no iRacing session yet', key: null }
  };
  // Rows whose settings section bears their name and holds the When-to-show switches.
  var SHOW_NOW = ['relative', 'standings', 'fuel', 'flag', 'delta', 'battle', 'wind', 'telemetry', 'pitlimiter',
    'incidents', 'ask_engineer', 'trackmap', 'rejoin', 'blindspot', 'abs', 'pitdash', 'trackstatus', 'radio',
    'gforce', 'heartrate'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function has(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }

  function head(why) {
    var s = typeof why === 'string' ? why : '';
    var cut = s.length;
    var colon = s.indexOf(':');
    var paren = s.indexOf(' (');
    if (colon >= 0) cut = Math.min(cut, colon);
    if (paren >= 0) cut = Math.min(cut, paren);
    return s.slice(0, cut).trim();
  }

  // {text, key}: what a waiting row says, and the switch behind it (null when none).
  function reason(why) {
    var h = head(why);
    if (!h) return { text: OWN_RULES, key: null };
    if (has(FIXED, h)) return { text: FIXED[h].text, key: FIXED[h].key };
    for (var i = 0; i < LABELS.length; i++) {
      var tail = ' and ' + LABELS[i][0] + ' is off';
      if (h.length > tail.length && h.slice(h.length - tail.length) === tail) {
        return { text: 'Hidden: ' + LABELS[i][0] + ' is off', key: LABELS[i][1] };
      }
    }
    return { text: OWN_RULES, key: null };
  }

  function reasonTexts() {
    var out = [OWN_RULES];
    Object.keys(FIXED).forEach(function (k) { if (out.indexOf(FIXED[k].text) < 0) out.push(FIXED[k].text); });
    LABELS.forEach(function (l) { out.push('Hidden: ' + l[0] + ' is off'); });
    return out;
  }

  function rows(model) {
    var m = isObj(model) ? model : {};
    var list = Array.isArray(m.overlays) ? m.overlays : [];
    var out = [];
    for (var i = 0; i < list.length; i++) {
      var o = list[i];
      if (!isObj(o) || typeof o.name !== 'string') continue;
      var shownFlag = o.shown === true;
      var real = typeof o.real === 'string' ? o.real : (shownFlag ? 'on' : 'off');
      var r = {
        name: o.name,
        title: typeof o.title === 'string' && o.title ? o.title : o.name,
        enabled: typeof o.enabled === 'boolean' ? o.enabled : shownFlag,
        real: real,
        why: typeof o.why === 'string' ? o.why : '',
        shown: real === 'on',
        picked: typeof o.picked === 'boolean' ? o.picked : i === m.selected,
        running: o.state === 'running',
        crashed: o.state === 'gave_up',
        settings: typeof o.settings === 'string' && o.settings ? o.settings : null,
        empty: o.empty === true,
        master: o.master === true,
        master_off: o.master_off === true,
        count: typeof o.count === 'number' ? o.count : (Array.isArray(o.blocks) ? o.blocks.length : 0)
      };
      if (Array.isArray(o.blocks)) {
        r.blocks = [];
        r.group = true;
        r.groupMove = o.group_move === true;
        r.moveOff = o.move_off === true || o.empty === true;
      }
      out.push(r);
    }
    return out;
  }

  function extras(model) {
    var m = isObj(model) ? model : {};
    var avail = [];
    (Array.isArray(m.available) ? m.available : []).forEach(function (a) {
      if (isObj(a) && typeof a.name === 'string') {
        avail.push({ name: a.name, title: typeof a.title === 'string' && a.title ? a.title : a.name });
      }
    });
    return {
      available: avail,
      collapsed: m.collapsed === true,
      autoHide: m.auto_hide === true,
      atStart: m.at_start !== false,
      autoHideKeys: m.auto_hide_keys !== false,
      moving: m.moving === true,
      hiddenAll: m.hidden_all === true
    };
  }

  // The state an eye click asks for, or null for a repeat on the same row within 250 ms.
  function clickWant(row, times, now) {
    var last = times[row.name];
    if (typeof last === 'number' && now - last >= 0 && now - last < REPEAT_MS) return null;
    times[row.name] = now;
    return row.real !== 'on';
  }

  // Lays a `panel_set` answer over the drawn rows; null leaves them for the next poll.
  function setShown(list, name, answer) {
    if (typeof answer !== 'boolean') return list;
    list.forEach(function (r) {
      if (r.name !== name) return;
      r.enabled = answer;
      if (!answer) {
        r.shown = false;
        r.real = 'off';
      }
    });
    return list;
  }

  function eyeAction(row) { return row.real === 'waiting' && row.enabled ? 'menu' : 'set'; }

  function showNow(row) {
    if (!row || row.real !== 'waiting' || SHOW_NOW.indexOf(row.name) < 0) return null;
    var key = reason(row.why).key;
    return key ? { section: row.name, key: key, name: row.name } : null;
  }

  function isSwitch(key) {
    if (key === 'visible') return true;
    for (var i = 0; i < LABELS.length; i++) if (LABELS[i][1] === key) return true;
    return false;
  }

  // The section with that When-to-show switch on, every other key kept; null when it is
  // on already or the key is no such switch.
  function withSwitchOn(section, key) {
    if (!isSwitch(key)) return null;
    var copy = JSON.parse(JSON.stringify(isObj(section) ? section : {}));
    if (!isObj(copy.features)) copy.features = {};
    if (copy.features[key] === true) return null;
    copy.features[key] = true;
    return copy;
  }

  function shouldHide(lastUse, now, hovering) { return !hovering && now - lastUse >= HIDE_MS; }

  function sig(v) { return JSON.stringify(v); }

  function moved(names, name, index) {
    var out = names.filter(function (n) { return n !== name; });
    if (out.length === names.length) return names.slice();
    var at = Math.max(0, Math.min(out.length, Math.floor(Number(index) || 0)));
    out.splice(at, 0, name);
    return out;
  }

  function groupMoveWant(row) { return row && row.group ? !row.groupMove : null; }

  var PanelLogic = {
    rows: rows, extras: extras, clickWant: clickWant, setShown: setShown, eyeAction: eyeAction, reason: reason,
    reasonTexts: reasonTexts, showNow: showNow, withSwitchOn: withSwitchOn, shouldHide: shouldHide, sig: sig,
    moved: moved, groupMoveWant: groupMoveWant, HIDE_MS: HIDE_MS, REPEAT_MS: REPEAT_MS
  };

  root.PanelLogic = PanelLogic;
  if (typeof module === 'object' && module.exports) module.exports = PanelLogic;
})(typeof window !== 'undefined' ? window : globalThis);
