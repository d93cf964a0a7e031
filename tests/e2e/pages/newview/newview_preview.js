// modules: runtime/theme.js runtime/registry_shared.js panel/panel_logic.js runtime/colors_shared.js newview/newview.js newview/newview_overlay.js newview/newview_phase3.js newview/newview_preview.js newview/newview_overlay_page.js
// The New view's preview frame and the overlay page it sits in, in the engine we ship:
// the frame answers only its parent and only for its own listed name; the page takes
// only its own frame's answers, for its own overlay while that overlay is listed.

// A small registry for an overlay that draws in the frame.
window.FuelFeatures = window.OmbrikRegistry.make({
  FEATURES: [{ id: 'units_hint', group: 'display', name: 'Units hint', default: true, needs: 'none', description: '' }],
  NUMBERS: {}, ORDER: {}
});
window.AskEngineerFeatures = window.FuelFeatures;

function h(tag, o, kids) {
  var el = document.createElement(tag);
  var a = o || {};
  if (a.id) el.id = a.id;
  if (a.cls) el.className = a.cls;
  if (a.text !== undefined) el.textContent = String(a.text);
  if (a.type) el.type = a.type;
  if (a.title) el.title = a.title;
  if (a.value !== undefined) el.value = a.value;
  if (a.attrs) Object.keys(a.attrs).forEach(function (k) { el.setAttribute(k, a.attrs[k]); });
  if (a.on) Object.keys(a.on).forEach(function (k) { el.addEventListener(k, a.on[k]); });
  (kids || []).forEach(function (k) { if (k) el.appendChild(typeof k === 'string' ? document.createTextNode(k) : k); });
  return el;
}

// The window's app as the overlay pages use it, with the shell behind it answering
// every read with an empty section.
function fakeApp(engineerOn) {
  var NV = window.OmbrikNewView;
  var app = {
    pages: {}, state: { settings: {}, overlays: [] }, theme: {}, document: document, h: h,
    t: function (s) { return s; },
    invoke: function (cmd) { return Promise.resolve(cmd === 'panel_state' ? { overlays: [] } : true); },
    read: function () { return Promise.resolve({}); },
    plan: function () { return Promise.resolve(true); },
    say: function () {},
    frame: function () { return null; },
    go: function () {},
    registry: function (name) {
      var o = NV.overlay(name);
      return o && window[o.features] ? window[o.features] : null;
    },
    overlays: function () { return NV.overlays(engineerOn); },
    listed: function (name) { return NV.overlays(engineerOn).some(function (o) { return o.name === name; }); },
    toggle: function (on, onChange, opts) {
      var i = h('input', { type: 'checkbox', id: opts && opts.id, cls: 'nv-switch' });
      i.checked = on === true;
      i.addEventListener('change', function () { onChange(i.checked, i); });
      return i;
    }
  };
  return app;
}

// Opens an overlay page in a fresh area; answers the page, its frame and every height
// the page gave the frame.
function openPage(t, name, engineerOn) {
  var area = h('div', { cls: 'nv-page' });
  area.style.width = '900px';
  document.body.appendChild(area);
  var app = fakeApp(engineerOn);
  window.OmbrikNewViewOverlayPage.install(app);
  var page = app.pages['ov:' + name];
  page.draw(area, app);
  var frame = area.querySelector('iframe');
  t.assert(frame, 'the page has a preview frame');
  var heights = [];
  new MutationObserver(function () { heights.push(frame.style.height); }).observe(frame, { attributes: true, attributeFilter: ['style'] });
  return {
    frame: frame, heights: heights,
    close: function () {
      page.leave(app);
      area.remove();
    }
  };
}

// Posts from inside the frame, so the message's source is the frame's window.
function fromFrame(frame, msg) {
  frame.contentWindow.__pageTestPost(frame.contentWindow.parent, msg);
}

