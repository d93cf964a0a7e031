'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const T = require(path.join(UI, 'table/table_session.js'));

// A builder over a counting normalise and a logic that hands back what it was given.
function counted() {
  const calls = { normalize: 0 };
  const build = T.builder((raw) => { calls.normalize += 1; return { rows: raw.rows || 3 }; },
    (frame, st, ctx) => ({ rows: st.rows, units: ctx.units, t: frame && frame.t }), () => null, () => ({}));
  return { calls, build };
}

test('frames of one section and theme apply them once and hand the same colours', () => {
  const { calls, build } = counted();
  const section = { rows: 5 };
  const theme = { units: 'imperial' };
  const first = build(section, theme, { frame: { t: 1 } });
  const later = [2, 3, 4].map((t) => build(section, Object.assign({}, theme), { frame: { t } }));
  assert.equal(calls.normalize, 1, 'normalised once');
  for (const r of later) {
    assert.equal(r.colors, first.colors, 'the same colours object');
    assert.equal(r.hash, first.hash);
  }
  assert.deepEqual(later[2].view, { rows: 5, units: 'imperial', t: 4 });
});

test('a new section or another theme value is applied again', () => {
  const { calls, build } = counted();
  const section = { rows: 5 };
  const a = build(section, { units: 'metric' }, { frame: null });
  const cases = [
    ['a new section', [{ rows: 7 }, { units: 'metric' }], { rows: 7, units: 'metric' }],
    ['other units', [{ rows: 7 }, { units: 'imperial' }], { rows: 7, units: 'imperial' }]
  ];
  let n = 1;
  const sections = {};
  for (const [name, [st, th], want] of cases) {
    const key = JSON.stringify(st);
    const sec = sections[key] || (sections[key] = st);
    const r = build(sec, th, { frame: null });
    n += 1;
    assert.equal(calls.normalize, n, name);
    assert.deepEqual({ rows: r.view.rows, units: r.view.units }, want, name);
    assert.notEqual(r.hash, a.hash, name);
  }
});
