// Track Status as data: the page's memory of one session (the wetness trend, the rain
// alert and the per-sector pace estimate against the dry pace seen so far) and the view
// the overlay, its preview and the stream panel draw. Pure: loads outside a page. Every
// time here is the session clock of the frames.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Cells = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Sectors = root.OmbrikSectors || require('../runtime/sectors_shared.js');

  var TREND_S = 20;
  var ALERT_S = 45;
  var LIVE_MAX = 40;
  var BASE_MAX = 60;
  var BASE_OUTLIER = 1.15;
  var BASE_TIMES = 8;
  var BASE_CARS = 4;
  var RECENT_S = 90;
  var RECENT_MIN = 5;
  var RECENT_LAST = 12;
  var RECENT_CARS = 3;
  var SWITCH_S = 8;
  var SWITCH_TIMES = 3;
  var OFF_TRACK = ['pit_road', 'pit_stall', 'tow', 'out', 'garage', 'not_in_world'];

  var NO_SESSION = 'no iRacing session yet';
  var NO_WETNESS = 'no wetness reading';
  var TRENDS = { wetter: 'Getting wetter', drying: 'Drying', stable: 'Stable' };
  var TREND_ARROWS = { wetter: '\u25BC', drying: '\u25B2', stable: '' };
  var BANDS = { normal: 'Normal', slower: 'Slower', much: 'Much slower' };
  var NO_BAND = '\u2013';
  var NO_DRY_PACE = 'No dry pace yet';
  var ALL_NORMAL = 'All normal';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function sessionKey(frame) {
    var s = isObj(frame.session) ? frame.session : {};
    return [s.session_id, s.session_num, s.session_type, s.change].join('|');
  }

  function wetnessOf(frame) {
    var w = isObj(frame) && isObj(frame.session) ? frame.session.track_wetness : null;
    return typeof w === 'number' && w >= 1 && w <= 7 && Math.floor(w) === w ? w : null;
  }

  function levelOf(w) { return w <= 2 ? 'dry' : w <= 5 ? 'wet' : 'xwet'; }

  function median(list) {
    var v = list.slice().sort(function (a, b) { return a - b; });
    var m = v.length >> 1;
    return v.length % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
  }

  function carCount(list) {
    var seen = {};
    list.forEach(function (e) { seen[e.car] = true; });
    return Object.keys(seen).length;
  }

  function onTrack(car) {
    return isObj(car) && car.is_pace_car !== true && car.on_pit_road !== true && OFF_TRACK.indexOf(car.pit_status) < 0;
  }

  // The band a sector wants from the one it has (null: none yet), with hysteresis.
  function bandFrom(from, pct, abs) {
    if (from === 'much') return pct <= 3.5 && abs <= 0.5 ? 'slower' : 'much';
    if (pct >= 5 || abs >= 0.7) return 'much';
    if (from === 'slower') return pct <= 1 && abs <= 0.15 ? 'normal' : 'slower';
    return pct >= 2 || abs >= 0.25 ? 'slower' : 'normal';
  }

  // One sector's times: the live window, the dry baseline and the band it shows.
  function sectorMemory() {
    return { live: [], base: [], count: 0, band: null, want: null, wantAt: 0, wantCount: 0, pct: null, abs: null };
  }

  function addTime(s, v, car, t, dry) {
    s.live.push({ v: v, car: car, t: t });
    if (s.live.length > LIVE_MAX) s.live.shift();
    s.count++;
    if (!dry) return;
    if (s.base.length >= 3 && v > BASE_OUTLIER * median(s.base.map(function (e) { return e.v; }))) return;
    s.base.push({ v: v, car: car });
    if (s.base.length > BASE_MAX) s.base.shift();
  }

  // {baseline, recent} medians when both are ready, else null.
  function readiness(s, t) {
    if (s.base.length < BASE_TIMES || carCount(s.base) < BASE_CARS) return null;
    var recent = s.live.filter(function (e) { return e.t > t - RECENT_S && e.t <= t; });
    if (recent.length < RECENT_MIN) recent = s.live.slice(-RECENT_LAST);
    if (recent.length < RECENT_MIN || carCount(recent) < RECENT_CARS) return null;
    return { baseline: median(s.base.map(function (e) { return e.v; })), recent: median(recent.map(function (e) { return e.v; })) };
  }

  function settle(s, t) {
    var r = readiness(s, t);
    if (!r) {
      s.band = s.want = s.pct = s.abs = null;
      return;
    }
    s.pct = (r.recent / r.baseline - 1) * 100;
    s.abs = r.recent - r.baseline;
    var wanted = bandFrom(s.band, s.pct, s.abs);
    if (s.band === null) {
      s.band = wanted;
      s.want = null;
      return;
    }
    if (wanted === s.band) {
      s.want = null;
      return;
    }
    // The wait runs while any other band is wanted; the one wanted at its end is taken.
    if (s.want === null) {
      s.wantAt = t;
      s.wantCount = s.count;
    }
    s.want = wanted;
    if (t - s.wantAt >= SWITCH_S && s.count - s.wantCount >= SWITCH_TIMES) {
      s.band = wanted;
      s.want = null;
    }
  }

  // The page's memory, fed every frame: feed(frame), state() -> {trend, alert, chips}.
  function tracker() {
    var key = null;
    var laps = Sectors.tracker();
    var t = null;
    var trend;
    var alertUntil;
    var lastRain;
    var sectors;
    var sig;
    var taken;

    function clearSession() {
      trend = { ref: null, trend: 'stable', pending: null, since: 0 };
      alertUntil = null;
      lastRain = null;
      sectors = [];
      sig = '';
      taken = {};
    }
    clearSession();

    function feedTrend(w) {
      if (w === null) return;
      if (trend.ref === null) trend.ref = w;
      else if (w !== trend.ref) {
        trend.pending = w > trend.ref ? 'wetter' : 'drying';
        trend.since = t;
        trend.ref = w;
      }
      // A clock that went back (a replay) starts the wait again.
      if (trend.pending && t < trend.since) trend.since = t;
      if (trend.pending && t - trend.since >= TREND_S) {
        trend.trend = trend.pending;
        trend.pending = null;
      }
    }

    function feedRain(p) {
      if (!isNum(p)) return;
      if (lastRain !== null && lastRain <= 0 && p > 0) alertUntil = t + ALERT_S;
      lastRain = p;
    }

    function feedSectors(frame, w) {
      var starts = laps.starts();
      var now = starts ? starts.join(',') : '';
      if (now !== sig) {
        sig = now;
        sectors = starts ? starts.map(function () { return sectorMemory(); }) : [];
        taken = {};
      }
      if (!starts) return;
      var dry = w === 1 || w === 2;
      frame.cars.forEach(function (car) {
        if (!isObj(car) || !Number.isInteger(car.idx)) return;
        var lap = laps.lastLap(car.idx);
        if (!lap || taken[car.idx] === lap) return;
        taken[car.idx] = lap;
        if (!onTrack(car)) return;
        starts.forEach(function (_, i) {
          var st = Sectors.sectorTime(lap.table, starts, i);
          if (isNum(st) && st > 0) addTime(sectors[i], st, car.idx, t, dry);
        });
      });
      sectors.forEach(function (s) { settle(s, t); });
    }

    function feed(frame) {
      if (!Registry.live(frame) || !isNum(frame.t)) return;
      var k = sessionKey(frame);
      if (key !== null && k !== key) clearSession();
      key = k;
      t = frame.t;
      var w = wetnessOf(frame);
      feedTrend(w);
      feedRain(isObj(frame.session) ? frame.session.precip_pct : null);
      if (Array.isArray(frame.cars)) {
        laps.feed(frame);
        feedSectors(frame, w);
      }
    }

    function state() {
      return {
        trend: trend.trend,
        alert: alertUntil !== null && t !== null && t >= alertUntil - ALERT_S && t < alertUntil,
        chips: sectors.map(function (s, i) {
          return { label: 'S' + (i + 1), band: s.band, pct: s.pct, abs: s.abs };
        })
      };
    }

    return { feed: feed, state: state };
  }

  function pctOf(general, own, useGeneral) {
    if (useGeneral) return isNum(general) ? general : 100;
    return isNum(own) ? own : 100;
  }

  function tempText(c, imperial) {
    if (!isNum(c)) return '';
    return imperial ? Math.round(c * 9 / 5 + 32) + '\u00B0F' : Math.round(c) + '\u00B0C';
  }

  // ctx: sample (the preview or move mode: only the Visible switch hides), mem (the
  // memory's state), theme (its units), generalSize, generalOpacity.
  function compute(frame, settings, ctx) {
    var st = isObj(settings) ? settings : {};
    var F = isObj(st.features) ? st.features : {};
    var c = isObj(ctx) ? ctx : {};
    var mem = isObj(c.mem) ? c.mem : { trend: 'stable', alert: false, chips: [] };
    var view = {
      visible: false, why: '', scale: pctOf(c.generalSize, st.size_pct, F.use_general_size !== false) / 100,
      opacity: pctOf(c.generalOpacity, st.opacity_pct, F.use_general_opacity !== false) / 100
    };
    if (F.visible === false) view.why = 'the Visible switch is off';
    else if (!c.sample && !Registry.live(frame)) view.why = NO_SESSION;
    else if (!c.sample) view.why = Registry.carWhy(frame, F, true);
    if (view.why) return view;
    var w = wetnessOf(frame);
    if (w === null) {
      view.why = NO_WETNESS;
      return view;
    }
    var s = frame.session;
    var imperial = isObj(c.theme) && c.theme.units === 'imperial';
    view.visible = true;
    view.wetness = w;
    view.level = levelOf(w);
    view.word = F.show_word !== false ? Cells.WETNESS[w] : '';
    view.bar = F.show_bar !== false;
    view.trendKey = mem.trend;
    view.trend = F.show_trend !== false ? { key: mem.trend, text: TRENDS[mem.trend], arrow: TREND_ARROWS[mem.trend] } : null;
    view.rain = F.show_rain !== false && isNum(s.precip_pct) && s.precip_pct >= 0 && s.precip_pct <= 100 ?
      Math.round(s.precip_pct) : null;
    view.declared = F.show_declared !== false && s.declared_wet === true;
    view.trackTemp = F.show_track_temp === true ? tempText(s.track_temp_c, imperial) : '';
    view.airTemp = F.show_air_temp === true ? tempText(s.air_temp_c, imperial) : '';
    view.alert = F.rain_alert !== false && mem.alert === true;
    view.sectors = null;
    if (F.show_sectors !== false) {
      var all = Array.isArray(mem.chips) ? mem.chips : [];
      var shown = F.only_slower === true ? all.filter(function (ch) { return ch.band !== 'normal'; }) : all;
      var ready = all.some(function (ch) { return ch.band !== null; });
      view.sectors = {
        note: !ready ? NO_DRY_PACE : !shown.length ? ALL_NORMAL : '',
        chips: ready ? shown.map(function (ch) {
          return { label: ch.label, band: ch.band, text: ch.band ? BANDS[ch.band] : NO_BAND };
        }) : [],
        cols2: ready && shown.length === all.length && (all.length === 2 || all.length === 4)
      };
    }
    return view;
  }

  var TrackStatusLogic = {
    tracker: tracker, compute: compute, bandFrom: bandFrom, levelOf: levelOf, wetnessOf: wetnessOf, median: median,
    tempText: tempText, TRENDS: TRENDS, BANDS: BANDS, NO_SESSION: NO_SESSION, NO_WETNESS: NO_WETNESS,
    NO_DRY_PACE: NO_DRY_PACE, ALL_NORMAL: ALL_NORMAL, TREND_S: TREND_S, ALERT_S: ALERT_S
  };

  root.TrackStatusLogic = TrackStatusLogic;
  if (typeof module === 'object' && module.exports) module.exports = TrackStatusLogic;
})(typeof window !== 'undefined' ? window : globalThis);
