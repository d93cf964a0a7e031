// modules: runtime/theme.js table/columns_shared.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js runtime/flags_shared.js table/table_features.js relative/relative_features.js table/table_logic.js relative/relative_logic.js stream/stream_geom.js stream/presets_logic.js stream/presets_render.js
// The stream pages' frameless looks drawn in the engine we ship: every look with and
// without data, the long rows zoomed down rather than cut, the settings preview's
// placeholders, class tags, and the TikTok looks on a 1080 x 1920 host clear of the
// zones the phone app draws over.

function styles() { return pageTest.styles(['runtime/theme.css', 'stream/presets.css']); }

// Nine cars 5 s apart, car i in place i + 1; `each(i)` adds to car i.
function frame(each, extra) {
  var cars = [];
  for (var i = 0; i < 9; i++) {
    var pct = 0.9 - i * 0.05;
    var c = {
      idx: i, lap_dist_pct: pct, est_time_s: pct * 100, est_lap_s: 100, class_id: 1, class_name: 'GT3', pit_status: 'track',
      lap: 7, completed_laps: 6, position: i + 1, class_position: i + 1, number: String(10 + i), name: 'Driver Number' + i,
      country: 'de', live_position: i + 1, live_gap_to_leader_s: i * 5, live_interval_s: i ? 5 : 0, last_lap_s: 95.5
    };
    var more = each ? each(i) : null;
    for (var k in more || {}) c[k] = more[k];
    cars.push(c);
  }
  var f = { type: 'frame', t: 100, player_idx: 4, player_mode: 'in_car',
    session: { session_type: 'Race', state: 'racing', laps_total: 30 }, cars: cars };
  for (var e in extra || {}) f[e] = extra[e];
  return f;
}

function preset(live, f, extra) {
  var fr = f || frame();
  var x = { live: live, handle: '@ombrik', title: 'Sunday league', fuel: '12.4', flag: { key: 'yellow', text: 'Yellow' },
    ir: { text: '+18', dir: 'up' } };
  for (var k in extra || {}) x[k] = extra[k];
  return OmbrikPresets.build(fr, live ? fr.cars[fr.player_idx] : null, x);
}

var HOSTS = [];
function host() {
  var h = document.createElement('div');
  h.style.cssText = 'position: absolute; left: 0; top: 0; visibility: hidden;';
  document.body.appendChild(h);
  HOSTS.push(h);
  return h;
}
function clearHosts() { HOSTS.splice(0).forEach(function (h) { h.remove(); }); }

function draw(look, data, size, more) {
  var h = host();
  var view = { visible: true, layout: look, preset: data, animate: false };
  for (var k in more || {}) view[k] = more[k];
  var out = OmbrikPresetsRender.draw(document, h, view, size[0], size[1], 'so-look');
  return { host: h, out: out, q: function (s) { return h.querySelector(s); },
    all: function (s) { return Array.prototype.slice.call(h.querySelectorAll(s)); },
    text: function (s) { var n = h.querySelector(s); return n ? n.textContent : null; } };
}

var WIDE = [1920, 1080];
var TALL = [1080, 1920];

// [look, size, the parts that wait, what the look shows live]
var LOOKS = [
  ['hud', WIDE, ['rel', 'standings', 'strip'], function (t, d) {
    t.equal(d.all('[data-part="standings"] .pr-row').map(function (r) { return r.querySelector('.pr-gap').textContent; }).slice(0, 3),
      ['\u2014', '5.0', '10.0'], 'the leader gap');
    t.equal(d.all('[data-part="rel"] .pr-row').length, 7, 'three cars either side and you');
    t.equal(d.text('[data-part="rel"] .pr-row-me .pr-gap'), '0.0');
    t.assert(d.q('[data-part="strip"]').classList.contains('pr-flag-yellow'), 'the strip takes the flag colour');
    t.equal(d.text('[data-part="chip"] .pr-pilltext'), 'LIVE');
  }],
  ['tv', WIDE, ['tower', 'lower'], function (t, d) {
    t.equal(d.text('[data-part="tower"] .pr-head .pr-title'), 'Lap 7 / 30');
    t.equal(d.all('[data-part="tower"] .pr-row .pr-gap').map(function (g) { return g.textContent; }).slice(0, 2), ['\u2014', '+5.0']);
    t.equal(d.text('[data-part="lower"] .pr-huge'), 'P5');
    t.equal(d.text('[data-part="lower"] .pr-myname'), 'DRIVER NUMBER4');
    t.equal(d.all('[data-part="lower"] .pr-stat .pr-k').map(function (k) { return k.textContent; }),
      ['Ahead \u00b7 P4 NUM', 'Behind \u00b7 P6 NUM', 'Last lap', 'Fuel', 'iRating']);
    t.assert(d.q('[data-part="lower"] .pr-stat:last-child .pr-v').classList.contains('pr-t-good'), 'iRating up is good');
  }],
  ['minimal', WIDE, ['bar'], function (t, d) {
    t.equal(d.all('[data-part="bar"] .pr-left .pr-k').map(function (k) { return k.textContent; }), ['Ahead', 'Behind', 'Lap', 'Fuel']);
    t.equal(d.all('[data-part="bar"] .pr-left .pr-v').pop().textContent, '12.4 laps');
  }],
  ['floating', TALL, ['poscard'], function (t, d) {
    t.equal(d.text('[data-part="poscard"] .pr-huge'), 'P5/ 9');
    t.equal(d.text('[data-part="poscard"] .pr-fitin'), 'GT3 \u00b7 LAP 7 / 30');
    t.equal(d.text('[data-part="ahead"] .pr-k') + ' | ' + d.text('[data-part="behind"] .pr-k'), 'Ahead \u00b7 P4 | Behind \u00b7 P6');
  }],
  ['split', TALL, ['seam'], function (t, d) {
    t.equal(d.all('[data-part="seam"] .pr-cell .pr-k').map(function (k) { return k.textContent; }),
      ['Ahead \u00b7 P4', 'You \u00b7 P5', 'Behind \u00b7 P6']);
    t.equal(d.text('[data-part="chip"] .pr-pillextra'), 'Sunday league');
  }],
  ['bignum', TALL, ['bigpos', 'top5'], function (t, d) {
    t.equal(d.text('[data-part="bigpos"] .pr-giant'), 'P5');
    t.equal(d.text('[data-part="bigpos"] .pr-fitin'), 'LIVE \u00b7 of 9 \u00b7 GT3 \u00b7 Lap 7 / 30');
    t.equal(d.all('[data-part="top5"] .pr-row').length, 5);
    t.equal(d.text('[data-part="top5"] .pr-row .pr-gap'), '\u2014');
    t.equal(d.text('[data-part="titlebar"] .pr-ttl'), 'Sunday league');
  }]
];

