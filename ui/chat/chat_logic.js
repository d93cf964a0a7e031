// The Multi Chat as data: the core's chat answers merged into the kept list, the header's
// channel chips with their counts, the lines to draw with what of them may be a picture,
// and the gift cards. Pure: loads outside a page. Everything that comes from the chat is
// handed on as text; a picture address only when it is https on the platform's own host.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Features = root.ChatFeatures || require('./chat_features.js');

  var KEEP = 200;
  var DASH = '\u2014';
  var READABLE = 0.35;
  var LIFT = 0.15;
  var LIFT_STEPS = 20;
  var USER_MAX = 40;
  var AMOUNT_MAX = 20;
  var ALT_MAX = 60;
  var ERROR_MAX = 160;
  var GIFT_COUNT_MAX = 9999;
  var CARDS_MAX = 3;
  var CARD_FADE_MS = 1000;
  var FONT_PX = 14;
  var VERTICAL_W = 1080;
  var VERTICAL_TEXT = 1.8;
  var STATES = {
    connected: ['Connected', 'ok'], connecting: ['Connecting', 'wait'], reconnecting: ['Reconnecting', 'wait'],
    offline: ['Waiting for live', 'wait'], error: ['Error', 'err'], off: ['Off', 'off']
  };
  // The platforms' own picture servers: the host itself or any name under it.
  var HOSTS = {
    twitch: ['static-cdn.jtvnw.net', 'cdn.7tv.app', 'cdn.betterttv.net', 'cdn.frankerfacez.com'],
    youtube: ['ggpht.com', 'googleusercontent.com', 'ytimg.com'],
    tiktok: ['tiktokcdn.com', 'tiktokcdn-us.com', 'tiktokcdn-eu.com'],
    kick: ['files.kick.com']
  };
  var TW_KINDS = ['follow', 'sub', 'gift', 'bits', 'raid', 'redemption', 'hype_train', 'goal'];
  var EVENT_KINDS = TW_KINDS.concat(['superchat', 'live']);
  var GATED = ['gift', 'follow', 'sub'];
  var TIERS = [[1000, 4, 12], [100, 3, 8], [10, 2, 6], [0, 1, 4]];
  // Path data only: commands, numbers, separators.
  var PATH_RE = /^[MmLlHhVvCcSsQqTtAaZz0-9eE.,+\-\s]{1,4000}$/;
  var VIEWBOX_RE = /^-?\d+(\.\d+)?( -?\d+(\.\d+)?){3}$/;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function has(o, k) { return isObj(o) && Object.prototype.hasOwnProperty.call(o, k); }
  function text(v) { return typeof v === 'string' ? v : isNum(v) ? String(v) : ''; }
  function cut(s, n) { return Array.from(text(s)).slice(0, n).join(''); }

  function rgb(hex) {
    var m = /^#([0-9A-Fa-f]{6})$/.exec(typeof hex === 'string' ? hex : '');
    if (!m) return null;
    var n = parseInt(m[1], 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }

  function luminance(hex) {
    var c = rgb(hex);
    return c ? (0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]) / 255 : null;
  }

  // A user's own colour when it is #RRGGBB and light enough to read; else null (the
  // theme's text colour).
  function userColor(v) {
    var l = luminance(v);
    return l !== null && l >= READABLE ? v.toUpperCase() : null;
  }

  // A platform colour too dark to read, lifted 15 % towards white a step at a time.
  function liftColor(hex) {
    var c = rgb(hex);
    if (!c) return null;
    for (var i = 0; i < LIFT_STEPS && luminance(toHex(c)) < READABLE; i++) {
      c = c.map(function (v) { return Math.round(v + (255 - v) * LIFT); });
    }
    return toHex(c);
  }

  function toHex(c) {
    return '#' + c.map(function (v) { return (v < 16 ? '0' : '') + v.toString(16); }).join('').toUpperCase();
  }

  // A viewer count: a whole, non-negative number, or a text of 1 to 9 digits; else null.
  function viewersOf(v) {
    if (isNum(v)) return v >= 0 && Math.floor(v) === v ? v : null;
    return typeof v === 'string' && /^\d{1,9}$/.test(v) ? Number(v) : null;
  }

  // 42, 999, 1.2K, 12K, 123K, 1.2M, 12M; rounded down, so 999,999 reads 999K; a dash
  // when unknown.
  function shortCount(n) {
    if (!isNum(n) || n < 0) return DASH;
    if (n < 1000) return String(n);
    var units = [[1e9, 'B'], [1e6, 'M'], [1e3, 'K']];
    for (var i = 0; i < units.length; i++) {
      var u = units[i];
      if (n < u[0]) continue;
      var v = n / u[0];
      if (v < 10) return (Math.floor(v * 10) / 10).toString() + u[1];
      return Math.floor(v) + u[1];
    }
    return String(n);
  }

  // The address of an emote or gift picture when it is https on one of the platform's own
  // hosts; else null (drawn as its name).
  function pictureUrl(platform, url) {
    var hosts = has(HOSTS, platform) ? HOSTS[platform] : null;
    if (!hosts || typeof url !== 'string' || url.length > 2000) return null;
    var m = /^https:\/\/([A-Za-z0-9.-]+)(?::\d{1,5})?(?:[/?#]|$)/.exec(url);
    if (!m || /[\s"'<>\\]/.test(url)) return null;
    var host = m[1].toLowerCase();
    var ok = hosts.some(function (h) { return host === h || host.slice(-h.length - 1) === '.' + h; });
    return ok ? url : null;
  }

  // A plugin's mark: accepted only as one filled path, `<svg viewBox="..."><path d="..."/></svg>`
  // or the path data alone; answers {viewBox, d} or null.
  function markPath(mark) {
    if (typeof mark !== 'string') return null;
    var s = mark.trim();
    if (PATH_RE.test(s) && /^[Mm]/.test(s)) return { viewBox: '0 0 24 24', d: s };
    var m = /^<svg\s+(?:xmlns="http:\/\/www\.w3\.org\/2000\/svg"\s+)?viewBox="([^"]*)"\s*>\s*<path\s+d="([^"]*)"(?:\s+fill="(?:currentColor|#[0-9A-Fa-f]{3,6})")?\s*\/>\s*<\/svg>$/
      .exec(s);
    if (!m || !VIEWBOX_RE.test(m[1].trim()) || !PATH_RE.test(m[2]) || !/^\s*[Mm]/.test(m[2])) return null;
    return { viewBox: m[1].trim(), d: m[2].trim() };
  }

  // A gift's tier (1..4) and its seconds on screen, by count times diamonds.
  function giftTier(gift) {
    var g = isObj(gift) ? gift : {};
    var count = Math.min(GIFT_COUNT_MAX, Math.max(1, Math.floor(isNum(g.count) ? g.count : 1)));
    var value = Math.max(isNum(g.diamonds) ? g.diamonds : 0, 1) * count;
    for (var i = 0; i < TIERS.length; i++) {
      if (value >= TIERS[i][0]) return { tier: TIERS[i][1], secs: TIERS[i][2], count: count, value: value };
    }
    return { tier: 1, secs: 4, count: count, value: value };
  }

  // English plural: add s unless it ends in s; a consonant and y become ies.
  function plural(name) {
    var s = text(name);
    if (/s$/i.test(s)) return s;
    if (/[^aeiou]y$/i.test(s)) return s.slice(0, -1) + 'ies';
    return s + 's';
  }

  // "@user sent a Rose", "@user sent 5 Roses"; in Spanish "@user envió 1 Rose".
  function giftText(user, gift, lang) {
    var t = giftTier(gift);
    var name = cut(isObj(gift) ? gift.name : '', USER_MAX) || 'gift';
    var es = lang === 'es';
    var what = t.count === 1 ? (es ? '1 ' : 'a ') + name : t.count + ' ' + plural(name);
    return '@' + cut(user, USER_MAX) + (es ? ' envi\u00f3 ' : ' sent ') + what;
  }

  // The kept list after an answer of the core. A lower `seq` than the last one means the
  // core started again: the list starts over with what that answer holds, and the next ask
  // is from the newest of those (from the start when it holds none), so nothing the new
  // core has is skipped or taken twice. At most 200 are kept. `at` stamps new messages
  // with the page's clock (for the gift cards).
  function merge(state, answer, at) {
    var st = isObj(state) ? state : { seq: 0, messages: [], status: {} };
    var a = isObj(answer) ? answer : null;
    if (!a || !isNum(a.seq)) return { seq: st.seq, messages: st.messages, status: st.status, restarted: false };
    var restarted = a.seq < st.seq;
    var list = restarted ? [] : st.messages.slice();
    var last = restarted ? 0 : st.seq;
    var newest = last;
    (Array.isArray(a.messages) ? a.messages : []).forEach(function (m) {
      if (!isObj(m) || !isNum(m.seq) || m.seq <= last) return;
      list.push(Object.assign({}, m, { _at: at }));
      newest = Math.max(newest, m.seq);
    });
    if (list.length > KEEP) list = list.slice(list.length - KEEP);
    return {
      seq: restarted ? newest : Math.max(newest, a.seq), messages: list, status: isObj(a.status) ? a.status : {},
      restarted: restarted
    };
  }

  // With the core unreachable every channel reads as waiting; the lines stay.
  function offline(status) {
    var out = {};
    Object.keys(isObj(status) ? status : {}).forEach(function (p) {
      out[p] = Object.assign({}, isObj(status[p]) ? status[p] : {}, { state: 'offline', viewers: null });
    });
    return out;
  }

  function pluginIds(plugins) {
    return (Array.isArray(plugins) ? plugins : []).filter(function (p) { return isObj(p) && typeof p.id === 'string'; });
  }

  function signedIn(status, id) { return isObj(status) && isObj(status[id]) && status[id].auth === 'signed_in'; }

  // The platforms in the header: each that is on with a handle, a plugin while signed in.
  function channels(st, status, plugins, demo) {
    var out = Features.PLATFORMS.filter(function (p) {
      return demo || (st[p].on !== false && st[p].handle.trim() !== '');
    });
    pluginIds(plugins).forEach(function (p) {
      var own = isObj(st[p.id]) ? st[p.id] : {};
      if (own.on !== false && signedIn(status, p.id)) out.push(p.id);
    });
    return out;
  }

  function platformName(id, plugins) {
    if (has(Features.PLATFORM_NAMES, id)) return Features.PLATFORM_NAMES[id];
    var p = pluginIds(plugins).filter(function (x) { return x.id === id; })[0];
    return p && typeof p.name === 'string' ? p.name : id;
  }

  function platformColor(id, st, plugins) {
    var own = st.platform_colors[id];
    var p = pluginIds(plugins).filter(function (x) { return x.id === id; })[0];
    var def = Features.DEFAULT_COLORS[id] || (p && Features.color(p.color)) || '#9AA4B8';
    return liftColor(own || def);
  }

  function chip(id, s, st, plugins) {
    var F = st.features;
    var one = isObj(s) ? s : {};
    var state = has(STATES, one.state) ? one.state : one.state === undefined ? 'connecting' : 'offline';
    var err = cut(one.error, ERROR_MAX);
    if (state === 'reconnecting' && err) state = 'error';
    var viewers = state === 'connected' ? viewersOf(one.viewers) : null;
    var detail = state === 'error' ? err || cut(one.detail, ERROR_MAX) : cut(one.detail, ERROR_MAX);
    var watching = F.show_viewers && viewers !== null ? viewers : null;
    var tip = platformName(id, plugins) + ': ' + STATES[state][0] + (detail ? ' (' + detail + ')' : '');
    if (watching !== null) tip += ' \u00b7 ' + watching + ' watching';
    return {
      platform: id, name: platformName(id, plugins), color: platformColor(id, st, plugins), state: state,
      label: STATES[state][0], dot: STATES[state][1], detail: detail, watching: watching, tip: tip,
      count: F.show_viewers ? shortCount(viewers) : null
    };
  }

  // Whether a plugin's switch lets this message through (a switch not stored is on).
  function pluginAllows(st, m) {
    var own = isObj(st[m.platform]) && isObj(st[m.platform].features) ? st[m.platform].features : {};
    var key = typeof m.dedup === 'string' && m.dedup.indexOf('kick-kicks:') === 0 ? 'kicks'
      : m.kind === 'superchat' || !m.kind ? 'chat' : m.kind;
    return own[key] !== false;
  }

  function lineKind(kind) { return EVENT_KINDS.indexOf(kind) >= 0 ? kind : 'chat'; }

  function partsOf(m, F, event) {
    if (event || !Array.isArray(m.parts)) return [{ t: 'text', v: text(m.text) }];
    var out = [];
    m.parts.forEach(function (p) {
      if (!isObj(p)) return;
      if (p.t === 'emote') {
        var alt = cut(p.alt, ALT_MAX);
        var url = F.show_emotes ? pictureUrl(m.platform, p.url) : null;
        out.push(url ? { t: 'emote', url: url, alt: alt } : { t: 'text', v: alt });
      } else {
        out.push({ t: 'text', v: text(p.v) });
      }
    });
    return out;
  }

  // Whether a message is drawn as a line.
  function shown(m, st, status, plugins, nowMs) {
    var F = st.features;
    var isPlugin = pluginIds(plugins).some(function (p) { return p.id === m.platform; });
    if (!isPlugin && Features.PLATFORMS.indexOf(m.platform) < 0) return false;
    if (m.demo === true && !st.demo) return false;
    if (isPlugin) {
      if (!signedIn(status, m.platform) || !pluginAllows(st, m)) return false;
    } else {
      if (m.platform === 'twitch' && TW_KINDS.indexOf(m.kind) >= 0 && F['tw_' + m.kind] === false) return false;
      if (GATED.indexOf(m.kind) >= 0 && !F.events) return false;
    }
    if (F.fade_old && isNum(m.ts) && nowMs / 1000 - m.ts > st.fade_s) return false;
    return true;
  }

  function lineOf(m, st, plugins, memory) {
    var kind = lineKind(m.kind);
    var event = kind !== 'chat' && kind !== 'superchat';
    var badges = Array.isArray(m.badges) ? m.badges : [];
    var line = {
      key: text(m.seq) + ':' + text(m.id), platform: m.platform, color: platformColor(m.platform, st, plugins), user: cut(m.user, USER_MAX),
      userColor: userColor(m.color), kind: kind, amount: cut(m.amount, AMOUNT_MAX), parts: partsOf(m, st.features, event),
      mod: badges.indexOf('moderator') >= 0 || badges.indexOf('broadcaster') >= 0, gift: null
    };
    if (m.platform === 'tiktok' && m.kind === 'gift' && isObj(m.gift)) {
      var name = cut(m.gift.name, USER_MAX);
      line.gift = { name: name, image: pictureUrl('tiktok', m.gift.image) || (memory ? memory.image(name) : null) };
    }
    return line;
  }

  // A gift picture remembered per gift name for the session (never a test gift's).
  function giftMemory() {
    var seen = {};
    return {
      take: function (m) {
        if (!isObj(m) || m.test === true || !isObj(m.gift)) return;
        var url = pictureUrl(m.platform, m.gift.image);
        var name = cut(m.gift.name, USER_MAX);
        if (url && name) seen['g:' + name] = url;
      },
      image: function (name) { return has(seen, 'g:' + name) ? seen['g:' + name] : null; }
    };
  }

  function cards(messages, st, ctx, memory) {
    if (!st.features.gift_fx) return [];
    var nowMs = ctx.now;
    var out = [];
    messages.forEach(function (m) {
      if (!isObj(m) || m.platform !== 'tiktok' || m.kind !== 'gift' || !isObj(m.gift)) return;
      if (m.demo === true && !st.demo) return;
      var t = giftTier(m.gift);
      var at = isNum(m._at) ? m._at : isNum(m.ts) ? m.ts * 1000 : null;
      if (at === null) return;
      var left = t.secs * 1000 - (nowMs - at);
      if (left <= 0 || left > t.secs * 1000) return;
      var name = cut(m.gift.name, USER_MAX);
      out.push({
        tier: t.tier, text: giftText(m.user, m.gift, ctx.lang), fading: left <= CARD_FADE_MS,
        image: pictureUrl('tiktok', m.gift.image) || (memory ? memory.image(name) : null), name: name
      });
    });
    return out.slice(-CARDS_MAX);
  }

  function pctOf(general, own, useGeneral) {
    if (useGeneral) return isNum(general) ? general : 100;
    return isNum(own) ? own : 100;
  }

  // messages: the kept list; status: the core's, by platform; settings: the normalised
  // section. ctx: layout (the page address's, else the setting's), obs (an OBS page),
  // frame (the feed's), sample, demo, now (ms), lang, plugins, memory (giftMemory),
  // muted (the alert sounds), generalSize, generalText (a scale), generalOpacity.
  function compute(messages, status, settings, ctx) {
    var st = isObj(settings) ? settings : Features.normalize({});
    var F = st.features;
    var c = isObj(ctx) ? ctx : {};
    var list = Array.isArray(messages) ? messages : [];
    var stat = isObj(status) ? status : {};
    var layout = Features.LAYOUTS.indexOf(c.layout) >= 0 ? c.layout : st.layout;
    var textScale = F.use_general_text !== false && isNum(c.generalText) ? c.generalText : st.text_pct / 100;
    var view = {
      visible: false, why: '', layout: layout, scale: pctOf(c.generalSize, st.size_pct, F.use_general_size !== false) / 100,
      opacity: pctOf(c.generalOpacity, st.opacity_pct, F.use_general_opacity !== false) / 100,
      width: layout === 'vertical' ? VERTICAL_W : st.width_px,
      fontPx: Math.round(FONT_PX * textScale * (layout === 'vertical' ? VERTICAL_TEXT : 1) * 100) / 100,
      chips: [], lines: [], cards: [], muted: false, obs: !!c.obs
    };
    if (c.obs || c.sample) view.why = F.visible === false && c.sample ? 'the Visible switch is off' : '';
    else view.why = Registry.whenWhy(c.frame, F, { car: false });
    if (view.why) return view;
    view.visible = true;
    var plugins = pluginIds(c.plugins);
    if (F.show_status) view.chips = channels(st, stat, plugins, !!c.demo).map(function (p) { return chip(p, stat[p], st, plugins); });
    var nowMs = isNum(c.now) ? c.now : 0;
    var lines = list.filter(function (m) { return isObj(m) && shown(m, st, stat, plugins, nowMs); });
    view.lines = lines.slice(-st.lines).map(function (m) { return lineOf(m, st, plugins, c.memory); });
    view.cards = cards(list, st, { now: nowMs, lang: c.lang }, c.memory);
    view.muted = !c.obs && c.muted === true;
    return view;
  }

  // The report's notice: the layout and each channel's state.
  function describe(view) {
    var v = isObj(view) ? view : {};
    var chips = Array.isArray(v.chips) ? v.chips : [];
    return 'chat: ' + String(v.layout) + ' ' + (chips.length ? chips.map(function (x) { return x.platform + '=' + x.state; }).join(',') : '-');
  }

  var ChatLogic = {
    compute: compute, merge: merge, offline: offline, describe: describe, handle: Features.handle, userColor: userColor,
    liftColor: liftColor, luminance: luminance, viewersOf: viewersOf, shortCount: shortCount, pictureUrl: pictureUrl,
    markPath: markPath, giftTier: giftTier, plural: plural, giftText: giftText, giftMemory: giftMemory,
    HOSTS: HOSTS, STATES: STATES, KEEP: KEEP, DASH: DASH
  };

  root.ChatLogic = ChatLogic;
  if (typeof module === 'object' && module.exports) module.exports = ChatLogic;
})(typeof window !== 'undefined' ? window : globalThis);
