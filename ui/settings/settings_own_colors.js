// The Colors tab of an overlay that keeps a few colours of its own in its section (empty
// = the theme's): one row per key with a picker and a hex box, and a button that puts
// every colour back on the theme and the background back on the shared opacity; and
// the preview that draws with those colours.
// Also the rows of such colours with the section's own background opacity (null = the
// theme's) and a reset that puts that back too, and the Look block built on them.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  function el(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function edit(api, fn) {
    var next = JSON.parse(JSON.stringify(api.cur()));
    fn(next);
    api.change(next);
  }

  // opts: prefix (of the ids), keys, names ({key: row name}), title (of the section),
  // reset (the button's text), color(text) -> `#RRGGBB` or empty when not a colour.
  function tab(opts) {
    var o = opts || {};
    return function (box, api) {
      var doc = box.ownerDocument;
      var sec = api.section(o.title);
      var cur = api.cur();
      o.keys.forEach(function (key) {
        var row = el(doc, 'div', 'rs-color ' + o.prefix + '-color');
        row.id = o.prefix + '-' + key;
        var text = el(doc, 'input', 'rs-hex');
        text.id = o.prefix + '-' + key + '-text';
        text.maxLength = 7;
        text.placeholder = 'theme';
        text.value = cur[key] || '';
        var pick = el(doc, 'input', o.prefix + '-pick');
        pick.type = 'color';
        pick.value = cur[key] ? cur[key].toLowerCase() : '#000000';
        function set(v) {
          var c = v === '' ? '' : o.color(v);
          if (v !== '' && !c) {
            text.value = api.cur()[key] || '';
            return;
          }
          edit(api, function (n) { n[key] = c; });
        }
        text.addEventListener('change', function () { set(text.value.trim()); });
        pick.addEventListener('change', function () { set(pick.value); });
        row.appendChild(pick);
        row.appendChild(text);
        row.appendChild(el(doc, 'span', 'rs-color-name', o.names[key]));
        sec.appendChild(row);
      });
      var reset = el(doc, 'button', '', o.reset);
      reset.type = 'button';
      reset.id = o.prefix + '-colors-reset';
      reset.addEventListener('click', function () {
        edit(api, function (n) {
          o.keys.forEach(function (k) { n[k] = ''; });
          n.features = Object.assign({}, n.features, { use_shared_bg_opacity: true });
        });
      });
      sec.appendChild(reset);
      box.appendChild(sec);
    };
  }

  // The preview's session and renderer of such an overlay: the drawing takes its colour
  // variables from the build it draws. Session: {hash, build}; Render: {draw(doc, panel,
  // view), cssVars(colors, view), setVars(panel, vars)}.
  function preview(Session, Render) {
    var colors = null;
    return {
      session: {
        hash: Session.hash,
        build: function (raw, theme, opts) {
          var r = Session.build(raw, theme, opts);
          if (r) colors = r.colors;
          return r;
        }
      },
      renderer: {
        draw: function (doc, panel, view) {
          Render.setVars(panel, Render.cssVars(colors, view));
          return Render.draw(doc, panel, view);
        }
      }
    };
  }

  function colorRow(doc, api, o, key, shown) {
    var cur = api.cur();
    var row = el(doc, 'div', 'rs-color');
    row.id = o.prefix + '-' + key;
    var pick = el(doc, 'input', 'rs-pick');
    pick.type = 'color';
    pick.id = o.prefix + '-' + key + '-pick';
    pick.value = String(cur[key] || shown || '#000000').toLowerCase();
    var text = el(doc, 'input', 'rs-hex');
    text.id = o.prefix + '-' + key + '-text';
    text.maxLength = 7;
    text.placeholder = 'theme';
    text.value = cur[key] || '';
    function set(v) {
      var c = v === '' ? '' : o.hexOf(v);
      if (v !== '' && !c) {
        text.value = api.cur()[key] || '';
        api.say(false, 'Not a colour: use #RRGGBB, or leave it empty for the theme\u2019s.');
        return;
      }
      edit(api, function (n) { n[key] = c; });
    }
    text.addEventListener('change', function () { set(text.value.trim()); });
    pick.addEventListener('change', function () { set(pick.value); });
    row.appendChild(pick);
    row.appendChild(text);
    row.appendChild(el(doc, 'span', 'rs-color-name', o.names[key]));
    return row;
  }

  function opacityRow(doc, api, o, themeValue) {
    var cur = api.cur();
    var own = typeof cur.bg_opacity === 'number';
    var row = el(doc, 'div', 'rs-line');
    row.id = o.prefix + '-bg-opacity';
    row.appendChild(el(doc, 'span', 'rs-grow', o.opacityLabel || 'Background opacity'));
    var range = el(doc, 'input');
    range.type = 'range';
    range.min = '0';
    range.max = '100';
    range.step = '1';
    range.id = o.prefix + '-bg-opacity-range';
    range.value = String(own ? cur.bg_opacity : themeValue);
    range.disabled = !own;
    var value = el(doc, 'span', 'rs-num-value', range.value + ' %');
    var theme = el(doc, 'label', 'rs-check');
    var box = el(doc, 'input');
    box.type = 'checkbox';
    box.id = o.prefix + '-bg-opacity-theme';
    box.checked = !own;
    theme.appendChild(box);
    theme.appendChild(el(doc, 'span', '', "The theme's"));
    range.addEventListener('input', function () { value.textContent = range.value + ' %'; });
    range.addEventListener('change', function () { edit(api, function (n) { n.bg_opacity = Number(range.value); }); });
    box.addEventListener('change', function () {
      edit(api, function (n) { n.bg_opacity = box.checked ? null : Number(range.value); });
    });
    row.appendChild(range);
    row.appendChild(value);
    row.appendChild(theme);
    return row;
  }

  // Into `box`: a row per colour, the opacity row (`o.opacityLabel` names it) and the reset
  // button. shown: {key: the colour in use now}; themeOpacity: the theme's background opacity.
  function rows(box, api, o, shown, themeOpacity) {
    var doc = box.ownerDocument;
    var now = shown || {};
    o.keys.forEach(function (k) { box.appendChild(colorRow(doc, api, o, k, now[k])); });
    box.appendChild(opacityRow(doc, api, o, typeof themeOpacity === 'number' ? themeOpacity : 60));
    var reset = el(doc, 'button', '', o.resetText);
    reset.type = 'button';
    reset.id = o.prefix + '-colors-reset';
    reset.addEventListener('click', function () { api.change(o.reset(api.cur())); });
    box.appendChild(reset);
    return box;
  }

  var OUTLINES = [['light', 'Light'], ['normal', 'Normal'], ['strong', 'Strong']];

  // The Look block of an overlay with its own colours: Background On / Off (the
  // section's `show_bg`), the text outline while it is off, then the colour rows. `o`
  // as for rows, and Features (setOn), colors(theme, settings) (the colours in use, by
  // `own` + the key's name after "color_"), own (that prefix).
  function look(box, api, o) {
    var F = o.Features;
    api.buttonRow(box, o.prefix, 'show_bg', 'Background', [[true, 'On'], [false, 'Off']], function (v) {
      return api.cur().features.show_bg === v;
    }, function (v) { api.change(F.setOn(api.cur(), null, 'show_bg', v)); });
    api.choiceRow(box, o.prefix, 'outline', 'Text outline (background off)', OUTLINES);
    var th = api.theme() || {};
    var c = o.colors(th, api.cur());
    var shown = {};
    o.keys.forEach(function (k) { shown[k] = c[o.own + k.replace('color_', '')]; });
    return rows(box, api, o, shown, Theme.effectiveBgOpacity(th));
  }

  var OmbrikOwnColors = { tab: tab, preview: preview, rows: rows, look: look, OUTLINES: OUTLINES };

  root.OmbrikOwnColors = OmbrikOwnColors;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikOwnColors;
})(typeof window !== 'undefined' ? window : globalThis);