pageTest.test('each look without data waits in every panel, with data shows its parts', function (t) {
  return styles().then(function () {
    LOOKS.forEach(function (row) {
      var look = row[0];
      var idle = draw(look, preset(false), row[1]);
      t.equal([idle.out.width, idle.out.height, idle.out.holes], [row[1][0], row[1][1], []], look + ' size');
      t.equal(idle.host.className, 'so-look pr pr-' + look, look + ' classes');
      t.equal(idle.all('.pr-wait').map(function (w) { return w.closest('[data-part]').getAttribute('data-part'); }),
        row[2], look + ': the panels that wait');
      t.equal(idle.all('.pr-wait').map(function (w) { return w.textContent; }), row[2].map(function () { return 'Waiting for telemetry'; }));
      t.equal(idle.all('.pr-row, .pr-stat, .pr-ahead, .pr-behind, .pr-chips').length, 0, look + ': no numbers of its own');
      var live = draw(look, preset(true), row[1]);
      t.equal(live.all('.pr-wait').length, 0, look + ' live');
      row[3](t, live);
    });
    clearHosts();
  });
});

pageTest.test('nothing is drawn when hidden, without look data, for Classic or an unknown look', function (t) {
  var rows = [
    ['hud', preset(true), { visible: false }],
    ['hud', null, {}],
    ['classic', preset(true), {}],
    ['retro', preset(true), {}],
    ['toString', preset(true), {}]
  ];
  rows.forEach(function (r) {
    var d = draw(r[0], r[1], WIDE, r[2]);
    t.equal([d.out.width, d.out.height, d.host.childNodes.length, d.host.className], [0, 0, 0, 'so-look'], r[0]);
  });
  clearHosts();
});

pageTest.test('the settings preview shows the gameplay and camera placeholders, the page itself none', function (t) {
  return styles().then(function () {
    var prev = draw('split', preset(true), TALL, { preview: true });
    t.equal(prev.all('.pr-ph, .pr-phsub').map(function (n) { return n.textContent; }), ['Camera', 'Gameplay', 'iRacing shows here']);
    t.assert(prev.host.classList.contains('pr-preview'), 'the preview class');
    var game = prev.q('[data-part="game"]').getBoundingClientRect();
    t.equal([game.top, game.height], [1100, 820], 'the split screen gameplay area');
    var hud = draw('hud', preset(true), WIDE, { preview: true });
    t.equal(hud.all('.pr-ph').map(function (n) { return n.textContent; }), ['Gameplay', 'Camera']);
    t.equal(draw('hud', preset(true), WIDE).all('.pr-ph, [data-part="game"]').length, 0);
    clearHosts();
  });
});

pageTest.test('a multiclass field tags each car with its class colour and name', function (t) {
  return styles().then(function () {
    var f = frame(function (i) {
      return i % 2 ? { class_id: 2, class_name: 'LMP2', class_color: '#3366ff', class_position: (i + 1) / 2 }
        : { class_id: 1, class_name: 'GT3', class_color: '#ff3300', class_position: i / 2 + 1 };
    });
    var d = draw('hud', preset(true, f), WIDE);
    var tags = d.all('[data-part="rel"] .pr-ctag');
    t.equal(tags.map(function (g) { return g.textContent; }), ['LMP2', 'GT3', 'LMP2', 'GT3', 'LMP2', 'GT3', 'LMP2']);
    t.equal([getComputedStyle(tags[0]).borderLeftColor, getComputedStyle(tags[1]).borderLeftColor],
      ['rgb(51, 102, 255)', 'rgb(255, 51, 0)']);
    t.equal(d.all('[data-part="strip"] .pr-ctag').map(function (g) { return g.textContent; }), ['LMP2', 'LMP2'], 'ahead and behind');
    t.equal(draw('hud', preset(true), WIDE).all('.pr-ctag').length, 0, 'one class: no tags');
    clearHosts();
  });
});

