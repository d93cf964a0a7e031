'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');

const I18n = require(path.join(__dirname, '..', '..', '..', 'ui', 'runtime/i18n.js'));
const { fakeBridge } = require('../fakes.js');
const UI = path.join(__dirname, '..', '..', '..', 'ui');

const DICT = {
  Lap: 'Vuelta',
  Class: 'Clase',
  'Class {}': 'Clase {}',
  '{} is off': '{} está apagado',
  'Showing {} of {} cars': 'Mostrando {} de {} autos',
  'Show in the car': 'Mostrar en el auto',
  'the car': 'el auto',
  'in the car': 'en el auto',
  Ahead: 'Adelante',
  'battle|Ahead': 'Adel.',
  Brand: 'Brand',
  Empty: '',
  Fuel: 'Combustible',
  Laps: 'Vueltas',
  "Driver's": 'Del piloto',
  'Left-front': 'Delantera izquierda',
  Top: 'Arriba',
  'Top 10': 'Top 10',
};

async function spanish(dict) {
  const i = I18n.create();
  i.setDict(dict);
  assert.equal(await i.setLang('es'), 'es');
  return i;
}

test('t over a small dictionary', async () => {
  const i = await spanish(DICT);
  const cases = [
    ['Lap 14 / 30', 'Vuelta 14 / 30'],
    ['Lap by Juan', 'Lap by Juan'],
    ['Class 3', 'Clase 3'],
    ['Class Lap', 'Clase Vuelta'],
    ['Show in the car is off', 'Mostrar en el auto está apagado'],
    ['Showing 12 of 40 cars', 'Mostrando 12 de 40 autos'],
    ['  Lap \n', '  Vuelta \n'],
    ['Fuel 12.4 L', 'Combustible 12.4 L'],
    ['Laps P2 SOF', 'Vueltas P2 SOF'],
    ['Vuelta Lap', 'Vuelta Vuelta'],
    ["Driver's Lap", 'Del piloto Vuelta'],
    ['Left-front 80 °C', 'Delantera izquierda 80 °C'],
    ['Lapping', 'Lapping'],
    ['Show in the carpet', 'Show in the carpet'],
    ['the cars', 'the cars'],
    ['Ahead', 'Adelante'],
    ['battle|Ahead', 'battle|Ahead'],
    ['Brand', 'Brand'],
    // A key kept as it is stays whole, alone or inside a text; its words are not put in Spanish.
    ['Top 10', 'Top 10'],
    ['Top 10 Lap', 'Top 10 Vuelta'],
    ['Top', 'Arriba'],
    ['Empty', 'Empty'],
    ['', ''],
    ['   ', '   '],
  ];
  for (const [en, want] of cases) assert.equal(i.t(en), want, JSON.stringify(en));
  assert.equal(i.t(42), 42);
  assert.equal(i.t(null), null);

  const longest = await spanish({ 'Gap {}': 'Dif {}', 'Gap to {} {}': 'Dif a {} {}', Leader: 'Líder' });
  assert.equal(longest.t('Gap to Leader 3'), 'Dif a Líder 3', 'the longest pattern first, its parts translated');
  const special = await spanish({ 'Pit (in) {}?': 'Box (dentro) {}?', 'a.b': 'x' });
  assert.equal(special.t('Pit (in) 3?'), 'Box (dentro) 3?', 'pattern text is literal');
  assert.equal(special.t('Pit (in) 3!'), 'Pit (in) 3!');
  const bare = await spanish({ '{}': '«{}»', Lap: 'Vuelta' });
  assert.equal(bare.t('Lap'), 'Vuelta');
  assert.equal(bare.t('Lap 3'), '«Lap 3»', 'a key of only a placeholder ends');
});

test('English, unknown languages and a missing catalogue', async () => {
  const i = I18n.create();
  assert.equal(i.lang(), 'en');
  i.setDict(DICT);
  assert.equal(i.t('Lap'), 'Lap', 'nothing is translated in English');
  const seen = [];
  i.onChange((l) => seen.push(l));
  assert.equal(await i.setLang('fr'), 'en');
  assert.equal(await i.setLang('es'), 'es');
  assert.equal(i.t('Lap'), 'Vuelta');
  assert.equal(await i.setLang('es'), 'es');
  assert.equal(await i.setLang('EN'), 'en');
  assert.deepEqual(seen, ['es', 'en']);
  assert.deepEqual(I18n.LANGS, ['en', 'es']);

  // No catalogue can be loaded (no page): the language stays English.
  const bare = I18n.create();
  assert.equal(await bare.setLang('es'), 'en');
  assert.equal(bare.lang(), 'en');
});