pageTest.test('the page takes heights only from its own frame and for its own overlay', function (t) {
  var p = openPage(t, 'fuel', false);
  return t.waitFor(function () { return p.heights.length > 0; }, 15000, 'the frame drew and answered').then(function () {
    // Another sender, then the frame for another overlay, then the frame for an unknown
    // one; the frame's own answer last: had any of the others been taken, its height
    // would show among the heights set.
    window.postMessage({ ombrikPreview: 'fuel', ok: true, w: 10, h: 555, filled: true }, '*');
    fromFrame(p.frame, { ombrikPreview: 'standings', ok: true, w: 10, h: 556, filled: true });
    fromFrame(p.frame, { ombrikPreview: 'nosuch', ok: true, w: 10, h: 557, filled: true });
    fromFrame(p.frame, { ombrikPreview: 'fuel', ok: true, w: 10, h: 333, filled: true });
    return t.waitFor(function () { return p.frame.style.height === '333px'; }, 5000, 'the frame\'s own answer');
  }).then(function () {
    t.equal(p.heights.filter(function (x) { return /^55[567]px$/.test(x); }), []);
    fromFrame(p.frame, { ombrikPreview: 'fuel', ok: true, w: 10, h: 5000, filled: true });
    return t.waitFor(function () { return p.frame.style.height === '900px'; }, 5000, 'a height capped at 900');
  }).then(function () { p.close(); });
});

pageTest.test('an overlay that is not listed now takes nothing from its frame', function (t) {
  // The Engineer's page while its switch is off.
  var p = openPage(t, 'ask_engineer', false);
  var seen = 0;
  function count(e) { if (e.source === p.frame.contentWindow) seen++; }
  window.addEventListener('message', count);
  return t.waitFor(function () { return seen > 0; }, 15000, 'the frame said it is loaded').then(function () {
    fromFrame(p.frame, { ombrikPreview: 'ask_engineer', ok: true, w: 10, h: 444, filled: true });
    return t.waitFor(function () { return seen > 1; }, 5000, 'the message went out');
  }).then(function () {
    // The page's own listener ran before this test's (it was added first).
    t.equal(p.heights, []);
    window.removeEventListener('message', count);
    p.close();
  });
});

// A bare frame in this page; answers its element and the answers it posted.
function bareFrame(name, id) {
  var f = document.createElement('iframe');
  f.id = id;
  f.src = 'newview_preview.html?name=' + encodeURIComponent(name) + '&w=400';
  var answers = [];
  window.addEventListener('message', function (e) {
    if (e.source === f.contentWindow && e.data && e.data.ombrikPreview !== undefined) answers.push(e.data);
  });
  document.body.appendChild(f);
  return { frame: f, answers: answers };
}

pageTest.test('the frame draws only for its parent and its own name', function (t) {
  var b = bareFrame('fuel', 'nvp-fuel');
  var other = bareFrame('flag', 'nvp-flag');
  var drawn = function () { return b.answers.filter(function (a) { return a.loaded !== true; }); };
  return t.waitFor(function () {
    return b.answers.some(function (a) { return a.loaded === true; }) && other.answers.some(function (a) { return a.loaded === true; });
  }, 15000, 'both frames loaded').then(function () {
    // A sibling frame and a message for another overlay first, then the parent's own:
    // only that one is answered.
    other.frame.contentWindow.__pageTestPost(document.getElementById('nvp-fuel').contentWindow,
      { ombrikPreviewFor: 'fuel', raw: {}, theme: {} });
    b.frame.contentWindow.postMessage({ ombrikPreviewFor: 'flag', raw: {}, theme: {} }, '*');
    b.frame.contentWindow.postMessage({ ombrikPreviewFor: 'fuel', raw: {}, theme: {} }, '*');
    return t.waitFor(function () { return drawn().length > 0; }, 5000, 'the parent\'s message answered');
  }).then(function () {
    t.equal(drawn().length, 1);
    t.equal(drawn()[0].ombrikPreview, 'fuel');
    t.equal(typeof drawn()[0].h, 'number');
    b.frame.remove();
    other.frame.remove();
  });
});

