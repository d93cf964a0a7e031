'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
for (const m of ['runtime/fields_shared.js', 'runtime/fields_tier_0159.js', 'datablocks/datablocks_features.js',
  'datablocks/datablocks_logic.js', 'datablocks/datablocks_session.js']) require(path.join(UI, m));
const CB = require(path.join(UI, 'stream/stream_content_box.js'));

const LIVE = { type: 'frame', t: 5, player_idx: 0, player_mode: 'in_car', cars: [{ idx: 0, lap_dist_pct: 0.5 }],
  session: { session_id: 1, session_num: 0, state: 'racing', session_type: 'Race' } };

// A hosted family's session that says what it was built from.
function fakeSession(name) {
  const calls = [];
  globalThis[name] = {
    calls,
    build: (section, theme, o) => {
      calls.push({ section, o });
      return { view: { visible: true, show: true, lines: [{ text: 'hi' }], from: o.sample ? 'sample' : 'live', frame: o.frame },
        colors: {} };
    },
  };
  return calls;
}

const SESSIONS = { relative: 'RelativeSession', fuel: 'FuelSession', chat: 'ChatSession', battle: 'BattleSession',
  trackmap: 'TrackMapSession', rejoin: 'RejoinSession', pitdash: 'PitDashSession', heartrate: 'HeartRateSession' };

test('a preview box shows its overlay sample, never the live frame or the tracker data', () => {
  for (const [kind, name] of Object.entries(SESSIONS)) {
    const calls = fakeSession(name);
    const ctx = { frame: LIVE, sample: true, now: 9, sections: {}, chat: { messages: [{ seq: 1 }] }, track: { live: 1 }, pd: { live: 1 } };
    const v = CB.view(kind, {}, ctx);
    assert.equal(v.v.from, 'sample', kind);
    assert.equal(calls[0].o.frame, null, kind);
    assert.equal(calls[0].o.sample, kind === 'rejoin' ? 'hazard' : true, kind);
    const live = CB.view(kind, {}, Object.assign({}, ctx, { sample: false }));
    assert.equal(live.v.from, 'live', kind);
    assert.equal(calls[1].o.frame, LIVE, kind);
  }
});

test('a panel box draws with its place switches on and waits without a frame or with its own list all off', () => {
  const calls = fakeSession('RelativeSession');
  const sections = { relative: { features: { visible: false, show_in_car: false, num_driver_flag: true } } };
  CB.view('relative', {}, { frame: LIVE, sections });
  assert.deepEqual(calls[0].section.features,
    { visible: true, show_in_car: true, show_spotting: true, show_garage: true, show_spectating: true, num_driver_flag: true });
  // The desktop section is only read.
  assert.equal(sections.relative.features.visible, false);
  assert.deepEqual(CB.view('relative', {}, { frame: null, sections }), { waiting: true });
  globalThis.OmbrikBoxShow = { apply: (k, own, s) => s, empty: (k, own) => own.content.length === 0 };
  try {
    assert.deepEqual(CB.view('relative', { show_by_kind: { relative: { content: [] } } }, { frame: LIVE, sections }), { waiting: true });
    assert.equal(CB.view('relative', { show_by_kind: { relative: { content: ['pos'] } } }, { frame: LIVE, sections }).kind, 'relative');
  } finally {
    delete globalThis.OmbrikBoxShow;
  }
  // Not a content-box kind: nothing; a failing session: waiting, never an error.
  assert.equal(CB.view('standings', {}, { frame: LIVE }), null);
  globalThis.RelativeSession = { build: () => { throw new Error('boom'); } };
  assert.deepEqual(CB.view('relative', {}, { frame: LIVE, sections }), { waiting: true });
});

test('a Data Block box: a deleted block shows the gone text and keeps its id; restored, it shows again', () => {
  const blocks = [{ id: 'spd', field: 'speed' }, { id: 'gear1', field: 'gear', shown: false }];
  const box = { kind: 'datablock', block_id: 'gear1' };
  const rows = [
    // [blocks in the section, shown block id or the empty text]
    [blocks, 'gear1'],
    [blocks.slice(0, 1), CB.EMPTY.gone],
    [blocks, 'gear1'],
  ];
  for (const [list, want] of rows) {
    const v = CB.view('datablock', box, { frame: LIVE, sections: { datablocks: { blocks: list } } });
    assert.equal(v.empty || v.v.id, want);
    assert.equal(box.block_id, 'gear1');
  }
  const shown = CB.view('datablock', box, { frame: LIVE, sections: { datablocks: { blocks } } });
  assert.deepEqual([shown.label, shown.rect], ['Gear', { w: 150, h: 58 }]);
  // A picked field wins over the block; no block named: the first.
  assert.equal(CB.view('datablock', { block_id: 'gear1', field: 'speed' }, { frame: LIVE, sections: { datablocks: { blocks } } }).label,
    'Speed');
  assert.equal(CB.view('datablock', {}, { frame: LIVE, sections: { datablocks: { blocks } } }).v.id, 'spd');
  assert.deepEqual(CB.blockList({ blocks }), [{ block: 'spd', label: 'Speed' }, { block: 'gear1', label: 'Gear (hidden)' }]);
});
