// Track Status's sample: a lightly wet track getting wetter under 35 % rain, declared
// wet, with the three sectors at Normal, Slower and Much slower. The settings preview
// and move mode draw it.
(function (root) {
  'use strict';

  function frame() {
    return {
      type: 'frame', t: 1800, sectors: [0, 0.34, 0.68],
      session: { track_wetness: 4, precip_pct: 35, declared_wet: true, track_temp_c: 21.4, air_temp_c: 17.8,
        session_type: 'Race' }
    };
  }

  function mem() {
    return {
      trend: 'wetter', alert: false,
      chips: [{ label: 'S1', band: 'normal' }, { label: 'S2', band: 'slower' }, { label: 'S3', band: 'much' }]
    };
  }

  var TrackStatusDemo = { frame: frame, mem: mem };

  root.TrackStatusDemo = TrackStatusDemo;
  if (typeof module === 'object' && module.exports) module.exports = TrackStatusDemo;
})(typeof window !== 'undefined' ? window : globalThis);
