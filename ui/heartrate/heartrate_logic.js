// The Heart Rate face as data: from the core's reading, the section and a context to
// what is drawn (the number, dimmed or not, the zone and its tint, the pulse line, the
// max/average and battery texts), and the max/average memory of one window.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var STATUSES = ['live', 'stale', 'searching', 'disconnected', 'paused'];
  // Reasons that mean no source is set up yet: the face is the dim placeholder.
  var UNSET_WHY = ['', 'no_token', 'no_device', 'not_available', 'no_helper'];
  var NO_SOURCE = 'no heart-rate source connected';
  var ZONE_EDGES = [0.6, 0.7, 0.8, 0.9];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  function statusOf(reading) {
    if (!isObj(reading)) return 'disconnected';
    return STATUSES.indexOf(reading.status) >= 0 ? reading.status : 'disconnected';
  }

  function maxHr(settings) {
    var f = isObj(settings) && isObj(settings.features) ? settings.features : {};
    if (f.use_age === true && isNum(settings.age)) return 220 - settings.age;
    return isObj(settings) && isNum(settings.max_hr) ? settings.max_hr : null;
  }

  // Zone 1..5 of a heart rate against the maximum; null when either is missing.
  function zone(bpm, max) {
    if (!isNum(bpm) || !isNum(max) || max <= 0) return null;
    var p = bpm / max;
    for (var i = 0; i < ZONE_EDGES.length; i++) if (p < ZONE_EDGES[i]) return i + 1;
    return 5;
  }

  // Max and average of the live readings a window has seen, each (ts, bpm) once.
  function stats() {
    var s = { count: 0, sum: 0, max: null, lastKey: null };
    return {
      take: function (reading) {
        if (!isObj(reading) || reading.status !== 'live' || !isNum(reading.bpm)) return;
        var key = String(reading.ts) + '|' + String(reading.bpm);
        if (key === s.lastKey) return;
        s.lastKey = key;
        s.count += 1;
        s.sum += reading.bpm;
        s.max = s.max === null ? reading.bpm : Math.max(s.max, reading.bpm);
      },
      value: function () {
        return s.count > 0 ? { max: s.max, avg: Math.round(s.sum / s.count), count: s.count } : null;
      }
    };
  }

  function pctOf(general, own, useGeneral) {
    if (useGeneral) return isNum(general) ? general : 100;
    return isNum(own) ? own : 100;
  }

  // ctx: sample (a preview or move mode), frame (the feed's, null without), generalSize,
  // generalOpacity (the theme's, percent), stats (the memory's value).
  function compute(reading, settings, ctx) {
    var st = isObj(settings) ? settings : {};
    var F = isObj(st.features) ? st.features : {};
    var c = isObj(ctx) ? ctx : {};
    var view = {
      visible: false, why: '', scale: pctOf(c.generalSize, st.size_pct, F.use_general_size !== false) / 100,
      opacity: pctOf(c.generalOpacity, st.opacity_pct, F.use_general_opacity !== false) / 100,
      layout: st.layout === 'pill' ? 'pill' : 'strip', status: statusOf(reading), show_bpm: F.show_bpm !== false,
      show_trace: F.show_trace !== false && st.layout !== 'pill', bpm: '--', dim: true, live: false, zone: null,
      zoneText: '', tint: false, maxavg: '', battery: ''
    };
    view.why = c.sample ? (F.visible === false ? 'the Visible switch is off' : '') : Registry.whenWhy(c.frame, F, { car: true });
    if (view.why) return view;
    var r = isObj(reading) ? reading : null;
    var why = r && typeof r.why === 'string' ? r.why : '';
    if (view.status === 'disconnected' && !c.sample && UNSET_WHY.indexOf(why) >= 0) {
      view.reason = NO_SOURCE;
      if (st.placeholder_v2 === false) {
        view.why = NO_SOURCE;
        return view;
      }
      view.visible = true;
      view.placeholder = true;
      return view;
    }
    view.visible = true;
    if ((view.status === 'live' || view.status === 'stale') && isNum(r.bpm)) {
      view.bpm = String(Math.round(r.bpm));
      view.dim = view.status !== 'live';
      view.live = view.status === 'live';
      var z = zone(r.bpm, maxHr(st));
      if (z !== null && (F.zone_color !== false || F.show_zone === true)) view.zone = z;
      if (z !== null && F.show_zone === true) view.zoneText = 'Z' + z;
      view.tint = F.zone_color !== false && (z === 4 || z === 5);
    }
    if (F.show_maxavg === true && isObj(c.stats) && c.stats.count > 0) {
      view.maxavg = 'MAX ' + c.stats.max + ' · AVG ' + c.stats.avg;
    }
    if (F.show_battery === true && r && isNum(r.battery)) view.battery = Math.round(r.battery) + '%';
    return view;
  }

  var HeartRateLogic = { compute: compute, zone: zone, maxHr: maxHr, stats: stats, statusOf: statusOf, NO_SOURCE: NO_SOURCE };

  root.HeartRateLogic = HeartRateLogic;
  if (typeof module === 'object' && module.exports) module.exports = HeartRateLogic;
})(typeof window !== 'undefined' ? window : globalThis);
