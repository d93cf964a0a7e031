// modules: runtime/overlay_pause.js runtime/i18n.js runtime/theme.js runtime/registry_shared.js runtime/colors_shared.js runtime/cells_shared.js chat/chat_features.js chat/chat_logic.js chat/chat_demo.js chat/chat_render.js settings/settings_own_colors.js chat/chat_session.js runtime/logos_shared.js runtime/feed_shared.js settings/settings_migrate.js settings/settings_tabs.js table/column_list_shared.js settings/settings_rules.js settings/settings_general.js settings/settings_display_more.js settings/settings_lists.js settings/settings_colors.js settings/settings_picker.js settings/settings_preview.js settings/settings_theme_bar.js settings/settings_color_groups.js settings/settings_row_panels.js settings/settings_part_editor.js settings/settings_page.js runtime/kick_plugin.js settings/alert_sounds.js settings/chat_sound.js settings/chat_status.js settings/copy_field.js settings/chat_test_events.js chat/chat_twitch.js chat/chat_tikfinity.js chat/kick_settings.js chat/chat_sound_card.js chat/chat_alerts_card.js chat/chat_settings.js
// The Multi Chat's settings page on the shared settings page, with a stand-in shell and
// core on a held clock: its sections with each card mounted once, a typed handle saved
// cleaned over the stored channel, the cards' own keys never sent back by a save of the
// page, and the OBS addresses on the core's port.

function mount(sections) {
  var host = document.createElement('div');
  host.id = 'chat-test-' + Math.random().toString(36).slice(2);
  document.body.appendChild(host);
  var clock = pageTest.heldClock(1700000000000);
  var shell = pageTest.settingsShell(sections);
  var api = ChatSettings.mount(OmbrikSettingsPage, {
    rootId: host.id, invoke: shell.invoke, tabBar: false, WebSocket: function () { this.close = function () {}; },
    setInterval: function () { return 0; }, clearInterval: function () {},
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, now: clock.now,
    storage: { getItem: function () { return null; }, setItem: function () {} },
    fetch: function () {
      return Promise.resolve({ ok: true, json: function () { return Promise.resolve({ seq: 1, messages: [], status: {} }); } });
    },
    speech: { getVoices: function () { return []; }, speak: function () {}, cancel: function () {} },
    makeUtterance: function (text) { return { text: text }; }, beep: function () { return null; },
    media: { enumerateDevices: function () { return Promise.resolve([]); } }
  });
  return pageTest.styles(['runtime/theme.css', 'chat/chat.css', 'settings/settings_shared.css', 'chat/chat_settings.css']).then(function () {
    return api.ready;
  }).then(function () {
    return {
      api: api, shell: shell, host: host, clock: clock,
      q: function (s) { return host.querySelector(s); },
      count: function (s) { return host.querySelectorAll(s).length; },
      done: function () { api.stop(); host.remove(); }
    };
  });
}

function titles(p) {
  return Array.prototype.map.call(p.host.querySelectorAll('.rs-section > h3'), function (e) {
    return e.textContent;
  });
}

