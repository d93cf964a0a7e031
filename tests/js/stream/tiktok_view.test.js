'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const L = require(path.join(UI, 'stream/stream_layout.js'));
require(path.join(UI, 'stream/stream_content_box.js'));
const V = require(path.join(UI, 'stream/tiktok_view.js'));

const right = (...els) => ({ regions: { classic: { right: { split: els.length, boxes: els.map((el) => ({ el })) } } } });
const section = (more, raw) => Object.assign(L.fixSection('tiktok', { features: {} }, raw || {}), more);

test('the tracker serves the shown content boxes and the Classic layout slots; the gate reads their overlays', () => {
  const rows = [
    // [what, section, the tracker's kinds, the gate's sections]
    ['no box', section({}), [], ['relative', 'standings', 'telemetry']],
    ['only the boxes shown', section({ content_boxes: 1, cboxes: [{ kind: 'fuel' }, { kind: 'wind' }] }), ['fuel'],
      ['relative', 'standings', 'telemetry', 'fuel']],
    ['a slot\'s chat and wind', section({ layout: 'classic', content_boxes: 2, cboxes: [{ kind: 'battle' }, { kind: 'relative' }] },
      right('chat', 'wind')), ['battle', 'relative', 'chat', 'wind'], ['relative', 'standings', 'telemetry', 'battle']],
    ['no slot outside Classic', section({ layout: 'split' }, right('chat')), [], ['relative', 'standings', 'telemetry']],
    ['no slot with the layer off', section({ layout: 'classic', layout_v2_enabled: false }, right('chat')), [],
      ['relative', 'standings', 'telemetry']],
  ];
  for (const [what, st, kinds, gated] of rows) {
    assert.deepEqual(V.PAGE.contentKinds(st), kinds, what);
    assert.deepEqual(V.PAGE.gated(st), gated, what);
  }
});
