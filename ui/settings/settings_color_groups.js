// The colour rows of the settings page's Colors tab: the main colours with the "your
// row" numbers, one collapsible block per Advanced group (the class slots named after
// the session's classes), and the lapped-car colours. Colours go to the shared theme;
// the numbers here are the overlay's own layout.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var R = root.OmbrikSettingsRules || require('./settings_rules.js');
  var Lists = root.OmbrikSettingsLists || require('./settings_lists.js');

  var LAPPED = ['lapped_behind', 'lapped_ahead'];
  // Main colours that have no token of their own name: what they draw as.
  var MAIN_TOKEN = { me: 'me_tint', gap: 'gap_time' };

  var TEXT = {
    main: 'Main colors',
    lapped: 'Lapped car colors',
    reset: 'Reset',
    resetGroup: 'Reset to theme',
    own: 'Set on its own',
    beyond: 'Classes beyond 6 use the Class 6 color.',
    builtin: 'Built-in themes are never changed, so there is nothing to reset.',
    meStrength: 'Selected driver highlight',
    meBar: 'Your row bar width',
    columnTints: 'Column tints'
  };

  // The extra settings of a block: the overlay's own numbers and switches shown with it.
  var GROUP_EXTRAS = {
    rows: { features: ['column_tints'], numbers: ['class_tint_pct'] },
    panel: { features: [], numbers: ['divider_opacity_pct', 'divider_px'] }
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The main colours as the theme in use has them; for an older section without a theme,
  // what its colours draw.
  function mainValues(t) {
    var ch = Theme.activeTheme(t);
    var out = {};
    if (ch) {
      var m = Theme.fullMain(ch.main);
      Theme.MAIN.forEach(function (x) { out[x.id] = m[x.id]; });
      return out;
    }
    var r = Tokens.resolve(t);
    Theme.MAIN.forEach(function (x) { out[x.id] = r[MAIN_TOKEN[x.id] || x.id]; });
    return out;
  }

  // The main colours the user's own theme in use sets apart from its base, with the
  // base's value each goes back to.
  function ownMain(t) {
    var a = Theme.activeCustom(t);
    var out = {};
    if (!a) return out;
    var base = null;
    Theme.PRESETS.forEach(function (p) { if (p.id === a.base) base = p; });
    var b = Theme.fullMain((base || Theme.PRESETS[0]).main);
    var m = Theme.fullMain(a.main);
    Theme.MAIN.forEach(function (x) { if (m[x.id] !== b[x.id]) out[x.id] = b[x.id]; });
    return out;
  }

  // The rows of a block. The lapped-car colours have a block of their own.
  function groupTokens(group) {
    return group.tokens.filter(function (id) { return LAPPED.indexOf(id) < 0; });
  }

  // The six class slots, named after the classes of the session that fall in them
  // (classes beyond the sixth share slot 6). A slot shows the sim's class colour until
  // the user sets one.
  function classSlotRows(classes, own, resolved) {
    var list = (Array.isArray(classes) ? classes : []).filter(isObj);
    var rows = [];
    for (var n = 1; n <= Tokens.CLASS_SLOTS; n++) {
      var token = Tokens.slotToken(n);
      var names = [];
      var sim = null;
      list.forEach(function (c, i) {
        var slot = typeof c.slot === 'number' && isFinite(c.slot) ? Math.floor(c.slot) : i + 1;
        if (Math.min(slot, Tokens.CLASS_SLOTS) !== n) return;
        var name = typeof c.name === 'string' ? c.name.trim() : '';
        if (name && names.indexOf(name) < 0) names.push(name);
        if (!sim) sim = Theme.hex(c.color);
      });
      var set = isObj(own) && Theme.hex(own[token]);
      rows.push({
        token: token, title: 'Class ' + n + (names.length ? ' (' + names.join(', ') + ')' : ''),
        value: set || sim || (isObj(resolved) && resolved[token]) || '#FFFFFF', own: !!set
      });
    }
    return { rows: rows, beyond: list.length > Tokens.CLASS_SLOTS };
  }

  // `P` is the page (settings_page.js).
  function create(P) {
    var st = P.st;

    function remember(key, open) {
      st.open[key] = open;
      R.safe(function () { P.storage.setItem(Lists.OPEN_KEY, JSON.stringify(st.open)); });
    }

    function builtinChosen() {
      var a = Theme.activeTheme(st.theme);
      return !!a && !a.custom;
    }

    function saveReset(r) {
      if (builtinChosen()) {
        P.say(false, TEXT.builtin);
        return Promise.resolve(false);
      }
      return P.saveThemeResult(r);
    }

    // A colour row (swatch, hex box, name) with a dot when set on its own, and Reset.
    function colorRow(id, label, value, own, onSet, onReset) {
      var row = P.colorRow(id, label, value, onSet);
      if (own) {
        row.classList.add('own');
        var dot = P.el('span', 'rs-own-dot');
        dot.title = TEXT.own;
        row.appendChild(dot);
      }
      var reset = P.el('button', 'rs-color-reset', TEXT.reset);
      reset.type = 'button';
      reset.disabled = !own;
      reset.addEventListener('click', onReset);
      row.appendChild(reset);
      return row;
    }

    function tokenRow(id, label, value, own) {
      return colorRow(id, label, value, own, function (v) {
        return P.saveThemeResult(Theme.setToken(st.theme, id, v));
      }, function () { return saveReset(Theme.resetTokens(st.theme, [id])); });
    }

    function tokenNames() {
      var names = {};
      Tokens.colorTokens().forEach(function (t) { names[t.id] = t.name; });
      return names;
    }

    // One token's row as the Colors tab shows it, for an overlay's own sections.
    function tokenSwatch(id, label) {
      var v = Tokens.resolve(st.theme)[id] || '#FFFFFF';
      return tokenRow(id, label || tokenNames()[id] || id, v, !!Theme.hex(Tokens.own(st.theme)[id]));
    }

    // A collapsible block whose rows are built when it is opened; its open state is kept.
    function block(key, title, openByDefault, fill) {
      var det = P.el('details', 'rs-card rs-color-block');
      det.id = 'rs-' + key;
      det.open = Object.prototype.hasOwnProperty.call(st.open, key) ? st.open[key] === true : openByDefault;
      det.appendChild(P.el('summary', '', title));
      var filled = false;
      function fillOnce() {
        if (filled || !det.open) return;
        filled = true;
        fill(det);
      }
      det.addEventListener('toggle', function () {
        remember(key, det.open);
        fillOnce();
      });
      fillOnce();
      return det;
    }

    function mainColors(box) {
      box.appendChild(block('main-colors', TEXT.main, true, function (det) {
        var values = mainValues(st.theme);
        var own = ownMain(st.theme);
        Theme.MAIN.forEach(function (m) {
          var set = Object.prototype.hasOwnProperty.call(own, m.id);
          det.appendChild(colorRow(m.id, m.name, values[m.id], set, function (v) {
            return P.saveThemeResult(Theme.setMain(st.theme, m.id, v));
          }, function () { return P.saveThemeResult(Theme.setMain(st.theme, m.id, own[m.id])); }));
        });
        if (P.RF.NUMBERS.me_strength_pct) det.appendChild(P.numberRow('me_strength_pct', TEXT.meStrength));
        if (P.RF.NUMBERS.me_bar_px) det.appendChild(P.numberRow('me_bar_px', TEXT.meBar));
      }));
    }

    function classRows(det, resolved, own) {
      var slots = classSlotRows(P.api.classes(), own, resolved);
      slots.rows.forEach(function (r) { det.appendChild(tokenRow(r.token, r.title, r.value, r.own)); });
      if (slots.beyond) det.appendChild(P.el('p', 'rs-note', TEXT.beyond));
    }

    function advancedColors(box) {
      Tokens.ADVANCED.forEach(function (g) {
        box.appendChild(block('adv-' + g.id, g.name, false, function (det) {
          var resolved = Tokens.resolve(st.theme);
          var own = Tokens.own(st.theme);
          var ids = groupTokens(g);
          var reset = P.el('button', 'rs-group-reset', TEXT.resetGroup);
          reset.type = 'button';
          reset.addEventListener('click', function () { saveReset(Theme.resetTokens(st.theme, ids)); });
          det.appendChild(reset);
          var extra = GROUP_EXTRAS[g.id];
          if (extra) {
            extra.features.forEach(function (f) {
              if (P.feat(f)) det.appendChild(P.featureRow(f, false));
            });
            extra.numbers.forEach(function (k) { if (P.RF.NUMBERS[k]) det.appendChild(P.numberRow(k)); });
          }
          if (g.id === 'classes') { classRows(det, resolved, own); return; }
          var names = tokenNames();
          ids.forEach(function (id) {
            det.appendChild(tokenRow(id, names[id] || id, resolved[id], !!Theme.hex(own[id])));
          });
        }));
      });
    }

    function lappedColors(box) {
      var sec = P.section(TEXT.lapped);
      sec.id = 'rs-lapped';
      var resolved = Tokens.resolve(st.theme);
      var own = Tokens.own(st.theme);
      var names = tokenNames();
      LAPPED.forEach(function (id) { sec.appendChild(tokenRow(id, names[id], resolved[id], !!Theme.hex(own[id]))); });
      box.appendChild(sec);
    }

    return { mainColors: mainColors, advancedColors: advancedColors, lappedColors: lappedColors, tokenSwatch: tokenSwatch };
  }

  var OmbrikColorGroups = {
    create: create, mainValues: mainValues, ownMain: ownMain, groupTokens: groupTokens, classSlotRows: classSlotRows,
    LAPPED: LAPPED, TEXT: TEXT
  };

  root.OmbrikColorGroups = OmbrikColorGroups;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikColorGroups;
})(typeof window !== 'undefined' ? window : globalThis);