pageTest.test('a frame asked for a name the New view does not list does not start', function (t) {
  var bad = bareFrame('../index', 'nvp-bad');
  var good = bareFrame('fuel', 'nvp-good');
  var broken = bareFrame('fuel', 'nvp-broken');
  broken.frame.src = 'newview_preview.html?name=%E0%A4%A&w=400';
  function loaded(f) {
    return f.contentWindow && f.contentWindow.document.readyState === 'complete' && f.contentWindow.OmbrikPreview;
  }
  return t.waitFor(function () {
    return loaded(bad.frame) && loaded(good.frame) && loaded(broken.frame) && /%A&/.test(broken.frame.contentWindow.location.search);
  }, 15000, 'the frames loaded').then(function () {
    t.equal(bad.frame.contentWindow.OmbrikPreviewFrame, null);
    t.equal(broken.frame.contentWindow.OmbrikPreviewFrame, null, 'a name that cannot be decoded');
    broken.frame.remove();
    t.equal(good.frame.contentWindow.OmbrikPreviewFrame.name, 'fuel');
    bad.frame.remove();
    good.frame.remove();
  });
});

pageTest.test('the frame draws the Relative from its classic page\'s modules, without that page\'s machinery', function (t) {
  var b = bareFrame('relative', 'nvp-relative');
  return t.waitFor(function () { return b.answers.some(function (a) { return a.loaded === true; }); }, 15000, 'loaded').then(function () {
    b.frame.contentWindow.postMessage({ ombrikPreviewFor: 'relative', raw: { rows_ahead: 2, rows_behind: 2 }, theme: {} }, '*');
    return t.waitFor(function () { return b.answers.filter(function (a) { return a.loaded !== true; })[0]; }, 10000, 'drawn');
  }).then(function (a) {
    t.equal([a.ok, a.filled], [true, true]);
    t.assert(a.h > 40 && a.w > 100, 'a table of some size: ' + JSON.stringify(a));
    var w = b.frame.contentWindow;
    t.equal([typeof w.RelativeSession, typeof w.OmbrikSettingsPage, typeof w.OmbrikTabs, typeof w.OmbrikI18n],
      ['object', 'undefined', 'undefined', 'undefined']);
    var few = w.document.querySelectorAll('#panel .rv-body > *').length;
    var before = b.answers.length;
    b.frame.contentWindow.postMessage({ ombrikPreviewFor: 'relative', raw: {}, theme: {} }, '*');
    return t.waitFor(function () { return b.answers.length > before; }, 10000, 'drawn again').then(function () {
      var many = w.document.querySelectorAll('#panel .rv-body > *').length;
      t.assert(many > few, 'four cars each way draw more rows than two: ' + few + ' then ' + many);
      b.frame.remove();
    });
  });
});

pageTest.test('the frame draws the first data block alone, with its sample, from the classic page\'s modules', function (t) {
  var b = bareFrame('datablocks', 'nvp-datablocks');
  var raw = { pill_shape: 'square', blocks: [{ id: 'b2', field: 'fuel_level', label_text: 'Tank' }, { id: 'b1', field: 'flag' }] };
  return t.waitFor(function () { return b.answers.some(function (a) { return a.loaded === true; }); }, 15000, 'loaded').then(function () {
    b.frame.contentWindow.postMessage({ ombrikPreviewFor: 'datablocks', raw: raw, theme: {} }, '*');
    return t.waitFor(function () { return b.answers.filter(function (a) { return a.loaded !== true; })[0]; }, 10000, 'drawn');
  }).then(function (a) {
    t.equal([a.ok, a.filled], [true, true]);
    var d = b.frame.contentWindow.document;
    t.equal(d.querySelectorAll('#panel .db').length, 1, 'one block');
    t.equal(d.querySelector('#panel .db-label').textContent, 'Tank');
    t.assert(/\d/.test(d.querySelector('#panel .db-text').textContent), 'the sample value');
    t.assert(d.getElementById('panel').classList.contains('ombrik-pill-square'), 'the section\'s pill shape');
    t.equal(typeof b.frame.contentWindow.DataBlocksSettings, 'undefined', 'the settings page itself is not loaded');
    var before = b.answers.length;
    b.frame.contentWindow.postMessage({ ombrikPreviewFor: 'datablocks', raw: { blocks: [] }, theme: {} }, '*');
    return t.waitFor(function () { return b.answers.length > before; }, 10000, 'drawn again').then(function () {
      t.equal(b.answers[b.answers.length - 1].filled, false, 'no block: nothing drawn');
      b.frame.remove();
    });
  });
});

