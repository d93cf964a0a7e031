'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const G = require(path.join(__dirname, '..', '..', '..', 'ui', 'ask_engineer', 'ask_engineer_grammar.js'));

// Every phrasing of the grammar with where it belongs.
function allPhrases() {
  const out = [];
  for (const t of G.TOPICS) {
    for (const [list, added] of [[t.phrases, false], [G.ADD[t.id], true]]) {
      if (!list) continue;
      for (const lang of ['es', 'en']) for (const p of list[lang]) out.push({ topic: t, lang, p, added });
    }
  }
  return out;
}
const fill = (text, n) => text.replace('[n]', String(n));
const slotKey = (topicId, slots) => topicId + JSON.stringify(slots);

test('the topics: section, slot, phrasings (base + added) and the first English phrase', () => {
  const S = '’';
  const rows = [
    ['fuel', 'fuel', '', 15, 12, 'How much fuel?'],
    ['fuel_laps', 'fuel', '', 11, 5, 'Laps on fuel?'],
    ['fuel_enough', 'fuel', '', 4, 8, 'Do I have enough fuel?'],
    ['fuel_use', 'fuel', '', 4, 6, `What${S}s my fuel usage?`],
    ['fuel_to_end', 'fuel', '', 4, 4, 'How much fuel to the end?'],
    ['fuel_for_laps', 'fuel', 'n 1..99', 2, 0, 'How much fuel for [n] laps?'],
    ['fuel_for_minutes', 'fuel', 'n 1..180', 2, 0, 'How much fuel for [n] minutes?'],
    ['time_left', 'session', '', 4, 6, `How long${S}s left?`],
    ['laps_left', 'session', '', 9, 4, 'How many laps left?'],
    ['how', 'session', '', 6, 4, 'How am I doing?'],
    ['gap_ahead', 'pace', '', 14, 8, `What${S}s the gap ahead?`],
    ['gap_behind', 'pace', '', 4, 12, `What${S}s the gap behind?`],
    ['position', 'pace', '', 16, 5, `What${S}s my position?`],
    ['last_lap', 'pace', '', 11, 4, 'What was my last lap?'],
    ['best_lap', 'pace', '', 4, 4, `What${S}s my best lap?`],
    ['fastest_lap', 'pace', '', 4, 0, `What${S}s the fastest lap?`],
    ['delta', 'pace', '', 6, 4, `How${S}s my pace?`],
    ['sectors', 'pace', '', 4, 0, 'What are my sector times?'],
    ['where_faster', 'pace', '', 4, 0, 'Where am I faster?'],
    ['where_slower', 'pace', '', 4, 0, 'Where am I slower?'],
    ['tyres', 'tyres', '', 4, 3, 'What tyres am I on?'],
    ['tyre_wear', 'tyres', '', 4, 5, `How${S}s my tyre wear?`],
    ['tyre_temps', 'tyres', '', 5, 4, 'How are my tyres?'],
    ['tyre_press', 'tyres', '', 3, 4, 'What are my tyre pressures?'],
    ['tyre_sets', 'tyres', '', 2, 0, 'How many tyre sets do I have left?'],
    ['oil', 'car', '', 4, 0, `What${S}s my oil temp?`],
    ['water', 'car', '', 4, 0, `What${S}s my water temp?`],
    ['engine', 'car', '', 4, 0, `How${S}s my engine?`],
    ['damage', 'car', '', 6, 5, `How${S}s my car?`],
    ['fast_repairs', 'car', '', 2, 0, 'How many fast repairs do I have left?'],
    ['brakes', 'car', '', 4, 0, 'How are my brakes?'],
    ['incidents', 'rules', '', 4, 4, 'How many incidents do I have?'],
    ['incident_limit', 'rules', '', 4, 0, `What${S}s the incident limit?`],
    ['penalty', 'rules', '', 6, 0, 'Do I have a penalty?'],
    ['flag', 'rules', '', 6, 6, `What${S}s the flag?`],
    ['pit_for_flag', 'rules', '', 2, 0, 'Do I have to pit for a flag?'],
    ['pit_window', 'pits', '', 8, 5, 'When is the pit window?'],
    ['pits_open', 'pits', '', 2, 0, 'Are the pits open?'],
    ['pit_set', 'pits', '', 6, 0, `What${S}s set for the next stop?`],
    ['repair_left', 'pits', '', 2, 0, 'How much repair time is left?'],
    ['weather', 'weather', '', 6, 4, `What${S}s the weather?`],
    ['track_temp', 'weather', '', 2, 4, `What${S}s the track temperature?`],
    ['air_temp', 'weather', '', 2, 0, `What${S}s the air temperature?`],
    ['who', 'others', 'who=ahead, who=behind, who=leader', 6, 4, `Who${S}s ahead?`],
    ['other_last', 'others', 'n 1..63; who=ahead, who=behind, who=leader, who=p', 8, 0, `What${S}s the car ahead${S}s last lap?`],
    ['other_best', 'others', 'n 1..63; who=ahead, who=behind, who=leader, who=p', 8, 0, `What${S}s the car ahead${S}s best lap?`],
    ['other_irating', 'others', 'n 1..63; who=ahead, who=behind, who=p', 6, 0, `What${S}s the car ahead${S}s iRating?`],
    ['other_license', 'others', 'n 1..63; who=ahead, who=behind, who=p', 6, 0, `What${S}s the car ahead${S}s license?`],
    ['other_class', 'others', 'who=ahead, who=behind', 4, 0, 'Is the car ahead in my class?'],
    ['other_tyres', 'others', 'n 1..63; who=ahead, who=behind, who=p', 6, 0, 'What tyres is the car ahead on?'],
    ['sof', 'others', '', 4, 0, `What${S}s the SOF?`],
    ['radio', 'misc', '', 4, 3, 'Can you hear me?'],
    ['clock', 'misc', '', 3, 0, 'What time is it?'],
    ['cmd_clear', 'cmd', '', 4, 0, 'Clear all pit options.'],
    ['cmd_ws', 'cmd', '', 4, 0, 'Put the tear-off on.'],
    ['cmd_ws_off', 'cmd', '', 4, 0, 'Clear the tear-off.'],
    ['cmd_fuel', 'cmd', 'n 0..999; unit=gal, unit=l', 6, 7, 'Fuel [n] litres.'],
    ['cmd_fuel_keep', 'cmd', '', 4, 4, 'Add fuel.'],
    ['cmd_fuel_off', 'cmd', '', 4, 0, 'Clear fuel.'],
    ['cmd_tyre', 'cmd', 'c=LF, c=LR, c=RF, c=RR', 8, 0, 'Change the left front.'],
    ['cmd_tyre_psi', 'cmd', 'n 12..50; c=LF, c=LR, c=RF, c=RR', 8, 0, 'Change the left front to [n] psi.'],
    ['cmd_tyre_kpa', 'cmd', 'n 90..340; c=LF, c=LR, c=RF, c=RR', 8, 0, 'Change the left front to [n] kilopascals.'],
    ['cmd_tyres', 'cmd', 'c=LF,LR, c=LF,RF, c=LF,RF,LR,RR, c=LR,RR, c=RF,RR', 10, 3, 'Change the left side.'],
    ['cmd_tyres_off', 'cmd', '', 4, 2, 'Clear tyres.'],
    ['cmd_fr', 'cmd', '', 6, 0, 'Turn on fast repair.'],
    ['cmd_fr_off', 'cmd', '', 6, 0, 'Turn off fast repair.'],
    ['cmd_compound', 'cmd', 'compound=dry, compound=hard, compound=medium, compound=soft, compound=wet', 10, 0, 'Change to wets.'],
  ];
  const count = (lists) => (lists ? lists.es.length + lists.en.length : 0);
  const slotText = (t) => {
    const values = [...new Set(allPhrases().filter((x) => x.topic === t)
      .flatMap((x) => Object.entries(x.p.slots).map(([k, v]) => `${k}=${v}`)))].sort();
    return [t.range ? `n ${t.range[0]}..${t.range[1]}` : '', values.join(', ')].filter(Boolean).join('; ');
  };
  const got = G.TOPICS.map((t) => [t.id, t.section, slotText(t), count(t.phrases), count(G.ADD[t.id]), t.phrases.en[0].text]);
  assert.deepEqual(got, rows);
  assert.deepEqual([G.TOPICS.filter((t) => !t.command).length, G.TOPICS.filter((t) => t.command).length], [53, 14]);
  assert.deepEqual([rows.reduce((s, r) => s + r[3], 0), rows.reduce((s, r) => s + r[4], 0)], [365, 153]);
  assert.deepEqual(G.TOPICS.filter((t) => t.command).map((t) => t.section), Array(14).fill('cmd'));
  for (const t of G.TOPICS) assert.ok(t.phrases.es.length && t.es && t.en, t.id);
});

