// A short tone through Web Audio for the overlays that beep (the Blind Spot, Track
// Rejoin): one audio context per page, made at the first tone; nothing where the page
// has none. Overlay windows may start sound without a gesture.
(function (root) {
  'use strict';

  // opts: hz, gain, ms; play(hz) may name another frequency.
  function webTone(win, opts) {
    var o = opts || {};
    var ctx = null;
    return function (hz) {
      try {
        var AC = win.AudioContext || win.webkitAudioContext;
        if (!AC) return;
        if (!ctx) ctx = new AC();
        var osc = ctx.createOscillator();
        var gain = ctx.createGain();
        osc.frequency.value = typeof hz === 'number' ? hz : o.hz;
        gain.gain.value = o.gain;
        osc.connect(gain);
        gain.connect(ctx.destination);
        osc.start();
        osc.stop(ctx.currentTime + o.ms / 1000);
      } catch (e) { /* no sound on this page */ }
    };
  }

  var OmbrikTone = { webTone: webTone };

  root.OmbrikTone = OmbrikTone;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTone;
})(typeof window !== 'undefined' ? window : globalThis);
