// The `abs` settings section: the strip or card layout, the background and the size and
// opacity switches with their numbers, and the normalisation every reader of the
// section goes through. The ABS has no colours of its own: it takes the shared tokens.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var ABS_NEEDS = 'core feed: abs_active, abs_level, inputs.brake';

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('strip_layout', 'layout', 'Strip', false, 'A 44 px high strip with the mark only, no brake bar.', ABS_NEEDS),
    sw('show_bg', 'size', 'Background', true, 'A background behind the mark.'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)'),
    bg_opacity_pct: num(60, 0, 100, 'Background opacity (%)')
  };

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS });

  var AbsFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder,
    nudge: engine.nudge, shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES,
    NUMBERS: engine.NUMBERS, ORDER: engine.ORDER
  };

  root.AbsFeatures = AbsFeatures;
  if (typeof module === 'object' && module.exports) module.exports = AbsFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
