'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const Render = require(path.join(__dirname, '..', '..', '..', 'ui', 'ask_engineer', 'ask_engineer_render.js'));

// The level bar as drawn, with every touch of it counted: a node looked up, a style read
// or written, a class or a text set.
function meter() {
  const touches = [];
  const part = (name) => ({
    style: new Proxy({}, {
      get: (t, k) => { touches.push('read ' + name + '.' + String(k)); return t[k]; },
      set: (t, k, v) => { touches.push('write ' + name + '.' + String(k)); t[k] = v; return true; },
    }),
    set textContent(v) { touches.push('text ' + name); this._t = v; },
    get textContent() { return this._t; },
  });
  const parts = { '.ae-lvl-fill': part('fill'), '.ae-lvl-peak': part('peak'), '.ae-lvl-text': part('text') };
  let cls = '';
  const attrs = {};
  const bar = {
    getAttribute: (k) => (k in attrs ? attrs[k] : null),
    setAttribute: (k, v) => { touches.push('attr ' + k); attrs[k] = String(v); },
    get className() { return cls; },
    set className(v) { touches.push('class'); cls = v; },
    querySelector: (sel) => { touches.push('find ' + sel); return parts[sel] || null; },
  };
  const host = { querySelector: (sel) => (sel === '.ae-level' ? bar : null) };
  return { host, touches, parts };
}

test('the level meter touches nothing for a level it already shows', () => {
  const m = meter();
  const loud = { width: 80, peak: 90, zone: 'good', text: '-12 dB' };
  Render.level(m.host, loud);
  assert.equal(m.parts['.ae-lvl-fill'].style.width, '80%');
  m.touches.length = 0;
  Render.level(m.host, Object.assign({}, loud));
  assert.deepEqual(m.touches, [], 'the same level again');
  Render.level(m.host, { width: 81, peak: 90, zone: 'good', text: '-12 dB' });
  assert.ok(m.touches.includes('write fill.width'), 'a new level is painted');
  assert.ok(!m.touches.includes('write peak.left') && !m.touches.includes('text text'), 'only what changed');
});
