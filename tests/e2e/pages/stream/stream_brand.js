// modules: runtime/i18n.js runtime/obs_bridge.js runtime/overlay_pause.js runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js runtime/glass_shared.js runtime/fuel_features.js runtime/fuel_logic.js runtime/feed_shared.js runtime/overlay_resize.js runtime/view_shared.js table/table_features.js table/table_logic.js relative/relative_features.js relative/relative_logic.js standings/standings_features.js standings/standings_logic.js fuel/fuel_steady.js wind/wind_logic.js wind/wind_demo.js wind/wind_chip.js pitlimiter/pitlimiter_features.js pitlimiter/pitlimiter_logic.js pitlimiter/pitlimiter_demo.js pitlimiter/pitlimiter_render.js pitlimiter/pitlimiter_session.js pitlimiter/pitlimiter_view.js pitlimiter/pitlimiter_box.js abs/abs_features.js abs/abs_demo.js abs/abs_logic.js abs/abs_render.js abs/abs_session.js abs/abs_box.js telemetry/telemetry_features.js telemetry/telemetry_ref.js telemetry/telemetry_logic.js telemetry/telemetry_demo.js telemetry/telemetry_render.js telemetry/telemetry_session.js telemetry/telemetry_box.js runtime/gamelogos_shared.js stream/stream_pictures.js stream/stream_brand_strip_words.js stream/stream_brand_strip.js stream/gamelogos_settings.js stream/stream_gate.js stream/stream_box_show.js stream/stream_geom.js stream/stream_features.js stream/stream_items.js stream/stream_standings.js stream/stream_logic.js stream/presets_logic.js stream/presets_render.js stream/stream_demo.js stream/stream_session.js stream/stream_boxes.js stream/stream_render.js stream/stream_twin.js stream/stream_fit.js stream/stream_extras.js stream/stream_view.js
// The streamer's logos and the branding strip in the engine we ship: uploads made
// 640 px on their long side, gameplay logos stacked in their corner, and on the page
// loop (fake bridge, a feed the test drives) the pictures read once per reference, the
// strip on its own layer on top, and its drag in move mode saving every look's spot.

function styles() {
  return pageTest.styles(['runtime/theme.css', 'stream/presets.css', 'stream/stream.css', 'stream/stream_page.css']);
}

function canvasOf(w, h) {
  var c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  var g = c.getContext('2d');
  g.fillStyle = '#c03';
  g.fillRect(0, 0, w, h);
  return c;
}

function png(w, h) { return canvasOf(w, h).toDataURL('image/png'); }

function pngFile(w, h) {
  return new Promise(function (resolve) {
    canvasOf(w, h).toBlob(function (b) { resolve(new File([b], 'logo.png', { type: 'image/png' })); }, 'image/png');
  });
}

function svgFile(w, h) {
  var text = '<svg xmlns="http://www.w3.org/2000/svg" width="' + w + '" height="' + h + '"><rect width="' + w + '" height="' + h + '" fill="#0a0"/></svg>';
  return Promise.resolve(new File([text], 'logo.svg', { type: 'image/svg+xml' }));
}

function sizeOf(url) {
  return new Promise(function (resolve, reject) {
    var img = new Image();
    img.onload = function () { resolve([img.naturalWidth, img.naturalHeight]); };
    img.onerror = function () { reject(new Error('the upload does not decode')); };
    img.src = url;
  });
}

// [what, file, [w, h] stored or the error]
var UPLOADS = [
  ['a 2000 x 1000 PNG', function () { return pngFile(2000, 1000); }, [640, 320]],
  ['a 100 x 50 SVG', function () { return svgFile(100, 50); }, [640, 320]],
  ['a 300 x 600 PNG, already small', function () { return pngFile(300, 600); }, [300, 600]],
  ['a text file', function () { return Promise.resolve(new File(['hi'], 'a.txt', { type: 'text/plain' })); }, 'pick a PNG, SVG, JPEG, WebP or GIF picture'],
  ['a PNG that is not one', function () { return Promise.resolve(new File(['not png'], 'a.png', { type: 'image/png' })); }, 'not a picture']
];

pageTest.test('shrink: every upload leaves as a PNG at most 640 px on its long side, an SVG drawn at 640', function (t) {
  return UPLOADS.reduce(function (prev, c) {
    return prev.then(c[1]).then(function (file) { return OmbrikGameLogosUI.shrink(file); }).then(function (url) {
      t.assert(Array.isArray(c[2]), c[0] + ': saved, want ' + c[2]);
      t.equal(url.indexOf('data:image/png;base64,'), 0, c[0] + ' as PNG');
      return sizeOf(url).then(function (wh) { t.equal(wh, c[2], c[0]); });
    }, function (err) {
      t.equal(err.message, c[2], c[0]);
    });
  }, Promise.resolve());
});

