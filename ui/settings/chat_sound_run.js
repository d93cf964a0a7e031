// The chat sound player of the control window: every page shown there runs it, so new
// chat messages are beeped and read out loud while the Multi Chat window is closed.
// The shell follows the core's chat; the player reads what is new only when told that
// the chat or the settings changed, with a slow read as a safety net for a lost signal.
// It keeps its place in the chat in the window's session storage, so a page switch
// loses nothing and only the window's first page skips what the core already holds.
// Also offers OmbrikChatBeep(kind, volume, sound) for the settings' Play and Test buttons.
(function (root) {
  'use strict';

  var Sound = root.ChatSound || require('./chat_sound.js');
  var Alerts = root.AlertSounds || require('./alert_sounds.js');
  var Status = root.OmbrikChatStatus || require('./chat_status.js');
  var Changes = root.OmbrikChanges || require('../runtime/changes.js');

  // Without the change signal, reads come as often as a change must show.
  var SETTINGS_MS = 1000;
  var POLL_MS = 700;
  // With the change signal the settings are read only at it (the process watches their
  // file); the chat also this often while active: the process follows the core's chat for
  // its pages only while they read (90 s after the last read), and without that there is
  // no signal.
  var KEEP_MS = 30000;
  var GAP_MS = 250;
  var PAUSE_MS = 150;
  var NOTE_EVERY_MS = 60000;
  var NOTES_ONE_BY_ONE = 3;
  var SEQ_KEY = 'ombrik.chat_sound.seq';
  var BEEP_KINDS = ['chat', 'follow', 'gift', 'gift_big', 'sub'];
  var KEPT_PER_SOUND = 4;
  // A sound not started this long after it was asked is stale: a page the engine put to
  // sleep starts its media only when it is shown again, maybe minutes later.
  var STALE_MS = 3000;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function base64(bytes) {
    var s = '';
    for (var i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return root.btoa(s);
  }

  // Plays one sound on the alert sounds' output. env: makeAudio(), outputs() (a promise
  // of the audio outputs), soundUrl(id), note(text), now(), setTimeout, clearTimeout,
  // outputReady() (a promise of whether the system has an output that takes sounds).
  function makePlayer(env) {
    var classic = {};
    var warned = '';
    var kept = {};  // {audio, taken} by source: elements played again once they are done

    // An element of the source at rest, else a new one (kept while there are few): a new
    // element loads and decodes its sound again and sets up a media player of its own.
    // Answers {audio, taken}; taken stays true until its play() has answered.
    function element(src) {
      var list = kept[src] || (kept[src] = []);
      for (var i = 0; i < list.length; i++) {
        var k = list[i];
        if (!k.taken && (k.audio.ended || k.audio.paused)) { k.taken = true; return k; }
      }
      var made = { audio: env.makeAudio(), taken: true };
      made.audio.src = src;
      if (list.length < KEPT_PER_SOUND) list.push(made);
      return made;
    }

    function source(kind, id) {
      if (Alerts.STORED.indexOf(id) >= 0) return env.soundUrl(id);
      if (!classic[kind]) classic[kind] = 'data:audio/wav;base64,' + base64(Sound.classicWav(kind));
      return classic[kind];
    }

    function output(alerts) {
      if (!alerts.device_id || alerts.device_id === 'default') return Promise.resolve('');
      return Promise.resolve().then(env.outputs).then(null, function () { return []; }).then(function (list) {
        var pick = Alerts.pickDevice(list, alerts);
        if (pick.warning && pick.warning !== warned) env.note(pick.warning);
        warned = pick.warning;
        return pick.id;
      });
    }

    function silence(a) {
      if (typeof a.pause === 'function') a.pause();
      try { a.currentTime = 0; } catch (e) { /* not loaded yet */ }
    }

    // Resolves {ok, error, late} once the element started playing or was refused; a sound
    // that would start stale is stopped before it is heard (late: the seconds it waited).
    // With no output on the system the engine plays into nothing and still says it
    // played: error 'no_output'. When the shell cannot be asked, the element's word stands.
    function play(kind, id, volume, alerts) {
      var k = BEEP_KINDS.indexOf(kind) >= 0 ? kind : 'chat';
      var asked = env.now();
      var stale = function () { return env.now() - asked > STALE_MS; };
      var dropped = false;
      var late = function () { return Math.round((env.now() - asked) / 1000); };
      return output(alerts).then(function (sink) {
        if (stale()) { dropped = true; throw new Error('stale'); }
        var el = element(source(k, id));
        var a = el.audio;
        a.volume = Math.max(0, Math.min(100, Number(volume) || 0)) / 100;
        // A kept element keeps the output it was routed to until told otherwise.
        var routed = typeof a.setSinkId === 'function' && (a.sinkId || '') !== sink ? a.setSinkId(sink).then(null, function () {}) : null;
        // Pausing rejects a play that has not started yet, so it never starts.
        var timer = env.setTimeout(function () { dropped = true; silence(a); }, STALE_MS + 1);
        var free = function (r) { env.clearTimeout(timer); el.taken = false; return r; };
        return Promise.resolve(routed).then(function () {
          if (dropped || stale()) { dropped = true; throw new Error('stale'); }
          return a.play();
        }).then(function (r) {
          // The timer of a sleeping page may fire after the play it was to stop.
          if (dropped || stale()) { dropped = true; silence(a); }
          return free(r);
        }, function (e) { free(); throw e; });
      }).then(function () {
        if (dropped) return { ok: false, error: 'stale', late: late() };
        return Promise.resolve().then(env.outputReady).then(function (there) {
          return there === false ? { ok: false, error: 'no_output' } : { ok: true, error: '' };
        }, function () { return { ok: true, error: '' }; });
      }, function (e) {
        if (dropped) return { ok: false, error: 'stale', late: late() };
        return { ok: false, error: e && e.name ? e.name : String(e) };
      });
    }

    return { play: play };
  }

  function heldBack(kind, r) {
    if (r.error === 'no_output') return 'no output took ' + kind + ' (no sound server or output answers: nothing was heard)';
    if (r.error === 'stale') return 'dropped ' + kind + ' (stale: not started within ' + STALE_MS / 1000 + ' s, ' + r.late + ' s late)';
    return 'blocked ' + kind + ' (' + r.error + ')';
  }

  // One line per played or blocked sound for the first three, then a count once a minute.
  function soundNotes(now, note) {
    var seen = 0;
    var held = { played: 0, blocked: 0 };
    var last = -Infinity;
    return function (line, ok) {
      seen += 1;
      if (seen <= NOTES_ONE_BY_ONE) { note(line); last = now(); return; }
      held[ok ? 'played' : 'blocked'] += 1;
      if (now() - last < NOTE_EVERY_MS) return;
      note('sounds in the last minute: ' + held.played + ' played, ' + held.blocked + ' blocked');
      held = { played: 0, blocked: 0 };
      last = now();
    };
  }

  // env: invoke, now, setTimeout, clearTimeout, storage (session storage), speech
  // ({getVoices, speak, cancel}), makeUtterance(text), makeAudio(), outputs(),
  // soundUrl(id), plugins() (the platform plugins), awake(on) (told when the player turns
  // active or idle; optional), changes (the page's change receiver) or onChange (the
  // process's change signal, fn(topic, stamp); optional). The answer's heard(fn) hands fn each sound's outcome {ok, error} and
  // answers the function that stops it.
  function create(env) {
    var note = function (text) {
      Promise.resolve().then(function () { return env.invoke('ui_note', { msg: 'chat sound: ' + text }); }).then(null, function () {});
    };
    var player = makePlayer({ makeAudio: env.makeAudio, outputs: env.outputs, soundUrl: env.soundUrl, note: note,
      now: env.now, setTimeout: env.setTimeout, clearTimeout: env.clearTimeout,
      outputReady: function () { return env.invoke('sound_output_ready', {}); } });
    var listeners = [];
    function played(kind, id, volume) {
      return player.play(kind, id, volume, alerts).then(function (r) {
        listeners.slice().forEach(function (fn) { try { fn(r); } catch (e) { /* a listener's fault stays its own */ } });
        return r;
      });
    }
    function heardBy(fn) {
      listeners.push(fn);
      return function () { listeners = listeners.filter(function (f) { return f !== fn; }); };
    }
    var heard = soundNotes(env.now, note);
    var queue = new Sound.Queue(5);
    var memory = new Sound.Memory();
    var s = Sound.normalize({});
    var alerts = Alerts.normalize({});
    var chat = {};
    var active = false;
    var summary = '';
    var lastSound = -Infinity;
    var timers = { settings: null, poll: null, speak: null, cancel: null, until: null };
    var changes = env.changes ||
      (typeof env.onChange === 'function' ? Changes.create({ onChange: env.onChange, invoke: env.invoke }) : null);
    var signalled = !!changes;
    var speaking = null;
    var resting = false;
    var voicesNoted = false;
    var stopped = false;

    function storedSeq() {
      var v = env.storage ? Number(env.storage.getItem(SEQ_KEY)) : NaN;
      return env.storage && env.storage.getItem(SEQ_KEY) !== null && isFinite(v) ? v : null;
    }
    // The place in the chat, read once; the storage, written only when it moves, hands
    // it to the window's next page.
    var place = storedSeq();
    function keepSeq(v) {
      if (v === place) return;
      place = v;
      if (!env.storage) return;
      if (v === null) env.storage.removeItem(SEQ_KEY);
      else env.storage.setItem(SEQ_KEY, String(v));
    }

    function describe(state, raw) {
      var tts = Sound.ttsOn(s) ? 'on' : 'off';
      if (!Sound.ttsOn(s) && isObj(raw) && raw.tts_on === true) tts += ' (stored on without a click: kept off)';
      return 'beeps ' + (s.beep_on ? 'on' : 'off') + ' at ' + s.beep_volume + ' %, read-aloud ' + tts + ', ' +
        (state.active ? 'active: ' : 'idle: ') + state.why;
    }

    function stopSpeaking() {
      queue.clear();
      speaking = null;
      env.clearTimeout(timers.cancel);
      env.clearTimeout(timers.speak);
      if (env.speech) env.speech.cancel();
    }

    function applySettings(section) {
      chat = section;
      s = Sound.normalize(section.sound);
      alerts = Alerts.normalize(section.alerts);
      queue.max = s.queue_max;
      var state = Sound.activity(section, s, env.plugins(), env.now());
      // A state that ends by itself (a test event's while) is looked at again then.
      env.clearTimeout(timers.until);
      if (signalled && isFinite(state.until)) {
        timers.until = env.setTimeout(function () { applySettings(chat); }, Math.max(0, state.until - env.now()));
      }
      var text = describe(state, section.sound);
      if (text !== summary) note(text);
      summary = text;
      if (state.active === active) return;
      active = state.active;
      if (env.awake) env.awake(active);
      if (active) { schedulePoll(0); return; }
      env.clearTimeout(timers.poll);
      // Idle: the next start skips what arrived meanwhile.
      keepSeq(null);
      stopSpeaking();
    }

    // Read at once and on a "settings" signal (every second without it); a read that
    // fails waits for the next.
    function readSettings() {
      if (stopped) return;
      env.clearTimeout(timers.settings);
      return Promise.resolve().then(function () { return env.invoke('read_section', { name: 'chat' }); })
        .then(function (raw) { applySettings(Status.parsed(raw)); }).then(null, function () {})
        .then(function () { if (!stopped && !signalled) timers.settings = env.setTimeout(readSettings, SETTINGS_MS); });
    }

    function schedulePoll(ms) {
      env.clearTimeout(timers.poll);
      timers.poll = env.setTimeout(function () { news.run(); }, ms);
    }

    // What the shell kept of the core's chat after the place; on a "chat" signal (the
    // window hidden too: sounds play from the tray), and every 30 s while active (every
    // 700 ms without the signal). One read at a time (the receiver's gate).
    function readNews() {
      if (stopped || !active) return null;
      var since = place;
      return Promise.resolve().then(function () { return env.invoke('chat_news', { since: since }); })
        // An answer that comes after the player went idle keeps no place.
        .then(function (answer) { if (isObj(answer) && active && !stopped) take(answer, since); }, function () {})
        .then(function () {
          if (active && !stopped) schedulePoll(signalled ? KEEP_MS : POLL_MS);
        });
    }
    var news = changes ? changes.follow('chat', readNews, { unseen: true }) : Changes.gate(readNews);
    function poll() { news.run(); }

    function take(answer, since) {
      var seq = Number(answer.seq);
      if (!isFinite(seq)) return;
      keepSeq(seq);
      // The first answer, or a core that started over, only sets the place.
      if (since === null || seq < since) return;
      var list = Array.isArray(answer.messages) ? answer.messages : [];
      var demo = chat.demo === true;
      var kinds = [];
      list.forEach(function (m) {
        if (!isObj(m) || !(Number(m.seq) > since)) return;
        var kind = Sound.beep(m, s, demo);
        if (kind && !Alerts.hasOwnSound(m, alerts)) kinds.push(kind);
        var said = Sound.speech(m, s, demo, memory);
        if (said) queue.push(said);
      });
      var kind = Sound.loudest(kinds);
      if (kind && env.now() - lastSound >= GAP_MS) {
        lastSound = env.now();
        var id = Sound.soundFor(kind, s);
        played(kind, id, s.beep_volume).then(function (r) {
          heard(r.ok ? 'played ' + kind + ' (' + id + ', ' + s.beep_volume + ' %)' : heldBack(kind, r), r.ok);
        });
      }
      speakNext();
    }

    function noteVoices(voices) {
      if (voicesNoted || !voices.length) return;
      voicesNoted = true;
      var count = function (lang) {
        return voices.filter(function (v) { return String(v.lang).slice(0, 2).toLowerCase() === lang; }).length;
      };
      note('voices found: ' + voices.length + ' (Spanish ' + count('es') + ', English ' + count('en') + ')');
    }

    function say(item, spk, retried) {
      var u = env.makeUtterance(item.text);
      if (spk.voice) u.voice = spk.voice;
      u.lang = spk.lang;
      u.volume = s.tts_volume / 100;
      u.rate = s.tts_rate / 100;
      var mine = { item: item };
      speaking = mine;
      var finish = function () {
        if (speaking !== mine) return;
        speaking = null;
        env.clearTimeout(timers.cancel);
        queue.done();
        resting = true;
        timers.speak = env.setTimeout(function () { resting = false; speakNext(); }, PAUSE_MS);
      };
      u.onend = finish;
      u.onerror = function (e) {
        if (speaking !== mine) return;
        var why = e && e.error;
        var fancy = spk.kind === 'online' || spk.kind === 'natural';
        if (fancy && !retried && why !== 'interrupted' && why !== 'canceled') {
          speaking = null;
          env.clearTimeout(timers.cancel);
          var sys = Sound.pickVoice(env.speech.getVoices(), item.lang === 'es' ? 'es' : 'en', s);
          note('voice ' + spk.voice.name + ' failed (' + why + '): the system voice reads it');
          say(item, { voice: sys, kind: 'windows', lang: sys ? sys.lang : spk.lang }, true);
          return;
        }
        finish();
      };
      timers.cancel = env.setTimeout(function () {
        if (speaking !== mine) return;
        env.speech.cancel();
        finish();
      }, Sound.cancelMs(item.text, s.tts_rate));
      env.speech.speak(u);
    }

    function speakNext() {
      if (stopped || resting || !env.speech || !Sound.ttsOn(s)) return;
      var item = queue.next();
      if (!item) return;
      var voices = env.speech.getVoices() || [];
      noteVoices(voices);
      say(item, Sound.pickSpeaker(voices, item.lang, s), false);
    }

    function beep(kind, volume, sound) {
      return played(kind, sound, volume).then(function (r) { return r.ok; });
    }

    function stop() {
      stopped = true;
      news.stop();
      env.clearTimeout(timers.settings);
      env.clearTimeout(timers.poll);
      env.clearTimeout(timers.until);
      stopSpeaking();
    }

    if (changes) changes.follow('settings', readSettings, { unseen: true });
    readSettings();
    return { beep: beep, stop: stop, heard: heardBy, active: function () { return active; } };
  }

  // The page's own player: the window's bridge, clock, storage, voices and audio.
  function pageEnv(win) {
    var nav = win.navigator || {};
    var bridge = win.OmbrikBridge;
    return {
      invoke: Changes.of(win) ? Changes.of(win).invoke : function (n, a) { return bridge.invoke(n, a); },
      changes: Changes.of(win),
      now: function () { return Date.now(); },
      setTimeout: function (f, ms) { return win.setTimeout(f, ms); },
      clearTimeout: function (id) { win.clearTimeout(id); },
      storage: (function () { try { return win.sessionStorage; } catch (e) { return null; } })(),
      speech: win.speechSynthesis || null,
      makeUtterance: function (text) { return new win.SpeechSynthesisUtterance(text); },
      makeAudio: function () { return new win.Audio(); },
      outputs: function () {
        var md = nav.mediaDevices;
        if (!md || typeof md.enumerateDevices !== 'function') return Promise.resolve([]);
        return md.enumerateDevices().then(function (all) { return all.filter(function (d) { return d.kind === 'audiooutput'; }); });
      },
      soundUrl: function (id) { return 'sounds/' + id + '.wav'; },
      plugins: function () { return win.OMBRIK_PLATFORM_PLUGINS || []; }
    };
  }

  // Wakes the page's audio while the player is active: when it turns active and on any
  // click, key, focus or return to view, the context is made or resumed, and once running
  // it is let rest again. Sounds play through audio elements, not through the context, and
  // a context left running renders silence without end, some hundred wake-ups a second of
  // the page's audio threads. Returns the switch: awake(on).
  function wake(win) {
    var Ctx = win.AudioContext;
    var ctx = null;
    var want = false;
    var rest = function () {
      if (!ctx || ctx.state !== 'running') return;
      try { ctx.suspend().then(null, function () {}); } catch (e) { /* it stays as it is */ }
    };
    var up = function () {
      if (!want || !Ctx) return;
      try {
        if (!ctx) ctx = new Ctx();
        if (ctx.state === 'suspended') ctx.resume().then(rest, function () {});
        else rest();
      } catch (e) { ctx = null; }
    };
    if (Ctx) {
      ['click', 'keydown', 'focus'].forEach(function (ev) { win.addEventListener(ev, up, true); });
      win.document.addEventListener('visibilitychange', function () { if (!win.document.hidden) up(); });
    }
    return function awake(on) {
      want = !!on;
      if (want) up();
      else rest();
    };
  }

  var OmbrikChatSoundRun = { create: create, pageEnv: pageEnv, wake: wake, SEQ_KEY: SEQ_KEY, GAP_MS: GAP_MS, POLL_MS: POLL_MS,
    KEEP_MS: KEEP_MS };

  root.OmbrikChatSoundRun = OmbrikChatSoundRun;
  if (typeof module === 'object' && module.exports) {
    module.exports = OmbrikChatSoundRun;
  } else if (root.document && root.OmbrikBridge && !root.__OMBRIK) {
    // The control window: its pages carry the bridge, overlay windows their marker.
    var run = create(Object.assign(pageEnv(root), { awake: wake(root) }));
    OmbrikChatSoundRun.page = run;
    root.OmbrikChatBeep = function (kind, volume, sound) { return run.beep(kind, volume, sound); };
  }
})(typeof window !== 'undefined' ? window : globalThis);
