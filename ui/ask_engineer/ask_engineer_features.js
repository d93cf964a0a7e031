// The `ask_engineer` settings section: its switches, sizes and choices with their
// defaults, the voice pack's voices and the voice rules, and the normalisation every
// reader of the section goes through. A cloud key never stays in the section.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');

  var AUDIO_MAX = 64;
  var AI_LIMIT_MAX = 100000;
  // The model's own daily limit (0 = automatic) and per-minute cap.
  var MODEL_LIMITS = { lite: { day: 500, minute: 10 }, flash: { day: 20, minute: 5 } };

  // [value, Spanish, English]; the first is the default.
  var CHOICES = {
    language: [['auto', 'Detectar (ES / EN)', 'Detect (ES / EN)'], ['es', 'Siempre español', 'Always Spanish'],
      ['en', 'Siempre inglés', 'Always English']],
    accent_es: [['es-MX', 'Español neutro', 'Neutral Spanish'], ['es-ES', 'Español de España', 'Spanish (Spain)']],
    accent_en: [['en-US', 'Inglés (americano)', 'English (American)'], ['en-GB', 'Inglés (británico)', 'English (British)']],
    style: [['pro', 'Profesional', 'Professional'], ['narrator', 'Narrador', 'Narrator']],
    provider: [['gemini', 'Gemini', 'Gemini'], ['groq', 'Groq', 'Groq']],
    talk_mode: [['hold', 'Mantener para hablar', 'Hold to talk'], ['press', 'Pulsar para hablar', 'Press to talk']],
    cadence: [['normal', 'Normal (4 s)', 'Normal (4 s)'], ['short', 'Corta (2 s)', 'Short (2 s)'], ['long', 'Larga (8 s)', 'Long (8 s)']],
    model: [['lite', 'Gemini Flash-Lite (recomendado)', 'Gemini Flash-Lite (recommended)'], ['flash', 'Gemini 3.8 Flash', 'Gemini 3.8 Flash']]
  };

  // The voice pack's voices, as the core's pack lists them: [id, label].
  var PACK = {
    es: [['lucia', 'Lucía (México, mujer)'], ['mateo', 'Mateo (Latinoamérica, hombre)']],
    en: [['amy', 'Amy (US, female)'], ['ryan', 'Ryan (US, male)'], ['kate', 'Kate (US, female, calm)'],
      ['joe', 'Joe (US, male, deep)'], ['sam', 'Sam (US, neutral)']]
  };
  var SYSTEM_VOICE = { 'es-MX': 'Español neutro', 'es-ES': 'Español de España', 'en-US': 'English (American)', 'en-GB': 'English (British)' };

  function sw(id, group, name, def, description) {
    return { id: id, group: group, name: name, default: def, description: description, needs: 'none' };
  }
  function num(def, min, max, name) { return { def: def, min: min, max: max, int: true, name: name }; }

  var FEATURES = [
    sw('visible', 'visibility', 'Visible', true, 'Master switch: off hides the panel only; the Ask key and the voice still work.'),
    sw('show_listening', 'visibility', 'Show while listening', true, 'The bar while the Engineer listens.'),
    sw('show_thinking', 'visibility', 'Show while thinking', true, 'The bar while the answer is worked out.'),
    sw('show_answer', 'visibility', 'Show the answer', true, 'The bar with the answer or a note.'),
    sw('show_idle', 'visibility', 'Show the badge', true, 'The small round badge while nothing is asked.'),
    sw('show_fixed_active', 'display', 'Say set questions are on', true, 'With the cloud off, the header says the set questions still work.'),
    sw('speak_answer', 'voice', 'Speak the answers', true, 'Say the answers, notes and calls aloud.'),
    sw('auto_calls', 'voice', 'Automatic calls', true, 'Flags, the spotter, fuel, the pit window and the gap are called out.'),
    sw('cloud_free', 'cloud', 'Free questions to the cloud', false, "A question that is not a set question goes to your own provider."),
    sw('builtin_only', 'cloud', 'Built-in only', false, 'Never the cloud: only the set questions are answered.'),
    sw('use_general_size', 'size', 'Size: use general', true, "Use the general overlay size instead of this overlay's own."),
    sw('use_general_opacity', 'size', 'Opacity: use general', true, "Use the general opacity instead of this overlay's own.")
  ];

  var NUMBERS = {
    size_pct: num(100, 50, 250, 'Overlay size (%)'),
    opacity_pct: num(100, 20, 100, 'Opacity (%)')
  };

  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function values(key) { return CHOICES[key].map(function (c) { return c[0]; }); }
  function packIds(lang) { return PACK[lang].map(function (v) { return v[0]; }); }

  // A Spanish voice no longer in the pack reads as its second voice (the pack's own
  // default); an unknown English one as the system voice.
  function voiceEs(v) {
    if (typeof v !== 'string' || v === '' || v === 'win' || v.indexOf('win:') === 0) return 'win';
    return packIds('es').indexOf(v) >= 0 ? v : PACK.es[1][0];
  }
  function voiceEn(v) { return packIds('en').indexOf(v) >= 0 ? v : 'win'; }

  function audioName(v) { return typeof v === 'string' ? v.replace(/\s+/g, ' ').trim().slice(0, AUDIO_MAX) : ''; }

  function fix(out, raw) {
    Object.keys(CHOICES).forEach(function (k) { out[k] = values(k).indexOf(raw[k]) >= 0 ? raw[k] : CHOICES[k][0][0]; });
    out.voice_es = voiceEs(raw.voice_es);
    out.voice_en = voiceEn(raw.voice_en);
    var limit = raw.daily_ai_limit;
    out.daily_ai_limit = isNum(limit) && limit >= 0 ? Math.min(AI_LIMIT_MAX, Math.round(limit)) : 0;
    out.audio_in = audioName(raw.audio_in);
    out.audio_out = audioName(raw.audio_out);
    // No columns or layout here.
    ['col_widths', 'col_styles', 'content', 'header', 'footer'].forEach(function (k) { delete out[k]; });
    return out;
  }

  var engine = Registry.make({ FEATURES: FEATURES, NUMBERS: NUMBERS, OWN_BG: true, fix: fix });

  // The pack voices of a language, then the system voice of each of its accents.
  function voiceChoices(lang) {
    var l = lang === 'es' ? 'es' : 'en';
    var accents = values(l === 'es' ? 'accent_es' : 'accent_en');
    return PACK[l].map(function (v) { return { id: v[0], label: v[1] }; }).concat(accents.map(function (a) {
      return { id: 'win:' + a, label: SYSTEM_VOICE[a] };
    }));
  }

  function accentFor(settings, lang) {
    var s = engine.normalize(settings);
    return lang === 'en' ? s.accent_en : s.accent_es;
  }

  // The daily AI limit in effect: the setting, or the model's own when automatic.
  function dailyLimit(settings) {
    var s = engine.normalize(settings);
    return s.daily_ai_limit > 0 ? s.daily_ai_limit : MODEL_LIMITS[s.model].day;
  }

  var AskEngineerFeatures = {
    normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn,
    FEATURES: engine.FEATURES, NUMBERS: engine.NUMBERS, CHOICES: CHOICES, PACK: PACK, MODEL_LIMITS: MODEL_LIMITS,
    voiceChoices: voiceChoices, accentFor: accentFor, dailyLimit: dailyLimit, AUDIO_MAX: AUDIO_MAX
  };

  root.AskEngineerFeatures = AskEngineerFeatures;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerFeatures;
})(typeof window !== 'undefined' ? window : globalThis);
