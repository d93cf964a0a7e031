'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'radio/radio_features.js'));
const L = require(path.join(UI, 'radio/radio_logic.js'));

const CARS = [
  { idx: 1, number: '11', name: 'Me Myself', team_name: 'Me Myself', class_name: 'GT3', class_color: '#33CEFF' },
  { idx: 2, number: '22', name: 'Ann Lee', team_name: 'Lee Motorsport', class_name: 'GT3', class_color: '#33CEFF' },
  { idx: 3, number: '33', name: 'Bo Berg', team_name: 'Bo Berg', class_name: 'GTP', class_color: '#FFDA59' },
  { idx: 0, number: '0', name: 'Pace Car', team_name: 'Officials', is_pace_car: true }
];
function frame(t, talker, radio, session) {
  return { type: 'frame', t, player_idx: 1, player_mode: 'in_car', cars: CARS,
    session: Object.assign({ session_id: 1, session_num: 0, change: 0, session_type: 'Race' }, session),
    radio: Object.assign({ talker_idx: talker, channel: '@ALL', talker_admin: false, talker_spectator: false }, radio) };
}

// Frames [t, talker, radio, session] through one memory; the state after the last.
function play(steps, opts) {
  const m = L.tracker();
  for (const [t, who, radio, session] of steps) m.feed(frame(t, who, radio, session), Object.assign({ hold_s: 1.5, forget_s: 60 }, opts));
  return m.state();
}
const talk = (idx, from, to) => {
  const out = [];
  for (let t = from; t <= to + 1e-9; t += 0.5) out.push([t, idx]);
  return out;
};
const summary = (s) => [s.current ? s.current.idx + '@' + s.current.since : '-', s.last.map((e) => e.idx + '@' + e.when).join(',')];

test('the talker memory: hold, the next talker, the list, forget and a jump back', () => {
  const cases = [
    ['a 1.0 s pause keeps one timer', [...talk(2, 10, 12), ...talk(-1, 12.5, 13), ...talk(2, 13.5, 15)], {}, ['2@10', '']],
    ['a pause longer than the hold retires at the last-seen time', [...talk(2, 10, 12), ...talk(-1, 12.5, 14)], {}, ['-', '2@12']],
    ['a second talker replaces the first at once', [...talk(2, 10, 12), [12.5, 3]], {}, ['3@12.5', '2@12.5']],
    ['the same talker twice is once in the list, at the head',
      [...talk(2, 10, 11), ...talk(3, 11.5, 12), ...talk(2, 12.5, 13), ...talk(-1, 13.5, 16)], {}, ['-', '2@13,3@12.5']],
    ['at most three', [[1, 2], [2, 3], [3, 0], [4, 2], [5, 3], [6, -1], [9, -1]], {}, ['-', '3@5,2@5,0@4']],
    ['an entry older than 60 s goes', [...talk(2, 10, 11), [70, -1], [71.5, -1]], {}, ['-', '']],
    ['kept up to 60 s', [...talk(2, 10, 11), [70, -1], [71, -1]], {}, ['-', '2@11']],
    ['a replay jump back clears it', [...talk(2, 10, 11), [20, -1], [18.9, -1]], {}, ['-', '']],
    ['a step back of 1 s or less does not', [...talk(2, 10, 11), [20, -1], [19, -1]], {}, ['-', '2@11']],
    ['a new session clears it', [...talk(2, 10, 11), [20, -1], [21, -1, {}, { session_num: 2 }]], {}, ['-', '']],
    ['my own transmission is nobody', talk(1, 10, 12), {}, ['-', '']],
    ['unless show_me', talk(1, 10, 12), { show_me: true }, ['1@10', '']],
    ['hold 0 retires at the next silent frame', [[10, 2], [10.5, -1]], { hold_s: 0 }, ['-', '2@10']]
  ];
  for (const [name, steps, opts, want] of cases) assert.deepEqual(summary(play(steps, opts)), want, name);
});

