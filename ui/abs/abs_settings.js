// The ABS's settings page: the shared settings page mounted with the ABS section,
// session and drawing, one General tab with the Preview block (which sample the preview
// shows: nothing is saved), then the When to show, Layout and Size and opacity switches.
(function (root) {
  'use strict';

  var Features = root.AbsFeatures || require('./abs_features.js');
  var Session = root.AbsSession || require('./abs_session.js');
  var Render = root.AbsRender || require('./abs_render.js');
  var Preview = root.OmbrikSettingsPreview || require('../settings/settings_preview.js');

  var PREVIEW_NOTE = 'The ABS mark lights and flickers while the anti-lock system cuts your brake pressure, faster the ' +
    'harder you brake, with your brake pressure on the bar under it. A car without ABS shows nothing. These buttons only ' +
    'choose what the Sample preview shows.';
  var STILLS = ['idle', 'active', 'heavy'];
  var STILL_NAMES = { idle: 'Idle', active: 'ABS working', heavy: 'Heavy braking' };

  function config() {
    var still = { state: 'idle' };
    var parts = Preview.panelParts(Session, Render, function () { return still.state; });
    return {
      features: Features, session: parts.session, renderer: parts.renderer, name: 'abs', title: 'ABS',
      gridLayout: false, tabs: [['general', 'General']],
      general: [{
        title: 'Preview', note: PREVIEW_NOTE,
        build: function (box, api) {
          api.buttonRow(box, 'ab', 'state', 'Sample', STILLS.map(function (s) { return [s, STILL_NAMES[s]]; }),
            function (s) { return s === still.state; }, function (s) {
              still.state = s;
              api.render();
            });
        }
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'layout', name: 'Layout', group: 'layout', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(), more)); }

  var AbsSettings = { config: config, mount: mount, PREVIEW_NOTE: PREVIEW_NOTE, STILLS: STILLS, STILL_NAMES: STILL_NAMES };

  root.AbsSettings = AbsSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = AbsSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'abs_settings') {
    AbsSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
