// The small wind chip of the stream pages: the arrow of where the wind blows relative
// to the car (nearest of eight), the whole speed and the unit, with the condition and
// the compass point as its title. The last good text stays for the rest of the session,
// also while out of the car.
(function (root) {
  'use strict';

  var Logic = root.WindLogic || require('./wind_logic.js');
  var Demo = root.WindDemo || require('./wind_demo.js');

  var ARROWS = ['\u2191', '\u2197', '\u2192', '\u2198', '\u2193', '\u2199', '\u2190', '\u2196'];
  var NONE = '\u2013';
  var NO_TITLE = 'No wind data yet';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function sessionKey(frame) {
    var s = isObj(frame) && isObj(frame.session) ? frame.session : {};
    return JSON.stringify([s.session_id, s.session_num]);
  }

  // memory: an object the caller keeps between calls; sample: draw the Wind's sample.
  function chip(frame, theme, memory, sample) {
    var m = isObj(memory) ? memory : {};
    var f = sample ? Demo.frame() : frame;
    var key = sessionKey(f);
    if (m.session !== key) {
      m.session = key;
      m.text = null;
      m.title = null;
    }
    var v = Logic.valuesOf(f);
    var s = Logic.solve(v.dir, v.heading, v.speed, 'car');
    if (s) {
      var units = Logic.unitsOf(theme, f);
      m.text = ARROWS[Math.round(s.arrow / 45) % 8] + ' ' + Math.round(Logic.inUnit(s.speed, units)) + ' ' + Logic.unitText(units);
      m.title = Logic.CONDITIONS[s.condition] + ', from ' + Logic.pointOf(s.from);
    }
    return { k: 'Wind', v: m.text || NONE, cls: 'h-wind', title: m.title || NO_TITLE, live: !!s };
  }

  var OmbrikWindChip = { chip: chip, ARROWS: ARROWS };

  root.OmbrikWindChip = OmbrikWindChip;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikWindChip;
})(typeof window !== 'undefined' ? window : globalThis);