test('the person: Race Control, a spotter, names, team and class', () => {
  const F0 = F.normalize({}).features;
  const info = (idx, radio) => L.infoOf(frame(5, idx, radio), idx);
  const cases = [
    // idx, radio, switches, badge, name, team, class, tag
    [0, {}, {}, 'RC', 'Race Control', '', '', 'RACE CONTROL'],
    [0, {}, { show_rc: false }, '#0', 'Race Control', '', '', ''],
    [2, { channel: '@RACECONTROL' }, {}, 'RC', 'Ann Lee', 'Lee Motorsport', '', 'RACE CONTROL'],
    [2, { channel: 'my race control' }, {}, 'RC', 'Ann Lee', 'Lee Motorsport', '', 'RACE CONTROL'],
    [2, { talker_admin: true }, {}, 'RC', 'Ann Lee', 'Lee Motorsport', '', 'RACE CONTROL'],
    [3, { talker_spectator: true }, {}, 'SP', 'Bo Berg', '', '', 'SPOTTER'],
    [3, {}, { show_class: true }, '#33', 'Bo Berg', '', 'GTP', ''],
    [2, {}, { show_team: false }, '#22', 'Ann Lee', '', '', ''],
    [9, {}, {}, '#9', 'Car #9', '', '', '']
  ];
  for (const [idx, radio, sw, badge, name, team, cls, tag] of cases) {
    const p = L.person(info(idx, radio), Object.assign({}, F0, sw));
    assert.deepEqual([p.badge, p.name, p.team, p.cls, p.tag], [badge, name, team, cls, tag], `${idx} ${JSON.stringify(radio)}`);
  }
  assert.equal(L.person(info(3, {}), F0).color, '#FFDA59');
  // Names from the feed stay text: nothing is read as markup.
  assert.equal(L.person({ number: '5', name: '<b>x</b>' }, F0).name, '<b>x</b>');
});

test('channel names', () => {
  const cases = [['@ALL', 'All drivers'], ['@team', 'Team'], ['@ADMIN', 'Admin'], ['@RaceControl', 'Race Control'],
    ['@PRIVATE', 'Private'], ['@Class GT3', 'Class GT3'], ['', ''], [undefined, '']];
  for (const [ch, want] of cases) assert.equal(L.channelName(ch), want, String(ch));
});

test('the view: talking, idle, the timer, "ago", Hide when idle and no radio data', () => {
  const st = (features, more) => F.normalize(Object.assign({ features: features || {} }, more));
  const m = L.tracker();
  const steps = [...talk(3, 0, 2), ...talk(-1, 2.5, 5), ...talk(2, 5.5, 70)];
  for (const [t, who] of steps) m.feed(frame(t, who), { hold_s: 1.5, forget_s: 300 });
  const v = L.compute(frame(70, 2), st(), { mem: m.state() });
  assert.deepEqual([v.state, v.timer, v.channel, v.talker.name, v.last.map((p) => p.name + ' ' + p.ago)],
    ['talking', '1:04', 'All drivers', 'Ann Lee', ['Bo Berg 68 s ago']]);
  assert.deepEqual(L.compute(frame(70, 2), st({}, { last_count: 1 }), { mem: m.state() }).last.length, 1);
  assert.deepEqual(L.compute(frame(70, 2), st({ show_last: false, show_timer: false }), { mem: m.state() }).last, []);
  const idle = L.compute(frame(1, -1, { channel: '@TEAM' }), st({ hide_idle: true }), { mem: L.tracker().state() });
  assert.deepEqual([idle.visible, idle.state, idle.channel, idle.hiddenIdle], [true, 'idle', 'Team', true]);
  const hidden = [
    [Object.assign(frame(1, 2), { radio: undefined }), st(), 'no radio data'],
    [null, st(), 'no radio data'],
    [frame(1, 2), st({ visible: false }), 'the Visible switch is off'],
    [Object.assign(frame(1, 2), { player_mode: 'spectating' }), st(), 'you are spectating and Show while spectating is off']
  ];
  for (const [f, s, why] of hidden) assert.deepEqual([L.compute(f, s, {}).visible, L.compute(f, s, {}).why], [false, why], why);
  // Out of the car it still shows.
  assert.equal(L.compute(Object.assign(frame(1, 2), { player_mode: 'out_of_car' }), st(), {}).visible, true);
  assert.deepEqual([L.timer(0), L.timer(59.9), L.timer(600), L.ago(4.99)], ['0:00', '0:59', '10:00', '4 s ago']);
});
