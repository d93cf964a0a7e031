// modules: runtime/theme.js runtime/colors_shared.js runtime/registry_shared.js runtime/cells_shared.js runtime/flags_shared.js runtime/fields_shared.js runtime/fields_tier_0159.js datablocks/datablocks_features.js datablocks/datablocks_logic.js datablocks/datablocks_session.js datablocks/datablocks_render.js runtime/feed_shared.js runtime/overlay_pause.js runtime/overlay_resize.js runtime/view_shared.js datablocks/datablocks_view.js
// A data block drawn in an overlay window: an idle block writes nothing, a changed value
// one text; text from the user stays text; the block window's loop fits the window only
// when the block's size changes and hides the block soon after frames stop.

function styles() { return pageTest.styles(['runtime/theme.css', 'table/table_page.css', 'datablocks/datablocks.css']); }

function box() {
  var p = document.createElement('div');
  p.style.cssText = 'position:absolute;left:0;top:0;';
  document.body.appendChild(p);
  return p;
}

function view(over) {
  return Object.assign({
    id: 'b1', field: 'lap', known: true, style: 'card', text: '12', unit: '', of: '/ 44', hot: '', empty: false,
    words: false, fast: false, second: null, icon: 'Lap', label: 'Lap', pct: 100, w: 150, h: 58
  }, over || {});
}

pageTest.test('an idle block writes nothing; one changed value is one write', function (t) {
  return styles().then(function () {
    var panel = box();
    var r = DataBlocksRender.create(document, panel);
    t.assert(r.update(view(), 1) > 0, 'the first draw builds the block');
    t.equal(r.update(view(), 1), 0, 'the same view again');
    t.equal(r.update(view({ text: '13' }), 1), 1, 'a new lap');
    t.equal(panel.querySelector('.db-text').textContent, '13');
    t.equal(r.update(view({ text: '13', pct: 200, w: 300, h: 116 }), 1), 1, 'the size alone');
    var rect = r.node().getBoundingClientRect();
    t.equal([Math.round(rect.width), Math.round(rect.height)], [300, 116]);
    t.equal(r.update(view({ text: '\u2014', empty: true, pct: 200, w: 300, h: 116 }), 1), 2, 'the dash and the faded mark');
    t.equal(getComputedStyle(panel.querySelector('.db-val')).opacity, '0.3');
    panel.remove();
  });
});

pageTest.test('a label and a value with markup are drawn as text', function (t) {
  var panel = box();
  var r = DataBlocksRender.create(document, panel);
  r.update(view({ label: '<img src=x onerror="window.__dbHit=1">', text: '<b>7</b>' }), 1);
  t.equal(panel.querySelectorAll('img, b').length, 0);
  t.equal(panel.querySelector('.db-label').textContent, '<img src=x onerror="window.__dbHit=1">');
  t.equal(panel.querySelector('.db-text').textContent, '<b>7</b>');
  t.equal(window.__dbHit, undefined);
  panel.remove();
});

pageTest.test('the window is fitted when the block\'s size changes, not with every value', function (t) {
  var section = { blocks: [{ id: 'b1', field: 'lap' }, { id: 'b2', field: 'laps_done', size_pct: 120 }] };
  var bridge = pageTest.overlayShell('datablocks', section, { overlay_fit: [800, 600] });
  var wrap = document.createElement('div');
  wrap.style.cssText = 'position:absolute;left:0;top:0;';
  var panel = document.createElement('div');
  panel.style.margin = '4px';
  wrap.appendChild(panel);
  document.body.appendChild(wrap);
  var WS = pageTest.feedSockets();
  var page = DataBlocksView.start({ invoke: bridge.invoke, WebSocket: WS, wrap: wrap, panel: panel, name: 'datablocks_b2' });
  var race = function (lap) {
    return { player_idx: 1, player_mode: 'in_car', session: { session_type: 'Race' }, cars: [{ idx: 1, position: 3, completed_laps: lap }] };
  };
  var text = function () { var n = panel.querySelector('.db-text'); return n ? n.textContent : null; };
  var n = 0;
  return t.waitFor(function () { return page.loop.state().ready; }, 10000, 'the settings').then(function () {
    WS.send(race(++n));
    return t.waitFor(function () { return text() === '1'; }, 5000, 'the first value');
  }).then(function () {
    return t.waitFor(function () { return bridge.named('overlay_fit').length === 1; }, 5000, 'one fit');
  }).then(function () {
    var fit = bridge.named('overlay_fit')[0].args;
    // 150 x 58 at 120 %: 180 x 70, with 4 px of margin and 12 px around.
    t.equal([fit.cssW, fit.cssH], [200, 90]);
    var until = Date.now() + 800;
    return new Promise(function (resolve) {
      (function next() {
        WS.send(race(++n));
        if (Date.now() < until) setTimeout(next, 70); else resolve();
      })();
    });
  }).then(function () {
    return t.waitFor(function () { return text() === String(n); }, 5000, 'the last value');
  }).then(function () {
    t.equal(bridge.named('overlay_fit').length, 1, 'values changed, the size did not');
    var reports = bridge.named('overlay_report').map(function (c) { return JSON.stringify(c.args); });
    t.assert(reports.indexOf(JSON.stringify({ rows: 1, cars: 0, notice: 'datablocks: laps_done' })) >= 0, reports.join(' '));
    // No more frames: the idle tick hides the block once the feed is stale.
    return t.waitFor(function () {
      var r = bridge.named('overlay_report');
      return /^hidden: /.test(r[r.length - 1].args.notice);
    }, 8000, 'the hidden report');
  }).then(function () {
    t.equal(wrap.style.display, 'none');
    t.equal(panel.textContent, '', 'nothing stays painted');
    page.loop.stop();
    wrap.remove();
  }, function (e) { page.loop.stop(); wrap.remove(); throw e; });
});

