// modules: runtime/theme.js runtime/colors_shared.js runtime/visible_timers.js panel/panel_logic.js panel/panel_view.js
// The overlay panel page at rest: four polls a second that bring nothing new and the
// theme read again every few seconds leave the page alone (every written attribute or
// variable, even with its own value, has the page restyled and redrawn).

// The page's own elements, as panel.html lays them out, in a document of their own: the
// test overlay's page keeps its own clock ticking, which a watch over its document
// would count as a change whenever a slow run spans one of its ticks.
function panelPage() {
  var old = document.getElementById('panel-doc');
  if (old) old.remove();
  var frame = document.createElement('iframe');
  frame.id = 'panel-doc';
  document.body.appendChild(frame);
  var doc = frame.contentDocument;
  var wrap = doc.createElement('div');
  wrap.id = 'wrap';
  wrap.innerHTML = '<div id="panel"><div id="title"><span class="name">Overlays</span>' +
    '<button id="move-all" class="tb"></button><button id="hide-all" class="tb"></button>' +
    '<button id="options" class="tb"></button><button id="collapse" class="tb"></button>' +
    '<button id="close" class="tb"></button></div>' +
    '<div id="opts" hidden><input id="opt-start" type="checkbox"><input id="opt-autohide" type="checkbox"></div>' +
    '<div id="list"></div><div id="add-box"><button id="add"></button><div id="add-list" hidden></div></div></div>';
  doc.body.appendChild(wrap);
  return frame;
}

pageTest.test('polls and theme reads that bring nothing new change nothing on the page', function (t) {
  var frame = panelPage();
  var doc = frame.contentDocument;
  var model = JSON.stringify({
    overlays: [{ name: 'relative', title: 'Relative', state: 'running', real: 'on', enabled: true },
      { name: 'wind', title: 'Wind', state: 'stopped', real: 'off', enabled: false }],
    selected: 0, available: [], collapsed: false, auto_hide: false, at_start: true, auto_hide_keys: true, sig: 4
  });
  var calls = [];
  var timers = [];
  var panel = window.OmbrikPanel.create({
    document: doc,
    invoke: function (name, args) {
      calls.push(name);
      if (name === 'panel_state') return Promise.resolve(args && args.since === 4 ? '' : model);
      if (name === 'read_section') return Promise.resolve(JSON.stringify({ active: 'neon' }));
      return Promise.resolve(null);
    },
    setTimeout: setTimeout.bind(window),
    setInterval: function (fn, ms) { timers.push({ fn: fn, ms: ms }); return timers.length; },
    requestAnimationFrame: function (fn) { fn(); }
  });
  // One run of every timer the page set; one turn of the page's tasks later every answer is in.
  function round() {
    timers.forEach(function (x) { x.fn(); });
    return new Promise(function (r) { setTimeout(r, 0); });
  }
  var changes = [];
  var seen = new MutationObserver(function (list) { changes.push.apply(changes, list); });
  panel.start();
  return t.waitFor(function () { return doc.querySelectorAll('#list .row').length === 2; }, 5000, 'the rows').then(round)
    .then(function () {
      t.equal(timers.map(function (x) { return x.ms; }), [250, 3000], 'the poll and the theme read');
      t.equal(doc.documentElement.style.getPropertyValue('--c-accent'), '#FF2BD6', 'the theme is on the page');
      seen.observe(doc.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });
      return round();
    }).then(function () {
      t.equal(calls.filter(function (n) { return n === 'panel_fit'; }).length, 1, 'fitted once, for the one drawing');
      t.equal(changes.concat(seen.takeRecords()).map(function (m) {
        return m.type + ' ' + (m.target.id || m.target.className || m.target.nodeName) + ' ' + (m.attributeName || '');
      }), [], 'nothing on the page changed');
      seen.disconnect();
      frame.remove();
    });
});
