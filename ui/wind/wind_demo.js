// The Wind's sample: wind from 237 degrees at 4.0278 m/s on a car heading 327 degrees
// (a crosswind from the left). The settings preview and move mode draw it.
(function (root) {
  'use strict';

  var DEG = Math.PI / 180;

  function frame() {
    return { type: 'frame', wind_dir_rad: 237 * DEG, yaw_north_rad: 327 * DEG, session: { wind_ms: 4.0278 } };
  }

  var WindDemo = { frame: frame };

  root.WindDemo = WindDemo;
  if (typeof module === 'object' && module.exports) module.exports = WindDemo;
})(typeof window !== 'undefined' ? window : globalThis);
