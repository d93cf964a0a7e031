// modules: stream/stream_layout.js stream/stream_layout_ui.js
// The "Layout regions" card on a stand-in of the shared settings page: what each control
// saves into the page's own section (the 16:9 column through its box keys), what it
// refuses, and what the card says.

var L = OmbrikStreamLayout;

function fakeApi(section) {
  var saved = [];
  var cur = section;
  return {
    saved: saved,
    cur: function () { return cur; },
    change: function (next) { saved.push(next); return Promise.resolve(true); },
    toggle: function (on, fn) {
      var i = document.createElement('input');
      i.type = 'checkbox';
      i.checked = on;
      i.addEventListener('change', function () { fn(i.checked); });
      return i;
    }
  };
}

function sectionOf(family, raw) {
  var base = { layout: 'classic', features: { allow_over_gameplay: false } };
  if (family !== 'tiktok') {
    base.right_boxes = 3;
    base.boxes = [{ kind: 'standings', cols: ['pos'] }, { kind: 'session' }, { kind: 'laps' }];
    base.el_size = {};
  }
  var r = Object.assign(base, raw);
  return L.fixSection(family, Object.assign({}, r), r);
}

function card(family, raw) {
  var api = fakeApi(sectionOf(family, raw));
  var box = document.body.appendChild(document.createElement('section'));
  OmbrikStreamLayoutUI.section(family === 'tiktok' ? 'tiktok' : 'stream_overlays').build(box, api);
  return { api: api, box: box, q: function (s) { return box.querySelector(s); } };
}

function click(n) { n.click(); }
function pick(sel, value) {
  sel.value = value;
  sel.dispatchEvent(new Event('change'));
}
function optionTexts(sel) { return Array.prototype.map.call(sel.options, function (o) { return [o.value, o.textContent, o.disabled]; }); }

var TWO = { classic: { right: { split: 2, boxes: [{ el: 'battle' }, { el: 'relative' }] } } };

pageTest.test('each control saves into its own page\'s section, or is refused', function (t) {
  // [what, family, saved section, action, read of the saves, expected]
  var rows = [
    ['the dock split in 3 gets its defaults', 'stream', {}, function (c) { click(c.q('#sl-stream-dock-split3')); },
      function (s) { return [s.length, s[0].regions.classic.dock.boxes.map(function (b) { return b.el; }), s[0].right_boxes]; },
      [1, ['raceinfo', 'irating', 'delta'], 3]],
    ['a column box goes to the page\'s box keys', 'stream', {}, function (c) { pick(c.q('#sl-stream-column-1-el'), 'wind'); },
      function (s) { return [s[0].boxes[1], s[0].boxes[0].cols, s[0].regions]; }, [{ kind: 'wind' }, ['pos'], {}]],
    ['the column back to single', 'stream', { right_boxes: 1, boxes: [{ kind: 'chat' }] },
      function (c) { click(c.q('#sl-stream-column-single')); },
      function (s) { return [s[0].right_boxes, s[0].boxes.map(function (b) { return b.kind; })]; },
      [3, ['standings', 'session', 'laps']]],
    ['the switch on the 16:9 page ends the legacy rule', 'stream', { title: 'x' },
      function (c) { var i = c.q('#sl-stream-over input'); i.checked = true; i.dispatchEvent(new Event('change')); },
      function (s) { return [s[0].features.allow_over_gameplay, s[0].allow_over_gameplay_legacy]; }, [true, false]],
    ['a preset on TikTok', 'tiktok', {}, function (c) { click(c.q('#sl-tiktok-preset-chat')); },
      function (s) { return Object.keys(s[0].regions.classic).map(function (k) { return k + ' ' + s[0].regions.classic[k].split; }); },
      ['right 1', 'strip 3']],
    ['reset look', 'tiktok', { regions: TWO }, function (c) { click(c.q('#sl-tiktok-reset')); },
      function (s) { return s[0].regions; }, {}],
    ['a saved layout that needs the switch changes nothing', 'tiktok',
      { custom_layouts: [{ name: 'Over', regions: { right: { split: 1, boxes: [{ el: 'wind' }] } }, over: true }] },
      function (c) { click(c.q('#sl-tiktok-apply')); },
      function (s, c) { return [s.length, c.q('.sl-msg').textContent]; }, [0, OmbrikStreamLayoutUI.NEEDS_SWITCH]],
    ['save my layout', 'tiktok', { regions: TWO }, function (c) { c.q('#sl-tiktok-name').value = ' Night <race> '; click(c.q('#sl-tiktok-save')); },
      function (s) { return [s[0].custom_layouts[0].name, s[0].custom_layouts[0].regions.right.split]; }, ['Night race', 2]],
  ];
  rows.forEach(function (r) {
    var c = card(r[1], r[2]);
    try {
      r[3](c);
      t.equal(r[4](c.api.saved, c), r[5], r[0]);
    } finally {
      c.box.remove();
    }
  });
});

