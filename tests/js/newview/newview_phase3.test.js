'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const P3 = require(path.join(__dirname, '..', '..', '..', 'ui', 'newview/newview_phase3.js'));

const row = (extra) => ({ overlays: [Object.assign({ name: 'relative', enabled: true, real: 'waiting', why: '' }, extra)] });
const race = { type: 'frame', session: { session_type: 'Race' }, player_mode: 'in_car' };

test('the overlay panel line says what the panel says of the overlay', () => {
  const cases = [
    // [model, ctx, head, show-now switch]
    [{ overlays: [] }, {}, 'Waiting for iRacing', null],
    [null, {}, 'Waiting for iRacing', null],
    [row({ real: 'off' }), {}, 'Off', null],
    [row({ enabled: false }), {}, 'Off', null],
    [row({ real: 'on' }), { frame: race, follows: true }, 'Shown now in the car (app rule)', null],
    [row({ real: 'on' }), { frame: Object.assign({}, race, { player_mode: 'out_of_car' }) }, 'Shown now not in the car (custom)', null],
    [Object.assign(row({ real: 'on' }), { hidden_all: true }), {}, 'Hidden now: Hide all is on', null],
    [row({ real: 'hidden_all' }), {}, 'Hidden now: Hide all is on', null],
    [row({ why: 'the Visible switch is off' }), {}, 'Hidden now: Visible is off', 'visible'],
    [row({ why: 'no iRacing session yet: nothing is drawn until a session starts' }), {}, 'Waiting for iRacing', null],
    [row({ why: 'not near the pits' }), {}, 'Hidden now: not near the pits', null],
    [row({ why: 'you are not in a car' }), { follows: true }, 'Hidden now not in the car (app rule)', null],
    [row({ why: 'this is a Race session and Show in Race is off' }), { frame: race, follows: false },
      'Hidden now in the car (custom)', 'show_race'],
    [row({ name: 'chat', why: 'this is a Race session and Show in Race is off' }), {}, 'Hidden now (custom)', null],
  ];
  for (const [model, ctx, head, key] of cases) {
    const l = P3.line(model, model && model.overlays[0] ? model.overlays[0].name : 'relative', ctx);
    assert.equal(l.head, head, JSON.stringify([model, ctx]));
    assert.equal(l.showNow ? l.showNow.key : null, key, 'show now: ' + JSON.stringify(model));
  }
  assert.equal(P3.text(row({ real: 'off' }), 'relative', {}), 'Overlay Panel \u00b7 Off');
});
