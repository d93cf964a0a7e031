// The page tracker that feeds a stream page's content boxes: the hosted overlays'
// sections read again every 2 s, the core's chat, track outline, marker picture, Pit Dash
// state and heart rate asked only while a box of that kind shows, and the incident list,
// battle trend and rejoin speeds kept from the frames. One per page; the hosted families
// are reached through their page globals when used.
(function (root) {
  'use strict';

  var SECTIONS = ['chat', 'datablocks', 'incidents', 'battle', 'trackmap', 'rejoin', 'blindspot', 'relative', 'standings',
    'fuel', 'delta', 'wind', 'pitdash', 'trackstatus', 'radio', 'gforce', 'heartrate'];
  var READ_MS = 2000;
  var CHAT_MS = 1500;
  var CHAT_KEEP = 200;
  var OUTLINE_MS = 2000;
  var PITDASH_MS = 250;
  var TREND_RANGE_S = 15;
  var ROUTES = { chat: '/ombrik/chat', state: '/ombrik/trackmap/state', logo: '/ombrik/trackmap/logo',
    pitdash: '/ombrik/pitdash/state', heartrate: '/ombrik/heartrate/state' };
  var PICTURE_PREFIXES = ['data:image/png;base64,', 'data:image/jpeg;base64,'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function live(f) { return isObj(f) && Array.isArray(f.cars) && isObj(f.session); }
  function g(name) { return root[name] || null; }

  function pictureOk(text) {
    return typeof text === 'string' && PICTURE_PREFIXES.some(function (p) { return text.indexOf(p) === 0 && text.length > p.length; });
  }

  function sessionKey(frame) {
    var s = isObj(frame) && isObj(frame.session) ? frame.session : null;
    return s ? String(s.session_id) + '|' + String(s.session_num) : null;
  }

  function parsed(raw) { return isObj(raw) ? raw : JSON.parse(raw); }

  // coreBase(): "" on the core's own page, "http://127.0.0.1:<port>" in the window, null
  // while unknown (asked on every request, so a core back on another port is found);
  // readSection(name) -> a promise of the section (object or JSON text); env: now, fetch,
  // changed (an answer came in).
  function create(coreBase, readSection, env) {
    var e = env || {};
    var now = e.now || function () { return Date.now(); };
    var fetchFn = e.fetch || (typeof root.fetch === 'function' ? root.fetch.bind(root) : null);
    var sections = {};
    var readAt = -Infinity;
    var chat = { messages: [], status: null, since: 0, busy: false, at: -Infinity };
    var outline = { want: null, key: null, state: null, at: -Infinity };
    var marker = { name: null, url: null };
    var pd = { state: null, at: -Infinity, busy: false };
    var hr = null;
    var keepers = null;
    var sessKey = null;

    function changed() { if (typeof e.changed === 'function') e.changed(); }

    function base() {
      var b = typeof coreBase === 'function' ? coreBase() : null;
      return typeof b === 'string' ? b : null;
    }

    function ask(url, how) {
      var got;
      try { got = Promise.resolve(fetchFn(url, { cache: 'no-store' })); } catch (err) { got = Promise.reject(err); }
      return got.then(function (res) {
        if (!res || !res.ok) throw new Error('no answer');
        return how === 'text' ? res.text() : res.json();
      });
    }

    function newKeepers() {
      var B = g('BattleLogic');
      var I = g('IncidentsLogic');
      var Sec = g('OmbrikSectors');
      var R = g('RejoinLogic');
      return {
        inc: I ? I.tracker() : null,
        trend: B ? B.trendKeeper() : null,
        hold: B ? B.holder() : null,
        pop: B ? B.popupKeeper() : null,
        sec: Sec ? Sec.tracker() : null,
        rj: R ? R.tracker(function () { return sections.rejoin; }) : null
      };
    }

    function readAll(t) {
      if (t - readAt < READ_MS || typeof readSection !== 'function') return;
      readAt = t;
      SECTIONS.forEach(function (name) {
        var p;
        try { p = Promise.resolve(readSection(name)); } catch (err) { p = Promise.reject(err); }
        p.then(function (raw) {
          var s = parsed(raw);
          if (isObj(s)) sections[name] = s;
        }).catch(function () { /* a failed read keeps the old copy */ });
      });
    }

    function pollChat(t) {
      var b = base();
      if (b === null || chat.busy || t - chat.at < CHAT_MS || !fetchFn) return;
      chat.busy = true;
      chat.at = t;
      var since = chat.since;
      ask(b + ROUTES.chat + '?since=' + since).then(function (ans) {
        chat.busy = false;
        if (!isObj(ans)) return;
        if (isNum(ans.seq) && ans.seq < chat.since) {
          // The core started again: the list starts over, and the next ask is from 0 so
          // what the new core has is fetched once.
          chat.messages = [];
          chat.since = 0;
        } else {
          var C = g('ChatLogic');
          var m = C ? C.merge({ seq: chat.since, messages: chat.messages, status: chat.status || {} }, ans, now()) : null;
          if (!m) return;
          chat.messages = m.messages.slice(-CHAT_KEEP);
          chat.since = m.seq;
        }
        if (isObj(ans.status)) chat.status = ans.status;
        changed();
      }, function () { chat.busy = false; });
    }

    function pollOutline(frame, t) {
      var b = base();
      if (b === null || !fetchFn || !live(frame)) return;
      var car = frame.car_path === undefined ? '' : String(frame.car_path);
      var key = String(frame.track_id) + '|' + car;
      if (key === outline.want && t - outline.at < OUTLINE_MS) return;
      outline.want = key;
      outline.at = t;
      ask(b + ROUTES.state + '?track_id=' + encodeURIComponent(String(frame.track_id)) + '&car=' + encodeURIComponent(car))
        .then(function (s) {
          // An answer for a track and car we have left is dropped.
          if (key !== outline.want || !isObj(s)) return;
          outline.key = key;
          outline.state = s;
          changed();
        }, function () { /* the last outline stays */ });
    }

    function pollMarker() {
      var st = isObj(sections.trackmap) ? sections.trackmap : {};
      var name = st.marker === 'logo' && typeof st.logo_name === 'string' ? st.logo_name : '';
      var b = base();
      if (!name || b === null || !fetchFn || name === marker.name) return;
      marker.name = name;
      ask(b + ROUTES.logo + '?name=' + encodeURIComponent(name), 'text').then(function (text) {
        if (name !== marker.name || !pictureOk(text)) return;
        marker.url = text;
        changed();
      }, function () { /* the last picture stays */ });
    }

    function pollPitDash(t) {
      var b = base();
      if (b === null || !fetchFn || pd.busy || t - pd.at < PITDASH_MS) return;
      pd.busy = true;
      pd.at = t;
      ask(b + ROUTES.pitdash).then(function (s) {
        pd.state = isObj(s) ? s : null;
      }, function () {
        pd.state = null;
      }).then(function () {
        pd.busy = false;
        changed();
      });
    }

    function pollHeart(t) {
      var H = g('HeartRateSession');
      if (!H || !fetchFn) return;
      if (!hr) {
        hr = H.poller({
          fetch: fetchFn, now: now, changed: changed,
          url: function () { var b = base(); return b === null ? null : b + ROUTES.heartrate; }
        });
      }
      hr.tick(t);
    }

    function battle(frame, t) {
      var k = keepers;
      var B = g('BattleLogic');
      var T = g('OmbrikTableLogic');
      var st = isObj(sections.battle) ? sections.battle : {};
      var F = isObj(st.features) ? st.features : {};
      if (!B) return;
      var me = B.playerCar(frame);
      if (me && T && k.trend) {
        frame.cars.forEach(function (c) {
          if (!c || c.idx === me.idx || c.is_pace_car === true || c.pit_status !== 'track') return;
          var gap = T.relGap(me, c);
          if (gap !== null && Math.abs(gap) <= TREND_RANGE_S) k.trend.feed(c.idx, frame.t, gap);
        });
      }
      if (F.show_sectors && k.sec) k.sec.feed(frame);
      var Feat = g('BattleFeatures');
      if (k.pop && Feat) {
        var n = Feat.normalize(st);
        var blocked = B.blockedWhy(frame, me);
        var near = blocked ? {} : B.nearest(frame, me, n, []);
        var R = g('OmbrikRegistry');
        k.pop.feed({ me: me, blocked: blocked, why: R ? R.whenWhy(frame, n.features, { car: true }) : '', near: near,
          nowMs: t, popupGapS: n.popup_gap_s, popupTimeS: n.popup_time_s });
      }
    }

    // frame: the newest live frame or null; kinds: the content-box kinds shown now.
    function feed(frame, kinds) {
      var on = {};
      (Array.isArray(kinds) ? kinds : []).forEach(function (k) { on[k] = true; });
      var t = now();
      readAll(t);
      var key = sessionKey(frame);
      if (!keepers || (key !== null && sessKey !== null && key !== sessKey)) keepers = newKeepers();
      if (key !== null) sessKey = key;
      if (on.chat) pollChat(t);
      if (on.trackmap && live(frame)) {
        pollOutline(frame, t);
        pollMarker();
      }
      if (on.pitdash) pollPitDash(t);
      if (on.heartrate) pollHeart(t);
      if (!live(frame)) return;
      if (on.incidents && keepers.inc) keepers.inc.feed(frame, t);
      if (on.rejoin && keepers.rj) keepers.rj.frame(frame);
      if (on.battle) battle(frame, t);
    }

    function ctx() {
      var k = keepers || (keepers = newKeepers());
      var P = g('PitDashLogic');
      var PF = g('PitDashFeatures');
      var B = g('BattleLogic');
      var bst = isObj(sections.battle) ? sections.battle : {};
      var showSec = isObj(bst.features) && bst.features.show_sectors === true;
      return {
        chat: { messages: chat.messages, status: chat.status }, inc: k.inc ? k.inc.state : null,
        trend: k.trend, hold: k.hold, bpop: k.pop,
        bsec: showSec && B && k.sec ? function (frame) { return B.sectorsOf(k.sec, frame); } : null,
        sections: sections, track: outline.key === outline.want ? outline.state : null, tmLogo: marker.url,
        rj: k.rj, pd: pd.state, pdModel: P && PF && isObj(sections.pitdash) ? P.model(PF.normalize(sections.pitdash)) : null,
        hr: hr ? hr.reading() : null, hrStats: hr ? hr.stats() : null
      };
    }

    return { feed: feed, ctx: ctx, sections: function () { return sections; } };
  }

  // The settings preview's tracker: no core address, its sections read every 2 s.
  function watch(readSection, env) {
    var e = env || {};
    var t = create(function () { return null; }, readSection, e);
    var every = e.setInterval || function (f, ms) { return root.setInterval(f, ms); };
    t.feed(null, []);
    t.timer = every(function () { t.feed(null, []); }, READ_MS);
    return t;
  }

  var OmbrikBoxTracker = {
    create: create, watch: watch, sessionKey: sessionKey, pictureOk: pictureOk, SECTIONS: SECTIONS, CHAT_KEEP: CHAT_KEEP,
    TREND_RANGE_S: TREND_RANGE_S
  };

  root.OmbrikBoxTracker = OmbrikBoxTracker;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikBoxTracker;
})(typeof window !== 'undefined' ? window : globalThis);
