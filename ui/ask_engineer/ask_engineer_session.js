// One path from the saved `ask_engineer` and `theme` sections, the frame and the run's
// state to the Engineer's view (the badge or the bar), shared by the overlay window and
// the settings preview; and the hash of what was applied.
(function (root) {
  'use strict';

  var Registry = root.OmbrikRegistry || require('../runtime/registry_shared.js');
  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');
  var Features = root.AskEngineerFeatures || require('./ask_engineer_features.js');
  var L = root.AskEngineerLogic || require('./ask_engineer_logic.js');
  var Run = root.AskEngineerRun || require('./ask_engineer_run.js');
  var Demo = root.AskEngineerDemo || require('./ask_engineer_demo.js');

  var TOKENS = ['bg', 'text', 'dim', 'accent'];
  var DB_MIN = -60;
  var DB_QUIET = -45;
  var DB_CLIP = -3;

  // Spanish / English.
  var TEXT = {
    eng: ['INGENIERO', 'ENGINEER'], flag: ['BANDERA', 'FLAG'],
    listening: ['Escuchando', 'Listening'], thinking: ['Pensando', 'Thinking'], answer: ['Respuesta', 'Answer'],
    unavailable: ['No disponible', 'Unavailable'], ready: ['Listo', 'Ready'],
    connected: ['Conectado', 'Connected'], cloud_off: ['Sin nube', 'Cloud off'], offline: ['Sin conexión', 'Offline'],
    fixed: ['Fijas activas', 'Set questions on'],
    local: ['Local', 'Local'], cloud: ['Nube', 'Cloud'], speaking: ['Hablando', 'Speaking'],
    fuel: ['COMBUSTIBLE', 'FUEL'], left: ['RESTAN', 'LEFT'], gap: ['HUECO', 'GAP'],
    setq: ['PREGUNTAS FIJAS', 'SET QUESTIONS'], rules: ['MOTOR DE REGLAS', 'RULES ENGINE'], on_f: ['Activas', 'On'], on_m: ['Activo', 'On'],
    idle: ['Ingeniero listo - presiona {k} para hablar', 'Engineer ready - press {k} to talk'],
    idle_nokey: ['Ingeniero listo - elige la tecla de preguntar en los ajustes', 'Engineer ready - choose the Ask key in the settings'],
    ask: ['Haz una pregunta fija…', 'Ask a set question…'], held: ['Escuchando… (suelta para enviar)', 'Listening… (release to send)'],
    work: ['Buscando la respuesta…', 'Working out the answer…'], wait_limit: ['Esperando el límite de Google…', 'Waiting for the Google limit…'],
    un_t: ['Pregunta libre no disponible', 'Free question unavailable'],
    un_a: ['La nube está apagada, sin clave o sin conexión.', 'Cloud is off, has no key, or is offline.'],
    un_b: ['Las preguntas fijas y el motor de reglas siguen activos: combustible, huecos y banderas no se detienen.',
      'Set questions and the rules engine are still on: fuel, gaps and flags keep running.'],
    miss: ['No entendí. Haz una pregunta fija.', 'I did not catch that. Ask a set question.'],
    pit_again: ['Repite el comando de pits.', 'Say the pit command again.'], builtin: ['Solo integradas', 'Built-in only'],
    radio: ['Prueba de radio. Combustible para tres vueltas.', 'Radio check. Fuel for three laps.']
  };

  // The panel's notes for a failed listen: the spoken note and where to fix it.
  var NOTES = {
    set_only: ['Eso no es una pregunta fija y Solo integradas está activado. Prueba: cuántas vueltas quedan. (Ajustes > Nube)',
      'That is not a set question, and Built-in only is on. Try: how many laps left. (Settings > Cloud)'],
    nolang: ['No puedo escuchar ahora: instala el idioma de voz en la configuración de idioma del sistema.',
      'I cannot listen right now: add the speech language in the system\'s language settings.'],
    noaudio: ['El micrófono no manda sonido: revisa Ajustes > Audio y los permisos de micrófono del sistema.',
      'The microphone is sending no sound: check Settings > Audio and the system\'s microphone privacy settings.'],
    silent: ['Tu micrófono está en silencio: revisa si está silenciado o elige otro en Ajustes > Audio.',
      'Your mic is silent - check mute or choose another in Settings > Audio.'],
    nomic: ['No encuentro el micrófono: elige uno en Ajustes > Audio.', 'I cannot find the microphone: choose one in Settings > Audio.']
  };

  var REASONS = {
    key: ['Clave rechazada', 'Key refused'], rate: ['Demasiadas peticiones', 'Too many requests'], offline: ['Sin internet', 'No internet'],
    model: ['Modelo no disponible', 'Model not available'], bad_request: ['Petición rechazada', 'Request refused'],
    empty: ['Sin respuesta, prueba otra vez', 'No answer, try again'], blocked: ['Respuesta bloqueada', 'Answer blocked'],
    stt: ['No entendí la pregunta', 'Didn\'t catch the question'], provider: ['Error del proveedor', 'Provider error'],
    nokey: ['Sin clave', 'No key'], busy: ['Gemini ocupado', 'Gemini busy'],
    dropped: ['Google va lento / no responde — prueba otra vez', 'Google is slow / not responding — try again'],
    quota: ['Cuota agotada', 'Quota used up'], credit: ['Crédito de Google agotado', 'Google credit used up']
  };

  var AI = {
    connected: ['Conectado', 'Connected'], untested: ['Clave guardada, sin probar', 'Key saved, not tested'],
    invalid_key: ['Clave no válida', 'Invalid key'], no_connection: ['Sin conexión', 'No connection'],
    quota_low: ['Queda poca cuota', 'Quota running low'],
    quota_out: ['Cuota agotada (se renueva a medianoche del Pacífico)', 'Quota used up (resets at midnight Pacific)'],
    busy: ['IA ocupada, prueba otra vez', 'AI busy, try again'], credit_out: ['Crédito de Google agotado', 'Google credit used up'],
    no_key: ['Sin clave', 'No key'], builtin: ['Solo integradas', 'Built-in only'],
    slow: ['Google va lento / no responde — prueba otra vez', 'Google is slow / not responding — try again']
  };
  var AI_ON = ['connected', 'quota_low', 'untested'];

  var PHASE_SWITCH = { listening: 'show_listening', thinking: 'show_thinking', idle: 'show_idle', answer: 'show_answer', note: 'show_answer' };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function pick(lang, pair) { return lang === 'es' ? pair[0] : pair[1]; }
  function other(lang) { return lang === 'es' ? 'en' : 'es'; }

  var applied = Tokens.panelApplied(Features.normalize, TOKENS);
  function hash(raw, theme) { return Registry.hashOf(applied(raw, theme)); }
  var appliedNow = Registry.lastCall(function (raw, theme) {
    var a = applied(raw, theme);
    return { a: a, hash: Registry.hashOf(a) };
  });

  // The header dot: the cloud as the driver would want to know it.
  function dotOf(F, cloud, lang) {
    var c = isObj(cloud) ? cloud : {};
    var both = function (pair) { return { label: pick(lang, pair), sub: pick(other(lang), pair) }; };
    var out;
    if (F.builtin_only || c.builtinOnly) out = Object.assign({ on: false }, both(TEXT.builtin));
    else if (c.ready && AI[c.ai]) out = Object.assign({ on: AI_ON.indexOf(c.ai) >= 0 && !c.failed }, both(AI[c.ai]));
    else if (c.ready && !c.failed) out = Object.assign({ on: true }, both(TEXT.connected));
    else if (c.wanted && c.failed && REASONS[c.reason]) out = Object.assign({ on: false }, both(REASONS[c.reason]));
    else out = Object.assign({ on: false }, both(TEXT.cloud_off));
    out.ai = typeof c.ai === 'string' ? c.ai : '';
    return out;
  }

  function levelOf(live) {
    var l = isObj(live) ? live : {};
    if (!isNum(l.db)) return { width: 0, peak: 0, zone: 'quiet', text: '-- dB' };
    var db = Math.max(DB_MIN, Math.min(0, l.db));
    var peak = isNum(l.peak_db) ? Math.max(DB_MIN, Math.min(0, l.peak_db)) : db;
    var pct = function (v) { return Math.round((v - DB_MIN) / -DB_MIN * 1000) / 10; };
    return { width: pct(db), peak: pct(peak), zone: db < DB_QUIET ? 'quiet' : db > DB_CLIP ? 'clip' : 'good', text: Math.round(db) + ' dB' };
  }

  function noteText(key, lang) {
    if (NOTES[key]) return pick(lang, NOTES[key]);
    if (TEXT[key]) return pick(lang, TEXT[key]);
    return Run.SPOKEN[key] ? pick(lang, Run.SPOKEN[key]) : pick(lang, TEXT.miss);
  }

  function bodyText(st, lang, askKey) {
    switch (st.phase) {
      case 'idle': return askKey ? pick(lang, TEXT.idle).replace('{k}', askKey) : pick(lang, TEXT.idle_nokey);
      case 'listening': return pick(lang, st.held ? TEXT.held : TEXT.ask);
      case 'thinking': return pick(lang, st.waitLimit ? TEXT.wait_limit : TEXT.work);
      case 'note': return noteText(st.note, lang);
      case 'answer': return String(st.answer || '');
      default: return '';
    }
  }

  function stateLabel(phase, lang) {
    if (phase === 'note') return pick(lang, TEXT.answer);
    if (phase === 'idle') return pick(lang, TEXT.ready);
    return pick(lang, TEXT[phase] || TEXT.ready);
  }

  function footOf(frame, phase, lang) {
    if (phase === 'unavailable') {
      return [{ label: pick(lang, TEXT.setq), value: pick(lang, TEXT.on_f) }, { label: pick(lang, TEXT.rules), value: pick(lang, TEXT.on_m) }];
    }
    var f = L.footer(frame);
    return [{ label: pick(lang, TEXT.fuel), value: f.fuel }, { label: pick(lang, TEXT.left), value: f.left }, { label: pick(lang, TEXT.gap), value: f.gap }];
  }

  function unavailableOf(st, cloud) {
    var c = isObj(cloud) ? cloud : {};
    var reason = REASONS[st.note] || REASONS[c.reason];
    var line = reason || (c.hasKey && REASONS.provider) || TEXT.un_a;
    return { title: pick('es', TEXT.un_t) + ' / ' + pick('en', TEXT.un_t), sub: pick('en', line) + ' / ' + pick('es', line),
      a: pick('es', TEXT.un_b), b: pick('en', TEXT.un_b) };
  }

  // opts: frame, state (the run's), cloud, live, speaking, lang, on (false: the switch is
  // off), askKey, closing (the bar shrinking back to the badge), editing, sample, moving.
  function plainBuild(raw, theme, opts) {
    var o = isObj(opts) ? opts : {};
    var m = appliedNow(raw, theme);
    var a = m.a;
    var s = a.settings;
    var F = s.features;
    var sample = Registry.useSample(o);
    // The bar's own words are in its language (the Engineer's, else the page's); an answer
    // and a note are in the language the question was asked in.
    var lang = o.lang === 'es' ? 'es' : 'en';
    var frame = sample ? Demo.frame() : o.frame || null;
    var st = sample ? Demo.state(lang) : isObj(o.state) ? o.state : { phase: 'idle' };
    var said = !sample && (st.lang === 'es' || st.lang === 'en') ? st.lang : lang;
    var phase = st.phase || 'idle';
    var why = '';
    if (!sample && o.on === false) why = 'the Engineer is off';
    else if (!F.visible) why = 'the Visible switch is off';
    else if (!sample && !o.moving) why = Registry.whenWhy(frame, F);
    if (!why && PHASE_SWITCH[phase] && !F[PHASE_SWITCH[phase]]) why = 'nothing to show while ' + phase;
    var flag = L.flagOf(frame);
    var view = {
      visible: !why, why: why, phase: phase, lang: lang,
      head: { eng: pick(lang, TEXT.eng), state: stateLabel(phase, lang), flag: pick(lang, TEXT.flag), flagKey: flag.key, flagName: flag[lang] },
      dot: dotOf(F, o.cloud, lang),
      chip: '',
      question: st.question ? '«' + st.question + '»' : '',
      idle: phase === 'idle',
      closing: !sample && o.closing === true && phase === 'idle',
      askKey: typeof o.askKey === 'string' ? o.askKey : '',
      text: bodyText(st, st.phase === 'answer' || st.phase === 'note' ? said : lang, o.askKey),
      pills: [],
      unavailable: phase === 'unavailable' ? unavailableOf(st, o.cloud) : null,
      levelSlot: phase === 'listening',
      level: phase === 'listening' ? levelOf(o.live) : null,
      foot: footOf(frame, phase, lang),
      scale: (F.use_general_size ? a.overlay_size_pct : s.size_pct) / 100,
      opacity: (F.use_general_opacity ? a.overlay_opacity_pct : s.opacity_pct) / 100,
      textScale: a.text_scale
    };
    if (!view.dot.on && F.show_fixed_active) view.chip = pick(lang, TEXT.fixed);
    if (phase === 'answer') {
      view.pills.push(pick(lang, st.source === 'cloud' ? TEXT.cloud : TEXT.local));
      if (o.speaking === true) view.pills.push(pick(lang, TEXT.speaking));
    }
    var look = Theme.look(isObj(theme) ? theme : {});
    view.nobg = look.nobg;
    view.glassBlur = look.glassBlur;
    return { view: view, colors: a.colors, hash: m.hash };
  }

  var build = Registry.moveBuild(plainBuild, Features.normalize, { sample: true });

  var AskEngineerSession = {
    applied: applied, hash: hash, build: build, plainBuild: plainBuild, levelOf: levelOf, dotOf: dotOf,
    TEXT: TEXT, NOTES: NOTES, REASONS: REASONS, AI: AI, TOKENS: TOKENS
  };

  root.AskEngineerSession = AskEngineerSession;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerSession;
})(typeof window !== 'undefined' ? window : globalThis);
