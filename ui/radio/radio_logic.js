// Who's Talking as data: the talker of a frame, the page's memory of who talks now and
// who spoke last (never saved or sent), channel names, Race Control and spotters, the
// person drawn for a car, and the view the overlay, its preview and the stream panel
// draw. Pure: loads outside a page. Every time here is the session clock of the frames.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cells = root.OmbrikCell || require('../runtime/cells_shared.js');

  var LIST_MAX = 3;
  var JUMP_BACK_S = 1;
  var CHANNELS = { '@ALL': 'All drivers', '@TEAM': 'Team', '@ADMIN': 'Admin', '@RACECONTROL': 'Race Control', '@PRIVATE': 'Private' };
  var NO_RADIO = 'no radio data';
  var IDLE_HIDDEN = 'no one is talking (Hide when idle is on)';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function text(v) { return typeof v === 'string' ? v : isNum(v) ? String(v) : ''; }

  // The car index on the radio, or -1: nobody, or the driver himself unless `showMe`.
  function talkerOf(frame, showMe) {
    var r = isObj(frame) && isObj(frame.radio) ? frame.radio : null;
    var idx = r ? r.talker_idx : null;
    if (!isNum(idx) || idx < 0) return -1;
    return !showMe && idx === frame.player_idx ? -1 : idx;
  }

  function channelName(ch) {
    var c = text(ch).trim();
    if (!c) return '';
    var up = c.toUpperCase();
    return Object.prototype.hasOwnProperty.call(CHANNELS, up) ? CHANNELS[up] : c.replace(/^@/, '');
  }

  function adminChannel(ch) { return /admin|race ?control/i.test(text(ch)); }

  // The car and the radio's flags at this moment.
  function infoOf(frame, idx) {
    var car = null;
    (Array.isArray(frame.cars) ? frame.cars : []).forEach(function (c) { if (isObj(c) && c.idx === idx) car = c; });
    var c = car || {};
    var r = isObj(frame.radio) ? frame.radio : {};
    return {
      number: text(c.number) || String(idx), name: text(c.name), team: text(c.team_name), cls: text(c.class_name),
      classColor: Registry.hexOf(c.class_color), pace: c.is_pace_car === true, channel: text(r.channel),
      admin: r.talker_admin === true, spectator: r.talker_spectator === true
    };
  }

  // The page's memory: feed(frame, opts {hold_s, forget_s, show_me}), state().
  function tracker() {
    var key = null;
    var lastT = null;
    var cur = null;
    var list = [];

    function retire(entry, when) {
      list = [{ idx: entry.idx, when: when, info: entry.info }].concat(list.filter(function (e) { return e.idx !== entry.idx; }))
        .slice(0, LIST_MAX);
    }

    function feed(frame, opts) {
      if (!Registry.live(frame) || !isNum(frame.t)) return;
      var o = isObj(opts) ? opts : {};
      var hold = isNum(o.hold_s) ? o.hold_s : 1.5;
      var forget = isNum(o.forget_s) ? o.forget_s : 60;
      var s = isObj(frame.session) ? frame.session : {};
      var k = [s.session_id, s.session_num, s.change].join('|');
      var t = frame.t;
      if ((key !== null && k !== key) || (lastT !== null && t < lastT - JUMP_BACK_S)) {
        cur = null;
        list = [];
      }
      key = k;
      lastT = t;
      var idx = talkerOf(frame, o.show_me === true);
      if (idx >= 0) {
        var info = infoOf(frame, idx);
        if (cur && cur.idx === idx) {
          cur.seen = t;
          cur.info = info;
        } else {
          if (cur) retire(cur, t);
          cur = { idx: idx, since: t, seen: t, info: info };
        }
      } else if (cur && t - cur.seen > hold) {
        retire(cur, cur.seen);
        cur = null;
      }
      list = list.filter(function (e) { return t - e.when <= forget; });
    }

    function state() {
      return {
        now: lastT,
        current: cur ? { idx: cur.idx, since: cur.since, info: cur.info } : null,
        last: list.map(function (e) { return { idx: e.idx, when: e.when, info: e.info }; })
      };
    }

    return { feed: feed, state: state };
  }

  // The person drawn for a car: badge, its colour, name, team, class and the RC / SP tag.
  function person(info, F) {
    var i = isObj(info) ? info : {};
    var f = isObj(F) ? F : {};
    var rcOn = f.show_rc !== false;
    var rc = rcOn && (i.pace === true || i.admin === true || adminChannel(i.channel));
    var sp = rcOn && !rc && i.spectator === true;
    var number = text(i.number);
    return {
      badge: rc ? 'RC' : sp ? 'SP' : '#' + number,
      color: i.classColor || '',
      rc: rc, spotter: sp,
      tag: rc ? 'RACE CONTROL' : sp ? 'SPOTTER' : '',
      name: i.pace === true ? 'Race Control' : Cells.displayName(i.name, number) || 'Car #' + number,
      team: f.show_team !== false && i.pace !== true && i.team && i.team !== i.name ? i.team : '',
      cls: f.show_class === true && i.pace !== true ? text(i.cls) : ''
    };
  }

  // Whole minutes, a colon and two-digit seconds.
  function timer(s) {
    var n = Math.max(0, Math.floor(isNum(s) ? s : 0));
    var sec = n % 60;
    return Math.floor(n / 60) + ':' + (sec < 10 ? '0' : '') + sec;
  }

  function ago(s) { return Math.max(0, Math.floor(isNum(s) ? s : 0)) + ' s ago'; }

  function pctOf(general, own, useGeneral) {
    if (useGeneral) return isNum(general) ? general : 100;
    return isNum(own) ? own : 100;
  }

  // ctx: sample (the preview or move mode: only the Visible switch hides), mem (the
  // memory's state), generalSize, generalOpacity.
  function compute(frame, settings, ctx) {
    var st = isObj(settings) ? settings : {};
    var F = isObj(st.features) ? st.features : {};
    var c = isObj(ctx) ? ctx : {};
    var mem = isObj(c.mem) ? c.mem : { now: null, current: null, last: [] };
    var view = {
      visible: false, why: '', scale: pctOf(c.generalSize, st.size_pct, F.use_general_size !== false) / 100,
      opacity: pctOf(c.generalOpacity, st.opacity_pct, F.use_general_opacity !== false) / 100
    };
    if (F.visible === false) view.why = 'the Visible switch is off';
    else if (!c.sample && Registry.live(frame)) view.why = Registry.carWhy(frame, F, false);
    if (!view.why && !(isObj(frame) && isObj(frame.radio))) view.why = NO_RADIO;
    if (view.why) return view;
    var now = isNum(mem.now) ? mem.now : 0;
    var cur = mem.current;
    var last = F.show_last !== false ? (Array.isArray(mem.last) ? mem.last : []).slice(0, isNum(st.last_count) ? st.last_count : 3) : [];
    view.visible = true;
    view.state = cur ? 'talking' : 'idle';
    view.parts = {
      badge: F.show_badge !== false, name: F.show_name !== false, mic: F.show_mic !== false, bars: F.show_bars !== false,
      timer: F.show_timer !== false, channel: F.show_channel !== false, last: F.show_last !== false
    };
    view.highlight = isNum(st.highlight_pct) ? st.highlight_pct : 18;
    view.talker = cur ? person(cur.info, F) : null;
    view.timer = cur && view.parts.timer ? timer(now - cur.since) : '';
    view.channel = view.parts.channel ? channelName(cur ? cur.info.channel : frame.radio.channel) : '';
    view.last = last.map(function (e) {
      var p = person(e.info, F);
      p.ago = ago(now - e.when);
      return p;
    });
    // Hidden by the user's own switch: the overlay stays on and draws nothing.
    view.hiddenIdle = F.hide_idle === true && !cur && !view.last.length;
    if (view.hiddenIdle) view.idleWhy = IDLE_HIDDEN;
    return view;
  }

  var RadioLogic = {
    tracker: tracker, compute: compute, talkerOf: talkerOf, channelName: channelName, adminChannel: adminChannel,
    infoOf: infoOf, person: person, timer: timer, ago: ago, CHANNELS: CHANNELS, NO_RADIO: NO_RADIO, IDLE_HIDDEN: IDLE_HIDDEN
  };

  root.RadioLogic = RadioLogic;
  if (typeof module === 'object' && module.exports) module.exports = RadioLogic;
})(typeof window !== 'undefined' ? window : globalThis);
