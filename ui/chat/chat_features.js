// The `chat` settings section as the Multi Chat overlay reads it: its switches and numbers
// with their defaults, the layout, the channels of the three platforms and the plugins'
// switches, the platform colours, and the handle cleaning the settings page saves with.
// The read-aloud (`sound`) and alert (`alerts`) objects and the nudge keys belong to the
// pages that write them and are not normalised here.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var PLATFORMS = ['twitch', 'youtube', 'tiktok'];
  var PLATFORM_NAMES = { twitch: 'Twitch', youtube: 'YouTube', tiktok: 'TikTok', kick: 'Kick' };
  var DEFAULT_COLORS = { twitch: '#9146FF', youtube: '#FF3040', tiktok: '#25F4EE', kick: '#53FC19' };
  // The address forms a pasted channel address may take, per platform.
  var SITES = {
    twitch: /^https?:\/\/(?:www\.|m\.)?twitch\.tv\//i,
    youtube: /^https?:\/\/(?:www\.|m\.)?youtube\.com\//i,
    tiktok: /^https?:\/\/(?:www\.|m\.)?tiktok\.com\//i
  };
  var LAYOUTS = ['side', 'vertical'];
  var HANDLE_MAX = 40;
  var PLUGIN_SWITCHES_MAX = 12;
  var TW_EVENTS = ['tw_follow', 'tw_sub', 'tw_gift', 'tw_bits', 'tw_raid', 'tw_redemption', 'tw_hype_train', 'tw_goal'];
  var TW_NAMES = {
    tw_follow: 'Twitch follows', tw_sub: 'Twitch subs', tw_gift: 'Twitch gifted subs', tw_bits: 'Twitch bits',
    tw_raid: 'Twitch raids', tw_redemption: 'Twitch channel points', tw_hype_train: 'Twitch hype trains',
    tw_goal: 'Twitch goals'
  };

  function sw(id, group, name, def, description) {
    return { id: id, group: group, name: name, default: def, description: description, needs: 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch.'),
    sw('show_viewers', 'display', 'Viewer counts', true, 'How many watch each channel, in the header.'),
    sw('show_status', 'display', 'Channel status', true, 'A dot per channel in the header: green connected, amber waiting, red error.'),
    sw('show_badges', 'display', 'Moderator marks', true, 'A mark beside moderators and the broadcaster.'),
    sw('show_emotes', 'display', 'Emotes', true, "Emotes as pictures from the platforms' own servers; else their name."),
    sw('gift_fx', 'display', 'Gift cards', false, 'A card for each TikTok gift, longer for bigger gifts.'),
    sw('events', 'display', 'Event lines', false, 'TikTok gifts and follows, Twitch subs and YouTube memberships as lines.'),
    sw('fade_old', 'display', 'Drop old messages', false, 'Messages older than the time below leave the list.')
  ].concat(TW_EVENTS.map(function (id) {
    return sw(id, 'twitch', TW_NAMES[id], true, 'Shown as an event line.');
  })).concat([
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_text', 'size', 'Text size: use general', true, "Use the general text size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ]);

  var NUMBERS = {
    lines: num(12, 3, 40, 'Lines'),
    width_px: num(420, 240, 1080, 'Width (px)'),
    fade_s: num(60, 5, 600, 'Drop after (s)'),
    size_pct: num(100, 50, 200, 'Overlay size (%)'),
    text_pct: num(100, 50, 200, 'Text size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)'),
    bg_opacity_pct: num(60, 0, 100, 'Background opacity (%)')
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function cut(text, n) { return Array.from(text).slice(0, n).join(''); }

  // A channel handle as typed or pasted: control characters out, a pasted address of the
  // platform's own site cut to what follows it (a YouTube `channel/` keeps the id after
  // it), then up to the first /, ? or #, a leading @ off, only letters, digits, _, . and
  // -, at most 40; Twitch handles in lower case.
  function handle(platform, text) {
    if (typeof text !== 'string') return '';
    var s = text.replace(/[\u0000-\u001F\u007F-\u009F]/g, '').trim();
    var site = SITES[platform];
    if (site && site.test(s)) {
      s = s.replace(site, '');
      if (platform === 'youtube') s = s.replace(/^channel\//i, '');
    }
    s = s.split(/[/?#]/)[0].replace(/^@/, '').replace(/[^\p{L}\p{N}_.-]/gu, '');
    s = cut(s, HANDLE_MAX);
    return platform === 'twitch' ? s.toLowerCase() : s;
  }

  // A `#RRGGBB` text stored in upper case; else empty (the default).
  function color(v) {
    if (typeof v !== 'string') return '';
    var m = /^#?([0-9A-Fa-f]{6})$/.exec(v.trim());
    return m ? '#' + m[1].toUpperCase() : '';
  }

  function channel(platform, v) {
    var c = isObj(v) ? v : {};
    return { handle: handle(platform, c.handle), on: c.on !== false };
  }

  // A plugin's part: on unless stored off, and its own switches (at most 12 booleans).
  function plugin(v) {
    var p = isObj(v) ? v : {};
    var f = {};
    var src = isObj(p.features) ? p.features : {};
    Object.keys(src).filter(function (k) { return typeof src[k] === 'boolean'; }).slice(0, PLUGIN_SWITCHES_MAX)
      .forEach(function (k) { f[k] = src[k]; });
    return { on: p.on !== false, features: f };
  }

  function fix(out, raw) {
    PLATFORMS.forEach(function (p) { out[p] = channel(p, raw[p]); });
    out.kick = plugin(raw.kick);
    out.layout = LAYOUTS.indexOf(raw.layout) >= 0 ? raw.layout : 'side';
    out.demo = raw.demo === true;
    var colors = {};
    var saved = isObj(raw.platform_colors) ? raw.platform_colors : {};
    Object.keys(DEFAULT_COLORS).forEach(function (p) {
      var c = color(saved[p]);
      if (c) colors[p] = c;
    });
    out.platform_colors = colors;
    out.bg_opacity = out.features.use_shared_bg_opacity ? null : out.bg_opacity_pct;
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, fix: fix });

  var ChatFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder,
    nudge: engine.nudge, shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES,
    NUMBERS: engine.NUMBERS, ORDER: engine.ORDER, PLATFORMS: PLATFORMS, PLATFORM_NAMES: PLATFORM_NAMES,
    DEFAULT_COLORS: DEFAULT_COLORS, LAYOUTS: LAYOUTS, TW_EVENTS: TW_EVENTS, handle: handle, color: color
  };

  root.ChatFeatures = ChatFeatures;
  if (typeof module === 'object' && module.exports) module.exports = ChatFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
