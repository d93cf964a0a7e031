// modules: runtime/theme.js runtime/colors_shared.js runtime/registry_shared.js runtime/cells_shared.js runtime/flags_shared.js table/grid_pick.js table/grid_render.js runtime/i18n.js
// The table engine drawing in an overlay window: fitting under a width limit, the
// Driver column's slow shrink, header labels, the spare track, wrapped chip bars, the
// grouped pit cell, text from outside drawn as text, and a panel drawn again showing
// what a fresh one shows.

function panelStyles() {
  return pageTest.styles(['table/grid_panel.css']);
}

function freshPanel() {
  var old = document.getElementById('grid-under-test');
  if (old) old.remove();
  var p = otherPanel();
  p.id = 'grid-under-test';
  return p;
}

// A panel beside the one under test, set up the same way.
function otherPanel() {
  var p = document.createElement('div');
  p.style.position = 'absolute';
  p.style.left = '0';
  p.style.top = '0';
  p.style.zIndex = '5';
  document.body.appendChild(p);
  OmbrikGrid.setVars(p, OmbrikGrid.cssVars(OmbrikTheme.resolve({}, 'shared', null, OmbrikTokens.TOKENS), { bgOpacity: 86 }));
  return p;
}

function car(i, extra) {
  var c = {
    pos: String(i + 1), num: '#' + (i + 10), name: 'Alexander Maximilian Johnson-Smith ' + i,
    license: { text: 'A 4.12', cls: 'a' }, irating: { text: '3.4k', change: { dir: 'up', text: '+12' } },
    gap: '1.23', last_lap: '1:42.345', best_lap: '1:41.987', interval: '0.456', gap_leader: '12.345',
    team: 'Some Rather Long Team Name Racing', avg_five: '1:42.111', avg_ten: '1:42.222', incidents: '4x',
    pit_stops: '1', pos_gain: { text: '\u25B22', tone: 'gained' },
  };
  for (var k in extra || {}) c[k] = extra[k];
  return { kind: 'car', cells: c, classColor: '#FF5500', logoKey: '' };
}

function rows(n, extra) {
  var out = [];
  for (var i = 0; i < n; i++) out.push(car(i, extra));
  return out;
}

var WIDE = ['pos', 'num', 'name', 'license', 'irating', 'gap', 'last_lap', 'best_lap', 'interval', 'gap_leader',
  'avg_five', 'incidents', 'pit_stops', 'pos_gain'];

function view(o) {
  var v = { columns: WIDE, rows: rows(6), showColumnNames: true, combine: { combine_lic_ir: false }, styles: {}, now: 1000000 };
  for (var k in o || {}) v[k] = o[k];
  return v;
}

pageTest.test('a 900 px table under a 700 px cap tries levels 1 to 3, then shrinks the Driver column, then clips', function (t) {
  return panelStyles().then(function () {
    var p = freshPanel();
    var free = OmbrikGrid.draw(document, p, view({ fitDelayMs: 0 }), {});
    t.assert(free.need > 850 && free.level === 0 && !free.shrunk && !free.clipped, 'the table needs ' + free.need + ' px unlimited');

    p = freshPanel();
    var r = OmbrikGrid.draw(document, p, view({ maxWidth: 700, fitDelayMs: 0 }), {});
    t.equal(r.level, 3, 'every level was tried');
    t.assert(p.classList.contains('rv-tight') && p.classList.contains('rv-small'), 'tighter spacing and small icons');
    t.equal(p.querySelector('.rv-th .rv-k-avg_five .rv-hl').getAttribute('data-full'), 'Avg5', 'short column names from level 2');
    t.assert(r.shrunk && !r.clipped, 'the Driver column gave up the difference: ' + JSON.stringify(r));
    t.assert(r.nameW >= 60 && r.nameW < free.nameW, 'the Driver column is ' + r.nameW);
    t.equal(r.width, 700);
    var name = p.querySelector('.rv-row .rv-name');
    t.assert(name.scrollWidth > name.clientWidth, 'names end in an ellipsis');
    t.equal(getComputedStyle(name).textOverflow, 'ellipsis');
    t.assert(Math.abs(p.getBoundingClientRect().width - 700) < 1, 'the panel is ' + p.getBoundingClientRect().width);

    p = freshPanel();
    var all = OmbrikGrid.ALL.filter(function (c) { return c !== 'name'; }).concat(['name']);
    var c = OmbrikGrid.draw(document, p, view({ columns: all, maxWidth: 700, fitDelayMs: 0 }), {});
    t.assert(c.shrunk && c.clipped, 'still too wide with a 60 px Driver column: ' + JSON.stringify(c));
    t.equal(c.nameW, 60);
    t.equal(c.width, 700);
    t.assert(Math.abs(p.getBoundingClientRect().width - 700) < 1, 'clipped at 700');
  });
});

