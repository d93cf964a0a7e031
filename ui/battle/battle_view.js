// The Battle Card's overlay page: the shared overlay loop with the card's memories fed
// on every feed frame (a new session starts them afresh; the trend of every car on
// track near the driver, the sector timing while its chips are on, the pop-up while it
// is on), a redraw every 200 ms, logos only while they are shown, the card's width kept
// inside the room the window has (`BattleRoom.cardMax`), the report with the cars left
// out, and a note per pop-up. A card with no car near stays visible and fades out: its
// window is not emptied, so the card comes back by itself. Loaded last by battle.html,
// it starts the page; outside a page it only hands out its parts.
(function (root) {
  'use strict';

  var View = root.OmbrikView || require('../runtime/view_shared.js');
  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Glass = root.OmbrikGlass || require('../runtime/glass_shared.js');
  var Sectors = root.OmbrikSectors || require('../runtime/sectors_shared.js');
  var Logos = root.OmbrikLogos || require('../runtime/logos_shared.js');
  var Table = root.OmbrikTableLogic || require('../table/table_logic.js');
  var Features = root.BattleFeatures || require('./battle_features.js');
  var Logic = root.BattleLogic || require('./battle_logic.js');
  var Session = root.BattleSession || require('./battle_session.js');
  var Render = root.BattleRender || require('./battle_render.js');

  var TICK_MS = 200;
  var TREND_RANGE_S = 15;
  var SKIPS_SHOWN = 6;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // The card's widest, for the room the window has: none when the room is unknown or
  // holds the whole window.
  var BattleRoom = {
    cardMax: function (room, cssW, left, scale) {
      var z = isNum(scale) && scale > 0 ? scale : 1;
      if (!isNum(room) || room <= 0 || !isNum(cssW) || room >= cssW) return 'none';
      return Math.max(40, Math.floor((room - (isNum(left) ? left : 0) - (8 * z + 8)) / z));
    }
  };

  function describe(view) {
    var v = isObj(view) ? view : {};
    var rows = Array.isArray(v.rows) && v.card === true ? v.rows : [];
    var text = rows.length ? 'battle: ' + rows.map(function (r) { return r.side + ' ' + r.gap + ' ' + (r.trend || '-'); })
      .join(', ') : 'battle: hidden (' + String(v.why || '') + ')';
    if (Array.isArray(v.skips) && v.skips.length) {
      text += ' |skipped=' + v.skips.slice(0, SKIPS_SHOWN).map(function (s) {
        return s.idx + ':' + (s.cls === null || s.cls === undefined ? '-' : s.cls) + ':' +
          (s.gap === null ? '-' : s.gap.toFixed(2)) + ':' + s.why;
      }).join(';');
    }
    return { rows: rows.length, cars: rows.length, notice: text };
  }

  // What of the view is drawn: the cars left out, the session's classes and the exact
  // gaps change on every frame but only go to the report and the settings page.
  function signView(view) {
    var out = Object.assign({}, view);
    delete out.skips;
    delete out.classSlots;
    if (Array.isArray(view.rows)) {
      out.rows = view.rows.map(function (r) {
        var c = Object.assign({}, r);
        delete c.gapS;
        return c;
      });
    }
    return out;
  }

  function popupNote(p, holdS) {
    return 'battle: lap_popup lap=' + p.lap + ' hold_s=' + holdS + ' ' + p.rows.map(function (r) {
      return r.side + ' #' + r.num + ' ' + r.text + ' (' + r.src + ')';
    }).join(' | ');
  }

  function sessionKey(frame) {
    var s = isObj(frame) && isObj(frame.session) ? frame.session : {};
    return [s.session_id, s.session_num, s.session_type, s.change].join('|');
  }

  function start(env) {
    var e = env || {};
    var win = e.window || root;
    var now = e.now || function () { return Date.now(); };
    var inner = View.invoker(e, win);
    var trend = Logic.trendKeeper();
    var hold = Logic.holder();
    var popups = Logic.popupKeeper();
    var sectors = Sectors.tracker();
    var settings = null;
    var sessKey = null;
    var editing = false;
    var lastRows = [];
    var natural = null;
    var cardMax = 'none';
    var loop = null;
    // The saved section is the same object from frame to frame until it changes, and it
    // is read on every frame and every draw.
    var settingsOf = Registry.lastCall(function (raw) { return Features.normalize(raw || {}); });

    function send(name, args) {
      if (loop) loop.invoke(name, args).catch(function () { /* a lost note is not retried */ });
    }

    // The room the fit answers sets the card's widest.
    function invoke(name, args) {
      var p = inner(name, args);
      if (name !== 'overlay_fit') return p;
      return p.then(function (ans) {
        var w = View.roomWidth(ans);
        var z = loop && loop.state().lastGood && loop.state().lastGood.view ? loop.state().lastGood.view.scale : 1;
        // A capped card fits its window into the room; the cap goes only when the room
        // holds the window the card wanted without it.
        if (cardMax === 'none') natural = args.cssW;
        var next = BattleRoom.cardMax(w, natural, args.inset ? args.inset[0] : 0, z);
        if (next !== cardMax) {
          cardMax = next;
          if (loop) loop.redraw();
        }
        return ans;
      });
    }

    var logos = Logos.follower(Logos.create(function (n, a) { return invoke(n, a); }, now), function () {
      if (loop) loop.redraw();
    });

    function onFrame(frame) {
      var key = sessionKey(frame);
      if (key !== sessKey) {
        sessKey = key;
        trend.reset();
        hold.reset();
        popups.reset();
      }
      var st = settingsOf(settings);
      var me = Logic.playerCar(frame);
      if (me && Array.isArray(frame.cars)) {
        frame.cars.forEach(function (c) {
          if (!c || c.idx === me.idx || c.is_pace_car === true || !Logic.onTrack(c)) return;
          var g = Table.relGap(me, c);
          if (g !== null && Math.abs(g) <= TREND_RANGE_S) trend.feed(c.idx, frame.t, g);
        });
      }
      if (st.features.show_sectors) sectors.feed(frame);
      if (st.features.lap_popup && !editing) {
        var blocked = Logic.blockedWhy(frame, me);
        var near = blocked ? {} : Logic.nearest(frame, me, st, []);
        var made = popups.feed({ me: me, blocked: blocked, why: Registry.whenWhy(frame, st.features, { car: true }),
          near: near, nowMs: now(), popupGapS: st.popup_gap_s, popupTimeS: st.popup_time_s });
        if (made) send('overlay_note', { msg: popupNote(made, st.popup_time_s) });
      }
    }

    function build(raw, theme, opts) {
      settings = raw;
      var st = settingsOf(raw);
      var frame = Registry.live(opts.frame) ? opts.frame : null;
      var r = Session.build(raw, theme, Object.assign({}, opts, {
        trend: trend, hold: hold, popup: popups,
        sectors: st.features.show_sectors && frame ? Logic.sectorsOf(sectors, frame) : null
      }));
      if (!r || !isObj(r.view)) return r;
      // The loop empties a window whose view does not show: a visible card with no car
      // near is kept (it fades out and comes back by itself).
      var v = Object.assign({}, r.view);
      v.card = v.show === true;
      delete v.show;
      lastRows = v.card ? v.rows : lastRows;
      r.view = v;
      return r;
    }

    function extras() {
      var st = settingsOf(settings);
      if (!st.features.show_logo) return { cardMax: cardMax };
      var keys = lastRows.map(function (r) { return r.logoKey; }).filter(Boolean);
      return { cardMax: cardMax, logos: logos(keys) };
    }

    function draw(result, panel, info) {
      Render.setVars(panel, Render.cssVars(result.colors, result.view));
      var x = extras();
      var v = Object.assign({}, result.view, { show: result.view.card });
      return Render.draw(panel.ownerDocument, panel, v, { logos: x.logos, cardMax: x.cardMax === 'none' ? null : x.cardMax });
    }

    // The glass follows the card (and the pop-up) while they show.
    var glass = Glass.keeper(function (n, a) { return invoke(n, a); }, function (panel) {
      var out = [];
      ['.bt-card:not(.bt-out)', '.bt-popup:not(.bt-out)'].forEach(function (s) {
        var n = panel.querySelector ? panel.querySelector(s) : null;
        var r = n ? Glass.rects(n) : null;
        if (r) out.push(r);
      });
      return out;
    }, null, 'bt-glass-fb');
    function keepGlass(panel, view) {
      var v = view || {};
      glass(panel, { visible: v.visible, glass: v.glassBlur === true, nobg: v.bg === false });
    }

    loop = View.run({
      kind: 'battle',
      build: build,
      hash: Session.hash,
      signView: signView,
      draw: draw,
      describe: describe,
      extras: extras,
      vars: function () { return {}; },
      hz: 10,
      tickMs: TICK_MS,
      onFrame: onFrame,
      glass: { keep: keepGlass },
      onEditing: function (on) { editing = on; },
      resize: { min: 50, max: 250 }
    }, Object.assign({}, e, { invoke: invoke, now: now, changes: View.receiver(e, win) }));
    root.BattleRoom = BattleRoom;
    loop.keepers = { trend: trend, hold: hold, popup: popups };
    return loop;
  }

  var BattleView = { start: start, describe: describe, signView: signView, popupNote: popupNote, BattleRoom: BattleRoom };

  root.BattleRoom = BattleRoom;
  root.BattleView = BattleView;
  if (typeof module === 'object' && module.exports) {
    module.exports = BattleView;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'battle') {
    BattleView.page = start();
  }
})(typeof window !== 'undefined' ? window : globalThis);
