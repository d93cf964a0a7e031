'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');
const { PF, LIMIT, memStore, driver } = require('./pit_fixture.js');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const I18n = require(path.join(UI, 'runtime/i18n.js'));
const R = require(path.join(UI, 'pitlimiter/pitlimiter_render.js'));
const PS = require(path.join(UI, 'pitlimiter/pitlimiter_settings.js'));
const D = require(path.join(UI, 'pitlimiter/pitlimiter_demo.js'));
const { L } = require('./pit_fixture.js');

// Every text the panel shows over a whole visit in both unit systems, and the stills.
function panelTexts() {
  const out = new Set();
  const add = (v) => {
    out.add(v.why);
    if (!v.visible) return;
    [v.top.text, R.textOf(v.bar), v.bar.side, v.speed.status, R.textOf(v.meta)].forEach((t) => out.add(t));
  };
  for (const units of ['metric', 'imperial']) {
    const d = driver(memStore({ t1: { entry: 0.5, exit: 0.6, stall: 0.55 } }));
    const walk = [
      d.run(0.40, 0.49, { v: 60, limiter: false, units }), d.run(0.40, 0.4999, { v: 60, limiter: true, units }),
      d.run(0.4999, 0.52, { v: LIMIT, limiter: false, status: 'pit_road', units }),
      d.run(0.52, 0.5499, { v: LIMIT, limiter: true, status: 'pit_road', units }),
      [d.step({ pct: 0.55, v: 0, limiter: true, status: 'pit_stall', units })],
      [d.step({ pct: 0.55, v: 0, limiter: true, status: 'pit_stall', service: { active: true, repair_left_s: 3 }, units })],
      [d.step({ pct: 0.55, v: 0, limiter: true, status: 'pit_stall', service: { active: true }, units })],
      [d.step({ pct: 0.55, v: 0, limiter: true, status: 'pit_stall', service: { active: false }, units })],
      d.run(0.55, 0.5999, { v: LIMIT, limiter: true, status: 'pit_road', units }),
      d.run(0.5999, 0.62, { v: 10, limiter: true, units }),
    ];
    walk.forEach((views) => views.forEach(add));
    const none = driver(memStore());
    none.run(0.5, 0.52, { v: 20, limiter: true, status: 'pit_road', units }).forEach(add);
    none.run(0.1, 0.2, { v: 20, limiter: true, units }).forEach(add);
    for (const s of L.SHOWN_STATES) add(L.compute(null, PF.normalize({}), { sample: s, theme: { units } }));
  }
  return [...out].filter((t) => typeof t === 'string' && t);
}

function settingsTexts() {
  const c = PS.config();
  const out = [c.title, PS.PREVIEW_NOTE, PS.PIT_LANE_NOTE, 'State', 'Brake timing', 'Show', 'Show before pit entry']
    .concat(c.general.map((g) => g.title), c.featSections.map((g) => g.name), D.STILLS.map((s) => s[1]),
      Object.values(PF.BRAKE_TIMING_NAMES), Object.values(PF.APPROACH_NAMES), Object.values(PF.SHOW_NAMES));
  PF.FEATURES.forEach((f) => out.push(f.name, f.description));
  Object.values(PF.NUMBERS).forEach((n) => out.push(n.name));
  return out;
}

const SAME = /^[-+\u2212]?[\d.\s/]*(m|s|ft|km\/h|mph)?[\d.\s/]*(m|s)?$/;

test('the Pit Limiter shows no text the Spanish catalogue lacks', async () => {
  const es = JSON.parse(fs.readFileSync(path.join(UI, 'i18n', 'es.json'), 'utf8'));
  const i = I18n.create();
  i.setDict(es);
  assert.equal(await i.setLang('es'), 'es');
  for (const [what, texts] of [['the panel', panelTexts()], ['the settings page', settingsTexts()]]) {
    assert.ok(texts.length > 15, what + ' ' + texts.length);
    const missing = texts.filter((s) => /[A-Za-z]{2}/.test(s) && !SAME.test(s) && !es[s] && i.t(s) === s);
    assert.deepEqual(missing, [], what);
  }
  assert.equal(i.t('120 m to box'), '120 m al box');
  assert.equal(i.t('Repairs 4 s left'), 'Reparaciones: quedan 4 s');
});