pageTest.test('a shorter name shrinks the Driver column only after 10 s; a longer one widens it at once', function (t) {
  return panelStyles().then(function () {
    var p = freshPanel();
    var cols = ['pos', 'name', 'gap'];
    var named = function (name, now) {
      var rs = rows(3);
      rs[1].cells.name = name;
      rs[0].cells.name = rs[2].cells.name = 'Al';
      return OmbrikGrid.draw(document, p, view({ columns: cols, rows: rs, now: now }), {});
    };
    var t0 = 5000000;
    var wide = named('Bartholomew Featherstonehaugh', t0).nameW;
    var other = document.createElement('div');
    document.body.appendChild(other);
    var narrowWant = OmbrikGrid.draw(document, other, view({ columns: cols, rows: rows(3, { name: 'Al' }), now: t0 }), {}).nameW;
    other.remove();
    t.assert(narrowWant < wide, 'a short name wants less room');
    t.equal(named('Al', t0 + 1000).nameW, wide, 'kept when the name just got shorter');
    t.equal(named('Al', t0 + 10999).nameW, wide, 'kept for 10 s');
    t.equal(named('Al', t0 + 11000).nameW, narrowWant, 'shrunk after 10 s');
    var longer = named('Bartholomew Featherstonehaugh-Smythe', t0 + 11001).nameW;
    t.assert(longer > wide, 'a longer name widens it at once: ' + longer + ' after ' + wide);
  });
});

pageTest.test('a header label wider than its column shows the short label, the shortest, then nothing', function (t) {
  return panelStyles().then(function () {
    var p = freshPanel();
    var rs = rows(3);
    rs.forEach(function (r) {
      r.cells.avg_five = 'Avg55';
      r.cells.avg_ten = 'A55';
      r.cells.pos_gain = '.';
    });
    OmbrikGrid.draw(document, p, view({ columns: ['pos', 'name', 'avg_five', 'avg_ten', 'pos_gain'], rows: rs, styles: { pos_gain: 'plain' } }), {});
    function label(col) { return p.querySelector('.rv-th .rv-k-' + col + ' .rv-hl'); }
    function widths(col) {
      return [p.querySelector('.rv-th .rv-k-' + col).getBoundingClientRect().width,
        p.querySelector('.rv-row .rv-k-' + col).getBoundingClientRect().width];
    }
    t.equal(label('avg_five').textContent, 'Avg5');
    t.equal(label('avg_ten').textContent, 'A10');
    t.equal(label('pos_gain').textContent, '', 'no label fits');
    t.assert(p.querySelector('.rv-th .rv-k-pos_gain').title.indexOf('Positions +/\u2212') >= 0, 'the hover keeps the full name');
    ['avg_five', 'avg_ten', 'pos_gain'].forEach(function (col) {
      var w = widths(col);
      t.equal(w[0], w[1], col + ': the column never widens for its label');
      var data = p.querySelector('.rv-row .rv-k-' + col + ' .rv-t');
      t.assert(w[1] <= data.getBoundingClientRect().width + 2, col + ' is as wide as its data');
    });
  });
});

