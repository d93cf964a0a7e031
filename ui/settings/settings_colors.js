// The settings page's Colors tab and its colour rows: the theme cards (the bar, the main
// colours and the colour blocks come from settings_theme_bar and settings_color_groups),
// and the swatch row (swatch, hex box, name) that every colour control of the page uses.
// Every colour here edits the one shared theme.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var R = root.OmbrikSettingsRules || require('./settings_rules.js');

  // `P` is the page (settings_page.js).
  function create(P) {
    var st = P.st;
    var el = P.el;

    function colors(box) {
      var themes = P.section('Theme');
      var list = el('div', 'rs-theme-cards');
      var active = Theme.activeId(st.theme);
      Theme.themeList(st.theme).forEach(function (t) {
        var card = el('button', 'rs-theme-card' + (t.id === active ? ' on' : ''));
        card.type = 'button';
        card.id = 'rs-theme-' + t.id;
        ['bg', 'accent', 'text', 'gap'].forEach(function (k) {
          var sw = el('span', 'swatch');
          sw.style.background = t.main[k] || '#000000';
          card.appendChild(sw);
        });
        card.appendChild(el('span', 'name', t.name));
        card.appendChild(el('span', 'tag', t.custom ? 'Custom' : 'Built-in'));
        card.addEventListener('click', function () { P.saveThemeResult(Theme.select(st.theme, t.id)); });
        list.appendChild(card);
      });
      themes.appendChild(list);
      P.themeBar(themes);
      box.appendChild(themes);
      P.mainColors(box);
      P.advancedColors(box);
      P.lappedColors(box);
    }

    function colorRow(id, label, value, onSet) {
      var row = el('div', 'rs-color');
      row.id = 'rs-color-' + id;
      row.setAttribute('data-token', id);
      var sw = el('button', 'rs-swatch');
      sw.type = 'button';
      sw.style.background = value;
      sw.title = label;
      sw.addEventListener('click', function () { P.pick(sw, value, onSet); });
      var box = el('input', 'rs-hex');
      box.value = value;
      box.addEventListener('change', function () {
        var v = R.hex(box.value);
        if (!v) { box.value = value; P.say(false, R.TEXT.badColor); return; }
        onSet(v);
      });
      row.appendChild(sw);
      row.appendChild(box);
      row.appendChild(el('span', 'rs-color-name', label));
      return row;
    }

    // A swatch row for one colour token.
    function colorSwatch(id, label) {
      return P.tokenSwatch(id, label);
    }

    return { colors: colors, colorRow: colorRow, colorSwatch: colorSwatch };
  }

  var OmbrikSettingsColors = { create: create };

  root.OmbrikSettingsColors = OmbrikSettingsColors;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSettingsColors;
})(typeof window !== 'undefined' ? window : globalThis);
