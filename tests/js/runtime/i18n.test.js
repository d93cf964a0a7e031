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

// Quoted texts of the drawing modules that start like a shown text; key names are not.
const NOT_SHOWN = ['ArrowUp', 'ArrowDown', 'Escape', 'Enter'];
function quoted(file) {
  const src = fs.readFileSync(path.join(UI, file), 'utf8');
  return (src.match(/'[A-Z(][^'\\]*[a-z][^'\\]*'/g) || []).map((q) => q.slice(1, -1)).filter((q) => NOT_SHOWN.indexOf(q) < 0);
}

// The texts that Spanish leaves in English. A text that ends in a space is the head of a
// joined message: its pattern is the entry.
function untranslated(es, i, texts) {
  const missing = texts.filter((s) => s && (/ $/.test(s) ? !es[s + '{}'] : /^[a-z]+\|/.test(s) ? !es[s] : !es[s] && i.t(s) === s));
  return Array.from(new Set(missing));
}

test('the New view overlay and Colors pages draw no fixed text the Spanish catalogue lacks', async () => {
  const es = JSON.parse(fs.readFileSync(path.join(UI, 'i18n', 'es.json'), 'utf8'));
  const i = await spanish(es);
  const NV = require(path.join(UI, 'newview/newview.js'));
  const OV = require(path.join(UI, 'newview/newview_overlay.js'));
  const P3 = require(path.join(UI, 'newview/newview_phase3.js'));
  const Reg = require(path.join(UI, 'runtime/registry_shared.js'));
  const RelF = require(path.join(UI, 'relative/relative_features.js'));

  const race = { type: 'frame', session: { session_type: 'Race' }, player_mode: 'in_car' };
  const frames = [null, race, Object.assign({}, race, { in_garage: true }), Object.assign({}, race, { is_spotting: true }),
    Object.assign({}, race, { player_mode: 'spectating' }), Object.assign({}, race, { player_mode: 'out_of_car' }),
    Object.assign({}, race, { session: { session_type: 'Practice' } }), Object.assign({}, race, { session: { session_type: 'Lone Qualify' } })];
  const row = (extra) => ({ overlays: [Object.assign({ name: 'relative', enabled: true, real: 'waiting', why: '' }, extra)] });
  const models = [null, row({ real: 'off' }), row({ real: 'hidden_all' }), row({ real: 'on' }), row({ why: 'the Visible switch is off' }),
    row({ why: 'not near the pits' }), row({ why: 'you are not in a car' }), row({ why: 'this is a Race session and Show in Race is off' })];
  const flat = (lists) => lists.reduce((out, x) => out.concat(Array.isArray(x) ? flat(x) : [x]), []);

  const cases = [
    ['page ledes, choices and doors to the classic page', flat(NV.OVERLAYS.map((o) => {
      const s = OV.spec(o.name, null);
      return [s.lede, s.more].concat(flat(s.choices.map((c) => [c.label].concat(c.options.map((x) => x[1])))));
    }))],
    ['labels the page gives a registry id', flat(Object.values(OV.LABELS))],
    ['status line pieces', flat([{}, { features: { visible: false } }, { features: { show_race: false } }].map((raw) =>
      frames.map((f) => OV.status(Reg, RelF, raw, f).split(' \u00b7 '))))],
    // The place is drawn under its context, as that context's short form.
    ['overlay panel line pieces', flat(models.map((m) => frames.map((f) => [true, false].map((follows) => {
      const l = P3.line(m, 'relative', { frame: f, follows });
      return l.parts.map((p) => (p === l.place ? P3.PLACE_CTX + '|' + p : p));
    }))))],
    ['texts the overlay page draws', quoted('newview/newview_overlay_page.js')],
    ['texts the panel line draws', quoted('newview/newview_phase3.js')],
    ['texts the Colors page draws', quoted('newview/newview_colors.js')],
  ];
  for (const [what, texts] of cases) {
    assert.ok(texts.length > 0, what);
    assert.deepEqual(untranslated(es, i, texts), [], what);
  }
  // Each piece of the panel line is translated alone; the place only under its context, so
  // the same words inside another sentence stay as they are.
  assert.deepEqual(P3.line(row({ real: 'on' }), 'relative', { frame: race, follows: true }).parts.map((p) => i.t(p)),
    ['Visible ahora', 'in the car', '(regla de la app)']);
  assert.equal(i.t("A bar in the car's class color"), "A bar in the car's class color");
});

