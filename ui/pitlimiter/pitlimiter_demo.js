// The Pit Limiter's stills: the nine shown states in the order the settings preview
// offers them, with their button labels. The stills themselves (texts and sample tyres)
// are the logic's.
(function (root) {
  'use strict';

  var STILLS = [
    ['approach_off', '1 Entry, limiter off'], ['approach_on', '2 Entry, limiter on'], ['to_box', '3 To the box'],
    ['pitroad_off', '4 Limiter off'], ['brake', '5 Brake'], ['in_box', '6 In box'], ['done', '7 Service done'],
    ['to_exit', '8 To the exit'], ['go', '9 Exit, GO']
  ];
  var FIRST = 'to_box';

  function isStill(state) { return STILLS.some(function (s) { return s[0] === state; }); }

  var PitLimiterDemo = { STILLS: STILLS, FIRST: FIRST, isStill: isStill };

  root.PitLimiterDemo = PitLimiterDemo;
  if (typeof module === 'object' && module.exports) module.exports = PitLimiterDemo;
})(typeof window !== 'undefined' ? window : globalThis);
