// The `incidents` settings section: its switches and numbers with their defaults, the
// popup's display time, and the normalisation every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var POPUP_TIMES = ['3', '5', '10', 'tap'];
  var POPUP_LABELS = { '3': '3 s', '5': '5 s', '10': '10 s', tap: 'Until tapped' };

  function sw(id, group, name, def, description) {
    return { id: id, group: group, name: name, default: def, description: description, needs: 'none' };
  }

  var FEATURES = [
    sw('live_popup', 'display', 'Show the car at the moment of contact', true,
      'A new contact pops up as one row for the display time below.'),
    sw('use_general_size', 'size', 'Size: use general', true, 'Use the general overlay size instead of this overlay\'s own.'),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, 'Use the general opacity instead of this overlay\'s own.')
  ];

  var NUMBERS = {
    size_pct: { def: 100, min: 50, max: 250, int: true, name: 'Size (%)' },
    opacity_pct: { def: 100, min: 20, max: 100, int: true, name: 'Opacity (%)' },
    pre_roll_s: { def: 5, min: 0, max: 30, int: true, name: 'Replay: seconds before the contact' }
  };

  function fix(out, raw) {
    var p = raw.popup_time;
    var key = typeof p === 'number' ? String(p) : p;
    out.popup_time = POPUP_TIMES.indexOf(key) >= 0 ? key : '5';
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix });

  var IncidentsFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn,
    FEATURES: engine.FEATURES, NUMBERS: engine.NUMBERS, ORDER: engine.ORDER,
    POPUP_TIMES: POPUP_TIMES, POPUP_LABELS: POPUP_LABELS
  };

  root.IncidentsFeatures = IncidentsFeatures;
  if (typeof module === 'object' && module.exports) module.exports = IncidentsFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
