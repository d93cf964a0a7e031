'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const G = require(path.join(UI, 'stream', 'stream_gate.js'));

function frame(more) {
  return Object.assign({ type: 'frame', player_mode: 'in_car', session: { session_type: 'Race' } }, more);
}

test('a kind follows its desktop overlay\'s rule, Visible forced on, out of the car is not now', () => {
  const race = frame();
  const rows = [
    // [kind, frame, sections, page switches, shown]
    ['relative', race, { relative: { features: { visible: false } } }, {}, true],
    ['relative', race, { relative: { features: { show_race: false } } }, {}, false],
    ['dock', race, { relative: { features: { show_race: false } } }, {}, false],
    ['standings_panel', race, { standings: { features: { show_in_car: false } } }, {}, false],
    ['standings', race, { relative: { features: { show_in_car: false } } }, {}, true],
    ['datablock', race, { datablocks: { features: { show_race: false } } }, {}, false],
    ['tm_inputs', race, { telemetry: { features: { show_race: false } } }, {}, false],
    ['fuel', frame({ player_mode: 'out_of_car' }), {}, {}, false],
    ['fuel', frame({ player_mode: 'spectating' }), {}, {}, false],
    ['fuel', frame({ player_mode: 'spectating' }), { fuel: { features: { show_spectating: true } } }, {}, true],
    ['trackmap', null, {}, {}, false],
    // Never gated.
    ['chat', null, {}, {}, true],
    ['message', frame({ player_mode: 'out_of_car' }), {}, {}, true],
    ['sponsors', null, {}, {}, true],
    // The page's own boxes use the page's switches.
    ['session', race, { relative: { features: { show_race: false } } }, { show_race: false }, false],
    ['laps', race, { relative: { features: { show_race: false } } }, {}, true],
  ];
  for (const [kind, f, sections, page, shown] of rows) {
    const why = G.why(kind, f, sections, page);
    assert.equal(why === '', shown, kind + ' ' + JSON.stringify(sections) + ': ' + why);
  }
});

test('the gate is off in the preview, with sample data, in move mode and without sections', () => {
  const rows = [
    [{ sections: {} }, true],
    [{ sections: {}, preview: true }, false],
    [{ sections: {}, sample: true }, false],
    [{ sections: {}, editing: true }, false],
    [{}, false],
    [null, false],
  ];
  for (const [ctx, on] of rows) assert.equal(G.active(ctx), on, JSON.stringify(ctx));
});

test('a reason counts after 300 ms on the same key; the first good frame clears it', () => {
  const rows = [
    // [steps of [ms, reason], what each step gives]
    [[[0, 'x'], [299, 'x'], [300, 'x'], [900, 'x']], ['', '', 'x', 'x']],
    // One good frame starts the hold again.
    [[[0, 'x'], [250, ''], [400, 'x'], [650, 'x'], [700, 'x']], ['', '', '', '', 'x']],
    // A gated box comes back on the first good frame.
    [[[0, 'x'], [500, 'x'], [510, ''], [520, 'x']], ['', 'x', '', '']],
    // Another reason that keeps it not now does not restart the hold.
    [[[0, 'x'], [200, 'y'], [300, 'y']], ['', '', 'y']],
  ];
  for (const [steps, want] of rows) {
    const mem = {};
    const got = steps.map(([t, why]) => G.hold(mem, 'so:box0', why, t));
    assert.deepEqual(got, want, JSON.stringify(steps));
  }
  const mem = {};
  G.hold(mem, 'so:box0', 'x', 0);
  assert.equal(G.hold(mem, 'so:box1', 'x', 400), '', 'each box key holds on its own');
  assert.equal(G.hold(mem, 'so:box0', 'x', 400), 'x');
});

test('no data: hide unless wait', () => {
  assert.deepEqual(['wait', 'hide', 'Wait', undefined, 3].map(G.noData), ['wait', 'hide', 'hide', 'hide', 'hide']);
});