pageTest.test('a panel forced wider than its columns puts the spare width into an empty last track', function (t) {
  return panelStyles().then(function () {
    var p = freshPanel();
    var r = OmbrikGrid.draw(document, p, view({ columns: ['pos', 'name', 'irating'], styles: { irating: 'pill' }, minWidth: 700 }), {});
    t.assert(r.width < 700, 'the columns need ' + r.width);
    t.assert(Math.abs(p.getBoundingClientRect().width - 700) < 1, 'the panel is 700 wide');
    t.assert(/minmax\(0(px)?, ?1fr\)$/.test(p.style.getPropertyValue('--cols')), 'an empty track after the last column');
    var cell = p.querySelector('.rv-row .rv-k-irating');
    var pill = cell.querySelector('.rv-pill');
    var planned = parseFloat(p.style.getPropertyValue('--cols').split(' ')[2]);
    t.assert(Math.abs(cell.getBoundingClientRect().width - planned) < 1, 'the last column keeps its planned width');
    t.assert(pill.getBoundingClientRect().width <= planned + 0.5, 'the pill keeps its own width');
    t.assert(p.getBoundingClientRect().right - cell.getBoundingClientRect().right > 300, 'the spare width is after it');
  });
});

pageTest.test('a wrapping header switches to short chip labels, then to two balanced rows', function (t) {
  return panelStyles().then(function () {
    var p = freshPanel();
    var labels = ['Session', 'To go', 'Track', 'SOF', 'Lap', 'Time', 'Flag', 'Inc', 'P'];
    var header = labels.map(function (l, i) {
      return { id: l === 'P' ? 'hdr_pos' : 'hdr_' + i, label: l, value: l === 'Track' ? 'Circuit of the Long Name' : 'Value ' + i };
    });
    var r = OmbrikGrid.draw(document, p, view({ columns: ['pos', 'name', 'gap'], rows: rows(2, { name: 'Al' }), header: header, minWidth: 760 }), {});
    t.assert(r.shortHdr, 'short labels were tried');
    var bar = p.querySelector('.rv-head');
    var shown = Array.prototype.map.call(bar.querySelectorAll('.rv-chip-l'), function (n) { return n.textContent; });
    t.equal(shown.slice(0, 3), ['Ses', 'Left', 'Trk']);
    t.equal(shown[shown.length - 1], 'Position', 'P is written in full in a chip');
    t.assert(bar.classList.contains('rv-bal'), 'two balanced rows: ' + bar.className + ' ' + bar.offsetHeight + ' ' + bar.scrollWidth + '/' + bar.clientWidth +
      ' ' + Array.prototype.map.call(bar.children, function (c) { return c.offsetTop + ':' + c.offsetWidth; }).join(','));
    var chips = bar.querySelectorAll('.rv-chip');
    var half = Math.ceil(chips.length / 2);
    for (var i = 1; i < chips.length; i++) {
      t.equal(chips[i].offsetTop === chips[0].offsetTop, i < half, 'chip ' + i + ' row');
    }
    t.equal(chips[half].offsetLeft, chips[0].offsetLeft, 'the second row starts at the left');
  });
});

