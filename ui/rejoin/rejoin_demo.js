// The Track Rejoin samples the settings preview and move mode draw: a stopped car 140 m
// ahead with one more hazard behind it, Yield for a car 1.6 s away and Rejoin with the
// next car 6.1 s away (the default 4 s safe gap in an 8 s window).
(function (root) {
  'use strict';

  var SAFE_AT = 0.5;
  var PICTURES = {
    hazard: {
      mode: 'hazard', tone: 'mid', word: 'Stopped', text: '140 m', fill: 0.53, plus: 1,
      car: { number: '42', color: '#FF5A36', dark: false, place: 'P7' }
    },
    yield: {
      mode: 'yield', tone: 'near', word: 'Yield', text: 'in 1.6 s', fill: 0.8, safeAt: SAFE_AT,
      car: { number: '7', color: '#2B7BFF', dark: false, place: 'P3' }
    },
    rejoin: {
      mode: 'rejoin', tone: 'clear', word: 'Rejoin', text: 'next 6.1 s', fill: 0.24, safeAt: SAFE_AT,
      car: { number: '18', color: '#FFD21F', dark: true, place: 'P11' }
    }
  };

  // The picture of a sample; anything else is the hazard one.
  function picture(name) {
    var p = Object.prototype.hasOwnProperty.call(PICTURES, name) ? PICTURES[name] : PICTURES.hazard;
    return Object.assign({}, p, { car: Object.assign({}, p.car) });
  }

  var RejoinDemo = { PICTURES: PICTURES, picture: picture, SAMPLES: Object.keys(PICTURES) };

  root.RejoinDemo = RejoinDemo;
  if (typeof module === 'object' && module.exports) module.exports = RejoinDemo;
})(typeof window !== 'undefined' ? window : globalThis);
