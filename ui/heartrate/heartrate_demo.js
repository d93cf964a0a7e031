// The Heart Rate's sample: a live 148 BPM reading (zone 4 of 190) with a battery, and
// the max/average of a short stint. The settings preview and move mode draw it.
(function (root) {
  'use strict';

  function reading() {
    return { bpm: 148, battery: 82, status: 'live', source: 'sample', why: '', ts: 0 };
  }

  function stats() { return { max: 163, avg: 141, count: 120 }; }

  var HeartRateDemo = { reading: reading, stats: stats };

  root.HeartRateDemo = HeartRateDemo;
  if (typeof module === 'object' && module.exports) module.exports = HeartRateDemo;
})(typeof window !== 'undefined' ? window : globalThis);
