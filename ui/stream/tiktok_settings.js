// The TikTok Stream settings page on the shared settings page, tabs General and Colors:
// the look, the Telemetry box, the standings mode and fields, the no-data choices, the
// view, the content boxes, the branding strip, texts, social links, logos, the OBS
// address, layout regions and the Stream extras card; this page's colours (no theme of
// its own). Every value is saved in `tiktok` only. The preview is the page's own drawing,
// found by name.
(function (root) {
  'use strict';

  var Features = root.TikTokFeatures || require('./tiktok_features.js');
  var Stream = root.StreamSettings || require('./stream_settings.js');
  var Presets = root.OmbrikPresets || require('./presets_logic.js');
  var Obs = root.StreamSettingsObs || require('./stream_settings_obs.js');
  var Logic = root.TikTokLogic || require('./tiktok_logic.js');

  var S = Stream.parts;
  var NOTE = 'The frame is 1080 x 1920 with the camera and the gameplay as see-through windows. ' +
    'Key text stays left of the TikTok buttons and above the caption area.';
  var NO_DATA = [['hide', 'Hide'], ['wait', 'Show waiting']];
  var LOGOS_NOTE = 'Your driver logo, team logo and sponsors 1-5: in the header, the footer and its sponsor strip, the ' +
    'promo between races and, where you turn it on, over the gameplay window.';
  // The gameplay editor: logos stay in the gameplay window left of the side buttons' strip,
  // which shows as unsafe.
  var SAFE = { x: 38, y: 872, w: 850, h: 456 };
  var UNSAFE = { x: 900, y: 864, w: 150, h: 472 };
  var EDITOR_W = 600;
  var PAGE = {
    section: 'tiktok', prefix: 'tt', strip: 'tiktok', readCmd: 'tiktok_asset_read', saveCmd: 'tiktok_asset_save',
    note: LOGOS_NOTE, obs: Obs.TIKTOK,
    editor: function () { return { width: EDITOR_W, rect: Logic.GEOM.side.game, safe: SAFE, unsafe: UNSAFE }; }
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }

  function pick(box, api, id, label, options, key) {
    box.appendChild(S.line(box.ownerDocument, label, S.select(box.ownerDocument, id, options, api.cur()[key], function (v) {
      var next = copy(api.cur());
      next[key] = v;
      api.change(next);
    })));
  }

  // "What to show on stream: Standings": the top 10's fields; the driver always shows.
  function fields(box, api) {
    var doc = box.ownerDocument;
    box.appendChild(doc.createElement('h4')).textContent = 'What to show on stream: Standings';
    Features.FIELDS.forEach(function (f) {
      var input = doc.createElement('input');
      input.type = 'checkbox';
      input.id = 'tt-field-' + f;
      input.checked = api.cur().standings_fields.indexOf(f) >= 0;
      input.disabled = f === 'name';
      input.addEventListener('change', function () {
        var next = copy(api.cur());
        var on = next.standings_fields.filter(function (x) { return x !== f; });
        if (input.checked) on.push(f);
        next.standings_fields = Features.FIELDS.filter(function (x) { return on.indexOf(x) >= 0; });
        api.change(next);
      });
      box.appendChild(S.line(doc, Features.FIELD_NAMES[f], input));
    });
  }

  function layout(box, api) {
    api.choiceRow(box, 'tt', 'layout', 'Look', S.named(Features.LAYOUTS, Presets.TIKTOK_NAMES));
    pick(box, api, 'tt-telemetry', 'Telemetry box', S.named(Features.TM_KINDS, Features.TM_NAMES), 'telemetry_box');
    pick(box, api, 'tt-standings-mode', 'Standings', S.named(Features.STANDINGS_MODES, Features.STANDINGS_MODE_NAMES),
      'standings_mode');
    fields(box, api);
    pick(box, api, 'tt-strip-nodata', 'Strip: when there\u2019s no data', NO_DATA, 'strip_no_data');
    pick(box, api, 'tt-standings-nodata', 'Standings: when there\u2019s no data', NO_DATA, 'standings_no_data');
    api.choiceRow(box, 'tt', 'idle_mode', 'View', S.named(Features.MODES, Features.MODE_NAMES));
    box.appendChild(api.numberRow('promo_every_s'));
    box.appendChild(box.ownerDocument.createElement('p')).textContent = NOTE;
  }

  function colorsTab(box, api) {
    var sec = api.section('TikTok Stream colors');
    S.ownColors(sec, api, 'tt', 'TikTokSession', Features);
    box.appendChild(sec);
  }

  function config(more) {
    var m = isObj(more) ? more : {};
    var own = S.pageSections(PAGE, m);
    var parts = S.preview(m.now || function () { return Date.now(); }, own.pics, 'TikTokSession', 'TikTokRender');
    var Boxes = root.TikTokSettingsBoxes;
    return {
      features: Features, name: 'tiktok', title: 'TikTok Stream', gridLayout: false,
      session: parts.session, renderer: parts.renderer, tabs: [['general', 'General'], ['colors', 'Colors']],
      tabBuild: { colors: colorsTab },
      general: [
        { title: 'Layout', build: layout },
        Boxes ? { title: 'Content boxes', build: Boxes.section } : null,
        { title: 'Ombrik branding strip', build: own.strip },
        { title: 'Texts', build: S.texts },
        { title: 'Social links (blank ones are hidden)', build: S.socials },
        { title: 'Logos', features: ['show_driver_header', 'show_team_header', 'show_driver_footer', 'show_team_footer',
          'show_sponsor_strip'], numbers: ['header_logo_px', 'strip_px'], build: own.logos },
        { title: 'OBS', build: own.obs },
        { title: 'Layout regions', build: own.layout },
        { build: S.extras }
      ].filter(Boolean),
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ]
    };
  }

  function mount(page, more) { return page.mount(Object.assign(config(more), more)); }

  var TikTokSettings = { config: config, mount: mount, NOTE: NOTE };

  root.TikTokSettings = TikTokSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = TikTokSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'tiktok_settings') {
    TikTokSettings.api = mount(root.OmbrikSettingsPage);
    if (root.OmbrikStreamListLink) root.OmbrikStreamListLink.focusOnLoad('tiktok');
  }
})(typeof window !== 'undefined' ? window : globalThis);
