// The alert sound player of the hidden `alerts` window: new chat events play their sound
// one at a time on the chosen output, the settings' Test buttons play at once (even while
// muted), and the user's alert box page is opened while the sounds are on and not muted.
// The process follows the core (the chat, the mute) and reports the box's state to it;
// the page reads only when told that something changed ("settings", "chat"), and reads
// the chat every 30 s besides, which keeps the process following. Every line it logs
// goes out as an "alerts: " report. No pause hook: hiding every overlay hides windows,
// not sounds.
(function (root) {
  'use strict';

  var Alerts = root.AlertSounds || require('../settings/alert_sounds.js');
  var Status = root.OmbrikChatStatus || require('../settings/chat_status.js');
  var Changes = root.OmbrikChanges || require('../runtime/changes.js');

  // Without the change signal, reads come as often as a change must show.
  var SETTINGS_MS = 2000;
  var POLL_MS = 1000;
  // With it, the settings are read only at its signal (the process watches their file);
  // the chat also this often: the process follows the core's chat for its pages only
  // while they read (90 s after the last read), and without that there is no signal.
  var KEEP_MS = 30000;
  var PLAY_MAX_MS = 15000;
  var TEST_FRESH_MS = 10000;
  var REFUSALS_LOGGED = 50;
  var NOTICE_MAX = 240;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // A Test nudge "<what>:<ms>" as {what, ms}, or null.
  function nudgeOf(v) {
    var at = typeof v === 'string' ? v.lastIndexOf(':') : -1;
    if (at <= 0) return null;
    var ms = Number(v.slice(at + 1));
    return isFinite(ms) ? { what: v.slice(0, at), ms: ms } : null;
  }

  function eventOf(slot) { return Alerts.EVENTS.filter(function (e) { return e.slot === slot; })[0] || null; }

  // What the summary line says of the settings.
  function describe(a) {
    var on = Alerts.EVENTS.filter(function (e) { return a.events[e.slot].on; }).length;
    return 'sounds ' + (a.on ? 'on' : 'off') + ', master ' + a.master_volume + ' %, cooldown ' + a.cooldown_s + ' s, ' + on +
      ' of ' + Alerts.EVENTS.length + ' events on, output ' + (a.device_id ? a.device_label || a.device_id : 'system default') +
      ', alert box address ' + (a.alert_box_url ? 'set' : 'not set');
  }

  // env: invoke, now, setTimeout, clearTimeout, makeAudio(), outputs() (a promise of the
  // audio outputs), askMic() (lets the page name and pick outputs), soundUrl(id), changes
  // (the page's change receiver) or onChange (the process's change signal; optional).
  function create(env) {
    var started = env.now();
    var alerts = Alerts.normalize({});
    var demo = false;
    var muted = false;
    var queue = new Alerts.Queue(alerts.queue_max, alerts.cooldown_s * 1000);
    var summary = '';
    var seq = null;
    var refusals = 0;
    var custom = {};
    var nudge = null;
    var box = { asked: '' };
    // The microphone's answer, once asked (a non-default output is saved).
    var mic = null;
    var warned = '';
    var timers = { settings: null, news: null };
    var changes = env.changes ||
      (typeof env.onChange === 'function' ? Changes.create({ onChange: env.onChange, invoke: env.invoke }) : null);
    var signalled = !!changes;
    var want = { settings: false, news: false };
    var busy = false;
    var stopped = false;

    function note(text) {
      var notice = ('alerts: ' + text).slice(0, NOTICE_MAX);
      Promise.resolve().then(function () { return env.invoke('overlay_report', { rows: 0, cars: 0, notice: notice }); })
        .then(null, function () {});
    }
    function call(name, args) { return Promise.resolve().then(function () { return env.invoke(name, args); }); }

    function apply(chat) {
      alerts = Alerts.normalize(chat.alerts);
      demo = chat.demo === true;
      queue.max = alerts.queue_max;
      queue.cooldownMs = alerts.cooldown_s * 1000;
      var text = describe(alerts);
      if (text !== summary) note(text);
      summary = text;
      // Outputs have names and can be chosen only once the page holds the microphone.
      if (alerts.device_id && alerts.device_id !== 'default' && !mic) {
        mic = Promise.resolve().then(env.askMic).then(null, function () {});
      }
      return chat.alerts_test;
    }

    function decideBox() {
      var want = alerts.on && !muted ? alerts.alert_box_url : '';
      if (want === box.asked) return Promise.resolve();
      box.asked = want;
      if (!want) {
        return call('alert_box_close', {}).then(null, function () {}).then(function () { note('alert box page: off'); });
      }
      return call('alert_box_open', { url: want }).then(function (ok) { return ok === true; }, function () { return false; })
        .then(function (ok) { note(ok ? 'alert box page: opening (address not logged)' : 'alert box page: could not open'); });
    }

    // A nudge seen for the first time, younger than 10 s and not from before the start.
    function takeTest(value) {
      if (value === nudge) return Promise.resolve();
      nudge = value;
      var n = nudgeOf(value);
      if (!n || n.ms < started || env.now() - n.ms >= TEST_FRESH_MS) return Promise.resolve();
      if (n.what === 'alert_box') {
        return call('alert_box_test', {}).then(function (ok) { return ok === true; }, function () { return false; }).then(function (ok) {
          note(ok ? 'alert box test: sent to the page' : 'alert box test: the alert box page is not open');
        });
      }
      var ev = eventOf(n.what);
      if (!ev) return Promise.resolve();
      var set = alerts.events[ev.slot];
      delete custom[ev.slot];
      queue.push(ev.slot, { slot: ev.slot, sound: set.sound, volume: Math.max(1, Math.round(alerts.master_volume * set.volume / 100)) },
        env.now(), true);
      playNext();
      return Promise.resolve();
    }

    function settingsRound() {
      return call('read_section', { name: 'chat' }).then(function (raw) { return apply(Status.parsed(raw)); })
        .then(function (test) { return decideBox().then(function () { return takeTest(test); }); });
    }

    // What the process kept of the core since the last read: new events, and the mute
    // (the last one stays while the core does not answer).
    function newsRound() {
      var since = seq;
      return call('chat_news', { since: since }).then(function (a) {
        if (!isObj(a)) return null;
        if (typeof a.muted === 'boolean') {
          if (a.muted && !muted) queue.clear();
          muted = a.muted;
        }
        take(a, since === null ? 0 : since);
        return decideBox();
      });
    }

    // One round at a time, the settings first; what is asked during a round runs after it.
    function ask(what) {
      want[what] = true;
      if (!busy) next();
    }
    function next() {
      var job = stopped ? null : want.settings ? 'settings' : want.news ? 'news' : null;
      busy = !!job;
      if (!job) return;
      want[job] = false;
      (job === 'settings' ? settingsRound() : newsRound()).then(null, function () {}).then(next);
    }

    // Each read again after a while, whatever was signalled.
    function every(what, ms) {
      timers[what] = env.setTimeout(function () {
        if (stopped) return;
        ask(what);
        every(what, ms);
      }, ms);
    }

    function take(answer, since) {
      var next = Number(answer.seq);
      if (!isFinite(next)) return;
      var first = seq === null;
      seq = next;
      // The first answer, or a core that started over, only sets the place.
      if (first || next < since) return;
      (Array.isArray(answer.messages) ? answer.messages : []).forEach(function (m) {
        if (!isObj(m) || !(Number(m.seq) > since)) return;
        var p = Alerts.plan(m, alerts, muted, demo);
        if (!p) return;
        if (p.why) {
          if (refusals < REFUSALS_LOGGED) note('no sound for ' + p.slot + ': ' + p.why);
          refusals += 1;
          return;
        }
        if (queue.push(p.slot, p, env.now(), false) === 'cooldown') note('skipped ' + p.slot + ': cooldown ' + alerts.cooldown_s + ' s');
      });
      playNext();
    }

    // The sound's address: a stored sound, or the user's file read once per slot (the
    // event's own sound when there is none).
    function source(item) {
      var ev = eventOf(item.slot);
      if (item.sound !== 'custom') return Promise.resolve(env.soundUrl(item.sound));
      if (!Object.prototype.hasOwnProperty.call(custom, item.slot)) {
        custom[item.slot] = call('alert_sound_read', { slot: item.slot }).then(function (t) {
          return typeof t === 'string' ? t.trim() : '';
        }, function () { return ''; });
      }
      return custom[item.slot].then(function (url) { return url || env.soundUrl(ev.sound); });
    }

    function output() {
      if (!alerts.device_id || alerts.device_id === 'default') return Promise.resolve({ id: '', label: 'system default' });
      // Until the microphone is answered the outputs are nameless: a sound waits for it
      // rather than play on the system default.
      return Promise.resolve(mic).then(env.outputs).then(null, function () { return []; }).then(function (list) {
        var pick = Alerts.pickDevice(list, alerts);
        if (pick.warning && pick.warning !== warned) note(pick.warning);
        warned = pick.warning;
        var found = (Array.isArray(list) ? list : []).filter(function (d) { return d && d.deviceId === pick.id; })[0];
        return { id: pick.id, label: pick.id ? (found && found.label) || alerts.device_label || pick.id : 'system default' };
      });
    }

    function playNext() {
      if (stopped) return;
      var item = queue.next();
      if (!item) return;
      var ended = false;
      var timer = null;
      function finish() {
        if (ended) return;
        ended = true;
        env.clearTimeout(timer);
        queue.done();
        playNext();
      }
      timer = env.setTimeout(finish, PLAY_MAX_MS);
      Promise.all([source(item), output()]).then(function (r) {
        var a = env.makeAudio();
        a.onended = finish;
        // A file the engine cannot play fails both ways: one line for it.
        a.onerror = function () {
          if (!ended) note('sound file could not play: ' + item.slot);
          finish();
        };
        a.src = r[0];
        a.volume = Math.max(0, Math.min(100, item.volume)) / 100;
        var routed = r[1].id && typeof a.setSinkId === 'function' ? a.setSinkId(r[1].id).then(null, function () {}) : null;
        return Promise.resolve(routed).then(function () { return a.play(); }).then(function () {
          note('played ' + item.slot + ' (' + item.sound + ', ' + item.volume + '%, ' + r[1].label + ')');
        }, function (e) {
          if (!ended) note('blocked ' + item.slot + ' (' + (e && e.name ? e.name : String(e)) + ')');
          finish();
        });
      }).then(null, function () { finish(); });
    }

    function stop() {
      stopped = true;
      env.clearTimeout(timers.settings);
      env.clearTimeout(timers.news);
    }

    // Followed unseen: the alert sounds play from a window nobody sees.
    if (changes) {
      changes.follow('settings', function () { ask('settings'); }, { unseen: true });
      changes.follow('chat', function () { ask('news'); }, { unseen: true });
    }
    ask('settings');
    ask('news');
    if (!signalled) every('settings', SETTINGS_MS);
    every('news', signalled ? KEEP_MS : POLL_MS);
    return { stop: stop, muted: function () { return muted; } };
  }

  // The page's microphone asked once so that outputs are named and can be chosen; the
  // tracks are stopped at once.
  function askMic(win) {
    var md = win.navigator && win.navigator.mediaDevices;
    if (!md || typeof md.getUserMedia !== 'function') return Promise.resolve(false);
    return md.getUserMedia({ audio: true }).then(function (stream) {
      stream.getTracks().forEach(function (t) { t.stop(); });
      return true;
    }, function () { return false; });
  }

  var OmbrikChatAlertsRun = { create: create, askMic: askMic, nudgeOf: nudgeOf, SETTINGS_MS: SETTINGS_MS, POLL_MS: POLL_MS,
    KEEP_MS: KEEP_MS };

  root.OmbrikChatAlertsRun = OmbrikChatAlertsRun;
  if (typeof module === 'object' && module.exports) {
    module.exports = OmbrikChatAlertsRun;
  } else if (root.document && root.document.body && root.document.body.getAttribute('data-page') === 'chat_alerts' &&
      root.OmbrikChatSoundRun) {
    var pageEnv = root.OmbrikChatSoundRun.pageEnv(root);
    OmbrikChatAlertsRun.page = create(Object.assign(pageEnv, { askMic: function () { return askMic(root); } }));
    root.OmbrikChatSoundRun.wake(root);
  }
})(typeof window !== 'undefined' ? window : globalThis);