test('every phrase matches its own topic and no other, with its slot at both ends of the range', () => {
  const phrases = allPhrases();
  // Who would answer each text: every phrase filled with every number in its range that any
  // test below uses.
  const ends = [...new Set(G.TOPICS.filter((t) => t.range).flatMap((t) => t.range))];
  const owners = new Map();
  for (const { topic, p } of phrases) {
    const values = topic.range && p.text.includes('[n]') ? ends.filter((n) => n >= topic.range[0] && n <= topic.range[1]) : [null];
    for (const n of values) {
      const k = G.norm(n === null ? p.text : fill(p.text, n));
      owners.set(k, (owners.get(k) || new Set()).add(slotKey(topic.id, p.slots)));
    }
  }
  let slotted = 0;
  for (const { topic, lang, p } of phrases) {
    const hasSlot = p.text.includes('[n]');
    assert.equal(hasSlot, hasSlot && !!topic.range, `${p.text}: a slot needs a range`);
    const values = hasSlot ? topic.range : [null];
    for (const n of values) {
      const text = n === null ? p.text : fill(p.text, n);
      const want = Object.assign({ topic: topic.id, lang, phrase: text, command: topic.command }, n === null ? {} : { n }, p.slots);
      assert.deepEqual(G.match(text), want, text);
      assert.deepEqual([...owners.get(G.norm(text))], [slotKey(topic.id, p.slots)], `${text}: said by another topic too`);
    }
    if (!hasSlot) continue;
    slotted++;
    for (const n of [topic.range[0] - 1, topic.range[1] + 1]) {
      if (n >= 0) assert.equal(G.match(fill(p.text, n)), null, `${fill(p.text, n)} is out of range`);
    }
  }
  assert.equal(slotted, 43);
});

