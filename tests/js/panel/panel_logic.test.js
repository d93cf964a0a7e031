'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const P = require(path.join(UI, 'panel/panel_logic.js'));
const Reg = require(path.join(UI, 'runtime/registry_shared.js'));
const Rel = require(path.join(UI, 'relative/relative_logic.js'));
const Std = require(path.join(UI, 'standings/standings_logic.js'));

const ALL_ON = {
  visible: true, show_practice: true, show_qualifying: true, show_race: true, show_other: true,
  show_in_car: true, show_garage: true, show_spectating: true, show_spotting: true,
};
const frame = (extra) => Object.assign({ type: 'frame', session: { session_type: 'Race' }, player_mode: 'in_car' }, extra);
const off = (key) => Object.assign({}, ALL_ON, { [key]: false });

test('reasons the overlays give read as the panel says them', () => {
  const cases = [
    [Reg.whenWhy(frame(), off('visible'), { car: true }), 'Hidden: Visible is off', 'visible'],
    [Reg.whenWhy(null, ALL_ON, { car: true }), 'Hidden: no iRacing session yet', null],
    [Reg.whenWhy(frame({ player_mode: 'out_of_car' }), ALL_ON, { car: true }), 'Hidden: you are not in a car', null],
    [Reg.carWhy(frame({ session: { session_type: 'Practice' } }), off('show_practice'), true), 'Hidden: Show in Practice is off', 'show_practice'],
    [Reg.carWhy(frame({ session: { session_type: 'Lone Qualify' } }), off('show_qualifying'), true), 'Hidden: Show in Qualifying is off', 'show_qualifying'],
    [Reg.carWhy(frame(), off('show_race'), true), 'Hidden: Show in Race is off', 'show_race'],
    [Reg.carWhy(frame({ session: { session_type: 'Warmup' } }), off('show_other'), true), 'Hidden: Show in Warmup / other is off', 'show_other'],
    [Reg.carWhy(frame(), off('show_in_car'), true), 'Hidden: Show in the car is off', 'show_in_car'],
    [Reg.carWhy(frame({ player_mode: 'garage' }), off('show_garage'), true), 'Hidden: Show in the garage is off', 'show_garage'],
    [Reg.carWhy(frame({ player_mode: 'spectating' }), off('show_spectating'), true), 'Hidden: Show while spectating is off', 'show_spectating'],
    [Reg.carWhy(frame({ player_mode: 'spotting' }), off('show_spotting'), true), 'Hidden: Show while spotting is off', 'show_spotting'],
    [Rel.WHY.off, 'Hidden: Visible is off', 'visible'],
    [Rel.WHY.noSession, 'Hidden: no iRacing session yet', null],
    [Rel.WHY.notInCar, 'Hidden: you are not in a car', null],
    [Rel.WHY.noWatched, 'Hidden by its own rules', null],
    [Std.WHY.noSession, 'Hidden: no iRacing session yet', null],
    ['off', 'Hidden: Visible is off', 'visible'],
    ['no session', 'Hidden: no iRacing session yet', null],
    ['no pit data', 'Hidden: no pit data yet', null],
    ['not near the pits', 'Hidden: not near the pits', null],
    ['left pit road (limiter still on)', 'Hidden by its own rules', null],
    ['', 'Hidden by its own rules', null],
    ['Show in Race is off', 'Hidden by its own rules', null],
  ];
  for (const [why, text, key] of cases) {
    assert.deepEqual(P.reason(why), { text, key }, why);
    assert.ok(P.reasonTexts().includes(text), text);
  }
});

test('rows and extras from the model, with their defaults', () => {
  const model = {
    selected: 1,
    overlays: [
      { name: 'relative', title: 'Relative', enabled: true, real: 'waiting', why: 'no session', state: 'running', picked: false, settings: 'relative' },
      { name: 'fuel', shown: true },
      { title: 'no name' },
      { name: 'datablocks', title: 'Data Blocks', blocks: [], empty: true, count: 0, group_move: false, move_off: false, state: 'gave_up' },
    ],
    available: [{ name: 'wind' }, { title: 'x' }],
    auto_hide: true,
  };
  const rows = P.rows(model);
  assert.deepEqual(rows.map((r) => [r.name, r.title, r.enabled, r.real, r.shown, r.picked]), [
    ['relative', 'Relative', true, 'waiting', false, false],
    ['fuel', 'fuel', true, 'on', true, true],
    ['datablocks', 'Data Blocks', false, 'off', false, false],
  ]);
  assert.equal(rows[0].running, true);
  assert.equal(rows[2].crashed, true);
  assert.equal(rows[2].moveOff, true, 'an empty group cannot move');
  assert.equal(rows[1].group, undefined);
  assert.deepEqual(P.extras(model), {
    available: [{ name: 'wind', title: 'wind' }], collapsed: false, autoHide: true, atStart: true, autoHideKeys: true,
    moving: false, hiddenAll: false,
  });
  assert.equal(P.extras({ at_start: false }).atStart, false);
});