pageTest.test('the frame draws the Engineer\'s sample answer in the app\'s language, with the cloud off', function (t) {
  var b = bareFrame('ask_engineer', 'nvp-engineer');
  var drawn = function () { return b.answers.filter(function (a) { return a.loaded !== true; }); };
  var cases = [
    // [theme, question, cloud dot]
    [{ language: 'es' }, '«¿Me alcanza el combustible?»', 'Sin nube'],
    [{}, '«Do I have enough fuel?»', 'Cloud off']
  ];
  return t.waitFor(function () { return b.answers.some(function (a) { return a.loaded === true; }); }, 15000, 'loaded').then(function () {
    var w = b.frame.contentWindow;
    t.equal([typeof w.AskEngineerSession, typeof w.AskEngineerSettings, typeof w.OmbrikKeyBox], ['object', 'undefined', 'undefined']);
    return cases.reduce(function (prev, c, i) {
      return prev.then(function () {
        w.postMessage({ ombrikPreviewFor: 'ask_engineer', raw: {}, theme: c[0] }, '*');
        return t.waitFor(function () { return drawn().length > i; }, 10000, 'drawn ' + i);
      }).then(function () {
        var a = drawn()[i];
        t.equal([a.ok, a.filled], [true, true]);
        var text = w.document.getElementById('panel').textContent;
        t.assert(text.indexOf(c[1]) >= 0 && text.indexOf(c[2]) >= 0, JSON.stringify(c[0]) + ': ' + text);
      });
    }, Promise.resolve());
  }).then(function () { b.frame.remove(); });
});

pageTest.test('the frame draws the whole stream frame from its classic page\'s modules, zoomed into its room', function (t) {
  // [page, its globals, the part drawn, cases of [section, the frame's width over its height]]
  var pages = [
    ['stream_overlays', ['StreamSession', 'StreamRender', 'StreamSettings'], '#panel .so-frame ~ .so-dock',
      [[{}, 1920 / 1080], [{ aspect: '32x9' }, 5120 / 1440]]],
    ['tiktok', ['TikTokSession', 'TikTokRender', 'TikTokSettings'], '#panel .so-frame ~ .tt-strip',
      [[{}, 1080 / 1920], [{ standings_mode: 'ticker' }, 1080 / 1920]]]
  ];
  return pages.reduce(function (before, pg) {
    return before.then(function () { return wholeFrame(t, pg[0], pg[1], pg[2], pg[3]); });
  }, Promise.resolve());
});

function wholeFrame(t, name, globals, part, cases) {
  var b = bareFrame(name, 'nvp-' + name);
  var drawn = function () { return b.answers.filter(function (a) { return a.loaded !== true; }); };
  return t.waitFor(function () { return b.answers.some(function (a) { return a.loaded === true; }); }, 15000, 'loaded').then(function () {
    var w = b.frame.contentWindow;
    t.equal(globals.map(function (g) { return typeof w[g]; }), ['object', 'object', 'undefined'], name + ': the drawing, not the page');
    return cases.reduce(function (prev, c, i) {
      return prev.then(function () {
        w.postMessage({ ombrikPreviewFor: name, raw: c[0], theme: {} }, '*');
        return t.waitFor(function () { return drawn().length > i; }, 10000, name + ' drawn ' + i);
      }).then(function () {
        var a = drawn()[i];
        var at = name + ' ' + JSON.stringify(c[0]);
        t.equal([a.ok, a.filled], [true, true], at);
        var d = w.document;
        t.assert(d.querySelector(part), at + ': the frame with its ' + part);
        t.assert(a.w <= 380 && a.w > 300, at + ': zoomed into the room: ' + a.w);
        // The drawing's own size, whatever the zoom: the whole page.
        var r = d.getElementById('panel').getBoundingClientRect();
        t.assert(Math.abs(r.width / r.height - c[1]) < 0.05, at + ' whole, not cut: ' + r.width + ' x ' + r.height);
      });
    }, Promise.resolve());
  }).then(function () { b.frame.remove(); });
}