// A long flag word is shrunk to its tile, in a chip beside its whole label and in a card;
// a word that fits keeps its size; a word translated in place is fitted again.
pageTest.test('a long flag word fits its tile, beside its whole label', function (t) {
  function cut(el) { return el.scrollWidth > el.clientWidth + 1; }
  // What was measured, told when a fit does not come.
  function sizes(panel) {
    return ['.db-in', '.db-head', '.db-label', '.db-val', '.db-text'].map(function (sel) {
      var e = panel.querySelector(sel);
      return sel + ' ' + e.scrollWidth + '/' + e.clientWidth + (e.style.fontSize ? ' ' + e.style.fontSize : '');
    }).join(', ');
  }
  function waitFitted(panel, also, what) {
    return t.waitFor(function () { return fitted(panel) && also(); }, 5000, what).catch(function (e) {
      throw new Error(e.message + ': ' + sizes(panel));
    });
  }
  function fitted(panel) {
    var val = panel.querySelector('.db-val');
    var label = panel.querySelector('.db-label');
    return !cut(val) && !cut(label) && !cut(panel.querySelector('.db-head'));
  }
  var chip = { style: 'chip', w: 190, h: 30, icon: 'Flag', label: 'Flag', words: true, of: '' };
  var rows = [
    // [what, view, shrunk]
    ['the English word in a chip', view(Object.assign({ text: 'UNSTABLE CONNECTION' }, chip)), true],
    ['the Spanish word in a chip', view(Object.assign({ text: 'CONEXI\u00d3N INESTABLE' }, chip)), true],
    ['a yellow flag tag in a chip', view(Object.assign({ text: 'YELLOW WAVING', hot: 'flag_yellow' }, chip)), true],
    ['a card', view({ text: 'UNSTABLE CONNECTION', words: true, icon: 'Flag', label: 'Flag', of: '' }), true],
    ['a word that fits keeps its size', view(Object.assign({ text: 'GREEN', hot: 'flag_green' }, chip)), false],
  ];
  return styles().then(function () {
    return rows.reduce(function (p, row) {
      return p.then(function () {
        var panel = box();
        var r = DataBlocksRender.create(document, panel);
        r.update(row[1], 1);
        var text = panel.querySelector('.db-text');
        return waitFitted(panel, function () { return true; }, row[0] + ': fitted').then(function () {
          t.equal(text.textContent, row[1].text, row[0] + ': the whole word');
          t.equal(text.style.fontSize !== '', row[2], row[0] + ': shrunk');
          if (row[2]) return null;
          // A translation writes the word's text node in place, with no new value drawn.
          text.firstChild.data = 'CONEXI\u00d3N INESTABLE';
          return waitFitted(panel, function () { return text.style.fontSize !== ''; },
            row[0] + ': fitted after a longer word is written in place');
        }).then(function () {
          r.clear();
          panel.remove();
        }, function (e) { panel.remove(); throw e; });
      });
    }, Promise.resolve());
  });
});