test('numbers said in words become digits', () => {
  const cases = [
    ['zero', '0'], ['twenty three', '23'], ['twenty-three', '23'], ['one hundred', '100'], ['a hundred', '100'],
    ['one hundred and five', '105'], ['a hundred and five', '105'], ['nine hundred ninety-nine', '999'],
    ['two hundred and twelve laps', '212 laps'], ['twenty twenty', '20 20'], ['one thousand', '1 thousand'],
    ['cero', '0'], ['veintitrés', '23'], ['veintitres', '23'], ['treinta y uno', '31'], ['cien', '100'],
    ['ciento cinco', '105'], ['veintiún litros', '21 litros'], ['doscientas vueltas', '200 vueltas'],
    ['novecientos noventa y nueve', '999'], ['treinta y', '30 y'], ['dieciséis minutos', '16 minutos'],
    ['one hundred and', '100 and'], ['ciento', 'ciento'], ['ciento uno litros', '101 litros'], ['a lap', 'a lap'],
    // Uno, un, una and once are numbers only before a unit.
    ['once vueltas', '11 vueltas'], ['once litros', '11 litros'], ['uno litros', '1 litros'], ['una vuelta', 'una vuelta'],
    ['una vueltas', '1 vueltas'], ['uno', 'uno'], ['dame una vuelta rapida', 'dame una vuelta rapida'],
    ['vuelta once', 'vuelta once'], ['once upon', 'once upon'], ['one lap', '1 lap'], ['un gallon', '1 gallon'],
  ];
  for (const [text, want] of cases) assert.equal(G.norm(text), want, text);
  assert.equal(G.numberize('pon veintitrés litros'), 'pon 23 litros');

  // Every form of every number, in both languages, read back with a unit after it.
  for (const lang of ['en', 'es']) {
    const forms = G.numWords(lang, 0, 999);
    assert.deepEqual([...new Set(forms.map((f) => f.n))].length, 1000, lang);
    for (const f of forms) assert.equal(G.norm(`${f.text} laps`), `${f.n} laps`, f.text);
  }
  const said = (lang, n) => G.numWords(lang, n, n).map((f) => f.text).sort();
  assert.deepEqual(said('en', 23), ['twenty three', 'twenty-three']);
  assert.deepEqual(said('es', 21), ['veintiuna', 'veintiuno', 'veintiún']);
  assert.deepEqual(said('es', 1), ['un', 'una', 'uno']);
  assert.deepEqual(said('en', 100), ['a hundred', 'one hundred']);
  assert.deepEqual(G.numWords('es', 99, 101).map((f) => f.n), [99, 100, 101, 101, 101]);
});

test('the comparable form of a text', () => {
  const cases = [
    ['¿Cuál es mi POSICIÓN?', 'cual es mi posicion'], ['What’s the gap?', 'whats the gap'], ['What is the gap', 'whats the gap'],
    ["Who's ahead", 'whos ahead'], ["Don't change", 'dont change'], ['tires, liters', 'tyres litres'], ['tire liter', 'tyre litre'],
    ['  P-5!  ', 'p 5'], ['the [n] slot', 'the [n] slot'], ['Crème brûlée', 'creme brulee'],
    // The tilde of "ñ" stays, composed or not.
    ['AÑO', 'año'], ['an\u0303o', 'año'], ['', ''], [null, ''],
  ];
  for (const [text, want] of cases) assert.equal(G.norm(text), want, String(text));
});

