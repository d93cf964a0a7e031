// The Colors tab of an overlay that keeps a few colours of its own in its section (empty
// = the theme's): one row per key with a picker and a hex box, and a button that puts
// every colour back on the theme and the background back on the shared opacity; and
// the preview that draws with those colours.
(function (root) {
  'use strict';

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

  var OmbrikOwnColors = { tab: tab, preview: preview };

  root.OmbrikOwnColors = OmbrikOwnColors;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikOwnColors;
})(typeof window !== 'undefined' ? window : globalThis);