test('the catalogue loads once, beside the module; a failed load is tried again', async () => {
  const asked = [];
  let answer = { status: 404, text: '' };
  const failures = [{ status: 404, text: '' }, { fail: true }, { status: 200, text: '[1]' }, { status: 200, text: 'not json' }];
  class FakeXhr {
    open(method, url) { this.url = url; }
    setRequestHeader() {}
    send() {
      asked.push(this.url);
      this.status = answer.status;
      this.responseText = answer.text;
      setImmediate(() => (answer.fail ? this.onerror() : this.onload()));
    }
  }
  const docEl = { attrs: {}, setAttribute(k, v) { this.attrs[k] = v; }, nodeType: 1, firstChild: null, hasAttribute: () => false, tagName: 'HTML' };
  const win = { XMLHttpRequest: FakeXhr, location: { search: '?lang=es', protocol: 'ombrik:' }, setInterval: () => 0, clearInterval() {} };
  const i = I18n.create();
  i.start({ window: win, document: { documentElement: docEl, readyState: 'complete' }, base: 'ombrik://localhost/ui/runtime/i18n.js' });
  for (const f of failures) {
    answer = f;
    assert.equal(await i.setLang('es'), 'en', 'a catalogue that fails to load leaves English: ' + JSON.stringify(f));
  }
  assert.equal(docEl.attrs.lang, undefined);
  answer = { status: 0, text: JSON.stringify({ Lap: 'Vuelta' }) };
  assert.equal(await i.setLang('es'), 'es');
  assert.equal(docEl.attrs.lang, 'es');
  assert.equal(i.t('Lap 2'), 'Vuelta 2');
  await i.setLang('en');
  await i.setLang('es');
  assert.ok(asked.length >= 2 && asked.every((u) => u === 'ombrik://localhost/ui/i18n/es.json'), asked.join(' '));
  const loads = asked.length;
  await i.setLang('en');
  await i.setLang('es');
  assert.equal(asked.length, loads, 'loaded once');
});

test('language polling', async () => {
  const cases = [
    { what: 'overlay: the theme is read only on a new stamp', overlay: true, stamps: [5, 5, 5, 6], reads: 2 },
    { what: 'overlay: a failed stamp reads anyway', overlay: true, stamps: ['fail', 'fail', 'fail'], reads: 3 },
    { what: 'other bridge pages read every time', overlay: false, stamps: [1, 1, 1], reads: 3 },
  ];
  for (const c of cases) {
    let tick = null;
    let k = 0;
    const bridge = fakeBridge({
      settings_stamp: () => { const s = c.stamps[k++]; if (s === 'fail') throw new Error('x'); return s; },
      read_section: () => JSON.stringify({ language: 'en' }),
    });
    const win = {
      __OMBRIK: c.overlay ? { name: 'x' } : undefined, location: { search: '', protocol: 'ombrik:' },
      setInterval: (fn) => { tick = fn; return 1; }, clearInterval() {},
    };
    const i = I18n.create();
    const stop = i.start({ window: win, document: { documentElement: null, readyState: 'complete' }, invoke: bridge.invoke });
    const settle = () => new Promise((r) => setImmediate(r));
    await settle();
    for (let n = 1; n < c.stamps.length; n++) { tick(); await settle(); }
    stop();
    assert.equal(bridge.named('read_section').length, c.reads, c.what);
    assert.deepEqual(bridge.named('read_section')[0].args, { name: 'theme' }, c.what);
  }

  // With the change signal the language is read at start and when the settings change,
  // on no timer (every change of the theme is signalled).
  {
    let every = null;
    let listener = null;
    const bridge = fakeBridge({ settings_stamp: () => 1, read_section: () => JSON.stringify({ language: 'en' }) });
    const win = { location: { search: '', protocol: 'ombrik:' }, setInterval: (fn, ms) => { every = ms; return 1; }, clearInterval() {} };
    const i = I18n.create();
    const stop = i.start({ window: win, document: { documentElement: null, readyState: 'complete' }, invoke: bridge.invoke,
      onChange: (fn) => { listener = fn; } });
    const settle = () => new Promise((r) => setImmediate(r));
    await settle();
    assert.equal(every, null, 'no timer');
    assert.equal(bridge.named('read_section').length, 1, 'read once at start');
    listener('edit', 1);
    await settle();
    assert.equal(bridge.named('read_section').length, 1, 'another topic reads nothing');
    listener('settings', 2);
    await settle();
    assert.equal(bridge.named('read_section').length, 2, 'a settings change reads the language');
    stop();
  }

  let polled = false;
  const forced = I18n.create();
  forced.setDict(DICT);
  forced.start({
    window: { location: { search: '?x=1&lang=es', protocol: 'ombrik:' }, setInterval: () => { polled = true; } },
    document: { documentElement: null, readyState: 'complete' }, invoke: () => { polled = true; },
  });
  await new Promise((r) => setImmediate(r));
  assert.equal(forced.lang(), 'es');
  assert.equal(polled, false, '?lang= turns polling off');
});

test('catalogue files', () => {
  const en = JSON.parse(fs.readFileSync(path.join(UI, 'i18n', 'en.json'), 'utf8'));
  const es = JSON.parse(fs.readFileSync(path.join(UI, 'i18n', 'es.json'), 'utf8'));
  assert.deepEqual(Object.keys(es).sort(), Object.keys(en).sort(), 'the same keys in both');
  for (const [k, v] of Object.entries(en)) assert.equal(v, k, 'English values are their keys');
  const holes = (s) => s.split('{}').length - 1;
  for (const [k, v] of Object.entries(es)) {
    assert.equal(typeof v, 'string', k);
    if (holes(k) > 0 && v !== '') assert.equal(holes(v), holes(k), `placeholders of ${k}`);
  }
});

