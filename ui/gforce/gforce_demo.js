// The G-Force sample: trail-braking into a right-hander, the dot at 1.84 G right and
// 1.62 G braking with the trail behind it, the peaks of lap 14. The settings preview and
// move mode draw it.
(function (root) {
  'use strict';

  var TRAIL = 12;

  function memory() {
    var trail = [];
    for (var i = 0; i < TRAIL; i++) {
      var k = i / (TRAIL - 1);
      trail.push({ x: 1.84 * k * k, y: -1.0 - 0.62 * k, t: k });
    }
    return {
      cur: { x: 1.84, y: -1.62 }, trail: trail, peaks: { left: 2.31, right: 2.12, brake: 2.64, accel: 0.91 },
      lap: 13, resetLap: null
    };
  }

  var GForceDemo = { memory: memory };

  root.GForceDemo = GForceDemo;
  if (typeof module === 'object' && module.exports) module.exports = GForceDemo;
})(typeof window !== 'undefined' ? window : globalThis);