test('edge cases of matching', () => {
  const m = (topic, lang, phrase, extra) => Object.assign({ topic, lang, phrase, command: topic.startsWith('cmd_') }, extra);
  const fuel23 = m('cmd_fuel', 'en', 'Fuel 23 litres.', { n: 23, unit: 'l' });
  const cases = [
    ['match', 'Fuel twenty-three liters', fuel23],
    ['match', 'pon veintitrés litros', m('cmd_fuel', 'es', 'Pon 23 litros.', { n: 23, unit: 'l' })],
    ['match', 'How much fuel for 120 laps?', null],
    ['match', 'how much fuel for ninety nine laps', m('fuel_for_laps', 'en', 'How much fuel for 99 laps?', { n: 99 })],
    ['match', 'cuánto combustible para once vueltas', m('fuel_for_laps', 'es', '¿Cuánto combustible para 11 vueltas?', { n: 11 })],
    ['match', 'change the left front to 1000 psi', null],
    ['match', 'what is the gap ahead', m('gap_ahead', 'en', 'What’s the gap ahead?')],
    ['match', '', null],
    ['loose', 'Fuel 23 litres, confirm', { match: fuel23, confirmed: true }],
    ['loose', 'sí, pon veintitrés litros', { match: m('cmd_fuel', 'es', 'Pon 23 litros.', { n: 23, unit: 'l' }), confirmed: true }],
    ['loose', 'yes how much fuel', { match: m('fuel', 'en', 'How much fuel?'), confirmed: false }],
    // The fuel amount said any way round, with the language of its words.
    ['loose', 'put 40 litres of fuel yes', { match: m('cmd_fuel', 'en', 'Fuel 40 litres.', { n: 40, unit: 'l' }), confirmed: true }],
    ['loose', 'echa veinte litros de nafta', { match: m('cmd_fuel', 'es', 'Combustible 20 litros.', { n: 20, unit: 'l' }), confirmed: false }],
    ['loose', 'fuel 23 gallons please', { match: m('cmd_fuel', 'en', 'Fuel 23 gallons.', { n: 23, unit: 'gal' }), confirmed: false }],
    // A scored match is read back, even when a confirm word was said with it.
    ['loose', 'yes change the left front tyre', { match: m('cmd_tyre', 'en', 'Change the left front.', { c: 'LF', loose: 0.86 }), confirmed: false }],
    ['loose', 'how much fuel for 5 laps please', { match: m('fuel_for_laps', 'en', 'How much fuel for 5 laps?', { n: 5, loose: 1 }), confirmed: false }],
    ['loose', 'change left front 30 psi', { match: m('cmd_tyre_psi', 'en', 'Change the left front to 30 psi.', { n: 30, c: 'LF', loose: 1 }), confirmed: false }],
    // A number costs a question without a slot a tenth of its score.
    ['loose', 'whats the gap behind 3', { match: m('gap_behind', 'en', 'What’s the gap behind?', { loose: 0.9 }), confirmed: false }],
    ['loose', 'how much fuel lap', { match: m('fuel', 'en', 'How much fuel?', { loose: 0.86 }), confirmed: false }],
    // Near two topics (0.67 and 0.60): no guess between them.
    ['loose', 'how fuel lap', null],
    // 0.9 against 0.86.
    ['loose', 'how much fuel 5', null],
    ['loose', 'what tyres is p 70 on', null],
    ['loose', 'yes', null],
    ['loose', '', null],
    ['keyword', 'fuel left', m('fuel', 'en', 'How much fuel?')],
    ['keyword', 'laps of fuel left', m('fuel_laps', 'en', 'Laps on fuel?')],
    ['keyword', 'how far is the car behind', m('gap_behind', 'en', 'What’s the gap behind?')],
    ['keyword', 'cuanto hay al de atras', m('gap_behind', 'es', '¿Cuál es el hueco atrás?')],
    ['keyword', 'how far ahead', m('gap_ahead', 'en', 'What’s the gap ahead?')],
    ['keyword', 'how many laps to go', m('laps_left', 'en', 'How many laps left?')],
    ['keyword', 'what was my last lap', m('last_lap', 'en', 'What was my last lap?')],
    ['keyword', 'P', m('position', 'en', 'What’s my position?')],
    ['keyword', 'my position in class', m('position', 'en', 'What’s my position in class?')],
    ['keyword', 'en que posicion voy en mi clase', m('position', 'es', '¿En qué posición voy en mi clase?')],
    ['keyword', 'how much gas', m('fuel', 'en', 'How much fuel?')],
    ['keyword', 'Add 23 litres', null],
    ['keyword', 'fuel for 20 laps', null],
    ['keyword', 'ultima vuelta del de adelante', null],
    ['keyword', 'fuel use', null],
    ['keyword', 'what time', null],
  ];
  for (const [fn, text, want] of cases) assert.deepEqual(G[fn](text), want, `${fn}(${text})`);
});

