// The Blind Spot's sample: a car alongside on the left, a little ahead; the right side
// clear. The settings preview and move mode draw it.
(function (root) {
  'use strict';

  function snapshot() {
    return {
      left: { mode: 'red', count: 1, blocks: [{ car: 7, d: 0.8, second: false }], fade: 1, since: 0 },
      right: { mode: 'idle', count: 0, blocks: [], fade: 0, since: null },
      three: false, side: 2
    };
  }

  var BlindSpotDemo = { snapshot: snapshot };

  root.BlindSpotDemo = BlindSpotDemo;
  if (typeof module === 'object' && module.exports) module.exports = BlindSpotDemo;
})(typeof window !== 'undefined' ? window : globalThis);