pageTest.test('gameplay: two bottom-right logos stack upwards from the corner, 8 px apart', function (t) {
  var host = document.createElement('div');
  host.style.cssText = 'position:absolute;left:0;top:0;width:1200px;height:800px;';
  document.body.appendChild(host);
  var rect = { x: 100, y: 50, w: 1000, h: 600 };
  var items = [
    { slot: 'driver_logo', picture: png(200, 100), pos: 'br', x: 50, y: 50, size: 10, opacity: 100 },
    { slot: 'sponsor_1', picture: png(100, 100), pos: 'br', x: 50, y: 50, size: 5, opacity: 50 }
  ];
  var layer = OmbrikGameLogos.drawGame(document, host, rect, items);
  var imgs = layer.querySelectorAll('img');
  return t.waitFor(function () { return imgs[0].complete && imgs[1].complete && imgs[1].offsetHeight === 50; }, 10000, 'the logos loaded')
    .then(function () {
      var base = host.getBoundingClientRect();
      var a = imgs[0].getBoundingClientRect();
      var b = imgs[1].getBoundingClientRect();
      t.equal([a.width, a.height, b.width, b.height], [100, 50, 50, 50], 'sizes: % of the window width, shape kept');
      t.equal([a.right - base.left, a.bottom - base.top], [1100 - 8, 650 - 8], 'the first at the corner, 8 px in');
      t.equal([b.right - base.left, a.top - b.bottom], [1100 - 8, 8], 'the second above it, 8 px apart');
      t.equal(imgs[1].style.opacity, '0.5');
    }).then(function () { host.remove(); }, function (e) { host.remove(); throw e; });
});

// ---- the page loop ----

var REF_T = '0123456789ab';
var REF_S = 'ba9876543210';

function startPage(section, answers, env) {
  var clock = pageTest.heldClock();
  var bridge = pageTest.overlayShell('stream_overlays', section || {}, answers);
  var wrap = document.createElement('div');
  wrap.style.cssText = 'position:absolute;left:0;top:0;display:none;';
  var pageEl = wrap.appendChild(document.createElement('div'));
  var layer = wrap.appendChild(document.createElement('div'));
  pageEl.id = 'page';
  layer.id = 'layer';
  document.body.appendChild(wrap);
  var WS = pageTest.feedSockets();
  var loop = StreamView.start(StreamView.PAGE, Object.assign({
    invoke: bridge.invoke, WebSocket: WS, now: clock.now, pause: clock.pause, wrap: wrap, page: pageEl, layer: layer, obs: false
  }, env || {}));
  return {
    loop: loop, bridge: bridge, clock: clock, page: pageEl, layer: layer, wrap: wrap,
    send: function (frame) {
      WS.send(frame);
      loop.draw();
    },
    ready: function (t) {
      return styles().then(function () {
        return t.waitFor(function () { return loop.state().ready && WS.made.length; }, 10000, 'the first read');
      });
    },
    stop: function () {
      loop.stop();
      wrap.remove();
    }
  };
}

function finish(run, p) { return p.then(run.stop, function (e) { run.stop(); throw e; }); }

// In the window the process's read command answers; in OBS the core's asset route.
var READERS = [
  ['the window', function (pics, reads) {
    return [{ stream_asset_read: function (a) { reads.push(a.slot); return pics[a.slot] || ''; } }, {}];
  }],
  ['OBS', function (pics, reads) {
    var section = null;
    function fetchFn(url) {
      var m = /^\/ombrik\/asset\/stream_overlays\/(.+)$/.exec(url);
      if (m) reads.push(m[1]);
      var body = m ? pics[m[1]] : url === '/ombrik/section/stream_overlays' ? JSON.stringify(section) : '{}';
      return Promise.resolve({ ok: body !== undefined, text: function () { return Promise.resolve(body); } });
    }
    var inv = OmbrikObsBridge.makeInvoke({ port: '8123', protocol: 'http:' }, fetchFn);
    return [{}, { obs: true, fetch: fetchFn, invoke: inv }, function (s) { section = s; }];
  }]
];

pageTest.test('the loop: logos read once per reference and source, shown in the header, footer strip and gameplay', function (t) {
  return READERS.reduce(function (prev, c) {
    return prev.then(function () { return logosOn(t, c[0], c[1]); });
  }, Promise.resolve());
});