// The Standings' default header wraps into two rows of short labels: a clock ticking in
// it must neither rebuild the bar nor try the full labels again.
pageTest.test('a balanced header whose digits alone changed keeps its bar, its rows and its short labels, unread', function (t) {
  var lr = layoutReads();
  return panelStyles().then(function () {
    var p = freshPanel();
    function header(clock) {
      return ['Session', 'To go', 'Track', 'SOF', 'Lap', 'Time', 'Flag', 'Inc', 'P'].map(function (l, i) {
        return { id: l === 'P' ? 'hdr_pos' : 'hdr_' + i, label: l, value: l === 'Time' ? clock : l === 'Track' ? 'Circuit of the Long Name' : 'Value ' + i };
      });
    }
    var v = view({ columns: ['pos', 'name', 'gap'], rows: rows(2, { name: 'Al' }), header: header('12:34'), minWidth: 760 });
    OmbrikGrid.draw(document, p, v, {});
    var bar = p.querySelector('.rv-head');
    t.assert(bar.classList.contains('rv-bal'), 'balanced first: ' + bar.className);
    var before = bar.outerHTML;
    lr.spy();
    var cases = [['the same header', '12:34'], ['the clock one second on', '12:35'], ['the clock again', '12:36']];
    try {
      cases.forEach(function (c) {
        v.header = header(c[1]);
        var r = OmbrikGrid.draw(document, p, v, {});
        t.assert(r.shortHdr, c[0] + ': short labels');
        t.assert(p.querySelector('.rv-head') === bar, c[0] + ': the same bar element');
      });
    } finally {
      lr.unspy();
    }
    t.equal(lr.n, 0, 'layout reads while only digits changed');
    t.equal(bar.outerHTML, before.replace('12:34', '12:36'), 'the bar as it was, with the new time');
    var q = otherPanel();
    OmbrikGrid.draw(document, q, v, {});
    t.equal(bar.outerHTML, q.querySelector('.rv-head').outerHTML, 'as a fresh panel draws it');
    q.remove();
    p.remove();
  });
});

pageTest.test('with the grouped pit cell, a car on pit road shows PIT there and nothing in Status', function (t) {
  return panelStyles().then(function () {
    var cols = ['pos', 'name', 'status', 'pit_lap', 'pit_time'];
    var inPit = { status: { text: 'PIT', kind: 'pit' }, pit_lap: { text: 'L12', live: true }, pit_time: { text: '12.3', live: true } };
    var cases = [
      [{ combine_pit: true }, true],
      [{ combine_pit: false }, false],
    ];
    cases.forEach(function (c) {
      var p = freshPanel();
      OmbrikGrid.draw(document, p, view({ columns: cols, rows: [car(0, inPit)], combine: c[0], flashPit: true }), {});
      var status = p.querySelector('.rv-row .rv-k-status');
      var pit = p.querySelector('.rv-row .rv-k-pit');
      if (c[1]) {
        t.equal(status.textContent, '', 'the Status cell stays empty');
        t.assert(pit && pit.textContent.indexOf('PIT') === 0, 'PIT leads the pit cell: ' + (pit && pit.textContent));
        t.assert(pit.querySelector('.rv-flash'), 'a live pit cell pulses');
      } else {
        t.equal(status.textContent, 'PIT', 'separate columns keep PIT in Status');
        t.assert(!pit, 'no grouped cell');
      }
    });
  });
});

