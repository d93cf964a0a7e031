// The Stream Overlays settings page on the shared settings page, tabs General and Colors:
// the view, the right column, the dock's car cells, texts, social links, Reset and the
// Stream extras card; the page's own theme and colours. Every value is saved in
// `stream_overlays` only. The preview is the page's own drawing, found by name, so the
// page still edits while a drawing module is missing.
(function (root) {
  'use strict';

  var Features = root.StreamFeatures || require('./stream_features.js');
  var Geom = root.StreamGeom || require('./stream_geom.js');
  var Edit = root.StreamSettingsEdit || require('./stream_settings_edit.js');
  var Column = root.StreamSettingsColumn || require('./stream_settings_column.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var OwnColors = root.OmbrikOwnColors || require('../settings/settings_own_colors.js');
  var Presets = root.OmbrikPresets || require('./presets_logic.js');
  var Obs = root.StreamSettingsObs || require('./stream_settings_obs.js');

  var CONFIRM_MS = 4000;
  var RESET_ASK = 'Click again to reset Stream Overlays';
  var RESET_DONE = 'Stream Overlays is back to its boxes, page size, dock and colors of a fresh start. ' +
    'Texts, social links, logos and switches are kept.';
  var RESET_NOTE = 'Puts the boxes, page size, dock parts, view and colors back; keeps texts, social links, logos and switches.';
  var COLOR_NAMES = { color_bg: 'Page background', color_panel: 'Panels', color_accent: 'Accent' };
  var LOGOS_NOTE = 'Your driver logo, team logo and sponsors 1-5: in the header, the footer\u2019s sponsor strip, a ' +
    'Sponsors box, the promo between races and, where you turn it on, over the gameplay window.';
  var EDITOR_W = 600;
  var OPACITY_LABEL = 'Background opacity (%) (0 = see-through, 100 = solid; blank = the theme\u2019s)';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }

  function el(doc, tag, cls, text) {
    var e = doc.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function part(name) {
    var m = root[name];
    if (!m) throw new Error(name + ' is not loaded');
    return m;
  }

  // The preview draws with the colours of the build it draws, and the logos: `pics` is the
  // preview's pictures (read back once per reference and source slot). The TikTok page's
  // settings name their own session and renderer.
  function preview(now, pics, sessionName, renderName) {
    var colors = null;
    var shown = {};
    var logos = [];
    var S = sessionName || 'StreamSession';
    var Rn = renderName || 'StreamRender';
    return {
      session: {
        hash: function (s, t) { return part(S).hash(s, t); },
        build: function (raw, theme, opts) {
          var L = root.OmbrikGameLogos;
          shown = pics ? pics.shown(raw) : {};
          logos = L ? L.gameItems(L.fix({}, raw), shown) : [];
          var more = pics ? { sponsors: root.OmbrikStreamPictures.sponsors(shown) } : {};
          var r = part(S).build(raw, theme, Object.assign({}, opts, more));
          colors = r ? r.colors : null;
          return r;
        }
      },
      renderer: {
        draw: function (doc, panel, view) {
          var R = part(Rn);
          var vars = typeof R.cssVars === 'function' ? R.cssVars(colors, view) : null;
          if (isObj(vars)) Object.keys(vars).forEach(function (k) { panel.style.setProperty(k, vars[k]); });
          var out = R.draw(doc, panel, view, shown, now());
          var L = root.OmbrikGameLogos;
          if (L && isObj(view) && isObj(view.geom) && isObj(view.geom.game)) L.drawGame(doc, panel, view.geom.game, logos);
          return out;
        }
      }
    };
  }

  // What differs between the two stream pages' own sections: the section, the element
  // ids' start, the branding strip's page, the picture commands, the Logos note, the
  // gameplay editor (api -> its rect, safe and unsafe parts) and the OBS block's page.
  var PAGE16 = {
    section: 'stream_overlays', prefix: 'so', strip: 'stream', readCmd: 'stream_asset_read', saveCmd: 'stream_asset_save',
    note: LOGOS_NOTE, obs: Obs.PAGE16,
    editor: function (api) {
      return { width: EDITOR_W, rect: function () { return Geom.geom(api.cur().aspect, api.cur().box_w_pct).game; } };
    }
  };

  // The Logos section, made by its module when loaded; the page's sizes and switches lead it.
  function logos(pics, bridge, pg) {
    var state = {};
    return function (box, api) {
      var UI = root.OmbrikGameLogosUI;
      if (!UI) return;
      UI.section(box, {
        api: api, invoke: api.invoke, bridge: bridge, saveCmd: pg.saveCmd, pictures: pics, prefix: pg.prefix,
        note: pg.note, state: state, editor: pg.editor(api)
      });
    };
  }

  // The branding strip's section, by its module when loaded.
  function brandStrip(pg) {
    return function (box, api) {
      var Strip = root.OmbrikBrandStrip;
      if (Strip) Strip.settings(box, api, api.cur, api.change, pg.prefix, pg.strip);
    };
  }

  // One page's picture reader (through the settings page's bridge, known once a section
  // is drawn) and the builds of its Logos, branding strip, OBS and Layout regions sections.
  function pageSections(pg, m) {
    var inv = null;
    var Pictures = root.OmbrikStreamPictures;
    var pics = Pictures ? Pictures.reader({
      cmd: pg.readCmd, invoke: function (n, a) { return inv ? inv(n, a) : Promise.reject(new Error('no bridge')); }
    }) : null;
    var bridge = !!(m.invoke || root.OmbrikBridge);
    function withApi(build) { return function (box, api) { inv = api.invoke; build(box, api); }; }
    return {
      pics: pics, logos: withApi(logos(pics, bridge, pg)), strip: withApi(brandStrip(pg)), layout: layoutCard(pg),
      obs: Obs.block({ port: Obs.portOf(null) }, pg.obs)
    };
  }

  function select(doc, id, options, value, onChange) {
    var sel = el(doc, 'select');
    sel.id = id;
    options.forEach(function (o) {
      var opt = el(doc, 'option', '', o[1]);
      opt.value = o[0];
      opt.selected = o[0] === value;
      sel.appendChild(opt);
    });
    sel.addEventListener('change', function () { onChange(sel.value); });
    return sel;
  }

  function line(doc, label, control) {
    var row = el(doc, 'label', 'rs-line');
    row.appendChild(el(doc, 'span', 'rs-grow', label));
    row.appendChild(control);
    return row;
  }

  function named(list, names) { return list.map(function (k) { return [k, names[k]]; }); }

  function view(box, api) {
    var doc = box.ownerDocument;
    api.choiceRow(box, 'so', 'layout', 'Layout', named(Features.LAYOUTS, Presets.STREAM_NAMES));
    api.choiceRow(box, 'so', 'mode', 'View', named(Features.MODES, Features.MODE_NAMES));
    var sizes = Geom.SIZES.map(function (s) { return [s.id, s.label]; });
    box.appendChild(line(doc, 'Page size (aspect ratio)', select(doc, 'so-aspect', sizes, api.cur().aspect, function (v) {
      var next = copy(api.cur());
      next.aspect = v;
      api.change(next);
    })));
  }

  // A text box over one key; `put(next, value)` writes it into a copy of the section.
  function textRow(doc, api, id, label, max, value, put) {
    var input = el(doc, 'input');
    input.type = 'text';
    input.id = id;
    input.maxLength = max;
    input.value = value;
    input.setAttribute('spellcheck', 'false');
    input.addEventListener('change', function () {
      var next = copy(api.cur());
      put(next, input.value);
      api.change(next);
    });
    return line(doc, label, input);
  }

  function texts(box, api) {
    var doc = box.ownerDocument;
    Features.TEXTS.forEach(function (t) {
      box.appendChild(textRow(doc, api, 'so-text-' + t[0], t[1], t[3], api.cur()[t[0]], function (n, v) { n[t[0]] = v; }));
    });
  }

  function socials(box, api) {
    var doc = box.ownerDocument;
    Features.SOCIALS.forEach(function (k) {
      box.appendChild(textRow(doc, api, 'so-social-' + k, Features.SOCIAL_NAMES[k], 40, api.cur().socials[k],
        function (n, v) { n.socials[k] = v; }));
    });
  }

  // Reset asks for a second click within 4 s; `asked` keeps the first click's time.
  function resetCard(asked) {
    return function (box, api) {
      var b = el(box.ownerDocument, 'button', '', 'Reset');
      b.type = 'button';
      b.id = 'so-reset';
      b.addEventListener('click', function () {
        var t = api.timers.now();
        if (asked.at !== null && t - asked.at <= CONFIRM_MS) {
          asked.at = null;
          api.change(Edit.reset(api.cur())).then(function (ok) { if (ok) api.say(true, RESET_DONE); });
          return;
        }
        asked.at = t;
        api.say(true, RESET_ASK);
      });
      box.appendChild(b);
    };
  }

  // The Stream extras card is made by the page loop's module; it fills this section when
  // that module is loaded.
  function extras(box, api) {
    var UI = root.OmbrikStreamExtrasUI;
    if (!UI || typeof UI.card !== 'function') {
      box.hidden = true;
      return;
    }
    var card = UI.card(api);
    box.id = card.id;
    while (card.firstChild) box.appendChild(card.firstChild);
  }

  // The layout regions card, from its module where the page loads it.
  function layoutCard(pg) {
    return function (box, api) {
      var UI = root.OmbrikStreamLayoutUI;
      if (!UI || typeof UI.section !== 'function') {
        box.hidden = true;
        return;
      }
      box.id = pg.prefix + '-layout-regions';
      UI.section(pg.section).build(box, api);
    };
  }

  function colorsTab(box, api) {
    var doc = box.ownerDocument;
    var sec = api.section('Stream Overlays colors');
    var themes = [['', 'Follow the shared theme']].concat(Theme.PRESETS.map(function (p) { return [p.id, p.name]; }));
    sec.appendChild(line(doc, 'Theme', select(doc, 'so-theme', themes, api.cur().theme, function (v) {
      var next = copy(api.cur());
      next.theme = v;
      api.change(next);
    })));
    ownColors(sec, api, 'so', 'StreamSession', Features);
    box.appendChild(sec);
  }

  // The page's own colours over the theme's, as its session resolves them.
  function ownColors(sec, api, prefix, sessionName, F) {
    var shown = {};
    try {
      var c = part(sessionName).colors(api.theme(), api.cur());
      shown = { color_bg: c.bg, color_panel: c.panel, color_accent: c.accent };
    } catch (e) {
      shown = {};
    }
    OwnColors.rows(sec, api, {
      prefix: prefix, keys: F.COLOR_KEYS, names: COLOR_NAMES, hexOf: function (v) { return F.normalize({ color_bg: v }).color_bg; },
      resetText: 'Use the theme colors', opacityLabel: OPACITY_LABEL,
      reset: function (cur) {
        var next = copy(cur);
        F.COLOR_KEYS.forEach(function (k) { next[k] = ''; });
        next.bg_opacity = null;
        return next;
      }
    }, shown, Theme.effectiveBgOpacity(api.theme() || {}));
  }

  function config(more) {
    var m = isObj(more) ? more : {};
    var own = pageSections(PAGE16, m);
    var parts = preview(m.now || function () { return Date.now(); }, own.pics);
    return {
      features: Features, name: 'stream_overlays', title: 'Stream Overlays', gridLayout: false,
      session: parts.session, renderer: parts.renderer, tabs: [['general', 'General'], ['colors', 'Colors']],
      tabBuild: { colors: colorsTab },
      general: [
        { title: 'View', numbers: ['idle_after_s', 'promo_every_s'], build: view },
        { title: 'OBS', build: own.obs },
        { title: 'Right column', build: Column.rightColumn },
        { title: 'Dock relative (3 ahead, you, 3 behind)', build: Column.dock },
        { title: 'Texts', build: texts },
        { title: 'Social links (blank ones are hidden)', build: socials },
        { title: 'Ombrik branding strip', build: own.strip },
        { title: 'Logos', features: ['show_team_header', 'show_driver_header', 'show_sponsor_strip'],
          numbers: ['header_logo_px', 'strip_px'], build: own.logos },
        { build: extras },
        { title: 'Layout regions', build: own.layout },
        { title: 'Reset', note: RESET_NOTE, build: resetCard({ at: null }) }
      ],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(more), more)); }

  var StreamSettings = {
    config: config, mount: mount, RESET_ASK: RESET_ASK, RESET_DONE: RESET_DONE, COLOR_NAMES: COLOR_NAMES, CONFIRM_MS: CONFIRM_MS,
    // The pieces the TikTok page's settings share.
    parts: {
      preview: preview, select: select, line: line, named: named, texts: texts, socials: socials, extras: extras,
      ownColors: ownColors, pageSections: pageSections
    }
  };

  root.StreamSettings = StreamSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = StreamSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'stream_overlays_settings') {
    StreamSettings.api = mount(root.OmbrikSettingsPage);
    if (root.OmbrikStreamListLink) root.OmbrikStreamListLink.focusOnLoad('stream_overlays');
  }
})(typeof window !== 'undefined' ? window : globalThis);