function logosOn(t, where, setup) {
  var pics = { header_logo: png(80, 40), sponsor_1: png(60, 30) };
  var reads = [];
  var section = {
    assets: { header_logo: REF_T, sponsor_1: REF_S },
    urls: { sponsor_2: 'https://logos.example/s2.png' },
    game: { sponsor_1: { on: true, pos: 'tr' } }
  };
  var parts = setup(pics, reads);
  if (parts[2]) parts[2](section);
  var run = startPage(section, parts[0], parts[1]);
  return finish(run, run.ready(t).then(function () {
    return Promise.all([run.loop.readPass(), run.loop.readPass()]);
  }).then(function () {
    run.send(StreamDemo.frame('race'));
    t.equal(reads.slice().sort(), ['header_logo', 'sponsor_1'], where + ': the older file read for the team logo, each once');
    t.equal(run.page.querySelector('.so-hlogo.so-team').getAttribute('src'), pics.header_logo, 'the team logo');
    var strip = Array.prototype.map.call(run.page.querySelectorAll('.so-strip img'), function (i) { return i.getAttribute('src'); });
    t.equal(strip, [pics.sponsor_1, 'https://logos.example/s2.png'], 'the sponsor strip');
    var game = run.page.querySelectorAll('.gl-layer img');
    t.equal([game.length, game[0] && game[0].getAttribute('data-slot')], [1, 'sponsor_1'], 'the gameplay logo');
  }));
}

function press(type, x, y, target) {
  (target || window).dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, buttons: 1, clientX: x, clientY: y, isPrimary: true }));
}

pageTest.test('the strip: on its own layer over the page, taken first by a press in move mode, every spot sent on release', function (t) {
  var editing = false;
  var run = startPage({ layout: 'classic', brand_strip_xy: { hud: { x: 300, y: 90 }, gone_look: { x: 5, y: 6 } } }, {
    overlay_edit_state: function () { return editing; },
    stream_brand_save: function () { return JSON.stringify({ ok: true }); }
  });
  return finish(run, run.ready(t).then(function () {
    run.send(StreamDemo.frame('race'));
    var strip = run.layer.querySelector('.ob-strip');
    t.assert(strip && !run.page.querySelector('.ob-strip'), 'drawn on the layer, not in the page');
    t.equal(strip.querySelector('.ob-strip-line').textContent, 'Ombrik \u00b7 Free limited download');
    // A rebuild of the page leaves the strip as it is.
    run.loop.state().stats.rebuilds = 0;
    run.page.textContent = '';
    run.send(Object.assign(StreamDemo.frame('race'), { session: Object.assign({}, StreamDemo.frame('race').session, { change: 9 }) }));
    t.assert(run.loop.state().stats.rebuilds >= 1 && run.layer.querySelector('.ob-strip') === strip, 'the same strip after a rebuild');
    editing = true;
    return t.waitFor(function () { return run.loop.state().editing; }, 10000, 'move mode');
  }).then(function () {
    // Where the strip shows on screen: its design spot at the page's zoom, from the page's corner.
    var strip = run.layer.querySelector('.ob-strip');
    var base = run.wrap.getBoundingClientRect();
    var z = Number(run.page.style.zoom) || 1;
    var x0 = parseFloat(strip.style.left);
    var sx = base.left + (x0 + 40) * z;
    var sy = base.top + (parseFloat(strip.style.top) + 20) * z;
    press('pointerdown', sx, sy, document);
    press('pointermove', sx + 100 * z, sy - 50 * z);
    press('pointerup', sx + 100 * z, sy - 50 * z);
    t.equal(run.bridge.named('overlay_drag_begin').length, 0, 'no window drag');
    var saves = run.bridge.named('stream_brand_save');
    t.equal(saves.length, 1, 'one save');
    t.equal(saves[0].args.page, 'stream_overlays');
    var sent = JSON.parse(saves[0].args.json);
    t.equal(Object.keys(sent), ['brand_strip_xy']);
    t.equal(sent.brand_strip_xy.hud, { x: 300, y: 90 }, 'the other look kept');
    t.equal(sent.brand_strip_xy.gone_look, { x: 5, y: 6 }, 'a look that is gone kept');
    var moved = sent.brand_strip_xy.classic;
    t.equal(moved.x, x0 + 100, 'this look moved by the drag');
    var now = run.layer.querySelector('.ob-strip');
    t.equal([parseFloat(now.style.left), parseFloat(now.style.top)], [moved.x, moved.y], 'drawn at once where it was dropped');
    t.assert(now.classList.contains('ob-strip-dragged'), 'marked as dragged');
    // A press away from the strip is the window's.
    press('pointerdown', 2, 2, document);
    t.equal(run.bridge.named('overlay_drag_begin').length, 1, 'the window drag elsewhere');
  }));
});