function zoomOf(row) { return Number(row.getAttribute('data-zoom')); }
function fits(row) { return row.firstChild.getBoundingClientRect().width <= row.clientWidth + 0.5; }

pageTest.test('long rows are zoomed down in steps until they fit, to 0.6 at the least, never cut', function (t) {
  return styles().then(function () {
    var long = function (i) { return { name: 'Maximiliano Bartholomew-Featherstone ' + i, class_name: 'Prototype Endurance Cup' }; };
    var lf = frame(long);
    var longData = preset(true, lf, { fuel: '12.4 (+1 stop, 33.5 L to add)', lap: '17 / 30 \u00b7 0:41:12 left', label: 'SPECTATING',
      flag: { key: 'slowdown', text: 'Furled black' } });
    // [look, size, the row, zoomed (null: as it comes)]
    var rows = [
      ['hud', [1440, 1080], '[data-part="strip"] .pr-fit', true],
      ['minimal', [1440, 1080], '[data-part="bar"] .pr-fit', null],
      ['floating', TALL, '[data-part="chips"] .pr-fit', null],
      ['floating', TALL, '[data-part="poscard"] .pr-fit', true],
      ['split', TALL, '[data-part="seam"] .pr-fit', true],
      ['bignum', TALL, '[data-part="bigpos"] .pr-fit', null]
    ];
    rows.forEach(function (r) {
      var d = draw(r[0], longData, r[1]);
      var row = d.q(r[2]);
      var z = zoomOf(row);
      var at = r[0] + ' ' + r[1][0] + ' ' + r[2] + ' zoom ' + z;
      if (r[3] !== null) t.assert(r[3] ? z < 1 : z === 1, at);
      t.assert(z >= 0.6 && Math.abs(z * 20 - Math.round(z * 20)) < 1e-6, at + ': a step of 0.05');
      t.assert(fits(row) || z === 0.6, at + ': fits');
      if (z > 0.6 && z < 0.95) {
        row.firstChild.style.transform = 'scale(' + (z + 0.05) + ')';
        t.assert(!fits(row), at + ': the step before did not fit');
      }
    });
    var strip = draw('hud', longData, [1440, 1080]).q('[data-part="strip"]').getBoundingClientRect();
    t.assert(strip.width <= 860 + 0.5 && Math.abs(strip.left + strip.width / 2 - 720) < 1, 'the strip at 4:3: ' + strip.width);
    var short = draw('hud', preset(true), WIDE).q('[data-part="strip"] .pr-fit');
    t.equal(zoomOf(short), 1, 'a row that fits keeps its size');
    clearHosts();
  });
});

pageTest.test('the TikTok looks keep their texts out of the zones the app draws over', function (t) {
  return styles().then(function () {
    var zones = StreamGeom.GEOM.zones;
    var names = Object.keys(zones);
    ['floating', 'split', 'bignum'].forEach(function (look) {
      [true, false].forEach(function (live) {
        var d = draw(look, preset(live), TALL);
        var box = d.host.getBoundingClientRect();
        d.all('.pr-box:not(.pr-cam):not(.pr-game) *').forEach(function (n) {
          if (n.children.length || !n.textContent) return;
          var r = n.getBoundingClientRect();
          var x = r.left - box.left;
          var y = r.top - box.top;
          names.forEach(function (z) {
            var a = zones[z];
            var hit = x < a.x + a.w && a.x < x + r.width && y < a.y + a.h && a.y < y + r.height;
            t.assert(!hit, look + (live ? ' live' : ' waiting') + ': "' + n.textContent + '" under ' + z);
          });
        });
      });
    });
    clearHosts();
  });
});

pageTest.test('a live panel with no rows yet waits rather than stand empty', function (t) {
  return styles().then(function () {
    var noLapData = frame(function (i) { return i === 4 ? { lap_dist_pct: -1 } : null; });
    var hud = draw('hud', preset(true, noLapData), WIDE);
    t.equal(hud.all('.pr-wait').map(function (w) { return w.closest('[data-part]').getAttribute('data-part'); }), ['rel']);
    t.equal(hud.all('[data-part="standings"] .pr-row').length, 9);
    var unplaced = frame(function () { return { position: 0, class_position: 0 }; });
    var tv = draw('tv', preset(true, unplaced), WIDE);
    t.equal(tv.all('.pr-wait').map(function (w) { return w.closest('[data-part]').getAttribute('data-part'); }), ['tower']);
    clearHosts();
  });
});