pageTest.test('the page holds its sections, each card mounted once and kept over a redraw', function (t) {
  return mount({ core: { port: 8803 }, chat: {} }).then(function (p) {
    var all = titles(p).join('|');
    ['Channels', 'Layout', 'Platform colors', 'OBS', 'Sound'].forEach(function (s) {
      t.assert(all.indexOf(s) >= 0, 'section ' + s + ' in ' + all);
    });
    var cards = ['#chat-twitch', '#chat-tikfinity', '#chat-kick', '.chat-test-events', '#chat-alert-sounds', '#chat-obs-side'];
    var first = cards.map(function (s) { return p.q(s); });
    p.api.render();
    t.equal(cards.map(function (s) { return p.count(s); }), cards.map(function () { return 1; }));
    t.equal(cards.map(function (s, i) { return p.q(s) === first[i]; }), cards.map(function () { return true; }));
    // The Twitch row sits under the Twitch handle, the TikFinity row under TikTok's.
    var order = ['#chat-handle-twitch', '#chat-twitch', '#chat-handle-youtube', '#chat-handle-tiktok', '#chat-tikfinity', '#chat-kick']
      .map(function (s) { return p.q(s); });
    t.equal(order.every(function (e, i) {
      return i === 0 || (order[i - 1].compareDocumentPosition(e) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
    }), true);
    t.equal(p.count('#chat-alert-sounds > .chat-alerts-card'), 1);
    p.done();
  });
});

pageTest.test('a typed handle is saved cleaned over the stored channel', function (t) {
  var rows = [
    ['twitch', ' https://www.twitch.tv/Ana_Racer?ref=home ', 'ana_racer'],
    ['youtube', 'https://m.youtube.com/channel/UCab-12_x/videos', 'UCab-12_x'],
    ['tiktok', '@la.piloto#live', 'la.piloto']
  ];
  var stored = { tiktok: { handle: 'old', on: true, tikfinity_port: 30000, tikfinity_auto: false } };
  return mount({ core: { port: 8803 }, chat: stored }).then(function (p) {
    var chain = Promise.resolve();
    rows.forEach(function (r) {
      chain = chain.then(function () {
        var box = p.q('#chat-handle-' + r[0]);
        box.value = r[1];
        box.dispatchEvent(new Event('change'));
        t.equal(box.value, r[2], r[0] + ' box');
        return t.waitFor(function () {
          var c = p.shell.sections.chat[r[0]];
          return c && c.handle === r[2];
        }, 5000, r[0] + ' saved');
      });
    });
    return chain.then(function () {
      t.equal(p.shell.sections.chat.tiktok, { handle: 'la.piloto', on: true, tikfinity_port: 30000, tikfinity_auto: false });
      return t.waitFor(function () { return p.api.cur().twitch.handle === 'ana_racer'; }, 5000, 'taken over');
    }).then(function () { p.done(); });
  });
});

pageTest.test("a save of the page never sends back what a card wrote meanwhile", function (t) {
  var cardWrites = [
    ['kick', { on: true, features: { chat: false, follow: true } }],
    ['tiktok', { handle: 'ana', on: true, tikfinity_port: 31000, tikfinity_open: 'open:1700000000000' }],
    ['sound', { beep_on: false, tts_volume: 40 }],
    ['alerts', { on: false }],
    ['test_event', 'msg_twitch:1700000000000'],
    ['twitch_auth', 'connect:1700000000000']
  ];
  var chat = { kick: { on: true, features: { chat: true, follow: true } }, tiktok: { handle: 'ana', on: true, tikfinity_port: 21213 } };
  return mount({ core: { port: 8803 }, chat: chat }).then(function (p) {
    var patch = {};
    cardWrites.forEach(function (w) { patch[w[0]] = w[1]; });
    return p.shell.invoke('save_section', { name: 'chat', json: JSON.stringify(patch) }).then(function () {
      p.q('#chat-layout-vertical').click();
      return t.waitFor(function () {
        return p.shell.saves('chat').some(function (s) { return s.layout === 'vertical'; });
      }, 5000, 'the page saved');
    }).then(function () {
      var own = p.shell.saves('chat').filter(function (s) { return s.layout === 'vertical'; })[0];
      cardWrites.forEach(function (w) {
        t.equal(w[0] in own, false, w[0] + ' not sent by the page');
        t.equal(p.shell.sections.chat[w[0]], w[1], w[0] + ' as the card wrote it');
      });
      p.done();
    });
  });
});

pageTest.test('the OBS addresses are on the port the core uses now', function (t) {
  var rows = [[{ port: 8803 }, 8803], [{}, 8775], [{ port: 'x' }, 8775]];
  var chain = Promise.resolve();
  rows.forEach(function (r) {
    chain = chain.then(function () { return mount({ core: r[0], chat: {} }); }).then(function (p) {
      var want = ['http://127.0.0.1:' + r[1] + '/chat.html', 'http://127.0.0.1:' + r[1] + '/chat.html?layout=vertical'];
      return t.waitFor(function () {
        return p.q('#chat-obs-side').value === want[0] && p.q('#chat-obs-vertical').value === want[1];
      }, 5000, 'port ' + r[1]).then(function () { p.done(); });
    });
  });
  return chain;
});

// The page itself in a frame with a stand-in shell, in each language: every script runs
// without an error and the page mounts with its title in that language.
function openPage(language) {
  var frame = document.createElement('iframe');
  frame.style.cssText = 'position: absolute; left: 0; top: 0; border: 0; width: 1340px; height: 960px;';
  var shell = pageTest.settingsShell({ theme: { language: language, setup_v1_done: true }, core: { port: 1 }, chat: {} });
  var run = { frame: frame, errors: [] };
  function prepare(win) {
    win.OmbrikBridge = { invoke: shell.invoke };
    win.addEventListener('error', function (e) { run.errors.push(String(e.message || (e.target && e.target.src))); }, true);
    win.addEventListener('unhandledrejection', function (e) { run.errors.push('rejected: ' + String(e.reason)); });
    var Sock = function () {};
    Sock.prototype.close = function () {};
    win.WebSocket = Sock;
    win.fetch = function () { return Promise.reject(new TypeError('Failed to fetch')); };
  }
  return new Promise(function (resolve, reject) {
    var x = new XMLHttpRequest();
    x.open('GET', 'chat_settings.html');
    x.onload = function () { resolve(x.responseText); };
    x.onerror = function () { reject(new Error('chat_settings.html could not be read')); };
    x.send();
  }).then(function (html) {
    return pageTest.pageFrame(frame, html, prepare).then(function () { return run; });
  });
}

pageTest.test('the page runs without a script error in English and in Spanish', function (t) {
  var rows = [['en', 'Multi Chat', 'Channels'], ['es', 'Multichat', 'Canales']];
  var chain = Promise.resolve();
  rows.forEach(function (r) {
    chain = chain.then(function () { return openPage(r[0]); }).then(function (run) {
      var doc = run.frame.contentDocument;
      return t.waitFor(function () {
        var title = doc.querySelector('#rel-settings .rs-title');
        return title && title.textContent === r[1] && doc.querySelector('#chat-twitch') && doc.querySelector('#chat-obs-side');
      }, 10000, r[0] + ' mounted').then(function () {
        var heads = Array.prototype.map.call(doc.querySelectorAll('.rs-section > h3'), function (h) { return h.textContent; });
        t.assert(heads.indexOf(r[2]) >= 0, r[0] + ': ' + heads.join('|'));
        t.equal(run.errors, [], r[0] + ' errors');
        run.frame.remove();
      });
    });
  });
  return chain;
});
