// The Home page's Performance card: what Ombrik and everything it runs cost,
// as a share of the whole PC, refreshed while the page is visible.
(function (root) {
  'use strict';

  var MEASURING = 'Measuring\u2026';
  var FIRST_REPEAT_MS = 1000;
  var REFRESH_MS = 3000;

  function isFiniteNumber(v) {
    return typeof v === 'number' && isFinite(v);
  }

  // The two display texts of one `perf_usage` answer.
  function text(answer) {
    var a = answer && typeof answer === 'object' ? answer : {};
    return {
      cpu: isFiniteNumber(a.cpu_pct) ? a.cpu_pct.toFixed(1) + ' %' : MEASURING,
      mem: isFiniteNumber(a.mem_mb) ? Math.round(a.mem_mb) + ' MB' : '-'
    };
  }

  // The command answers JSON text; anything empty or unreadable counts as {}.
  function parseAnswer(raw) {
    if (raw && typeof raw === 'object') return raw;
    if (typeof raw !== 'string' || raw === '') return {};
    try {
      var v = JSON.parse(raw);
      return v && typeof v === 'object' ? v : {};
    } catch (e) {
      return {};
    }
  }

  // Starts the card's refresh. `env` supplies what the page has: `invoke` (the
  // bridge's command call), `document`, `setTimeout`, `setInterval`, `clearTimeout`,
  // `clearInterval` and `translate` (the page translation of a text). Does nothing
  // without a bridge or without the card. Answers a function that stops it.
  function start(env) {
    var doc = env && env.document;
    var invoke = env && env.invoke;
    if (typeof invoke !== 'function' || !doc || !doc.getElementById('perf-card')) {
      return function () {};
    }
    var translate = typeof env.translate === 'function' ? env.translate : function (s) { return s; };
    var cpuEl = doc.getElementById('perf-cpu');
    var memEl = doc.getElementById('perf-mem');
    var timeout = null;
    var interval = null;

    function show(answer) {
      var t = text(answer);
      if (cpuEl) cpuEl.textContent = t.cpu === MEASURING ? translate(MEASURING) : t.cpu;
      if (memEl) memEl.textContent = t.mem;
    }

    function refresh() {
      if (doc.hidden || doc.visibilityState === 'hidden') return;
      var pending;
      try {
        pending = invoke('perf_usage', {});
      } catch (e) {
        return;
      }
      Promise.resolve(pending).then(function (raw) { show(parseAnswer(raw)); }, function () {});
    }

    refresh();
    timeout = env.setTimeout(function () {
      timeout = null;
      refresh();
      // A live reading of the CPU, not a state change: no signal tells of it.
      interval = env.setInterval(refresh, REFRESH_MS);
    }, FIRST_REPEAT_MS);

    return function stop() {
      if (timeout !== null) env.clearTimeout(timeout);
      if (interval !== null) env.clearInterval(interval);
      timeout = null;
      interval = null;
    };
  }

  var OmbrikPerfHome = { text: text, start: start, MEASURING: MEASURING };
  root.OmbrikPerfHome = OmbrikPerfHome;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikPerfHome;
})(typeof window !== 'undefined' ? window : globalThis);
