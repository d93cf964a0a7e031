'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const R = require(path.join(__dirname, '..', '..', '..', 'ui', 'stream', 'stream_render.js'));

test('dock texts written in place: only when nothing but the dock\'s texts changed', () => {
  const car = (idx, side, lane, name, gap, tone) => ({ side, idx, pos: 'P' + idx, name, flag: 'nl', gap, tone, lane });
  const dock = {
    waiting: false, pos: 'P5 / 10', cls: 'GT3', clsTok: 'cls_2', clsColor: '', label: 'Race', perSide: 1,
    flag: { key: 'green', label: 'Green', art: 'green', flash: false },
    pills: [{ id: 'laps', label: 'Laps', value: '11.2' }, { id: 'wind', label: 'Wind', value: '12 km/h', title: 'From the north' },
      { id: 'weather', label: '', value: 'Dry', tone: 'dry' }],
    line: { kind: 'pit', call: null, title: 'Box', detail: '', segs: [{ label: 'Pit by', value: 'Lap 20', cls: 'pit' }],
      tip: 'stop once', short: 'L20' },
    cars: [car(4, 'ahead', 'Ahead \u00b7 P4', 'K. Watanabe', '-2.2', ''), car(5, 'me', 'You \u00b7 P5', 'S. Carter', '', ''),
      car(6, 'behind', 'Behind \u00b7 P6', 'L. Moreau', '+2.1', 'slower')],
    ir: { text: '+12', dir: 'up' }
  };
  const slice = (d) => [{ x: 0, y: 900, w: 1400, h: 120 }, { x: 1412, y: 900, w: 160, h: 120 }, 'live', d,
    ['lane', 'name', 'gap'], null];
  const was = slice(dock);
  const edit = (fn) => { const s = JSON.parse(JSON.stringify(was)); fn(s[3], s); return s; };
  const rows = [
    // [what changed, the new slice, written in place]
    ['nothing', edit(() => {}), true],
    ['the gap ahead', edit((d) => { d.cars[0].gap = '-1.9'; }), true],
    ['a fuel value and the pit lap', edit((d) => { d.pills[0].value = '10.9'; d.line.segs[0].value = 'Lap 19'; }), true],
    ['your place, the lanes\' places and the iR', edit((d) => {
      d.pos = 'P4 / 10';
      d.cars[0].pos = 'P3';
      d.cars[0].lane = 'Ahead \u00b7 P3';
      d.ir.text = '+14';
    }), true],
    ['a tooltip and the flag\'s words', edit((d) => { d.pills[1].title = 'From the west'; d.flag.label = 'Green flag'; }), true],
    ['a driver change in the car ahead', edit((d) => { d.cars[0].name = 'A much longer driver name'; }), true],
    ['what the pit line does not draw', edit((d) => { d.line.tip = 'stop twice'; d.line.short = 'L19'; }), true],
    ['a gap emptied', edit((d) => { d.cars[2].gap = ''; }), false],
    ['a pill\'s unit given where there was none', edit((d) => { d.pills[0].unit = 'L'; }), false],
    ['a gap\'s tone', edit((d) => { d.cars[2].tone = 'faster'; }), false],
    ['another car ahead', edit((d) => { d.cars[0].idx = 3; }), false],
    ['a penalty', edit((d) => { d.cars[0].penalty = 'black'; }), false],
    ['the flag', edit((d) => { d.flag.key = 'yellow'; d.flag.art = 'yellow'; }), false],
    ['a pill more', edit((d) => { d.pills.push({ id: 'sof', label: 'SOF', value: '2.5k' }); }), false],
    ['the iR\'s direction', edit((d) => { d.ir.dir = 'down'; d.ir.text = '-3'; }), false],
    ['the class colour', edit((d) => { d.clsTok = 'cls_1'; }), false],
    ['the columns', edit((d, s) => { s[4] = ['lane', 'name']; }), false],
    ['the dock\'s width', edit((d, s) => { s[0].w = 1200; }), false],
    ['now waiting', edit((d) => { d.waiting = true; }), false],
    ['the session idle', edit((d, s) => { s[2] = 'idle'; }), false],
  ];
  for (const [what, next, inPlace] of rows) {
    assert.equal(typeof R.dockTexts(was, next) === 'function', inPlace, what);
  }
});