test('confirm words', () => {
  const cases = [
    ['Sí', 'yes'], ['si', 'yes'], ['Confirmo.', 'yes'], ['confirma', 'yes'], ['YES', 'yes'], ['confirm', 'yes'],
    ['No', 'no'], ['cancela', 'no'], ['cancelar', 'no'], ['Cancel!', 'no'],
    ['yes please', null], ['confirmed', null], ['', null], ['nope', null],
  ];
  for (const [text, want] of cases) assert.equal(G.confirmOf(text), want, text);
  assert.deepEqual(G.confirmPhrases('es'), ['sí', 'confirma', 'confirmo', 'no', 'cancela', 'cancelar']);
  assert.deepEqual(G.confirmPhrases('en'), ['yes', 'confirm', 'no', 'cancel']);
  assert.deepEqual(G.confirmPhrases('auto'), ['sí', 'confirma', 'confirmo', 'no', 'cancela', 'cancelar', 'yes', 'confirm', 'cancel']);
});

test('what the recognizer is given', () => {
  const cases = [
    ['How much fuel for [n] laps?', [1, 99], 'How much fuel for {n:1-99} laps'],
    ['¡Cambia a lluvia!', null, 'Cambia a lluvia'],
    ['¿Cuánto combustible?', null, 'Cuánto combustible'],
    ['What’s my position?', null, "What's my position"],
    ['Put the tear-off on.', null, 'Put the tear-off on'],
  ];
  for (const [phrase, range, want] of cases) assert.equal(G.spoken(phrase, range), want, phrase);

  const total = allPhrases().length;
  const ofLang = (lang) => allPhrases().filter((x) => x.lang === lang).length;
  const commands = (lang) => allPhrases().filter((x) => x.lang === lang && x.topic.command).length;
  assert.equal(total, 518);
  assert.equal(G.phrases('es').length, ofLang('es'));
  assert.deepEqual(G.phrases('both'), G.phrases('es').concat(G.phrases('en')));
  assert.ok(G.phrases('es').includes('Cuánto combustible para {n:1-99} vueltas'));
  const withConfirm = G.phrasesWithConfirm('en');
  assert.equal(withConfirm.length, ofLang('en') + commands('en'));
  assert.ok(withConfirm.includes('Fuel {n:0-999} litres confirm'));
  assert.ok(G.phrasesWithConfirm('es').includes('Cambia a lluvia confirma'));
  assert.ok(!withConfirm.includes('How much fuel confirm'));

  // The language listened in comes first and whole, within the recognizer's 520.
  for (const lang of ['es', 'en']) {
    const other = lang === 'es' ? 'en' : 'es';
    assert.deepEqual(G.listenPhrases(lang, false), G.phrasesWithConfirm(lang));
    assert.deepEqual(G.listenPhrases(lang, true), G.phrasesWithConfirm(lang).concat(G.phrases(other)));
    assert.ok(G.phrasesWithConfirm(lang).length <= 520, lang);
  }
  // Each heard form stands for one phrase.
  const normed = G.phrasesWithConfirm('both').map(G.norm);
  assert.equal(new Set(normed).size, normed.length);
});

test('the sections and topics for the settings page', () => {
  const l = G.list();
  assert.deepEqual(l.map((s) => s.id), ['fuel', 'session', 'pace', 'tyres', 'car', 'rules', 'pits', 'weather', 'others', 'misc', 'cmd']);
  assert.deepEqual(l.flatMap((s) => s.topics.map((t) => t.id)), G.TOPICS.map((t) => t.id));
  assert.deepEqual([l[0].es, l[0].en], ['Combustible', 'Fuel']);
  const fuel = l[0].topics[0];
  assert.deepEqual([fuel.es, fuel.en, fuel.command, fuel.phrases.en.length, fuel.phrases.es.length], ['Combustible que queda', 'Fuel remaining', false, 11, 16]);
  assert.equal(fuel.phrases.en[10], 'How’s my fuel?');
  assert.equal(l.flatMap((s) => s.topics).reduce((n, t) => n + t.phrases.es.length + t.phrases.en.length, 0), 518);
});
