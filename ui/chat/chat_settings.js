// The Multi Chat's settings page on the shared settings page, one tab: the channels with
// the Twitch and TikFinity rows and the Kick card, the layout with the test events, the
// platform colours, the OBS addresses, the Sound card and the Alert sounds card. The
// cards write their own keys of the `chat` section; this page never sends them back, so
// a save of a slider cannot undo what a card wrote meanwhile.
(function (root) {
  'use strict';

  var Features = root.ChatFeatures || require('./chat_features.js');
  var Session = root.ChatSession || require('./chat_session.js');
  var Render = root.ChatRender || require('./chat_render.js');
  var OwnColors = root.OmbrikOwnColors || require('../settings/settings_own_colors.js');
  var Status = root.OmbrikChatStatus || require('../settings/chat_status.js');

  // Written by the cards, the handle boxes (over the stored object, which holds the
  // TikFinity keys too) and the nudges, never by the page's own save.
  var KEY_WRITTEN = ['twitch', 'youtube', 'tiktok', 'kick', 'sound', 'alerts', 'test_event', 'twitch_auth', 'kick_auth',
    'alerts_test'];
  var HINTS = {
    twitch: 'Your Twitch channel name or address', youtube: 'Your YouTube handle, channel id or address',
    tiktok: 'Your TikTok @name or address'
  };
  var CHANNELS_NOTE = 'Handles need no sign-in: the chat is read as any viewer reads it.';
  var OBS_NOTE = 'Add these as browser sources in OBS. The address follows the port the engine uses now.';
  var HANDLE_TYPED_MAX = 80;
  var POLL_MS = 2000;
  var OBS_PAGES = [['chat-obs-side', 'Side', 'chat.html'], ['chat-obs-vertical', 'Vertical', 'chat.html?layout=vertical']];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function obsAddress(port, page) { return 'http://127.0.0.1:' + port + '/' + page; }

  function plugins(win) { return Array.isArray(win.OMBRIK_PLATFORM_PLUGINS) ? win.OMBRIK_PLATFORM_PLUGINS : []; }

  // The page's cards, each mounted once into a holder that every draw of the page puts
  // back in its place.
  function cards(doc, win) {
    var h = {};
    ['twitch', 'tikfinity', 'kick', 'tests', 'obs', 'sound', 'alerts'].forEach(function (k) {
      h[k] = doc.createElement('div');
      h[k].className = 'chat-settings-' + k;
    });
    h.alerts.id = 'chat-alert-sounds';
    var st = { holders: h, signedIn: {}, colorRows: {}, port: null, parts: [] };

    st.start = function (api, more) {
      var t = api.timers;
      var env = {
        invoke: api.invoke, now: t.now, setTimeout: t.setTimeout, clearTimeout: t.clearTimeout, window: win,
        fetch: more.fetch || function (u, o) { return win.fetch(u, o); },
        WebSocket: more.WebSocket || win.WebSocket, plugins: plugins(win), copy: root.OmbrikCopy,
        speech: more.speech || win.speechSynthesis,
        media: more.media || (win.navigator && win.navigator.mediaDevices) || null,
        makeUtterance: more.makeUtterance || function (text) { return new win.SpeechSynthesisUtterance(text); },
        beep: more.beep || function (kind, volume, sound) { return win.OmbrikChatBeep ? win.OmbrikChatBeep(kind, volume, sound) : null; }
      };
      st.env = env;
      var kick = plugins(win).filter(function (p) { return p.id === 'kick'; })[0];
      st.parts.push(root.ChatTwitch.mount(h.twitch, env), root.ChatTikFinity.mount(h.tikfinity, env),
        root.ChatSoundCard.mount(h.sound, env), root.ChatAlertsCard.mount(h.alerts, env));
      if (kick) st.parts.push(root.OmbrikKickSettings.mount(h.kick, Object.assign({}, env, { plugin: kick })));
      root.OmbrikTestEvents.mount(h.tests, env);
      var fields = OBS_PAGES.map(function (o) {
        var row = doc.createElement('div');
        row.className = 'field';
        var label = doc.createElement('span');
        label.textContent = o[1];
        row.appendChild(label);
        var f = root.OmbrikCopy.field(doc, obsAddress(Status.portOf(null), o[2]), o[0]);
        row.appendChild(f.row);
        h.obs.appendChild(row);
        return f;
      });
      Promise.resolve(env.invoke('read_section', { name: 'core' })).then(function (raw) {
        st.port = Status.portOf(Status.parsed(raw));
        fields.forEach(function (f, i) { f.set(obsAddress(st.port, OBS_PAGES[i][2])); });
      }, function () {});
      // A plugin's colour shows only while it is signed in.
      st.parts.push(Status.watch(env, POLL_MS, function (status) {
        plugins(win).forEach(function (p) {
          st.signedIn[p.id] = isObj(status) && isObj(status[p.id]) && status[p.id].auth === 'signed_in';
          if (st.colorRows[p.id]) st.colorRows[p.id].style.display = st.signedIn[p.id] ? '' : 'none';
        });
      }));
    };
    st.stop = function () { st.parts.forEach(function (p) { if (p && p.stop) p.stop(); }); };
    return st;
  }

  // Saves a channel's handle or switch over its stored object, then takes it over.
  function saveChannel(api, platform, change) {
    return Promise.resolve(api.invoke('read_section', { name: 'chat' })).then(function (raw) {
      var s = Status.parsed(raw);
      var patch = {};
      patch[platform] = Object.assign({}, isObj(s[platform]) ? s[platform] : {}, change);
      return Status.save({ invoke: api.invoke }, patch);
    }).then(function (a) {
      api.say(a.ok !== false, a.ok !== false ? 'Saved.' : Status.savedText(a));
      return api.pollKeyWritten();
    }, function (e) { api.say(false, Status.failedText(e)); });
  }

  function channelRow(box, api, p) {
    var doc = box.ownerDocument;
    var ch = api.cur()[p];
    var row = doc.createElement('div');
    row.className = 'field chat-channel';
    var label = doc.createElement('span');
    label.textContent = Features.PLATFORM_NAMES[p];
    var input = doc.createElement('input');
    input.type = 'text';
    input.id = 'chat-handle-' + p;
    input.maxLength = HANDLE_TYPED_MAX;
    input.placeholder = HINTS[p];
    input.value = ch.handle;
    input.setAttribute('spellcheck', 'false');
    input.addEventListener('change', function () {
      var clean = Features.handle(p, input.value);
      input.value = clean;
      saveChannel(api, p, { handle: clean });
    });
    var sw = api.toggle(ch.on, function (on) { saveChannel(api, p, { on: on }); });
    sw.id = 'chat-on-' + p;
    [label, input, sw].forEach(function (e) { row.appendChild(e); });
    box.appendChild(row);
  }

  function colorRow(box, api, id) {
    var doc = box.ownerDocument;
    var cur = api.cur().platform_colors[id] || '';
    var row = doc.createElement('div');
    row.className = 'rs-color';
    row.id = 'chat-color-' + id;
    var pick = doc.createElement('input');
    pick.type = 'color';
    pick.className = 'rs-pick';
    pick.value = (cur || Features.DEFAULT_COLORS[id]).toLowerCase();
    function set(v) {
      var next = Object.assign({}, api.cur().platform_colors);
      if (v) next[id] = v; else delete next[id];
      api.change(Object.assign({}, api.cur(), { platform_colors: next }));
    }
    pick.addEventListener('change', function () { set(Features.color(pick.value)); });
    var name = doc.createElement('span');
    name.textContent = Features.PLATFORM_NAMES[id] || id;
    var reset = doc.createElement('button');
    reset.type = 'button';
    reset.textContent = 'Default';
    reset.disabled = !cur;
    reset.addEventListener('click', function () { set(''); });
    [pick, name, reset].forEach(function (e) { row.appendChild(e); });
    box.appendChild(row);
    return row;
  }

  function config(more) {
    var m = isObj(more) ? more : {};
    var win = m.window || root;
    var st = cards(win.document, win);
    var h = st.holders;
    // The preview's gift cards in the page's language, as the overlay draws them.
    var spoken = Object.assign({}, Session, {
      build: function (raw, theme, opts) {
        var i18n = win.OmbrikI18n;
        var lang = i18n && typeof i18n.lang === 'function' ? i18n.lang() : 'en';
        return Session.build(raw, theme, Object.assign({}, opts, { lang: lang }));
      }
    });
    var parts = OwnColors.preview(spoken, Render);
    return {
      features: Object.assign({}, Features, { KEY_WRITTEN: KEY_WRITTEN }), name: 'chat', title: 'Multi Chat',
      session: parts.session, renderer: parts.renderer, gridLayout: false, tabs: [['general', 'General']],
      general: [{
        title: 'Channels', note: CHANNELS_NOTE,
        build: function (box, api) {
          Features.PLATFORMS.forEach(function (p) {
            channelRow(box, api, p);
            if (p === 'twitch') box.appendChild(h.twitch);
            if (p === 'tiktok') box.appendChild(h.tikfinity);
          });
          box.appendChild(h.kick);
        }
      }, {
        title: 'Layout', numbers: ['lines', 'width_px', 'fade_s'],
        build: function (box, api) {
          api.choiceRow(box, 'chat', 'layout', 'Layout', [['side', 'Side'], ['vertical', 'Vertical']]);
          api.choiceRow(box, 'chat', 'demo', 'Demo chat', [[true, 'On'], [false, 'Off']]);
          box.appendChild(h.tests);
        }
      }, {
        title: 'Platform colors',
        build: function (box, api) {
          Features.PLATFORMS.forEach(function (p) { colorRow(box, api, p); });
          plugins(win).forEach(function (p) {
            st.colorRows[p.id] = colorRow(box, api, p.id);
            st.colorRows[p.id].style.display = st.signedIn[p.id] ? '' : 'none';
          });
        }
      }, {
        title: 'OBS', note: OBS_NOTE, build: function (box) { box.appendChild(h.obs); }
      }, {
        title: 'Sound', build: function (box) { box.appendChild(h.sound); box.appendChild(h.alerts); }
      }],
      featSections: [
        { id: 'when', name: 'When to show', group: 'visibility', open: true },
        { id: 'display', name: 'Display', group: 'display', open: true },
        { id: 'twitch', name: 'Twitch events', group: 'twitch' },
        { id: 'size', name: 'Size and opacity', group: 'size' }
      ],
      chatCards: st
    };
  }

  function mount(page, more) {
    var m = isObj(more) ? more : {};
    var c = config(m);
    var api = page.mount(Object.assign(c, m));
    c.chatCards.start(api, m);
    var stop = api.stop;
    api.stop = function () {
      c.chatCards.stop();
      stop();
    };
    return api;
  }

  var ChatSettings = { config: config, mount: mount, KEY_WRITTEN: KEY_WRITTEN, obsAddress: obsAddress, HINTS: HINTS };

  root.ChatSettings = ChatSettings;
  if (typeof module === 'object' && module.exports) {
    module.exports = ChatSettings;
  } else if (root.OmbrikSettingsPage && root.document && root.document.body &&
      root.document.body.getAttribute('data-page') === 'chat_settings') {
    ChatSettings.api = mount(root.OmbrikSettingsPage);
  }
})(typeof window !== 'undefined' ? window : globalThis);