// The alpha of a computed colour ("rgb(...)" is 1, "rgba(..., a)" is a).
function alphaOf(colour) {
  var m = /rgba\([^,]+,[^,]+,[^,]+,\s*([0-9.]+)\)/.exec(colour);
  return m ? Math.round(Number(m[1]) * 1000) / 1000 : /^rgb\(/.test(colour) ? 1 : null;
}

pageTest.test('row background and divider opacity fade the rows\' backgrounds and lines, never their text', function (t) {
  return panelStyles().then(function () {
    // [rowOpacity, dividerOpacity, alternate row tint alpha, class tint opacity, divider alpha]
    var cases = [
      [100, 0, 0.035, 0.22, 0],
      [50, 100, 0.018, 0.11, 1],
      [0, 40, 0, 0, 0.4],
    ];
    cases.forEach(function (c) {
      var p = freshPanel();
      var rs = rows(3);
      rs[1].tint = true;
      OmbrikGrid.draw(document, p, view({ rows: rs, rowOpacity: c[0], dividerOpacity: c[1], tint: { on: true, pct: 22 } }), {});
      var lines = p.querySelectorAll('.rv-row:not(.rv-sizer)');
      var what = 'row ' + c[0] + ' %, divider ' + c[1] + ' %: ';
      t.equal(Array.prototype.map.call(lines, function (r) { return getComputedStyle(r).opacity; }), ['1', '1', '1'],
        what + 'the text is drawn in full');
      t.assert(lines[1].classList.contains('rv-alt'), what + 'the second row is the alternate one');
      // Colours keep their alpha in 1/255 steps.
      var near = function (got, want, label) { t.assert(got !== null && Math.abs(got - want) < 0.004, label + ': ' + got); };
      near(alphaOf(getComputedStyle(lines[1]).backgroundColor), c[2], what + 'alternate row tint');
      near(Number(getComputedStyle(lines[1].querySelector('.rv-tintbg')).opacity), c[3], what + 'class tint');
      near(alphaOf(getComputedStyle(lines[0]).borderBottomColor), c[4], what + 'divider line');
    });
  });
});

pageTest.test('names, teams, class titles and notices from outside are drawn as plain text', function (t) {
  return panelStyles().then(function () {
    var evil = '<img src=x onerror="window.__pwned=1">';
    var p = freshPanel();
    var rs = rows(2, { name: evil, team: evil });
    rs.unshift({ kind: 'classhdr', title: evil, count: 2 });
    OmbrikGrid.draw(document, p, view({ columns: ['pos', 'name', 'team'], rows: rs }), {});
    t.equal(p.querySelector('.rv-row .rv-name').textContent, evil);
    t.equal(p.querySelector('.rv-row .rv-team').textContent, evil);
    t.equal(p.querySelector('.rv-ch-title').textContent, evil);
    t.equal(p.querySelector('.rv-ch-count').textContent, '2 cars');
    t.equal(p.querySelectorAll('img').length, 0, 'no element made from the text');
    var q = freshPanel();
    var r = OmbrikGrid.draw(document, q, view({ notice: evil }), {});
    t.equal([r.width, r.need], [0, 0]);
    t.equal(q.querySelector('.rv-notice').textContent, evil);
    t.equal(q.querySelectorAll('img').length, 0);
    return new Promise(function (resolve) { setTimeout(resolve, 0); }).then(function () {
      t.equal(window.__pwned, undefined);
    });
  });
});

pageTest.test('a logo is an image source only; a make without a file or with a broken picture shows the neutral mark', function (t) {
  return panelStyles().then(function () {
    var p = freshPanel();
    var png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
    var rs = [car(0, { logo: 'Acme' }), car(1, { logo: 'Zed' }), car(2, { logo: 'Broken' })];
    rs[0].logoKey = 'acme';
    rs[1].logoKey = 'zed';
    rs[2].logoKey = 'broken';
    OmbrikGrid.draw(document, p, view({ columns: ['pos', 'logo', 'name'], rows: rs }), { acme: png, broken: 'data:image/png;base64,AAAA' });
    var cells = p.querySelectorAll('.rv-row .rv-k-logo');
    t.equal(cells[0].querySelector('img.rv-logo').getAttribute('src'), png);
    t.assert(cells[1].querySelector('svg.rv-mark'), 'no file: the neutral mark');
    return pageTest.waitFor(function () { return cells[2].querySelector('svg.rv-mark'); }, 5000, 'the broken picture replaced');
  });
});

// What a panel shows: its classes, its own style, and everything in it.
function picture(p) {
  var decl = p.style.cssText.split(';').map(function (x) { return x.trim(); }).filter(Boolean).sort();
  return { classes: Array.prototype.slice.call(p.classList).sort().join(' '), style: decl.join('; '), html: p.innerHTML };
}

function firstDiff(a, b) {
  var i = 0;
  while (i < a.length && a[i] === b[i]) i++;
  return i + ': ' + JSON.stringify(a.slice(Math.max(0, i - 80), i + 80)) + ' vs ' + JSON.stringify(b.slice(Math.max(0, i - 80), i + 80));
}

pageTest.test('a panel drawn again after each change shows what a fresh panel shows', function (t) {
  return panelStyles().then(function () {
    var png = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
    var logos = {};
    var rs = rows(8, { pit_lap: 'L4', pit_time: '24.1', flag: 'de' });
    rs.forEach(function (r, i) {
      r.logoKey = ['acme', 'zed'][i % 2];
      r.cells.logo = r.logoKey;
      r.tint = i % 3 === 0;
    });
    rs[5].kind = 'me';
    var v = view({
      columns: ['class_color', 'pos', 'num', 'logo', 'name', 'flag', 'status', 'license', 'irating', 'gap', 'last_lap', 'interval',
        'pit_lap', 'pit_time'],
      rows: rs, styles: { irating: 'pill', license: 'pill' }, combine: { combine_pit: true, combine_lic_ir: true }, fitDelayMs: 0,
      flashPit: true, highlight: true, sizer: { change: true },
      header: [{ id: 'hdr_session', label: 'Session', value: 'Race' }, { id: 'hdr_pos', label: 'P', value: '3/8' }],
      footer: [{ id: 'ftr_best', label: 'Best', value: '1:41.987' }],
    });
    var steps = [
      ['the first draw', function () {}],
      ['the same view again', function () {}],
      ['new times, one much longer', function () {
        rs.forEach(function (r, i) { r.cells.gap = (i * 1.5 + 0.25).toFixed(2); });
        rs[2].cells.last_lap = '12:42.345';
      }],
      ['the long time gone again', function () { rs[2].cells.last_lap = '1:42.345'; }],
      ['two cars trade places', function () {
        var x = rs[1];
        rs[1] = rs[2];
        rs[2] = x;
      }],
      ['a car on pit road', function () {
        rs[3].pit = true;
        rs[3].cells.status = { text: 'PIT', kind: 'pit' };
        rs[3].cells.pit_time = { text: '3.2', live: true };
      }],
      ['a penalty over a number, a tow mark, a lapped car', function () {
        rs[4].penalty = 'black';
        rs[6].towMark = true;
        rs[7].lap = 'behind';
      }],
      ['your row moves', function () {
        rs[5].kind = 'car';
        rs[0].kind = 'me';
      }],
      ['a class header shifts the alternate rows', function () { rs.splice(2, 0, { kind: 'classhdr', title: 'GT3', count: 6 }); }],
      ['a car leaves and two join', function () {
        rs.pop();
        rs.push(car(20), car(21, { name: 'Al' }));
      }],
      ['an empty row', function () { rs.push({ kind: 'empty' }); }],
      ['a logo arrives', function () { logos.acme = png; }],
      ['a class colour changes', function () { rs[1].classColor = '#00FF88'; }],
      ['a header chip changes', function () { v.header[0].value = 'Qualifying'; }],
      ['a stronger row tint, number badges, no highlight', function () {
        v.tint = { pct: 40 };
        v.numBadge = true;
        v.highlight = false;
      }],
      ['the license as plain text, pills solid', function () {
        v.styles = { irating: 'pill', license: 'plain' };
        v.pillStyle = 'solid';
      }],
      ['a width cap that takes every fit level', function () { v.maxWidth = 420; }],
      ['a wider cap', function () { v.maxWidth = 640; }],
      ['no cap', function () { v.maxWidth = 0; }],
    ];
    var kept = freshPanel();
    steps.forEach(function (s) {
      s[1]();
      var got = OmbrikGrid.draw(document, kept, v, logos);
      var fresh = otherPanel();
      var want = OmbrikGrid.draw(document, fresh, v, logos);
      var a = picture(kept);
      var b = picture(fresh);
      fresh.remove();
      t.equal(got, want, s[0] + ': the fit');
      t.equal(a.classes, b.classes, s[0] + ': the panel classes');
      t.equal(a.style, b.style, s[0] + ': the panel variables');
      t.assert(a.html === b.html, s[0] + ': the drawing differs at ' + firstDiff(a.html, b.html));
    });
  });
});

pageTest.test('rows whose gap numbers move every frame keep their lines; only the gap texts change', function (t) {
  return panelStyles().then(function () {
    var rs = rows(5);
    var v = view({ columns: ['pos', 'name', 'gap'], rows: rs, showColumnNames: false });
    function frame(n) {
      rs.forEach(function (r, i) {
        r.gapS = i + n / 10;
        r.gapSigned = -(i + n / 10);
        r.delta = (i + n / 10) / 100;
        r.lapsRel = n % 2;
        r.cells.gap = (i + n / 10).toFixed(1);
      });
    }
    var panel = freshPanel();
    frame(1);
    OmbrikGrid.draw(document, panel, v, {});
    var lines = Array.prototype.slice.call(panel.querySelectorAll('.rv-row:not(.rv-sizer)'));
    frame(2);
    OmbrikGrid.draw(document, panel, v, {});
    var after = Array.prototype.slice.call(panel.querySelectorAll('.rv-row:not(.rv-sizer)'));
    t.equal(after.length, 5);
    t.assert(after.every(function (l, i) { return l === lines[i]; }), 'the same line elements');
    t.equal(after.map(function (l) { return l.querySelector('.rv-k-gap').textContent; }), ['0.2', '1.2', '2.2', '3.2', '4.2']);
    panel.remove();
  });
});

// Digits are drawn at one width: a gap or a header clock whose digits alone changed
// costs no layout read, and one that gained a digit is read and widens its column as a
// fresh panel's would.
// Counts the layout reads (element rectangles and heights) made between spy() and unspy().
function layoutReads() {
  var r = { n: 0 };
  var gbcr = Element.prototype.getBoundingClientRect;
  var oh = Object.getOwnPropertyDescriptor(HTMLElement.prototype, 'offsetHeight');
  r.spy = function () {
    Element.prototype.getBoundingClientRect = function () { r.n += 1; return gbcr.call(this); };
    Object.defineProperty(HTMLElement.prototype, 'offsetHeight', { configurable: true, get: function () { r.n += 1; return oh.get.call(this); } });
  };
  r.unspy = function () {
    Element.prototype.getBoundingClientRect = gbcr;
    Object.defineProperty(HTMLElement.prototype, 'offsetHeight', oh);
  };
  return r;
}

pageTest.test('a value whose digits alone changed is not read again; one more digit widens its column', function (t) {
  var lr = layoutReads();
  var spy = lr.spy;
  var unspy = lr.unspy;
  return panelStyles().then(function () {
    var v = view({ columns: ['pos', 'name', 'gap'], header: [{ id: 'hdr_clock', label: 'Time', value: '12:34' }] });
    function gaps(text) { v.rows.forEach(function (r) { r.cells.gap = text; }); }
    var p = freshPanel();
    gaps('9.8');
    OmbrikGrid.draw(document, p, v, {});
    spy();
    gaps('9.9');
    v.header = [{ id: 'hdr_clock', label: 'Time', value: '12:35' }];
    OmbrikGrid.draw(document, p, v, {});
    unspy();
    t.equal(lr.n, 0, 'layout reads for a digits-only change');
    var narrow = p.style.getPropertyValue('--cols');
    gaps('10.0');
    OmbrikGrid.draw(document, p, v, {});
    t.assert(p.style.getPropertyValue('--cols') !== narrow, 'the gap column widened: ' + p.style.getPropertyValue('--cols'));
    var q = otherPanel();
    OmbrikGrid.draw(document, q, v, {});
    t.equal(p.style.getPropertyValue('--cols'), q.style.getPropertyValue('--cols'), 'as a fresh panel draws it');
    t.equal(p.querySelector('.rv-head .rv-chip-v').textContent, '12:35');
    q.remove();
    p.remove();
  }).then(unspy, function (e) { unspy(); throw e; });
});

pageTest.test('widths read while the panel is hidden are read again once it shows', function (t) {
  return panelStyles().then(function () {
    var v = view({ columns: ['pos', 'name', 'gap', 'last_lap'], fitDelayMs: 0 });
    var p = freshPanel();
    OmbrikGrid.draw(document, p, v, {});
    p.style.display = 'none';
    v.rows.forEach(function (r) { r.cells.gap = '123.45'; });
    OmbrikGrid.draw(document, p, v, {});
    p.style.display = '';
    var got = OmbrikGrid.draw(document, p, v, {});
    var q = otherPanel();
    var want = OmbrikGrid.draw(document, q, v, {});
    t.equal(got, want);
    t.equal(p.style.getPropertyValue('--cols'), q.style.getPropertyValue('--cols'));
    q.remove();
  });
});

pageTest.test('in Spanish a changed cell still returns to its English text', function (t) {
  var p;
  var v = view({ columns: ['pos', 'name', 'joker'], rows: rows(2, { joker: 'Memory' }) });
  function joker() { return p.querySelector('.rv-row .rv-k-joker').textContent; }
  // Each value is drawn over the one before it: what it shows in Spanish, then in English.
  var steps = [['Memory', 'Memoria', 'Memory'], ['12', '12', '12'], ['Memory', 'Memoria', 'Memory']];
  return panelStyles().then(function () {
    p = freshPanel();
    window.OmbrikI18n.start({ window: window, document: document, location: { search: '?lang=es', protocol: 'ombrik:' } });
    return steps.reduce(function (prev, s) {
      return prev.then(function () { return window.OmbrikI18n.setLang('es'); }).then(function (lang) {
        t.equal(lang, 'es');
        v.rows[0].cells.joker = s[0];
        OmbrikGrid.draw(document, p, v, {});
        t.equal(joker(), s[1], s[0] + ' in Spanish');
        return window.OmbrikI18n.setLang('en');
      }).then(function () {
        t.equal(joker(), s[2], s[0] + ' back in English');
      });
    }, Promise.resolve());
  });
});

// The first shadow's spread of a chase row: 0 at rest, 40 px at the pulse's peak.
function chaseSpread(line) {
  var m = /0px 0px 0px ([\d.]+)px inset/.exec(getComputedStyle(line).boxShadow);
  return m ? Math.round(parseFloat(m[1]) * 100) / 100 : null;
}

pageTest.test('pulses follow the clock: each draw sets them to its time, and between draws they keep moving', function (t) {
  return panelStyles().then(function () {
    var p = freshPanel();
    var rs = rows(3);
    rs[1].chase = 'ahead';
    var cycle = 1400 * 1000000;
    // Steps of a twelfth of the cycle: at rest, two steps up, the peak, the last step down.
    [[cycle + 50, 0], [cycle + 300, 13.33], [cycle + 770, 40], [cycle + 1350, 6.67]].forEach(function (c) {
      OmbrikGrid.draw(document, p, view({ columns: ['pos', 'name', 'gap'], rows: rs, now: c[0] }), {});
      var line = p.querySelector('.rv-chase');
      t.assert(line, 'the chase row pulses');
      t.equal(chaseSpread(line), c[1], 'spread at ' + (c[0] - cycle) + ' ms of the cycle');
    });
    // No more draws: the page's clock moves the pulse on by itself.
    OmbrikGrid.draw(document, p, view({ columns: ['pos', 'name', 'gap'], rows: rs, now: Date.now() }), {});
    var line = p.querySelector('.rv-chase');
    var seen = {};
    return t.waitFor(function () {
      seen[chaseSpread(line)] = true;
      return Object.keys(seen).length >= 3;
    }, 5000, 'three steps of the pulse without a draw');
  });
});
