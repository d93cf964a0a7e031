// The Flag's settings page on the shared settings page, one tab: the size, look and
// strip buttons, the strip distance and green hold time, the label, pulse and flag
// switches, and the test flag: one of four flags for 60 s, or Stop.
(function (root) {
  'use strict';

  var Features = root.FlagFeatures || require('./flag_features.js');
  var Session = root.FlagSession || require('./flag_session.js');
  var Render = root.FlagRender || require('./flag_render.js');

  var TEST_MS = 60000;
  var TESTS = [['slowdown', 'Furled black'], ['yellow', 'Yellow'], ['caution', 'Full course caution'], ['blue', 'Blue']];
  var TEST_NOTE = 'The flag shows on the overlay for 60 s, also without a session, then goes by itself.';

  function named(list, names) { return list.map(function (k) { return [k, names[k]]; }); }

  function config(more) {
    var m = more || {};
    var clock = m.now || function () { return Date.now(); };
    return {
      features: Features, name: 'flag', title: 'Flag', gridLayout: false, tabs: [['general', 'General']],
      session: {
        hash: Session.hash,
        build: function (raw, theme, opts) { return Session.build(raw, theme, Object.assign({ now: clock() }, opts)); }
      },
      renderer: { draw: function (doc, panel, view) { return Render.draw(doc, panel, view, clock()); } },
      general: [{
        title: 'Look', numbers: ['strips_width_px', 'flag_hold_s'],
        build: function (box, api) {
          api.choiceRow(box, 'fl', 'flag_mode', 'Size', named(Features.MODES, Features.MODE_NAMES));
          api.choiceRow(box, 'fl', 'flag_look', 'Look', named(Features.LOOKS, Features.LOOK_NAMES));
          api.choiceRow(box, 'fl', 'strip_anim', 'Strips animation', named(Features.STRIP_ANIMS, Features.STRIP_ANIM_NAMES));
          api.choiceRow(box, 'fl', 'strip_speed', 'Strips speed', named(Features.STRIP_SPEEDS, Features.STRIP_SPEED_NAMES));
        }
      }, {
        title: 'Show a test flag for 60 s', note: TEST_NOTE,
        build: function (box, api) {
          var cur = api.cur();
          var on = cur.test_flag && cur.test_until > clock() ? cur.test_flag : '';
          api.buttonRow(box, 'fl', 'test', 'Test flag', TESTS.concat([['stop', 'Stop']]), function (k) { return k === on; },
            function (k) {
              var next = JSON.parse(JSON.stringify(api.cur()));
              next.test_flag = k === 'stop' ? '' : k;
              next.test_until = k === 'stop' ? 0 : clock() + TEST_MS;
              api.change(next);
            });
        }
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'flags', name: 'Flags', group: 'flags', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(more), more)); }

  var FlagSettings = { config: config, mount: mount, TESTS: TESTS, TEST_MS: TEST_MS };

  root.FlagSettings = FlagSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = FlagSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'flag_settings') {
    FlagSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