test('Home and the first-run setup draw no fixed text the Spanish catalogue lacks', async () => {
  const es = JSON.parse(fs.readFileSync(path.join(UI, 'i18n', 'es.json'), 'utf8'));
  const i = await spanish(es);
  const R = require(path.join(UI, 'home/home_rules.js'));
  const S = require(path.join(UI, 'home/setup_logic.js'));
  // Names and codes that read the same in both languages.
  const SAME = ['Ombrik', 'English', 'Espa\u00f1ol', 'TikTok', 'TikTok Stream', 'Stream Deck', 'ABS', 'G-Force', 'Pit Dash',
    '.ombrikpreset,.json', 'Delta', 'Telemetry', 'Wind', 'Standings', 'Relative', 'Multi Chat', 'Stream Overlays', 'Battle Card',
    'Track Map', 'Heart Rate', 'Blind Spot', 'Pit Limiter', 'Track Status', 'Track Rejoin', 'Incident tracker', 'Flag',
    'Fuel Calculator', 'Data Blocks', "Who's Talking", '...'];
  const cards = R.CARDS.filter((c) => c.name !== 'datablocks');
  const flat = (lists) => lists.reduce((out, x) => out.concat(x), []);
  const INTRO = "Every change is saved at once. The tabs open each overlay's settings in this window. " +
    'Closing this window on Home stops Ombrik, the telemetry core and every overlay; closing it on a settings tab goes back to Home.';
  // Pieces of joined texts are left out here: the joined texts are listed whole below.
  const whole = (file) => quoted(file).filter((q) => !/[ (]$/.test(q) && INTRO.indexOf(q) < 0);
  const cases = [
    ['texts Home draws', whole('home/home.js').concat(whole('home/home_rules.js'), [INTRO, R.stateText({ state: 'gave_up', restarts: 2 })])],
    ['texts the setup draws', whole('home/setup_wizard.js').concat(whole('home/setup_logic.js'), ['Press a button\u2026', 'Press it now\u2026',
      'Ombrik found these devices. Turn on the ones you\u2019ll use. Any brand is fine.', 'You\u2019re ready',
      'Change anytime in Settings \u203a Keybinds.',
      'If you keep it, both will react to the same key. You can change it now or later in Settings \u203a Keybinds.'])],
    ['card buttons and switches', flat(cards.map((c) => ['Show ' + c.short, 'Hide ' + c.short,
      'Show the ' + c.title + ' when Ombrik starts', 'Show the ' + c.title + ' first, then move it.',
      'The ' + c.title + ' is not ready yet.']))],
    ['status rows and key boxes', R.STATUS.map((s) => s[1]).concat(R.SHELL_KEYS.map((k) => k[1]),
      R.ACTION_KEYS.map((a) => R.ACTION_LABELS[a]), ['running', 'stopped', 'restarting', 'stopping', 'gave up (see the log)'],
      [R.stateText({ state: 'running', restarts: 3 })], Object.values(R.KEY_STATE_TEXT))],
    ['messages', [R.presetSummary({ sections: ['theme'], places: { a_x: 1 }, monitors: 1 }),
      R.presetSummary({ sections: ['theme'], places: { a_x: 1, b_x: 2 }, monitors: 2 }), R.presetSummary({ sections: ['theme'] }),
      R.coreNotice({ engine: 'failed', engine_error: 'no dll' }).text, R.coreNotice({ port: 2, wanted_port: 1, busy_by: 'obs' }).text,
      R.coreNotice({ port: 2, wanted_port: 1 }).text, 'The Relative is back on your main monitor (40, 40).',
      'Preset imported. Backup of your old settings: b.json. Overlays that are off now start where the preset put them when you show them.',
      'Not reset: x', 'Preset saved: x', 'Not exported: x', 'Not imported: x.', 'Not saved: x',
      'Drag the Relative on your screen, then press Done. The position is saved when you let go.',
      S.whoAlso('Discord uses X'), S.whoAlso('')]],
  ];
  for (const [what, texts] of cases) {
    assert.deepEqual(untranslated(es, i, texts.filter((s) => SAME.indexOf(s) < 0)), [], what);
  }
});