test('the eye: a repeat on one row within 250 ms asks nothing, another row is its own', () => {
  const times = {};
  const on = { name: 'relative', real: 'on' };
  const waiting = { name: 'fuel', real: 'hidden_all' };
  assert.equal(P.clickWant(on, times, 1000), false);
  assert.equal(P.clickWant(waiting, times, 1100), true);
  assert.equal(P.clickWant(on, times, 1249), null);
  assert.equal(P.clickWant(on, times, 1250), false, 'a click 250 ms later counts');
  assert.equal(P.eyeAction({ real: 'waiting', enabled: true }), 'menu');
  assert.equal(P.eyeAction({ real: 'waiting', enabled: false }), 'set');
  assert.equal(P.eyeAction({ real: 'on', enabled: true }), 'set');
});

test('a panel_set answer lands in the drawn rows; null waits for the next poll', () => {
  const rows = () => [{ name: 'fuel', enabled: true, shown: true, real: 'on' }, { name: 'wind', enabled: false, shown: false, real: 'off' }];
  assert.deepEqual(P.setShown(rows(), 'fuel', false)[0], { name: 'fuel', enabled: false, shown: false, real: 'off' });
  assert.deepEqual(P.setShown(rows(), 'wind', true)[1], { name: 'wind', enabled: true, shown: false, real: 'off' });
  assert.deepEqual(P.setShown(rows(), 'fuel', null), rows());
});

test('Show now turns on only the switch behind the reason, keeping the rest', () => {
  const row = { name: 'relative', real: 'waiting', why: 'this is a Race session and Show in Race is off' };
  assert.deepEqual(P.showNow(row), { section: 'relative', key: 'show_race', name: 'relative' });
  assert.equal(P.showNow(Object.assign({}, row, { name: 'chat' })), null, 'no When-to-show section');
  assert.equal(P.showNow(Object.assign({}, row, { why: 'no session' })), null, 'no switch to turn on');
  const section = { rows: 5, features: { show_race: false, visible: true } };
  const on = P.withSwitchOn(section, 'show_race');
  assert.deepEqual(on, { rows: 5, features: { show_race: true, visible: true } });
  assert.equal(section.features.show_race, false, 'the read section is left as it was');
  assert.equal(P.withSwitchOn(on, 'show_race'), null, 'already on');
  assert.equal(P.withSwitchOn(section, 'rows'), null, 'not a switch');
  assert.deepEqual(P.withSwitchOn({}, 'visible'), { features: { visible: true } });
});

test('auto hide waits 5 s and never while the pointer is over the panel', () => {
  assert.equal(P.shouldHide(0, 4999, false), false);
  assert.equal(P.shouldHide(0, 5000, false), true);
  assert.equal(P.shouldHide(0, 60000, true), false);
});

test('row order moves and the group move switch', () => {
  const names = ['relative', 'fuel', 'wind', 'flag'];
  assert.deepEqual(P.moved(names, 'relative', 2), ['fuel', 'wind', 'relative', 'flag']);
  assert.deepEqual(P.moved(names, 'flag', -3), ['flag', 'relative', 'fuel', 'wind']);
  assert.deepEqual(P.moved(names, 'fuel', 99), ['relative', 'wind', 'flag', 'fuel']);
  assert.deepEqual(P.moved(names, 'chat', 0), names);
  assert.equal(P.groupMoveWant({ group: true, groupMove: true }), false);
  assert.equal(P.groupMoveWant({ group: true, groupMove: false }), true);
  assert.equal(P.groupMoveWant({ name: 'fuel' }), null);
  assert.notEqual(P.sig({ a: 1 }), P.sig({ a: 2 }));
});
