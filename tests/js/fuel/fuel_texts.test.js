'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const I18n = require(path.join(UI, 'runtime/i18n.js'));
const L = require(path.join(UI, 'runtime/fuel_logic.js'));
const FF = require(path.join(UI, 'runtime/fuel_features.js'));
const FS = require(path.join(UI, 'fuel/fuel_settings.js'));
const OV = require(path.join(UI, 'newview/newview_overlay.js'));

function frame(fuel, session, pit) {
  return {
    type: 'frame', player_idx: 1, player_mode: 'in_car', source: 'live',
    session: Object.assign({ session_type: 'Race', session_id: 1, session_num: 2, laps_total: 30, state: 'racing' }, session),
    cars: [{ idx: 1, pit_status: pit || 'track' }],
    fuel: Object.assign({ level_l: 30, tank_l: 60, laps_used_l: [3, 3, 3], est_per_lap_l: 3, my_progress: 10.3, my_lap_s: 100,
      leader_is_me: true }, fuel),
  };
}

// Every text a view draws or says, over the states the panel goes through.
function viewTexts() {
  const practice = { session_type: 'Practice', laps_total: 32767, time_remaining_s: 604800 };
  const timed = { laps_total: 32767, time_remaining_s: 1960 };
  const leader = { leader_is_me: false, leader_progress: 10.5, leader_lap_s: 95 };
  const frames = [
    frame({ level_l: 60 }), frame({ level_l: 2.5 }), frame({ level_l: 2 }), frame({ level_l: 6 }), frame({ level_l: 56 }),
    frame({ level_l: 30 }), frame({ level_l: 30, tank_l: 40 }), frame({ level_l: 29.25, tank_l: 40 }), frame({ laps_used_l: [] }),
    frame({ level_l: 20 }, {}, 'pit_road'), frame({ level_l: 20, tank_l: 10 }, {}, 'pit_road'), frame({ level_l: 70, tank_l: 80 }, {}, 'pit_road'),
    frame({ level_l: 4 }, { state: 'checkered' }), frame({ level_l: 4 }, { session_type: 'Practice', state: 'cooldown' }),
    frame({ level_l: 45 }, practice), frame({ level_l: 45 }, { session_type: 'Lone Qualify', laps_total: 32767, time_remaining_s: 604800 }),
    frame({ level_l: 60, my_progress: 0 }), frame(Object.assign({ level_l: 15.2, tank_l: 80 }, leader), timed),
    frame(Object.assign({ level_l: 60 }, leader), timed), frame({ level_l: 10, tank_l: 20 }), frame({ level_l: 45, my_lap_s: null }, practice),
  ];
  const settings = [{}, { features: { show_fuel_table: true } }, { features: { show_plus1_option: false, show_fuel_table: true } },
    { fuel_units: 'gal' }];
  const out = [];
  const add = (...xs) => xs.forEach((x) => { if (typeof x === 'string' && x) out.push(x); });
  for (const f of frames) {
    for (const raw of settings) {
      const v = L.compute(f, FF.normalize(raw), { latch: L.refillLatch(), track: { stops: 0, stopLap: null } });
      add(v.why, v.extra, v.stay, v.banner.title, v.banner.detail, v.banner.stay);
      const s = v.strip;
      s.hdr.concat(s.pitBy ? [s.pitBy] : []).forEach((c) => add(c.label, c.value));
      s.big.forEach((c) => { add(c.label, c.value, c.unit); (c.options || []).forEach((o) => add(o.label, o.value)); });
      add(s.line.call, s.line.title, s.line.detail, s.line.short, s.line.tip);
      s.line.segs.forEach((g) => add(g.label, g.value));
      if (s.table) { add(...s.table.cols); s.table.rows.forEach((r) => add(r.label, r.note, r.lapsLeft, r.add, r.atFinish)); }
      if (s.refills) { add(s.refills.tank); s.refills.entries.forEach((e) => add(e.label, e.note, e.amount, e.forLaps, e.finish)); }
    }
  }
  return Array.from(new Set(out));
}

// The texts of the switches every overlay shares are the shared pages' (the Relative
// shows them too); the Fuel's own are checked here.
function shared() {
  const RelF = require(path.join(UI, 'relative/relative_features.js'));
  const out = new Set();
  RelF.FEATURES.forEach((f) => { out.add(f.name); out.add(f.description); });
  Object.values(RelF.NUMBERS).forEach((n) => out.add(n.name));
  return out;
}

function settingsTexts() {
  const c = FS.config();
  const out = [c.title, FS.NOTE].concat(FS.UNITS.map((u) => u[1]), FS.APPLIED.map((u) => u[1]), ['Units', 'Apply to pit fuel'],
    c.general.map((g) => g.title), c.featSections.map((g) => g.name));
  FF.FEATURES.forEach((f) => out.push(f.name, f.description));
  Object.values(FF.NUMBERS).forEach((n) => out.push(n.name));
  const sp = OV.spec('fuel', FF);
  out.push(sp.lede);
  sp.choices.forEach((ch) => { out.push(ch.label); ch.options.forEach((o) => out.push(o[1])); });
  const common = shared();
  return out.filter((t) => t && !common.has(t));
}

// Amounts, counts and unit words read the same in both languages.
const SAME = /^[-+]?[\d.]*\s*(L|gal|L\/lap|gal\/lap|\u2014|[\d\s/.:]+)?$/;

test('the Fuel Calculator draws no text the Spanish catalogue lacks', async () => {
  const es = JSON.parse(fs.readFileSync(path.join(UI, 'i18n', 'es.json'), 'utf8'));
  const i = I18n.create();
  i.setDict(es);
  assert.equal(await i.setLang('es'), 'es');
  for (const [what, texts] of [['the panel', viewTexts()], ['the settings pages', settingsTexts()]]) {
    assert.ok(texts.length > 20, what);
    const missing = texts.filter((s) => /[A-Za-z]{2}/.test(s) && !SAME.test(s) && !es[s] && i.t(s) === s);
    assert.deepEqual(missing, [], what);
  }
  // Joined texts are translated piece by piece.
  assert.equal(i.t('Pit window opens in 3 laps (lap 17)'), 'La ventana de parada abre en 3 vueltas (vuelta 17)');
  assert.equal(i.t('Add 12.0 L \u00b7 2 more stops after this one'), 'A\u00f1ade 12.0 L \u00b7 2 paradas m\u00e1s despu\u00e9s de esta');
});