pageTest.test('the card shows what fits: greyed splits, the picker, a fallen-back box, the table and the verdict', function (t) {
  var c = card('tiktok', { regions: { classic: { right: { split: 2, boxes: [{ el: 'header' }, { el: 'relative' }] } } } });
  try {
    t.equal([c.q('#sl-tiktok-right-split2').disabled, c.q('#sl-tiktok-right-split3').disabled,
      c.q('#sl-tiktok-strip-split3').disabled], [false, true, false], 'the right region cannot split in 3');
    var picker = c.q('#sl-tiktok-right-1-el');
    var opts = optionTexts(picker);
    t.equal(opts.filter(function (o) { return o[0] === 'relative' || o[0] === 'header'; }),
      [['relative', 'Relative \u00b7 68 %', false], ['header', 'Header \u00b7 too small here', true]]);
    t.equal(opts.some(function (o) { return o[0] === 'session'; }), false, 'no 16:9 parts on TikTok');
    var search = c.q('#sl-tiktok-right-1-search');
    search.value = 'GHOST';
    search.dispatchEvent(new Event('input'));
    t.equal(optionTexts(picker).map(function (o) { return o[0]; }), ['relative', 'tm_ribbon'], 'search, the current one kept');
    search.value = '';
    pick(c.q('#sl-tiktok-right-1-cat'), 'stream');
    t.equal(optionTexts(picker).map(function (o) { return o[0]; }), ['relative', 'chat', 'radio', 'heartrate'], 'by category');
    t.equal(c.api.saved.length, 0, 'filtering saves nothing');
    t.equal(c.q('#sl-tiktok-right-0 .sl-fell').textContent, OmbrikStreamLayoutUI.FELL, 'the box that fell back says so');
    t.equal(c.q('#sl-tiktok-right-1 .sl-fell'), null);
    t.equal(Array.prototype.map.call(c.box.querySelectorAll('#sl-tiktok-table .sl-line'), function (n) { return n.textContent; }), [
      'Right-side boxes \u00b7 Box 1 \u00b7 Standings \u00b7 68 %', 'Right-side boxes \u00b7 Box 2 \u00b7 Relative \u00b7 68 %',
      'Bottom strip \u00b7 Box 1 \u00b7 Race info \u00b7 100 %', 'Bottom strip \u00b7 Box 2 \u00b7 iRating \u00b7 100 %']);
    t.equal(c.q('#sl-tiktok-verdict').textContent, 'No overlap. Gameplay clear.');
  } finally {
    c.box.remove();
  }
  var hud = card('stream', { layout: 'hud' });
  try {
    t.equal([hud.box.querySelectorAll('.sl-region').length, hud.q('.sl-notclassic').textContent],
      [0, 'The regions belong to the Classic look. Pick Classic under Layout to change them.'], 'another look');
  } finally {
    hud.box.remove();
  }
});
