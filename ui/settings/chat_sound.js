// Chat read aloud and beeped on this PC: the `sound` settings of the `chat` section,
// which message is read in which language and by which voice, which sound a message
// makes, the speaking queue, the classic beeps as WAV bytes and the voice-pack progress
// text. Pure: loads outside a page.
(function (root) {
  'use strict';

  var SOUNDS = [
    ['classic', 'Classic beep'], ['soft_chime', 'Soft chime'], ['glass_ping', 'Glass ping'],
    ['bubble_pop', 'Bubble pop'], ['two_tone', 'Two-tone'], ['bell', 'Bell'], ['coin', 'Coin'], ['fanfare', 'Fanfare']
  ];
  var SOUND_IDS = SOUNDS.map(function (s) { return s[0]; });

  // (frequency Hz, start s, length s) per beep kind.
  var TONES = {
    chat: [[880, 0, 0.07]],
    follow: [[660, 0, 0.08], [990, 0.09, 0.1]],
    gift: [[784, 0, 0.07], [988, 0.08, 0.07], [1319, 0.16, 0.12]],
    sub: [[523, 0, 0.12], [659, 0, 0.12], [784, 0.13, 0.18]],
    gift_big: [[784, 0, 0.09], [988, 0.1, 0.09], [1175, 0.2, 0.09], [1568, 0.3, 0.3]]
  };
  // The most special first: at most one sound per poll.
  var BEEP_ORDER = ['gift_big', 'sub', 'gift', 'follow', 'chat'];

  var BOTS = ['nightbot', 'streamelements', 'streamlabs', 'moobot', 'fossabot', 'wizebot', 'botrixoficial',
    'soundalerts', 'sery_bot', 'kofistreambot', 'restreambot', 'restream', 'commanderroot', 'streamlootsbot',
    'pokemoncommunitygame', 'own3d', 'blerp', 'tangiabot', 'botisimo', 'deepbot'];
  var TWITCH_EVENTS = ['follow', 'sub', 'gift', 'bits', 'raid', 'redemption', 'hype_train', 'goal'];

  var BOOLS = {
    tts_on: false, read_user: true, skip_links: true, skip_emote_only: true, skip_bots: true, beep_on: true,
    beep_follow: true, beep_gift: true, beep_sub: true, gift_sound: false, read_gifts: false, sound_in_demo: false
  };
  var NUMS = {
    tts_volume: [80, 0, 100], tts_rate: [100, 50, 200], max_chars: [200, 20, 500], queue_max: [5, 1, 20],
    beep_volume: [50, 0, 100]
  };
  var CHOICES = {
    tts_choice: ['', 'on', 'off'], tts_lang: ['auto', 'es', 'en'],
    chat_tone: SOUND_IDS, gift_tone: SOUND_IDS, big_gift_tone: SOUND_IDS
  };
  var TEXTS = { voice_main: ['auto', 120], voice_es: ['', 120], voice_en: ['', 120], ignore: ['', 2000] };

  var MEMORY_MAX = 2000;
  var BIG_GIFT = 100;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }

  // Control characters go, except tab and line feed.
  function cleanText(v, max) {
    return String(v).replace(/[\u0000-\u0008\u000b-\u001f\u007f-\u009f]/g, '').slice(0, max);
  }

  function normalize(raw) {
    var r = isObj(raw) ? raw : {};
    var out = {};
    Object.keys(BOOLS).forEach(function (k) { out[k] = typeof r[k] === 'boolean' ? r[k] : BOOLS[k]; });
    Object.keys(NUMS).forEach(function (k) {
      var n = NUMS[k];
      out[k] = isNum(r[k]) ? Math.min(n[2], Math.max(n[1], Math.round(r[k]))) : n[0];
    });
    Object.keys(CHOICES).forEach(function (k) {
      out[k] = CHOICES[k].indexOf(r[k]) >= 0 ? r[k] : CHOICES[k][0];
    });
    Object.keys(TEXTS).forEach(function (k) {
      var t = TEXTS[k];
      out[k] = typeof r[k] === 'string' ? cleanText(r[k], t[1]) : t[0];
    });
    return out;
  }

  // A stored `tts_on` counts only when a read-aloud switch wrote it.
  function ttsOn(s) { return s.tts_on === true && s.tts_choice === 'on'; }
  function ttsSwitch(on) { return on ? { tts_on: true, tts_choice: 'on' } : { tts_on: false, tts_choice: 'off' }; }
  function beepsOn(s) { return s.beep_on === true && s.beep_volume > 0; }

  // ---- language ----
  // The word lists, each word once, split at '|'.
  var ES_WORDS = words('de|la|que|el|en|y|a|los|se|del|las|un|por|con|no|una|su|para|es|al|lo|como|más|mas|pero|' +
    'sus|le|ya|o|este|sí|si|porque|esta|entre|cuando|muy|sin|sobre|también|me|hasta|hay|donde|quien|desde|todo|nos|' +
    'durante|todos|uno|les|ni|contra|otros|ese|eso|ante|ellos|e|esto|mí|antes|algunos|qué|unos|yo|otro|otras|otra|él|' +
    'tanto|esa|estos|mucho|quienes|nada|muchos|cual|poco|ella|estar|estas|algunas|algo|nosotros|mi|mis|tú|te|ti|tu|' +
    'tus|hola|gracias|bien|buenas|buenos|días|noches|tardes|saludos|amigo|amigos|hermano|bro|vamos|dale|crack|jaja|' +
    'jajaja|jeje|tal|cómo|estás|buen|bueno|juego|carrera|coche|carro|auto|vuelta|ganar|gano|ganó|primero|último|eres|' +
    'soy|está|están|estoy|tienes|tengo|puedes|quiero|vas|voy|acá|aquí|allá|ahora|hoy|mañana|siempre|nunca|nadie|' +
    'verdad|claro|vale|pues|entonces|fue|ser|hace|hacer|mejor|peor|grande|pequeño|saludo|felicidades|suerte|genial|' +
    'increíble|bienvenido|bienvenidos|sigue|sigan|venga|ándale|órale|chido|padre|chévere');
  var EN_WORDS = words('the|be|to|of|and|a|in|that|have|i|it|for|not|on|with|he|as|you|do|at|this|but|his|by|from|' +
    'they|we|say|her|she|or|an|will|my|one|all|would|there|their|what|so|up|out|if|about|who|get|which|go|me|when|' +
    'make|can|like|time|no|just|him|know|take|people|into|year|your|good|some|could|them|see|other|than|then|now|' +
    'look|only|come|its|over|think|also|back|after|use|two|how|our|work|first|well|way|even|new|want|because|any|' +
    'these|give|day|most|us|is|are|was|were|been|has|had|did|does|hello|hi|hey|thanks|thank|lets|let|gg|nice|wow|' +
    "cool|lol|lmao|great|awesome|bro|man|dude|race|car|lap|win|won|winning|fast|slow|bad|love|yes|yeah|yep|nope|" +
    "please|welcome|what's|whats|how's|im|i'm|you're|youre|dont|don't|can't|cant|got|gonna|wanna|watch|watching|" +
    'stream|streaming|again|here|there|today|tonight|morning|night');
  var NEUTRAL = words('a|no|me|si|he|mi');

  function words(s) {
    var set = {};
    s.split('|').forEach(function (w) { set[w] = true; });
    return set;
  }
  function has(set, w) { return Object.prototype.hasOwnProperty.call(set, w); }

  function detectLang(text, fallback) {
    var t = String(text || '').toLowerCase();
    var es = 0;
    var en = 0;
    if (/[¿¡ñ]/.test(t)) es += 2;
    if (/[áéíóú]/.test(t)) es += 1;
    (t.match(/[a-záéíóúüñ']+/g) || []).forEach(function (w) {
      if (has(NEUTRAL, w)) return;
      if (has(ES_WORDS, w)) es += 1;
      if (has(EN_WORDS, w)) en += 1;
      if (w.length > 5 && /(ción|ciones|mente|ando|iendo|ado|ada|idos|idas)$/.test(w)) es += 0.5;
      if (w.length > 4 && /(ing|tion|ly|ed)$/.test(w) && !/(ado|ido)$/.test(w)) en += 0.5;
    });
    if (es === en) return fallback;
    return es > en ? 'es' : 'en';
  }

  // ---- who and what ----
  function userKey(name) { return String(name || '').trim().replace(/^@/, '').toLowerCase(); }

  function isBot(name) {
    var u = userKey(name);
    return BOTS.indexOf(u) >= 0 || (u.length > 4 && /bot$/.test(u));
  }

  function ignoredSet(text) {
    var set = {};
    String(text || '').split(/[,;\s]+/).forEach(function (w) {
      var k = userKey(w);
      if (k) set[k] = true;
    });
    return set;
  }

  // Not read nor beeped: a bot (with `skip_bots`) or a name on the ignore list.
  function silenced(msg, s) {
    if (s.skip_bots && isBot(msg.user)) return true;
    return has(ignoredSet(s.ignore), userKey(msg.user));
  }

  function demoLine(msg, demo) { return msg.demo === true || msg.test === true || demo === true; }

  function spokenName(user) {
    return String(user || '').trim().replace(/^@/, '').replace(/[_.\-]/g, ' ').slice(0, 30).trim();
  }

  function plural(name) {
    if (/s$/i.test(name)) return name;
    if (/[^aeiou]y$/i.test(name)) return name.slice(0, -1) + 'ies';
    return name + 's';
  }

  function giftCount(msg) {
    var g = isObj(msg.gift) ? msg.gift : {};
    var n = Math.floor(Number(g.count));
    return isFinite(n) && n >= 1 ? n : 1;
  }

  function giftValue(msg) {
    var d = isObj(msg.gift) ? Number(msg.gift.diamonds) : NaN;
    return (isFinite(d) ? d : 0) * giftCount(msg);
  }

  var LINK = /(https?:\/\/|www\.)\S+|\w\.(com|net|org|tv|gg|io|ly|me|co|es|mx|be|link)\b/i;
  var PICTOGRAPHS = /[\p{Extended_Pictographic}\u{1F3FB}-\u{1F3FF}\u{FE0F}\u{200D}]/gu;

  function messageText(msg) {
    if (Array.isArray(msg.parts) && msg.parts.length) {
      return msg.parts.filter(function (p) { return isObj(p) && p.t === 'text'; })
        .map(function (p) { return String(p.v === undefined ? '' : p.v); }).join('');
    }
    return typeof msg.text === 'string' ? msg.text : '';
  }

  function cut(text, max) {
    if (text.length <= max) return text;
    var head = text.slice(0, max);
    var blank = head.lastIndexOf(' ');
    return blank > 0.6 * max ? head.slice(0, blank) : head;
  }

  // Remembers which messages were read: each at most once.
  function Memory() { this.keys = {}; this.size = 0; }
  Memory.prototype.first = function (key) {
    if (has(this.keys, key)) return false;
    if (this.size >= MEMORY_MAX) { this.keys = {}; this.size = 0; }
    this.keys[key] = true;
    this.size += 1;
    return true;
  };

  function giftSpeech(msg, s) {
    var lang = s.tts_lang === 'es' ? 'es' : 'en';
    var g = isObj(msg.gift) ? msg.gift : {};
    var name = typeof g.name === 'string' && g.name.trim() ? g.name.trim().slice(0, 40) : 'a gift';
    var n = giftCount(msg);
    var what = n === 1 ? name : n + ' ' + (lang === 'es' ? name : plural(name));
    return { text: spokenName(msg.user) + (lang === 'es' ? ' envió ' : ' sent ') + what, lang: lang };
  }

  function chatSpeech(msg, s) {
    var kind = msg.kind;
    if (kind !== undefined && kind !== null && kind !== '' && kind !== 'chat' && kind !== 'superchat') return null;
    var text = messageText(msg);
    if (s.skip_links && LINK.test(text)) return null;
    var bare = text.replace(PICTOGRAPHS, '');
    if (!/[\p{L}\p{N}]/u.test(bare) && (s.skip_emote_only || !text.trim())) return null;
    text = cut(text.replace(/\s+/g, ' ').trim(), s.max_chars);
    if (!text) return null;
    var lang = s.tts_lang === 'es' || s.tts_lang === 'en' ? s.tts_lang : detectLang(text, 'en');
    if (s.read_user) {
      var who = spokenName(msg.user);
      if (who) text = who + (lang === 'es' ? ' dice: ' : ' says: ') + text;
    }
    return { text: text, lang: lang };
  }

  // What to read of one message: {text, lang, key} or null. `memory` (a Memory) makes
  // each message read once.
  function speech(msg, s, demo, memory) {
    if (!isObj(msg) || !ttsOn(s)) return null;
    if (demoLine(msg, demo) && !s.sound_in_demo) return null;
    if (silenced(msg, s)) return null;
    var out = msg.kind === 'gift' && msg.platform !== 'twitch'
      ? (s.read_gifts ? giftSpeech(msg, s) : null)
      : chatSpeech(msg, s);
    if (!out) return null;
    out.key = String(msg.platform) + ':' + String(msg.id);
    if (memory && !memory.first(out.key)) return null;
    return out;
  }

  // Which sound one message makes: a BEEP_ORDER kind, or '' for none.
  function beep(msg, s, demo) {
    if (!isObj(msg) || !beepsOn(s)) return '';
    if (demoLine(msg, demo) && !s.sound_in_demo) return '';
    if (msg.platform === 'twitch' && TWITCH_EVENTS.indexOf(msg.kind) >= 0) return '';
    if (silenced(msg, s)) return '';
    if (msg.kind === 'follow') return s.beep_follow ? 'follow' : '';
    if (msg.kind === 'gift') {
      if (s.gift_sound && giftValue(msg) >= BIG_GIFT) return 'gift_big';
      return s.beep_gift ? 'gift' : '';
    }
    if (msg.kind === 'sub') return s.beep_sub ? 'sub' : '';
    return 'chat';
  }

  function soundFor(kind, s) {
    if (kind === 'chat') return s.chat_tone;
    if (kind === 'gift') return s.gift_tone;
    if (kind === 'gift_big') return s.big_gift_tone;
    return 'classic';
  }

  // The most special of the kinds heard in one poll.
  function loudest(kinds) {
    for (var i = 0; i < BEEP_ORDER.length; i++) if (kinds.indexOf(BEEP_ORDER[i]) >= 0) return BEEP_ORDER[i];
    return '';
  }

  // ---- voices ----
  var REGIONS = { es: ['es-mx', 'es-es', 'es-us', 'es'], en: ['en-us', 'en-gb', 'en'] };

  function tagOf(v) { return String(v.lang || '').replace(/_/g, '-').toLowerCase(); }
  function speaks(v, lang) { var t = tagOf(v); return t === lang || t.indexOf(lang + '-') === 0; }
  // espeak-ng offers each voice again with a variant: "<voice>+<variant>".
  function isVariant(v) { return String(v.name).indexOf('+') >= 0; }
  function kindOf(name) {
    if (/online/i.test(name)) return 'online';
    return /natural/i.test(name) ? 'natural' : 'windows';
  }

  function listOf(voices) { return (Array.isArray(voices) ? voices : []).filter(function (v) { return isObj(v) && v.name; }); }

  function firstOf(list) {
    var plain = list.filter(function (v) { return !isVariant(v); });
    return (plain.length ? plain : list)[0] || null;
  }

  // The system voice of a language: the chosen one when installed, else the first local
  // one, else the first.
  function pickVoice(voices, lang, s) {
    var list = listOf(voices).filter(function (v) { return speaks(v, lang); });
    var named = lang === 'es' ? s.voice_es : s.voice_en;
    for (var i = 0; named && i < list.length; i++) if (list[i].name === named) return list[i];
    return firstOf(list.filter(function (v) { return v.localService !== false; })) || firstOf(list);
  }

  function onlineVoice(list, who) {
    var re = new RegExp(who + ' ?Multilingual.*Online', 'i');
    for (var i = 0; i < list.length; i++) if (re.test(list[i].name)) return list[i];
    return null;
  }

  function naturalVoice(list, lang) {
    var regions = REGIONS[lang] || [lang];
    for (var r = 0; r < regions.length; r++) {
      for (var i = 0; i < list.length; i++) {
        var v = list[i];
        if (/natural/i.test(v.name) && (regions[r] === lang ? speaks(v, lang) : tagOf(v) === regions[r])) return v;
      }
    }
    return null;
  }

  function speaker(voice, kind, lang) {
    var multi = !!voice && /multilingual/i.test(voice.name);
    var tag = multi ? (lang === 'es' ? 'es-MX' : 'en-US') : voice ? voice.lang : (lang === 'es' ? 'es-ES' : 'en-US');
    return { voice: voice, kind: kind, multilingual: multi, lang: tag };
  }

  // The voice that reads a message: {voice or null, kind, multilingual, lang}.
  function pickSpeaker(voices, lang, s) {
    var list = listOf(voices);
    var main = s.voice_main;
    for (var i = 0; i < list.length; i++) if (list[i].name === main) return speaker(list[i], kindOf(main), lang);
    if (main === 'auto' || main === 'ava' || main === 'andrew') {
      var order = main === 'andrew' ? ['andrew', 'ava'] : ['ava', 'andrew'];
      for (var k = 0; k < order.length; k++) {
        var online = onlineVoice(list, order[k]);
        if (online) return speaker(online, 'online', lang);
      }
      var natural = naturalVoice(list, lang);
      if (natural) return speaker(natural, 'natural', lang);
    }
    var sys = pickVoice(list, lang, s);
    return sys ? speaker(sys, 'windows', lang) : speaker(null, 'default', lang);
  }

  // The picker's system voices: variants left out where the plain voice is there.
  function voiceChoices(voices) {
    var list = listOf(voices);
    var names = {};
    list.forEach(function (v) { names[v.name] = true; });
    return list.filter(function (v) { return !isVariant(v) || !has(names, String(v.name).split('+')[0]); });
  }

  // A message that never reports its end is cancelled after this many ms.
  function cancelMs(text, rate) {
    return 4000 + 140 * String(text).length * 100 / Math.max(50, Number(rate) || 100);
  }

  // ---- the speaking queue ----
  function Queue(max) { this.max = max; this.items = []; this.speaking = false; }
  Queue.prototype.push = function (item) {
    this.items.push(item);
    while (this.items.length > this.max) this.items.shift();
  };
  Queue.prototype.next = function () {
    if (this.speaking || !this.items.length) return null;
    this.speaking = true;
    return this.items.shift();
  };
  Queue.prototype.done = function () { this.speaking = false; };
  Queue.prototype.clear = function () { this.items = []; this.speaking = false; };

  // ---- classic beeps as WAV bytes ----
  var RATE = 22050;

  function wavBytes(samples, rate) {
    var n = samples.length;
    var bytes = new Uint8Array(44 + 2 * n);
    var d = new DataView(bytes.buffer);
    var ascii = function (at, s) { for (var i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); };
    ascii(0, 'RIFF'); d.setUint32(4, 36 + 2 * n, true); ascii(8, 'WAVE'); ascii(12, 'fmt ');
    d.setUint32(16, 16, true); d.setUint16(20, 1, true); d.setUint16(22, 1, true); d.setUint32(24, rate, true);
    d.setUint32(28, rate * 2, true); d.setUint16(32, 2, true); d.setUint16(34, 16, true);
    ascii(36, 'data'); d.setUint32(40, 2 * n, true);
    for (var i = 0; i < n; i++) d.setInt16(44 + 2 * i, Math.max(-32768, Math.min(32767, Math.round(samples[i] * 32767))), true);
    return bytes;
  }

  // The kind's tones, each a sine with a 10 ms attack and a linear fade over its length,
  // amplitude 0.25, as 16-bit mono PCM at 22,050 samples a second.
  function classicWav(kind) {
    var tones = TONES[kind] || TONES.chat;
    var end = 0;
    tones.forEach(function (t) { end = Math.max(end, t[1] + t[2]); });
    var samples = new Float64Array(Math.ceil(end * RATE));
    tones.forEach(function (t) {
      var from = Math.round(t[1] * RATE);
      var len = Math.round(t[2] * RATE);
      for (var i = 0; i < len && from + i < samples.length; i++) {
        var at = i / RATE;
        var env = Math.min(at / 0.01, 1) * (1 - i / len);
        samples[from + i] += 0.25 * env * Math.sin(2 * Math.PI * t[0] * at);
      }
    });
    return wavBytes(samples, RATE);
  }

  // ---- voice-pack progress ----
  var LANGS = { 'es-MX': 'Spanish (Mexico)', 'es-ES': 'Spanish (Spain)', 'en-US': 'English' };

  function clock(secs) {
    var s = Math.max(0, Math.floor(Number(secs) || 0));
    var rest = s % 60;
    return Math.floor(s / 60) + 'm ' + (rest < 10 ? '0' : '') + rest + 's';
  }

  // The `voices` job's status line as the Sound card shows it: {text, pct, retry}.
  // `elapsedS` is how long the card has watched this install.
  function voicePackText(status, elapsedS) {
    var st = status;
    if (typeof st === 'string') {
      try { st = JSON.parse(st); } catch (e) { st = null; }
    }
    if (!isObj(st)) return { text: 'Starting...', pct: 0, retry: false };
    if (st.done === true) {
      if (st.busy === true) return { text: 'An install is already running.', pct: 0, retry: false };
      if (st.ok !== true) {
        var why = typeof st.error === 'string' && st.error ? st.error : 'unknown error';
        return { text: 'Not installed: ' + why + '.', pct: 0, retry: true };
      }
      var names = Array.isArray(st.voices) ? st.voices.filter(function (v) { return typeof v === 'string'; }) : [];
      var text = (st.changed === true ? 'Installed' : 'Already installed') + (names.length ? ': ' + names.join(', ') : '');
      return { text: text + (st.changed === true ? '. Restart Ombrik to use them.' : ''), pct: 100, retry: false };
    }
    if (st.stage === 'install') {
      var head = 'Downloading and installing ' + (LANGS[st.lang] ? LANGS[st.lang] + ' voice' : 'voices');
      if (isNum(st.n) && isNum(st.m)) head += ' (' + st.n + ' of ' + st.m + ')';
      if (isNum(st.try) && st.try > 1) head += ', try ' + st.try;
      var pct = Math.min(95, Math.max(10, isNum(st.pct) ? st.pct : 10));
      return { text: head + '... · ' + clock(elapsedS) + ' so far. This can take 5-20 minutes.', pct: pct, retry: false };
    }
    if (st.stage === 'permission') return { text: 'Waiting for system permission...', pct: 0, retry: false };
    if (st.stage === 'check') return { text: 'Checking the installed voices...', pct: 0, retry: false };
    return { text: 'Starting...', pct: 0, retry: false };
  }

  // ---- when the player works ----
  var PLATFORMS = ['twitch', 'youtube', 'tiktok'];
  var TEST_EVENT_MS = 120000;

  function nudgeMs(v) {
    var m = /^(?:[a-z0-9_]+:)?(\d{10,16})$/i.exec(String(v || ''));
    return m ? Number(m[1]) : NaN;
  }

  // Whether the player polls the chat: {active, why}. `plugins` are the platform
  // plugins (those with `sound` make sounds once one of their switches is on).
  function activity(section, s, plugins, now) {
    var c = isObj(section) ? section : {};
    if (!ttsOn(s) && !beepsOn(s)) return { active: false, why: 'read-aloud and beeps are off' };
    var set = PLATFORMS.some(function (p) {
      return isObj(c[p]) && typeof c[p].handle === 'string' && c[p].handle.trim() !== '' && c[p].on !== false;
    });
    if (set) return { active: true, why: 'a channel is set' };
    var plugged = (Array.isArray(plugins) ? plugins : []).some(function (p) {
      var own = isObj(p) && p.sound ? c[p.id] : null;
      return isObj(own) && own.on !== false && isObj(own.features) &&
        Object.keys(own.features).some(function (k) { return own.features[k] === true; });
    });
    if (plugged) return { active: true, why: 'a platform plugin is on' };
    if (c.demo === true) return { active: true, why: 'the demo chat is on' };
    var t = nudgeMs(c.test_event);
    // until: when this answer ends by itself.
    if (isFinite(t) && now - t >= 0 && now - t < TEST_EVENT_MS) return { active: true, why: 'a test event was sent', until: t + TEST_EVENT_MS };
    return { active: false, why: 'no chat channel set' };
  }

  var ChatSound = {
    SOUNDS: SOUNDS, TONES: TONES, BOTS: BOTS, BEEP_ORDER: BEEP_ORDER, RATE: RATE,
    normalize: normalize, ttsOn: ttsOn, ttsSwitch: ttsSwitch, beepsOn: beepsOn, detectLang: detectLang,
    isBot: isBot, speech: speech, Memory: Memory, beep: beep, soundFor: soundFor, loudest: loudest,
    pickVoice: pickVoice, pickSpeaker: pickSpeaker, voiceChoices: voiceChoices, cancelMs: cancelMs,
    Queue: Queue, classicWav: classicWav, voicePackText: voicePackText, activity: activity
  };

  root.ChatSound = ChatSound;
  if (typeof module === 'object' && module.exports) module.exports = ChatSound;
})(typeof window !== 'undefined' ? window : globalThis);