// Quoted texts of a page module that read as shown words (capitalised, or lower-case words
// of three or more, as the reasons an overlay is hidden): constant joins ('a ' + 'b') are
// folded into one text and escapes read. Key names, path data, markup and code are not.
const NOT_SHOWN = [
  // The stream pages' look-ups of the families they host, their log lines and class names,
  // a brand's name and the brand strip's words, which are drawn in both languages as they are.
  'RelativeFeatures', 'StandingsFeatures', 'FuelFeatures', 'WindFeatures', 'BattleLogic', 'IncidentsLogic', 'OmbrikSectors',
  'RejoinLogic', 'ChatLogic', 'OmbrikTableLogic', 'OmbrikRegistry', 'PitDashLogic', 'RelativeLogic', 'StandingsLogic',
  'OmbrikStreamExtras', 'OmbrikBrandStrip', 'OmbrikGameLogos', 'StreamBoxes', 'Instagram', 'smooth telemetry: ',
  'telemetry fps ', 'branding strip spot not saved: ', ' tt-mark tt-', 'so-dpill so-dp-flag tt-flagpill ',
  ' \u00b7 Free limited download', ' \u00b7 Descarga gratis por tiempo limitado',
  'StreamSession', 'StreamRender', 'TikTokSession', 'TikTokRender', 'ArrowUp', 'ArrowDown', 'Escape', 'Enter', 'Tab', 'Cache-Control', 'DOMContentLoaded', 'Nm', 'SettingsUI',
  'RelativeSession', 'RelativeRender', 'StandingsSession', 'OmbrikTableRender', 'FuelSession', 'FuelRender', 'HeartRateFeatures', 'HeartRateSession', 'HeartRateRender',
  'IncidentsSession', 'IncidentsRender',
  'PitLimiterSession', 'PitLimiterRender', 'PitLimiterFeatures', 'PitDashSession', 'PitDashRender', 'DataBlocksFeatures', 'TrackMapFeatures', 'TikTokFeatures',
  'BlindSpotFeatures', 'PitDashFeatures', 'TrackStatusFeatures', 'GForceFeatures',
  'DataBlocksSession', 'DataBlocksRender', 'WindSession', 'WindRender', 'GForceSession', 'GForceRender', 'FlagSession', 'FlagRender', 'BlindSpotSession', 'BlindSpotRender',
  'DeltaSession', 'DeltaRender', 'DeltaFeatures', 'BattleSession', 'BattleRender', 'BattleFeatures',
  'TelemetrySession', 'TelemetryRender', 'TelemetryFeatures', 'TelemetryLogic', 'OmbrikTelemetryRef', ' is not loaded', '.tm-rtail path',
  // The Telemetry's log lines, and the name its kept best lap is stored under (drawn as it is).
  'telemetry: boxes fps ', ' (no iRacing data yet)', ' (no reference for this track and car)', ' (60 Hz inputs)', ' (frames only)',
  'telemetry: kept your best lap here as a reference (', 'My best (lap ',
  'TrackMapSession', 'TrackMapRender',
  'AbsSession', 'AbsRender', 'RejoinSession', 'RejoinRender',
  'TrackStatusSession', 'TrackStatusRender', 'RadioSession', 'RadioRender', 'RadioFeatures', 'ChatSession', 'ChatRender',
  'AskEngineerSession', 'AskEngineerRender',
  'use strict', 'not a catalogue', 'not a section',
  // The page bridge's own rejections, in the program's words as the process's errors are.
  'The answer could not be read', 'The page bridge is not available', ': the arguments cannot be sent',
  // Log lines, and the words of the core's answers a page looks for.
  ': focus car=', ' fn=relGap clock=', 'bind popup: ', ': same incident as the entry for ', 'pits or after the race',
  'no session time', 'no wind data', ' labels re-solved ', 'no track data',
  // The Flag's motion note, a log line, and the names it asks the engine for.
  'WEBGL_debug_renderer_info', 'flag motion: ', ' pictures in ', ' s (animation frames ', '/s, backstop timer ',
  ' | different pictures: ', ', reduced motion: ', ' | draw error: ', '(prefers-reduced-motion: reduce)',
  // Key names as binding texts write them: shown as they are in every language.
  'Backspace', 'Esc', 'Insert', 'End', 'PageUp', 'PageDown', 'Up', 'Down', 'Right', 'Pause', 'PrintScreen', 'ScrollLock',
  'CapsLock', 'NumLock', 'Menu', 'Space', 'NumPlus', 'NumMinus', 'NumStar', 'NumSlash', 'NumDot', 'Minus', 'Equals', 'Comma',
  'Period', 'Slash', 'Semicolon', 'Quote', 'Backquote', 'BracketLeft', 'BracketRight', 'Backslash', 'Num', 'Ctrl+', 'Alt+',
  'Shift+', 'Win+',
  // Heads and tails of texts checked whole below: the move hint's two endings, the colour
  // parts named by a licence class or a status.
  ' To finish press', ' No Move all key yet: choose it in Ombrik, Keys.', 'License ', 'Status ',
  // Inside a Stream Deck profile file: Stream Deck's own action names, the profiles' names
  // and the file names, read by Stream Deck and never drawn by a page.
  'Website', 'Create Folder', 'Parent Folder', 'Ombrik More', 'Ombrik-StreamDeckXL.streamDeckProfile',
  'Ombrik-StreamDeck.streamDeckProfile',
  // The chat sound player's log lines: why it works or rests, and what it played.
  'chat sound: ', ' (stored on without a click: kept off)', 'voices found: ', '): the system voice reads it',
  'sounds in the last minute: ', 'chat sound: read aloud switched ', ' on the Home card', 'a channel is set', ' (stale: not started within ',
  'no output took ', ' (no sound server or output answers: nothing was heard)',
  'a platform plugin is on', 'the demo chat is on', 'a test event was sent', 'no chat channel set', 'the chosen output (',
  ') is not connected: playing on the system default',
  // The alert sound player's log lines, and why a message plays no alert.
  ' events on, output ', ', alert box address ', 'alert box page: off', 'alert box page: opening (address not logged)',
  'alert box page: could not open', 'alert box test: sent to the page', 'alert box test: the alert box page is not open',
  'no sound for ', 'sound file could not play: ', 'a demo or test line (no sound)', 'alert sounds are off', 'this event is off',
  // The mute key named inside the Stream Deck note.
  'Ctrl+Alt+M',
  // What the Sound card's Test buttons say out loud, each in its own language.
  'Hola, así suena el chat leído en voz alta.', 'Hi, this is how the chat sounds read out loud.'];
