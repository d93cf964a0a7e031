'use strict';
// The 16:9 page's layout slots with live content: a content-box slot over the dock
// drawn from the page's tracker, the boxes' own background opacity, and the kinds the
// page's tracker is asked to serve.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
for (const m of ['relative/relative_features.js', 'relative/relative_logic.js', 'standings/standings_features.js',
  'standings/standings_logic.js', 'wind/wind_chip.js', 'stream/stream_layout.js']) require(path.join(UI, m));
const L = require(path.join(UI, 'stream/stream_logic.js'));
const CB = require(path.join(UI, 'stream/stream_content_box.js'));
const V = require(path.join(UI, 'stream/stream_view.js'));

function car(idx, pct) {
  return { idx, position: idx + 1, class_position: idx + 1, class_id: 1, class_name: 'GT3', lap_dist_pct: pct,
    est_time_s: pct * 100, est_lap_s: 100, pit_status: 'track', lap: 5, completed_laps: 4, name: 'Ana Driver' + idx,
    number: String(10 + idx) };
}
const FRAME = { type: 'frame', t: 50, player_idx: 1, player_mode: 'in_car', cars: [car(0, 0.52), car(1, 0.5), car(2, 0.48)],
  session: { session_type: 'Race', session_id: 1, session_num: 1, state: 'racing' } };

const entry = (...boxes) => ({ split: boxes.length, boxes: boxes.map((b) => (typeof b === 'string' ? { el: b } : b)) });
const section = (dock, more) => Object.assign({ regions: { classic: { dock } } }, more);

// The content-box module with its views standing in: each says which tracker context it
// was built from; a wind box has nothing to show.
function withViews(fn) {
  const real = CB.view;
  const asked = [];
  CB.view = (kind, box, ctx) => {
    asked.push([kind, box]);
    if (kind === 'wind') return { waiting: true };
    return { kind, v: { fed: ctx.fed, frame: !!ctx.frame }, colors: {}, label: kind === 'datablock' ? 'Car \u00b7 Speed' : undefined };
  };
  globalThis.OmbrikContentBox = CB;
  try {
    return fn(asked);
  } finally {
    CB.view = real;
    delete globalThis.OmbrikContentBox;
  }
}

const run = (f, st, ctx) => L.compute(f, st, Object.assign({ now: 0, msWithout: 0, relMem: {}, content: { fed: 'tracker' },
  colors: { panel: '#203040', bg: '#000000' }, theme: {} }, ctx));

test('content-box slots over the dock draw their overlay from the page tracker, titled as boxes, while live', () => {
  withViews((asked) => {
    const st = section(entry('relative', 'trackmap', 'datablock'));
    const slots = (v) => v.slots.map((s) => (s.cb ? [s.cb.kind, s.cb.title, s.cb.sub, s.cb.slot || '', s.cb.v.fed] : 'waiting'));
    const rows = [
      // [what, frame, section, context, slots]
      ['live: each slot drawn from the tracker; a Track Map keeps its own drawing id', FRAME, st, {},
        [['relative', 'Relative', 'Live', '', 'tracker'], ['trackmap', 'Track Map', 'Live', 'sl:dock:1', 'tracker'],
          ['datablock', 'Data Block', 'Speed', '', 'tracker']]],
      ['a slot whose overlay has nothing to show waits', FRAME, section(entry('wind', 'relative')), {},
        ['waiting', ['relative', 'Relative', 'Live', '', 'tracker']]],
      ['no car of the page: every slot waits', null, st, {}, ['waiting', 'waiting', 'waiting']],
    ];
    for (const [what, f, s, ctx, want] of rows) assert.deepEqual(slots(run(f, s, ctx)), want, what);
    // A slot's element has no saved box of its own.
    assert.deepEqual(asked.find((a) => a[0] === 'relative')[1], { kind: 'relative' });
  });
});

