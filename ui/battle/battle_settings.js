// The Battle Card's settings page: the shared settings page mounted with the card's
// section, session and drawing, one General tab: the layout (not a choice), when the
// card shows (the classes watched, the gap and how long a car stays), the end-of-lap
// pop-up, and the background, outline, colours and background opacity.
(function (root) {
  'use strict';

  var Features = root.BattleFeatures || require('./battle_features.js');
  var Session = root.BattleSession || require('./battle_session.js');
  var Render = root.BattleRender || require('./battle_render.js');
  var OwnColors = root.OmbrikOwnColors || require('../settings/settings_own_colors.js');

  var WHEN_NOTE = 'The card shows the nearest car ahead and behind within the gap, on track only: never in the pits, ' +
    'the garage or a replay. With Classes shown on, it watches the classes ticked here, lapped cars included; off, ' +
    'only cars on your lap, of your class or of any class.';
  var NO_CLASSES = 'Class names appear when a session is loaded.';
  var WATCH = [['same', 'Same class'], ['any', 'Any class']];
  var COLOR_NAMES = { color_closing: 'Closing', color_opening: 'Opening', color_text: 'Text', color_bg: 'Background',
    color_faster_blink: 'Faster class blink' };

  function edit(api, fn) {
    var next = JSON.parse(JSON.stringify(api.cur()));
    fn(next);
    return api.change(next);
  }

  function classBoxes(box, api) {
    var list = typeof api.classes === 'function' ? api.classes() : [];
    var holder = box.ownerDocument.createElement('div');
    holder.id = 'bt-classes';
    if (!list.length) {
      var note = box.ownerDocument.createElement('p');
      note.className = 'rs-note';
      note.textContent = NO_CLASSES;
      holder.appendChild(note);
    }
    list.forEach(function (c) {
      var hidden = api.cur().hidden_class_keys.indexOf(c.key) >= 0;
      var label = c.name || 'ID ' + (c.id === null || c.id === undefined ? '' : c.id);
      var tick = api.checkbox(label, !hidden, function (on) {
        edit(api, function (n) {
          var keys = (n.hidden_class_keys || []).filter(function (k) { return k !== c.key; });
          if (!on) keys.push(c.key);
          n.hidden_class_keys = keys;
        });
      });
      tick.id = 'bt-class-' + c.key.replace(/[^a-z0-9]/gi, '_');
      holder.appendChild(tick);
    });
    box.appendChild(holder);
  }

  function config() {
    var parts = OwnColors.preview(Session, Render);
    return {
      features: Features, session: parts.session, renderer: parts.renderer, name: 'battle', title: 'Battle Card',
      gridLayout: false, tabs: [['general', 'General']],
      general: [{
        title: 'Layout',
        build: function (box, api) {
          api.buttonRow(box, 'bt', 'layout', 'Layout', [['auto', 'Single, auto-stack']], function () { return true; },
            function () {});
        }
      }, {
        title: 'When it shows', note: WHEN_NOTE, numbers: ['gap_s', 'hide_after_s'],
        build: function (box, api) {
          var F = api.cur().features;
          api.buttonRow(box, 'bt', 'show_classes', 'Classes shown', [[true, 'On'], [false, 'Off']], function (v) {
            return F.show_classes === v;
          }, function (v) { api.change(Features.setOn(api.cur(), null, 'show_classes', v)); });
          if (F.show_classes) classBoxes(box, api);
          else api.choiceRow(box, 'bt', 'watch', 'Cars to watch', WATCH);
        }
      }, {
        title: 'End-of-lap pop-up', numbers: ['popup_gap_s', 'popup_time_s']
      }, {
        title: 'Look',
        build: function (box, api) {
          OwnColors.look(box, api, {
            prefix: 'bt', keys: Features.COLOR_KEYS, names: COLOR_NAMES, hexOf: Features.hexOf, Features: Features,
            colors: Session.colors, own: 'bt_', resetText: 'Reset Battle Card colors to the theme', reset: Features.resetColors
          });
        }
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(), more)); }

  var BattleSettings = { config: config, mount: mount, WHEN_NOTE: WHEN_NOTE, NO_CLASSES: NO_CLASSES, COLOR_NAMES: COLOR_NAMES };

  root.BattleSettings = BattleSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = BattleSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'battle_settings') {
    BattleSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
