// The Flag's sample: a race frame with the driver's car under a yellow flag.
(function (root) {
  'use strict';

  function frame(t) {
    return {
      type: 'frame', t: typeof t === 'number' ? t : 100, player_idx: 0, player_mode: 'in_car',
      session: { session_id: 1, session_num: 0, session_type: 'Race', state: 'racing', flags: 0x8, laps_complete_leader: 3 },
      cars: [{ idx: 0, flags: 0 }]
    };
  }

  var FlagDemo = { frame: frame, KEY: 'yellow' };

  root.FlagDemo = FlagDemo;
  if (typeof module === 'object' && module.exports) module.exports = FlagDemo;
})(typeof window !== 'undefined' ? window : globalThis);