test('a box\'s own background opacity: the panel fill at that opacity, in the slot\'s own colour, under the glass cap', () => {
  withViews(() => {
    const rows = [
      // [what, theme, column box opacity, slot box, column box background, slot background]
      ['no opacity of its own keeps the page\'s', {}, null, { el: 'relative' }, undefined, undefined],
      ['the column box and the slot', {}, 25, { el: 'relative', bg_opacity: 40, colors: { bg: '#102030' } },
        'rgba(32,48,64,0.25)', 'rgba(16,32,48,0.4)'],
      ['a slot without a colour takes the panel\'s', {}, 0, { el: 'relative', bg_opacity: 100 }, 'rgba(32,48,64,0)',
        'rgba(32,48,64,1)'],
      ['the glass caps it', { glass_blur: true }, 90, { el: 'relative', bg_opacity: 80 }, 'rgba(32,48,64,0.6)',
        'rgba(32,48,64,0.6)'],
    ];
    for (const [what, theme, op, slot, colBg, slotBg] of rows) {
      const v = run(FRAME, section(entry(slot, 'trackmap'), { boxes: [{ kind: 'session', bg_opacity: op }], right_boxes: 1 }),
        { theme });
      assert.deepEqual([v.boxes[0].bg, v.slots[0].bg], [colBg, slotBg], what);
    }
  });
});

test('the page tracker serves the content kinds of the column\'s shown boxes and of the Classic look\'s slots', () => {
  const cols = { boxes: [{ kind: 'relative' }, { kind: 'session' }, { kind: 'chat' }], right_boxes: 2 };
  const dock = { regions: { classic: { dock: entry('trackmap', 'relative', 'gforce') } } };
  const rows = [
    // [what, section, kinds]
    ['boxes only', cols, ['relative']],
    ['boxes and slots, each kind once', Object.assign({}, cols, dock), ['relative', 'trackmap', 'gforce']],
    ['a slot only', dock, ['trackmap', 'relative', 'gforce']],
    ['another look draws no slots', Object.assign({ layout: 'tv' }, cols, dock), ['relative']],
    ['the layer off', Object.assign({ layout_v2_enabled: false }, cols, dock), ['relative']],
    ['a page part in a slot is no content box', { regions: { classic: { dock: entry('raceinfo', 'flag') } } }, []],
  ];
  globalThis.OmbrikContentBox = CB;
  globalThis.StreamFeatures = require(path.join(UI, 'stream/stream_features.js'));
  try {
    for (const [what, s, want] of rows) assert.deepEqual(V.PAGE.contentKinds(JSON.parse(JSON.stringify(s))), want, what);
  } finally {
    delete globalThis.OmbrikContentBox;
  }
  // A Track Map in a slot keeps a persistent drawing, as in a box: no in-place updates then.
  assert.deepEqual([{ slots: [{ cb: { kind: 'trackmap' } }] }, { slots: [{ cb: { kind: 'relative' } }, { waiting: true }] },
    { boxes: [{ kind: 'blindspot' }] }].map(V.PAGE.trackMap), [true, false, true]);
});

// One slot builder for both pages: the TikTok page's strip split into content boxes reads
// the same titles and subtitles as the 16:9 dock, drawn in the vertical form.
test('a content-box slot on the TikTok page is titled as on the 16:9 page', () => {
  const TT = require(path.join(UI, 'stream/tiktok_session.js'));
  const TF = require(path.join(UI, 'stream/tiktok_features.js'));
  const real = CB.view;
  const forms = [];
  CB.view = (kind, box, ctx) => {
    forms.push(!!ctx.tiktok);
    return { kind, v: {}, colors: {} };
  };
  globalThis.OmbrikContentBox = CB;
  try {
    const heads = (slots) => slots.map((s) => (s.cb ? [s.cb.title, s.cb.sub] : 'waiting'));
    const want = [['Wind', 'On your car'], ['G-Force', 'Live']];
    assert.deepEqual(heads(run(FRAME, section(entry('wind', 'gforce'))).slots), want, '16:9 dock');
    const tt = TT.build(TF.normalize({ layout: 'classic', regions: { classic: { strip: entry('wind', 'gforce') } } }), {},
      { sample: true }).view;
    assert.deepEqual(heads(tt.slots.filter((s) => s.region === 'strip')), want, 'TikTok strip');
    assert.equal(forms.pop(), true, 'the TikTok slot in its vertical form');
  } finally {
    CB.view = real;
    delete globalThis.OmbrikContentBox;
  }
});
