// The `radio` settings section (Who's Talking): what the panel shows, how long a talker
// is held and remembered, sizes and the colour keys, with their defaults, and the
// normalisation every reader of the section goes through.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var COLOR_KEYS = ['color_accent', 'color_text', 'color_dim', 'color_rc', 'color_bg'];
  var RADIO_NEEDS = 'core feed: radio.talker_idx, radio.channel';

  function sw(id, group, name, def, description, needs) {
    return { id: id, group: group, name: name, default: def, description: description, needs: needs || 'none' };
  }
  function num(def, min, max, name, notInt) { return { def: def, min: min, max: max, int: !notInt, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('show_badge', 'display', 'Number badge', true, "The car's number in its class colour (RC for Race Control, SP for a spotter).",
      'core feed: cars number, class_color'),
    sw('show_name', 'display', 'Driver name', true, "The driver's name.", 'core feed: cars name'),
    sw('show_team', 'display', 'Team', true, "The team's name when it is not the driver's own.", 'core feed: cars team_name'),
    sw('show_class', 'display', 'Class', false, "The car's class.", 'core feed: cars class_name'),
    sw('show_mic', 'display', 'Microphone', true, 'The pulsing microphone while someone talks.', RADIO_NEEDS),
    sw('show_bars', 'display', 'Level bars', true, 'Moving bars beside the talker (for the look only).', RADIO_NEEDS),
    sw('show_timer', 'display', 'Talk timer', true, 'How long the talker has been on the radio.', RADIO_NEEDS),
    sw('show_channel', 'display', 'Channel', true, 'The radio channel, such as All drivers or Team.', RADIO_NEEDS),
    sw('show_last', 'display', 'Last spoke', true, 'The drivers who spoke last, with how long ago.', RADIO_NEEDS),
    sw('show_rc', 'display', 'Race Control and spotters', true, 'RACE CONTROL or SPOTTER labels on those who talk.',
      'core feed: radio.talker_admin, radio.talker_spectator'),
    sw('show_me', 'display', 'My own transmissions', false, 'Show yourself when you talk.', RADIO_NEEDS),
    sw('hide_idle', 'display', 'Hide when idle', false, 'Show nothing while no one talks and no one spoke lately.'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)'),
    bg_opacity_pct: num(60, 0, 100, 'Background opacity (%)'),
    last_count: num(3, 1, 3, 'Last spoke: drivers shown'),
    hold_s: num(1.5, 0, 5, 'Hold a talker after a pause (s)', true),
    forget_s: num(60, 10, 300, 'Forget a driver in Last spoke after (s)'),
    highlight_pct: num(18, 0, 60, 'Talking row highlight (%)')
  };

  var RadioFeatures = Registry.colorFamily({ FEATURES: FEATURES, NUMBERS: NUMBERS, COLOR_KEYS: COLOR_KEYS });

  root.RadioFeatures = RadioFeatures;
  if (typeof module === 'object' && module.exports) module.exports = RadioFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