const LITERAL = /'(?:[^'\\\n]|\\.)*'|"(?:[^"\\\n]|\\.)*"/g;
const JOINED = new RegExp('(?:' + LITERAL.source + ')(?:\\s*\\+\\s*(?:' + LITERAL.source + '))*', 'g');
const unescape = (q) => q.slice(1, -1).replace(/\\(u\{[0-9a-fA-F]+\}|u[0-9a-fA-F]{4}|.)/g,
  (m, e) => (e.length > 1 ? String.fromCodePoint(parseInt(e.replace(/[u{}]/g, ''), 16)) : e === 'n' ? '\n' : e));
function quoted(file) {
  const src = fs.readFileSync(path.join(UI, file), 'utf8').split('\n').filter((l) => !/^\s*\/\//.test(l)).join('\n');
  return (src.match(JOINED) || []).map((j) => j.match(LITERAL).map(unescape).join(''))
    .filter((q) => (/^[A-Z(]/.test(q) && /[a-z]/.test(q)) || /^[a-z]+(?: [A-Za-z']+){2,}/.test(q) ||
      (/^[\s,;:.)\u201d"]|[\s(\u201c"]$/.test(q) && /[A-Za-z]{2,} [A-Za-z]{2,}/.test(q)))
    .filter((q) => NOT_SHOWN.indexOf(q) < 0 && !/^M[\d.]|^\(\[|[<{]/.test(q));
}

// Names and short forms that read the same in both languages, and the language question
// (asked in both at once). A text without a lower-case letter is a code, a unit or a sign;
// what a feature needs from the feed is never shown.
const SAME = ['Top 10', 'Ombrik', 'Pulsoid', 'HeartCast', 'Kick', 'Ava', 'Andrew', 'English', 'Espa\u00f1ol', 'TikTok', 'Stream Deck', '.ombrikpreset,.json', '...', 'iRating', 'Joker', 'Rel',
  'Lic', 'Inc', 'Int', 'Avg5', 'Avg10', 'Stn', 'Stint', 'Lic iR', 'iR', 'iR \u0394', 'iR +/\u2212', 'Pro', 'Pro/WC', 'Box', 'Jkr',
  'Ses', 'Sim', 'Halos', 'Meatball', 'Normal', 'Pit lane', 'Push to pass', 'Visible', 'Digiflag', 'General', 'App', 'Auto',
  'Imperial', 'Imperial (\u00b0F)', 'Overlay', 'Overlays', 'Streaming', 'Delta', '3 s', '4 s', '5 s', '10 s',
  'L/h', 'No', 'Radio', 'Spotter', 'Safety rating', 'Wave around', 'iR \u00b1', 'ERS kJ', 'MGU-H kW', 'MGU-K kW', 'MGU-K Nm',
  // The sample values of the field registry: names, drawn as they are.
  'Ombrik GT3', 'Ridgeback Raceway', 'A. Moreau', 'J. Berg', 'M. Ruiz', 'T. Keller', 'S. Driver', 'Apex Racing',
  'Choose your language \u00b7 Elige tu idioma', 'Se usar\u00e1 en toda la app',
  // Distances and times of the Pit Limiter's approach choices.
  '200 m / 4 s', '300 m / 6 s', '500 m / 8 s',
  // The G-Force's readout, the same word in Spanish.
  'Total',
  // The Delta's reference key as the note names it, its trend bar scales and speed units.
  'Ctrl+Shift+D', '0.5 s', '1.0 s', '2.0 s', 'km/h', 'mph',
  // The chat platforms' names, and the Multi Chat's word for a channel in error.
  'Twitch', 'YouTube', 'Kick', 'Error',
  // The TikTok events app's name.
  'TikFinity',
  // The cloud providers and their models, and a cadence of automatic calls.
  'Gemini', 'Groq', 'Gemini 3.8 Flash', 'Normal (4 s)',
  // The updater's channel, and the name of the test builds.
  'Beta'];
const drawn = (s) => typeof s === 'string' && SAME.indexOf(s) < 0 && /[a-z]/.test(s) && !/^core feed\b/.test(s) && s !== 'none';

// The texts that Spanish leaves in English, in whole or in part: a word of the English text
// that stays in the shown text and that no Spanish text of the catalogue uses either (as
// "Hazard" in "Hazard far (Reincorporación)", where only the overlay's name is a key). A
// piece of a joined message (it starts or ends with a space or with the punctuation that
// meets the joined part) needs a pattern that holds it with a placeholder where the joined
// part goes; a per-place short form needs its own entry, and a text that has one is drawn
// only under its place.
async function catalogueCheck(es) {
  const i = await spanish(es);
  const has = (k) => !!es[k] && es[k] !== k;
  const words = (s) => (s.match(/[A-Za-z\u00C0-\u024F']*[a-z][A-Za-z\u00C0-\u024F']*/g) || []).map((w) => w.toLowerCase());
  const spanishWords = new Set(words(Object.keys(es).filter(has).map((k) => es[k]).concat(SAME).join(' ')));
  const patterns = Object.keys(es).filter((k) => k.indexOf('{}') >= 0 && has(k));
  const placed = new Set(Object.keys(es).filter((k) => /^[a-z]+\|/.test(k)).map((k) => k.slice(k.indexOf('|') + 1)));
  const head = (s) => /^(?:[\s,;:)\u201d]|"(?=[\s,;:.)])|\.(?!\.))/.test(s);
  const tail = (s) => /[\s(\u201c"]$/.test(s);
  const joint = (s) => (head(s) ? '{}' : '') + s + (tail(s) ? '{}' : '');
  // What fills a pattern's placeholder is the caller's data (a name, a number, an error):
  // it may stay as it is, unless it is catalogue English.
  const byPattern = await spanish(Object.fromEntries(patterns.map((k) => [k, es[k]])));
  const englishWords = new Set(words(Object.keys(es).filter((k) => !/^[a-z]+\|/.test(k)).join(' ')));
  const englishLeft = (s) => {
    const shown = i.t(s);
    const kept = words(s);
    const data = byPattern.t(s) !== s;
    return shown === s || words(shown).some((w) => kept.indexOf(w) >= 0 && !spanishWords.has(w) && (!data || englishWords.has(w)));
  };
  const missing = (s) => (head(s) || tail(s) ? !patterns.some((k) => k.indexOf(joint(s)) >= 0)
    : /^[a-z]+\|/.test(s) ? !has(s) : !has(s.trim()) && !placed.has(s) && englishLeft(s));
  // [what, texts] cases -> [what, untranslated texts] for each case with a gap: every gap at
  // once, by where it is drawn.
  return (cases) => cases.map(([what, texts]) => [what, Array.from(new Set(texts.filter(drawn).filter(missing)))])
    .filter((c) => c[1].length > 0);
}

test('the catalogue check finds texts left in English, in whole or in part', async () => {
  const dict = {
    Lap: 'Vuelta', 'Track Rejoin': 'Reincorporación', 'Pit Limiter': 'Pit Limiter', '{} is off': '{} está apagado',
    'Showing {} of {} cars': 'Mostrando {} de {} coches', 'panel|in the car': 'en el coche', 'Lap {}': 'Vuelta {}',
    'Used for "{}": both run.': 'Usada para «{}»: se activan las dos.',
  };
  const cases = [
    ['a key', 'Lap', false],
    ['one-word keys and numbers', 'Lap 14 / 30', false],
    ['no entry', 'Hazard far', true],
    ['a key inside a text that is no key', 'Hazard far (Track Rejoin)', true],
    ['a value equal to its key', 'Pit Limiter', true],
    ['a pattern filled with data', 'Discord is off', false],
    ['a pattern filled with catalogue English', 'Lap Track', true],
    ['the head of a joined message with its pattern', 'Showing ', false],
    ['a tail with its pattern', ' is off', false],
    ['a tail without one', ' is on', true],
    ['a tail after a closing quote with its pattern', '": both run.', false],
    ['a tail after a closing quote without one', '": both stop.', true],
    ['a text drawn only under its place', 'in the car', false],
    ['a short form without its entry', 'battle|Ahead', true],
  ];
  const gaps = (await catalogueCheck(dict))(cases.map(([what, text]) => [what, [text]]));
  assert.deepEqual(gaps.map((g) => g[0]), cases.filter((c) => c[2]).map((c) => c[0]));
});

// Frames of every session kind and player state, for the texts built from them.
const RACE = { type: 'frame', session: { session_type: 'Race' }, player_mode: 'in_car' };
const FRAMES = [null, RACE, { in_garage: true }, { is_spotting: true }, { player_mode: 'spectating' }, { player_mode: 'out_of_car' },
  { session: { session_type: 'Practice' } }, { session: { session_type: 'Lone Qualify' } }, { session: { session_type: 'Warmup' } }]
  .map((f) => (f && f !== RACE ? Object.assign({}, RACE, f) : f));
const flat = (lists) => lists.reduce((out, x) => out.concat(Array.isArray(x) ? flat(x) : [x]), []);

test('the New view overlay and Colors pages draw no fixed text the Spanish catalogue lacks', async () => {
  const es = JSON.parse(fs.readFileSync(path.join(UI, 'i18n', 'es.json'), 'utf8'));
  const i = await spanish(es);
  const NV = require(path.join(UI, 'newview/newview.js'));
  const OV = require(path.join(UI, 'newview/newview_overlay.js'));
  const P3 = require(path.join(UI, 'newview/newview_phase3.js'));
  const Reg = require(path.join(UI, 'runtime/registry_shared.js'));
  const RelF = require(path.join(UI, 'relative/relative_features.js'));

  const row = (extra) => ({ overlays: [Object.assign({ name: 'relative', enabled: true, real: 'waiting', why: '' }, extra)] });
  const models = [null, row({ real: 'off' }), row({ real: 'hidden_all' }), row({ real: 'on' }), row({ why: 'the Visible switch is off' }),
    row({ why: 'not near the pits' }), row({ why: 'you are not in a car' }), row({ why: 'this is a Race session and Show in Race is off' })];

  const cases = [
    ['page ledes, choices and doors to the classic page', flat(NV.OVERLAYS.map((o) => {
      const s = OV.spec(o.name, null);
      return [s.lede, s.more].concat(flat(s.choices.map((c) => [c.label].concat(c.options.map((x) => x[1])))));
    }))],
    ['labels the page gives a registry id', flat(Object.values(OV.LABELS))],
    ['status line pieces', flat([{}, { features: { visible: false } }, { features: { show_race: false } }].map((raw) =>
      FRAMES.map((f) => OV.status(Reg, RelF, raw, f).split(' \u00b7 '))))],
    // The place is drawn under its context, as that context's short form.
    ['overlay panel line pieces', flat(models.map((m) => FRAMES.map((f) => [true, false].map((follows) => {
      const l = P3.line(m, 'relative', { frame: f, follows });
      return l.parts.map((p) => (p === l.place ? P3.PLACE_CTX + '|' + p : p));
    }))))],
  ];
  for (const [what, texts] of cases) assert.ok(texts.length > 0, what);
  assert.deepEqual((await catalogueCheck(es))(cases), []);
  // Each piece of the panel line is translated alone; the place only under its context, so
  // the same words inside another sentence stay as they are.
  assert.deepEqual(P3.line(row({ real: 'on' }), 'relative', { frame: RACE, follows: true }).parts.map((p) => i.t(p)),
    ['Visible ahora', 'in the car', '(regla de la app)']);
  assert.equal(i.t("A bar in the car's class color"), "A bar in the car's class color");
});

test('Home and the first-run setup draw no fixed text the Spanish catalogue lacks', async () => {
  const es = JSON.parse(fs.readFileSync(path.join(UI, 'i18n', 'es.json'), 'utf8'));
  const R = require(path.join(UI, 'home/home_rules.js'));
  const S = require(path.join(UI, 'home/setup_logic.js'));
  const cards = R.CARDS.filter((c) => c.name !== 'datablocks');
  // The texts built from Home's rules; the modules' own quoted texts are checked with every
  // other page's below.
  const cases = [
    ['card buttons and switches', flat(cards.map((c) => ['Show ' + c.short, 'Hide ' + c.short,
      'Show the ' + c.title + ' when Ombrik starts', 'Show the ' + c.title + ' first, then move it.',
      'The ' + c.title + ' is not ready yet.']))],
    ['status rows and key boxes', R.STATUS.map((s) => s[1]).concat(R.SHELL_KEYS.map((k) => k[1]),
      R.ACTION_KEYS.map((a) => R.ACTION_LABELS[a]), ['running', 'stopped', 'restarting', 'stopping', 'gave up (see the log)'],
      [R.stateText({ state: 'running', restarts: 3 }), R.stateText({ state: 'gave_up', restarts: 2 })], Object.values(R.KEY_STATE_TEXT))],
    ['messages', [R.presetSummary({ sections: ['datablocks'], places: { a_x: 1 }, monitors: 1 }),
      R.presetSummary({ sections: ['datablocks'], places: { a_x: 1, b_x: 2 }, monitors: 2 }), R.presetSummary({ sections: ['datablocks'] }),
      R.coreNotice({ engine: 'failed', engine_error: 'no dll' }).text, R.coreNotice({ port: 2, wanted_port: 1, busy_by: 'obs' }).text,
      R.coreNotice({ port: 2, wanted_port: 1 }).text, 'The Relative is back on your main monitor (40, 40).',
      'Preset imported. Backup of your old settings: b.json. Overlays that are off now start where the preset put them when you show them.',
      'Not reset: x', 'Preset saved: x', 'Not exported: x', 'Not imported: x.', 'Not saved: x',
      'Drag the Relative on your screen, then press Done. The position is saved when you let go.',
      S.whoAlso('Discord uses X'), S.whoAlso('')]],
  ];
  assert.deepEqual((await catalogueCheck(es))(cases), []);
});

// Texts of a built page's own markup: text between tags and the translated attributes.
function markup(file) {
  const src = fs.readFileSync(path.join(UI, file), 'utf8').replace(/<(script|style|title)[\s\S]*?<\/\1>/g, '');
  const attrs = (src.match(/\b(?:title|placeholder|aria-label|alt)="[^"]*"/g) || []).map((a) => a.slice(a.indexOf('"') + 1, -1));
  return src.split(/<[^>]*>/).concat(attrs).map((t) => t.replace(/\s+/g, ' ').trim()).filter((t) => /[A-Za-z]{2}/.test(t));
}

// Every module of the built pages and the registries they draw from. The sample drivers,
// teams and makes of the demo modules are names, drawn as they are.
const PAGE_FOLDERS = ['runtime', 'table', 'relative', 'standings', 'fuel', 'datablocks', 'heartrate', 'incidents', 'pitlimiter',
  'wind', 'gforce', 'flag', 'blindspot', 'pitdash', 'delta', 'battle', 'telemetry', 'trackmap', 'abs', 'rejoin',
  'trackstatus', 'radio', 'chat',
  'settings', 'home', 'panel', 'newview', 'stream'];
const PAGES = ['index.html', 'newview.html', 'newview_preview.html', 'panel.html', 'move_hint.html', 'relative.html',
  'relative_settings.html', 'standings.html', 'standings_settings.html', 'fuel.html', 'fuel_settings.html', 'datablocks.html',
  'heartrate.html', 'heartrate_settings.html', 'incidents.html', 'incidents_settings.html', 'pitlimiter.html',
  'pitlimiter_settings.html', 'wind.html', 'wind_settings.html', 'gforce.html', 'gforce_settings.html', 'flag.html', 'flag_settings.html', 'blindspot.html', 'blindspot_settings.html', 'datablocks_settings.html',
  'pitdash.html', 'pitdash_settings.html', 'delta.html', 'delta_settings.html', 'battle.html', 'battle_settings.html',
  'telemetry.html', 'telemetry_settings.html', 'trackmap.html', 'trackmap_settings.html',
  'abs.html', 'abs_settings.html', 'rejoin.html', 'rejoin_settings.html',
  'trackstatus.html', 'trackstatus_settings.html', 'radio.html', 'radio_settings.html', 'chat.html', 'chat_settings.html',
  'ask_engineer_settings.html', 'stream_overlays_settings.html', 'tiktok_settings.html', 'streaming_settings.html'];
// Ask the Engineer's settings page. Its overlay draws its own texts in the language of the
// question, and the page shows the notes it has in both languages as they are.
const ENGINEER_PAGE = ['ask_engineer/ask_engineer_settings.js', 'ask_engineer/ask_engineer_settings_audio.js',
  'ask_engineer/ask_engineer_settings_voices.js', 'ask_engineer/ask_engineer_settings_cloud.js'];
// The Stream Overlays settings page: its own modules and the section's names it lists.
const STREAM_SETTINGS_PAGE = ['stream/stream_settings.js', 'stream/stream_settings_column.js', 'stream/stream_settings_edit.js',
  'stream/stream_layout.js', 'stream/stream_layout_ui.js', 'stream/stream_layout_draw.js',
  'stream/stream_box_show_ui.js', 'stream/stream_gate.js', 'stream/gamelogos_settings.js', 'stream/stream_brand_strip.js',
  'stream/tiktok_settings.js', 'stream/stream_settings_obs.js', 'stream/streaming.js'];

test('every built page and registry draws no fixed text the Spanish catalogue lacks', async () => {
  const es = JSON.parse(fs.readFileSync(path.join(UI, 'i18n', 'es.json'), 'utf8'));
  const load = (m) => require(path.join(UI, m));
  const Reg = load('runtime/registry_shared.js');
  const Tokens = load('runtime/colors_shared.js');
  const Flags = load('runtime/flags_shared.js');
  const Columns = load('table/columns_shared.js');
  const Grid = load('table/grid_render.js');
  const Panel = load('panel/panel_logic.js');
  const Hint = load('panel/move_hint.js');
  const Rules = load('settings/settings_rules.js');
  const Pick = load('table/grid_pick.js');
  const Keys = load('runtime/keys_shared.js');
  const families = [load('relative/relative_features.js'), load('standings/standings_features.js'), load('runtime/fuel_features.js'),
    load('heartrate/heartrate_features.js'), load('incidents/incidents_features.js'), load('pitlimiter/pitlimiter_features.js'),
    load('wind/wind_features.js'), load('gforce/gforce_features.js'), load('flag/flag_features.js'), load('blindspot/blindspot_features.js'),
    load('pitdash/pitdash_features.js'), load('delta/delta_features.js'), load('battle/battle_features.js'),
    load('telemetry/telemetry_features.js'), load('trackmap/trackmap_features.js'),
    load('abs/abs_features.js'), load('rejoin/rejoin_features.js'),
    load('trackstatus/trackstatus_features.js'), load('radio/radio_features.js'), load('chat/chat_features.js'),
    load('ask_engineer/ask_engineer_features.js'), load('stream/stream_features.js'), load('stream/tiktok_features.js')];
  const Engineer = load('ask_engineer/ask_engineer_features.js');
  const bothLanguages = flat(Object.values(load('ask_engineer/ask_engineer_settings_cloud.js').NOTES));
  const Fields = load('runtime/fields_shared.js');
  const Tier = load('runtime/fields_tier_0159.js');
  const strings = (o) => Object.values(o).filter((v) => typeof v === 'string');

  const modules = flat(PAGE_FOLDERS.map((d) => fs.readdirSync(path.join(UI, d))
    .filter((f) => /\.js$/.test(f) && !/_demo\.js$/.test(f)).map((f) => d + '/' + f))).concat(ENGINEER_PAGE, STREAM_SETTINGS_PAGE);
  const built = [
    ['feature names and descriptions', flat(families.map((F) => F.FEATURES.map((f) => [f.name, f.description])))],
    ['number settings', flat(families.map((F) => Object.values(F.NUMBERS).map((n) => n.name)))],
    ['column names and help', flat(Columns.DEFS.map((d) => [d.name, d.help]))],
    ['column headers and their tips', flat([Grid.HEAD, Grid.SHORT, Grid.TINY, Grid.TIPS, Grid.HDR_SHORT, Grid.CHIP_LABEL].map(strings))],
    // A header cut short names its column in its tip; a settings row's tip is the first
    // sentence of the description, cut at its length limit.
    ['tips of cut headers and of settings rows', Object.keys(Grid.TIPS).map((c) => Grid.TIPS[c] + ' (' + Grid.HEAD[c] + ')')
      .concat(flat(families.map((F) => F.FEATURES.map((f) => Rules.tooltip(f.description)))))],
    ['class header counts', ['1 car', '12 cars']],
    ['colour parts of a licence class or a status', Tokens.LICENSE_CLASSES.map((c) => Pick.license(c).label)
      .concat(Object.values(Pick.STATUS).map((d) => d.label))],
    ['color token names and groups', flat([Tokens.TOKENS.map((t) => t.name), Tokens.ADVANCED.map((g) => g.name),
      strings(Tokens.FIXED_COLUMNS)])],
    ['flag names', strings(Flags.FLAG_NAMES).concat(strings(Flags.ALERT_NAMES))],
    ['the Engineer\'s choices', flat(Object.values(Engineer.CHOICES).map((list) => list.map((c) => c[2])))],
    // The Standings' Session chip shows the session type as the sim names it.
    ['session types', ['Practice', 'Qualify', 'Lone Qualify', 'Open Qualify', 'Warmup', 'Race', 'Testing']],
    ['why an overlay is hidden', flat(FRAMES.map((f) => [{}, { show_race: true, show_in_car: true }].map((F) =>
      [Reg.carWhy(f, F), Reg.whenWhy(f, F), Reg.whenWhy(f, F, { car: true })])))],
    ['the panel\'s reasons', Panel.reasonTexts()],
    ['the move hint', [Hint.words('Ctrl+Shift+M').text, Hint.words('').text]],
    // Values from the feed are drawn as they are; the words the registry puts in their place are not.
    ['field labels, short labels and categories', flat(Fields.all().map((d) => [d.label, d.short]))
      .concat(Fields.CATEGORIES.map((c) => c.name))],
    ['field lookup words', flat(Object.keys(Tier).filter((k) => /^[A-Z_]+$/.test(k)).map((k) => {
      const t = Tier[k];
      return Array.isArray(t.bits) ? t.bits.map((b) => b[1]).concat(t.zero || []) : Object.values(t);
    })).concat(flat(Fields.all().filter((d) => d.words).map((d) => [d.sample, 0, 1, 2, 3, 4, 5, 6, 7, true, false]
      .map((v) => { try { return d.fmt(v); } catch (e) { return null; } })))
      // A set of bits is drawn one name at a time.
      .filter((s) => typeof s !== 'string' || s.indexOf(' \u00b7 ') < 0))],
    // What a key box says: the saved key with each kind of warning, the refusals.
    ['key box messages', ['Ctrl+Shift+M', 'Ctrl+Shift+D', 'Alt+Z', 'Alt+F9', 'Alt+F10', 'Alt+F1', 'Win+G', 'Alt+Win+R', 'Alt+Tab',
      'Alt+F4', 'Shift+Tab', 'PrintScreen', 'Esc', 'Space', 'F5', 'K', 'Ctrl+K'].map((k) => {
      const w = Keys.warning(k, [{ key: 'Ctrl+K', label: 'Hide / show all overlays' }]);
      return 'Saved ' + k + '.' + (w ? ' ' + w : '');
    }).concat(['Joy1 Button99', 'Ctrl+Shift', 'Ctrl+Q+W'].map((k) => k + ': ' + Keys.problem(k) + '.'),
      ['Saved Ctrl+K.', 'Keys \u00b7 2 keys to choose', 'Keys \u00b7 1 key to choose'])],
  ];
  for (const [what, texts] of built) assert.ok(texts.length > 0, what);
  const Stream = load('stream/stream_features.js');
  built.push(['the stream settings page\'s names', Object.values(Stream.KIND_NAMES).concat(Object.values(Stream.ITEM_NAMES),
    // The page sizes' labels are figures and "vertical", the same in both languages.
    Object.values(Stream.MODE_NAMES), Stream.TEXTS.map((x) => x[1]),
    Object.values(load('stream/presets_logic.js').STREAM_NAMES), Object.values(load('stream/stream_settings_edit.js').REL_NAMES))]);
  const TikTok = load('stream/tiktok_features.js');
  built.push(['the TikTok settings page\'s names', Object.values(TikTok.MODE_NAMES).concat(Object.values(TikTok.STANDINGS_MODE_NAMES),
    Object.values(TikTok.FIELD_NAMES), Object.values(TikTok.TM_NAMES), Object.values(load('stream/presets_logic.js').TIKTOK_NAMES))]);
  const cases = modules.map((m) => ['texts ' + m + ' draws', quoted(m).filter((q) => bothLanguages.indexOf(q) < 0)])
    .concat(PAGES.map((p) => ['markup of ' + p, markup(p)]), built);
  assert.deepEqual((await catalogueCheck(es))(cases), []);
});
