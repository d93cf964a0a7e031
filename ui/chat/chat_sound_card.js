// The Sound card of the Multi Chat settings: read-aloud and beeps as the control window
// plays them (never in OBS), the voices, the voice-pack install through the shell's
// `voices` job, and the sounds with Play and Test.
(function (root) {
  'use strict';

  var Sound = root.ChatSound || require('../settings/chat_sound.js');
  var Status = root.OmbrikChatStatus || require('../settings/chat_status.js');
  var JOB_MS = 1000;
  var SAY = { es: 'Hola, así suena el chat leído en voz alta.', en: 'Hi, this is how the chat sounds read out loud.' };

  var SWITCHES = [
    ['read_user', 'Say who wrote it'], ['skip_links', 'Skip messages with links'],
    ['skip_emote_only', 'Skip messages of only emotes or emoji'], ['skip_bots', 'Skip known chat bots'],
    ['read_gifts', 'Read gifts out loud'], ['beep_on', 'Beep on new messages'], ['beep_follow', 'Sound for follows'],
    ['beep_gift', 'Sound for gifts'], ['beep_sub', 'Sound for subs and members'],
    ['gift_sound', 'A longer sound for gifts worth 100 diamonds or more'], ['sound_in_demo', 'Demo and test messages make sound too']
  ];
  var NUMBERS = [
    ['tts_volume', 'Voice volume (%)', 0, 100], ['tts_rate', 'Voice speed (%)', 50, 200],
    ['max_chars', 'Longest message read (characters)', 20, 500], ['queue_max', 'Messages waiting at most', 1, 20],
    ['beep_volume', 'Beep volume (%)', 0, 100]
  ];
  var TONES = [['chat_tone', 'chat', 'Chat message sound'], ['gift_tone', 'gift', 'Gift sound'], ['big_gift_tone', 'gift_big', 'Big gift sound']];
  var LANGS = [['auto', 'Detect'], ['es', 'Always Spanish'], ['en', 'Always English']];

  // The reading voices offered: the automatic choices, the installed natural voices and
  // the system voices (chosen per language below). [value, label] pairs.
  function voiceOptions(voices) {
    var list = Sound.voiceChoices(voices);
    var has = function (re) { return list.some(function (v) { return re.test(v.name); }); };
    var missing = ' (not offered on this PC)';
    var out = [['auto', 'Automatic'], ['ava', 'Ava' + (has(/ava ?multilingual.*online/i) ? '' : missing)],
      ['andrew', 'Andrew' + (has(/andrew ?multilingual.*online/i) ? '' : missing)]];
    list.filter(function (v) { return /natural/i.test(v.name); }).forEach(function (v) { out.push([v.name, v.name]); });
    out.push(['windows', 'System voices']);
    return out;
  }

  function languageVoices(voices, lang) {
    return Sound.voiceChoices(voices).filter(function (v) { return String(v.lang).slice(0, 2).toLowerCase() === lang; });
  }

  // Mounts the card into `host`. env: invoke, speech ({getVoices, speak, cancel}),
  // makeUtterance(text), beep(kind, volume, sound), now, setTimeout, clearTimeout.
  function mount(host, env) {
    var doc = host.ownerDocument;
    var mk = Status.elements(doc);
    var el = mk.el;
    var button = mk.button;
    function row(label, control, extra) {
      var r = el('label', '', 'field');
      r.appendChild(el('span', '', '', label));
      r.appendChild(control);
      if (extra) r.appendChild(extra);
      box.appendChild(r);
    }
    function select(id, options, onChange) {
      var s = el('select', id, '');
      fill(s, options);
      s.addEventListener('change', function () { onChange(s.value); });
      return s;
    }
    function fill(s, options) {
      var keep = s.value;
      s.textContent = '';
      options.forEach(function (o) { var op = el('option', '', '', o[1]); op.value = o[0]; s.appendChild(op); });
      if (keep) s.value = keep;
    }

    var box = el('div', 'chat-sound-card', '');
    var said = el('div', 'chat-sound-said', 'rs-note');
    var cur = Sound.normalize({});
    var inputs = {};

    function save(change) {
      return Status.saveSound(env, Sound.normalize, change).then(function (a) {
        said.textContent = Status.savedText(a);
        return refresh();
      }, function (e) { said.textContent = Status.failedText(e); });
    }

    var tts = el('input', 'chat-sound-tts', '');
    tts.type = 'checkbox';
    tts.addEventListener('change', function () { save(Sound.ttsSwitch(tts.checked)); });
    row('Read chat out loud', tts);
    SWITCHES.forEach(function (sw) {
      var b = el('input', 'chat-sound-' + sw[0], '');
      b.type = 'checkbox';
      b.addEventListener('change', function () { var c = {}; c[sw[0]] = b.checked; save(c); });
      inputs[sw[0]] = b;
      row(sw[1], b);
    });
    NUMBERS.forEach(function (n) {
      var b = el('input', 'chat-sound-' + n[0], '');
      b.type = 'number';
      b.min = String(n[2]);
      b.max = String(n[3]);
      b.addEventListener('change', function () {
        var v = Number(b.value);
        if (b.value.trim() === '' || !isFinite(v)) { b.value = String(cur[n[0]]); return; }
        var c = {};
        c[n[0]] = v;
        save(c);
      });
      inputs[n[0]] = b;
      row(n[1], b);
    });
    var lang = select('chat-sound-lang', LANGS, function (v) { save({ tts_lang: v }); });
    row('Language', lang);
    var main = select('chat-sound-voice', voiceOptions([]), function (v) { save({ voice_main: v }); });
    row('Voice', main);
    var tests = el('div', 'chat-sound-tests', 'buttons');
    tests.appendChild(button('chat-sound-say-es', 'Test in Spanish', function () { speak('es', false); }));
    tests.appendChild(button('chat-sound-say-en', 'Test in English', function () { speak('en', false); }));
    box.appendChild(tests);

    // Says the language's test sentence with the reading voice, or with the language's
    // system voice (`system`).
    function speak(l, system) {
      if (!env.speech) return;
      var voices = env.speech.getVoices() || [];
      var spk = Sound.pickSpeaker(voices, l, cur);
      if (system) {
        var v = Sound.pickVoice(voices, l, cur);
        spk = { voice: v, lang: v ? v.lang : spk.lang };
      }
      var u = env.makeUtterance(SAY[l]);
      if (spk.voice) u.voice = spk.voice;
      u.lang = spk.lang;
      u.volume = cur.tts_volume / 100;
      u.rate = cur.tts_rate / 100;
      env.speech.cancel();
      env.speech.speak(u);
    }
    var perLang = {};
    ['es', 'en'].forEach(function (l) {
      var key = 'voice_' + l;
      var s = select('chat-sound-' + key, [['', 'First installed']], function (v) { var c = {}; c[key] = v; save(c); });
      perLang[l] = s;
      row(l === 'es' ? 'Spanish voice' : 'English voice', s, button('chat-sound-test-' + l, 'Test', function () { speak(l, true); }));
    });

    // The voice pack: the shell's `voices` job, polled every second while it runs.
    var pack = el('div', 'chat-sound-pack', '');
    var packText = el('span', 'chat-sound-pack-text', '');
    var job = { timer: null, since: env.now() };
    function pollJob() {
      Promise.resolve(env.invoke('tool_status', { kind: 'voices' })).then(function (raw) {
        // No install yet this run.
        if (typeof raw !== 'string' || raw.trim() === '') {
          packText.textContent = '';
          install.disabled = false;
          return;
        }
        var v = Sound.voicePackText(raw, (env.now() - job.since) / 1000);
        packText.textContent = v.text;
        install.textContent = v.retry ? 'Retry' : 'Install voices';
        var st = Status.parsed(raw);
        install.disabled = !(st.done === true);
        if (st.done !== true) job.timer = env.setTimeout(pollJob, JOB_MS);
      }, function () { install.disabled = false; });
    }
    var install = button('chat-sound-pack-install', 'Install voices', function () {
      install.disabled = true;
      job.since = env.now();
      Promise.resolve(env.invoke('tool_start', { kind: 'voices', opts: '{}' })).then(function (ok) {
        if (ok !== true) packText.textContent = 'An install is already running.';
        pollJob();
      }, function (e) { install.disabled = false; packText.textContent = 'Not installed: ' + String(e && e.message || e) + '.'; });
    });
    pack.appendChild(install);
    pack.appendChild(packText);
    box.appendChild(pack);

    row('Test beep', button('chat-sound-test-beep', 'Test beep', function () {
      env.beep('chat', Math.max(1, cur.beep_volume), Sound.soundFor('chat', cur));
    }));
    var tones = {};
    TONES.forEach(function (t) {
      var s = select('chat-sound-' + t[0], Sound.SOUNDS, function (v) { var c = {}; c[t[0]] = v; save(c); });
      tones[t[0]] = s;
      row(t[2], s, button('chat-sound-play-' + t[0], 'Play', function () { env.beep(t[1], Math.max(1, cur.beep_volume), s.value); }));
    });
    box.appendChild(said);
    host.appendChild(box);

    function show(s) {
      cur = s;
      tts.checked = Sound.ttsOn(s);
      SWITCHES.forEach(function (sw) { inputs[sw[0]].checked = s[sw[0]]; });
      NUMBERS.forEach(function (n) { if (doc.activeElement !== inputs[n[0]]) inputs[n[0]].value = String(s[n[0]]); });
      lang.value = s.tts_lang;
      var voices = env.speech ? env.speech.getVoices() || [] : [];
      var opts = voiceOptions(voices);
      if (!opts.some(function (o) { return o[0] === s.voice_main; })) opts.push([s.voice_main, s.voice_main + ' (not offered on this PC)']);
      fill(main, opts);
      main.value = s.voice_main;
      ['es', 'en'].forEach(function (l) {
        var named = s['voice_' + l];
        var list = [['', 'First installed']].concat(languageVoices(voices, l).map(function (v) { return [v.name, v.name]; }));
        if (named && !list.some(function (o) { return o[0] === named; })) list.push([named, named + ' (not offered on this PC)']);
        fill(perLang[l], list);
        perLang[l].value = named;
      });
      TONES.forEach(function (t) { tones[t[0]].value = s[t[0]]; });
    }
    function refresh() { return Status.readSound(env, Sound.normalize).then(show, function () {}); }

    refresh();
    pollJob();
    return { refresh: refresh, stop: function () { env.clearTimeout(job.timer); } };
  }

  var ChatSoundCard = { mount: mount, voiceOptions: voiceOptions, SAY: SAY };

  root.ChatSoundCard = ChatSoundCard;
  if (typeof module === 'object' && module.exports) module.exports = ChatSoundCard;
})(typeof window !== 'undefined' ? window : globalThis);
