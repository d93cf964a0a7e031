// The ABS samples the settings preview and move mode draw: idle, working under medium
// braking, and working under heavy braking. Move mode without a session shows idle.
(function (root) {
  'use strict';

  var SAMPLES = {
    idle: { active: false, brake: 0 },
    active: { active: true, brake: 0.5 },
    heavy: { active: true, brake: 0.95 }
  };

  function sample(name) {
    return Object.prototype.hasOwnProperty.call(SAMPLES, name) ? SAMPLES[name] : SAMPLES.idle;
  }

  var AbsDemo = { SAMPLES: SAMPLES, sample: sample };

  root.AbsDemo = AbsDemo;
  if (typeof module === 'object' && module.exports) module.exports = AbsDemo;
})(typeof window !== 'undefined' ? window : globalThis);
