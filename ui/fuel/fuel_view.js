// The Fuel Calculator's overlay page: the shared overlay loop with the Fuel's session
// and drawing, one stop tracker and one refill latch for the page's whole life, and its
// log lines (each change of the latched refill, the boxes' layout when it changes).
// Loaded last by fuel.html, it starts the page; outside a page it only hands out its
// line builders.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Logic = root.FuelLogic || require('../runtime/fuel_logic.js');
  var Session = root.FuelSession || require('./fuel_session.js');
  var Render = root.FuelRender || require('./fuel_render.js');
  var Glass = root.OmbrikGlass || require('../runtime/glass_shared.js');

  var LAYOUT_MAX = 290;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function two(v) { return isNum(v) ? v.toFixed(2) : 'none'; }

  function refillNote(log) {
    return 'fuel_refill value=' + two(log.value) + ' B=' + two(log.B) + ' laps_left=' + two(log.lapsLeft) +
      ' F=' + two(log.F) + ' reason=' + String(log.reason);
  }

  function layoutNote(entries) { return ('fuel_layout ' + entries.join(';')).slice(0, LAYOUT_MAX); }

  // What the panel shows of a view: the plan's own numbers move with every frame, the
  // texts drawn from them far less often.
  function drawnOf(view) {
    return [view.visible, view.why, view.scale, view.opacity, view.textScale, view.nobg, view.glassBlur, view.compact_v2,
      view.bgOpacity, view.strip];
  }

  function describe(view) {
    var kind = isObj(view) && isObj(view.banner) ? view.banner.kind : 'none';
    return { rows: isObj(view) && Array.isArray(view.tiles) ? view.tiles.length : 0, cars: 0, notice: 'banner: ' + kind };
  }

  function start(env) {
    var e = env || {};
    var tracker = Logic.tracker();
    var latch = Logic.refillLatch();
    var lastView = null;
    var lastLayout = null;
    var editing = false;
    var varsMemo = { key: null, vars: null };

    var loop = null;
    function note(msg) {
      if (loop) loop.invoke('overlay_note', { msg: msg }).catch(function () {});
    }

    function build(settings, theme, opts) {
      if (Registry.live(opts.frame)) tracker.feed(opts.frame);
      var r = Session.build(settings, theme, Object.assign({}, opts, { track: tracker.state(), latch: latch }));
      if (latch.log) {
        note(refillNote(latch.log));
        latch.log = null;
      }
      if (r && r.view) lastView = r.view;
      return r;
    }

    function draw(result, panel) {
      var view = result.view;
      var drawn = Render.draw(panel.ownerDocument, panel, view);
      if (!editing && view.visible !== false) {
        var msg = layoutNote(Render.boxes(panel));
        if (msg !== lastLayout) {
          lastLayout = msg;
          note(msg);
        }
      }
      return drawn;
    }

    var glass = Glass.keeper(function (n, a) { return loop.invoke(n, a); }, null, null, 'fu-glass-fb');
    function keepGlass(panel, view) {
      var v = view || {};
      glass(panel, { visible: v.visible, glass: v.glassBlur === true, nobg: v.nobg === true });
    }

    function vars(colors) {
      var key = JSON.stringify([colors, lastView ? lastView.bgOpacity : null]);
      if (key !== varsMemo.key) varsMemo = { key: key, vars: Render.cssVars(colors, lastView) };
      return varsMemo.vars;
    }

    loop = View.run({
      kind: 'fuel',
      build: build,
      hash: Session.hash,
      draw: draw,
      describe: describe,
      signView: drawnOf,
      vars: vars,
      hz: 10,
      emptyOnHide: true,
      glass: { keep: keepGlass },
      onEditing: function (on) { editing = on; }
    }, e);
    return loop;
  }

  var FuelView = { start: start, refillNote: refillNote, layoutNote: layoutNote, describe: describe, drawnOf: drawnOf };

  root.FuelView = FuelView;
  if (typeof module === 'object' && module.exports) {
    module.exports = FuelView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'fuel') {
    FuelView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
