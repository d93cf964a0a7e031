'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
// The hosted families the page loads by script tags before its own modules.
for (const m of ['relative/relative_features.js', 'relative/relative_logic.js', 'standings/standings_features.js',
  'standings/standings_logic.js', 'wind/wind_chip.js']) require(path.join(UI, m));
const L = require(path.join(UI, 'stream/stream_logic.js'));
const Flags = require(path.join(UI, 'runtime/flags_shared.js'));

// Seven cars of one class round a 100 s lap, yours (idx 3) in the middle, place = idx + 1.
function car(idx, pct, extra) {
  return Object.assign({
    idx, position: idx + 1, class_position: idx + 1, class_id: 1, class_name: 'GT3', lap_dist_pct: pct,
    est_time_s: pct * 100, est_lap_s: 100, ref_lap_s: 100, pit_status: 'track', lap: 5, completed_laps: 4,
    name: 'Ana Driver' + idx, number: String(10 + idx), country: 'se', last_lap_s: 101.25, best_lap_s: 100.5 + idx / 10,
    incident_count: 2,
  }, extra);
}
const PCTS = [0.56, 0.54, 0.52, 0.5, 0.48, 0.46, 0.44];

function frame(extra, session) {
  return Object.assign({
    type: 'frame', t: 50, player_idx: 3, cam_car_idx: 5, player_mode: 'in_car',
    session: Object.assign({
      session_type: 'Race', session_id: 1, session_num: 1, state: 'racing', laps_total: 20, sof: 1850,
      track_temp_c: 30.4, air_temp_c: 21.6, track_wetness: 1,
    }, session),
    cars: PCTS.map((p, i) => car(i, p)),
    fuel: { level_l: 30, tank_l: 60, laps_used_l: [3, 3, 3], est_per_lap_l: 3, my_progress: 4.5, my_lap_s: 100 },
  }, extra);
}

const run = (f, st, ctx) => L.compute(f, st || {}, Object.assign({ now: 0, msWithout: 0, relMem: {} }, ctx));
const boxOf = (v, kind) => v.boxes.find((b) => b.kind === kind);
const itemsOf = (v, kind) => boxOf(v, kind).items.map((i) => [i.label, i.value]);
const sides = (v) => v.dock.cars.map((c) => c.side);

test('which view: forced modes win, idle only after the telemetry was gone long enough', () => {
  const rows = [
    // [section, frame, ms without telemetry, view]
    [{}, null, 0, 'waiting'],
    [{}, null, 7999, 'waiting'],
    [{}, null, 8000, 'idle'],
    [{ idle_after_s: 2 }, null, 2000, 'idle'],
    [{}, frame(), 60000, 'race'],
    [{}, frame({}, { session_type: 'Open Qualify' }), 0, 'qualy'],
    [{}, frame({ player_mode: 'spectating' }), 0, 'spectate'],
    [{}, frame({ player_mode: 'spectating', cam_car_idx: 99 }), 0, 'waiting'],
    [{}, frame({ player_idx: 0, cars: [car(0, 0.5, { is_pace_car: true })] }), 0, 'waiting'],
    [{}, frame({ player_mode: 'out_of_car' }), 0, 'waiting'],
    [{ mode: 'idle' }, frame(), 0, 'idle'],
    [{ mode: 'qualy' }, frame(), 0, 'qualy'],
    [{ mode: 'party' }, frame(), 0, 'race'],
  ];
  for (const [st, f, ms, want] of rows) assert.equal(L.stateOf(st, f, ms), want, JSON.stringify([st, f && f.player_mode, ms]));
});

test('no telemetry: every box and the dock wait, then the promo, then live again', () => {
  const waiting = run(null, {}, { msWithout: 500 });
  assert.deepEqual([waiting.state, waiting.pill, waiting.dock.waiting], ['waiting', 'WAITING', true]);
  assert.equal(waiting.boxes.length, 3);
  assert.ok(waiting.boxes.every((b) => b.waiting && !b.items && !b.standings));

  const idle = run(null, { promo_message: 'Back at 8' }, { msWithout: 8000 });
  assert.deepEqual([idle.state, idle.pill, idle.boxes.length, idle.dock.promo], ['idle', 'IDLE', 0, true]);
  assert.deepEqual(idle.promo.cards.map((c) => c.kind), ['follow', 'message']);

  const live = run(frame(), { promo_message: 'Back at 8' }, { msWithout: 8000 });
  assert.deepEqual([live.state, live.pill, live.dock.waiting], ['live', 'LIVE', false]);
  assert.ok(live.boxes.every((b) => !b.waiting));
  // A forced race without a car is no race to show.
  const forced = run(null, { mode: 'race' });
  assert.deepEqual([forced.state, forced.pill, forced.dock.waiting], ['waiting', 'WAITING', true]);
});

test('the column: 259 / 129 / 129 by weight, and each box its own size within its room', () => {
  const col = L.geom('16x9', 100).column;
  const rects = (kinds, sizes) => L.boxRects(col, kinds.map((kind) => ({ kind })), sizes).map((r) => [r.x, r.y, r.w, r.h]);
  assert.deepEqual(rects(['standings', 'session', 'laps']), [[1536, 299, 368, 259], [1536, 570, 368, 129], [1536, 711, 368, 129]]);
  assert.deepEqual(rects(['session', 'laps', 'card']), [[1536, 299, 368, 172], [1536, 483, 368, 172], [1536, 667, 368, 173]]);
  assert.deepEqual(rects(['chat', 'card']), [[1536, 299, 368, 353], [1536, 664, 368, 176]]);
  assert.deepEqual(rects(['card']), [[1536, 299, 368, 541]]);

  const sized = L.boxRects(col, [{ kind: 'standings' }, { kind: 'session' }, { kind: 'laps' }],
    { box1: { h: 50, w: 50 }, box2: { h: 150, w: 150 }, box3: { h: 20 } });
  assert.deepEqual(sized.map((r) => [r.x, r.y, r.w, r.h]), [[1720, 299, 184, 130], [1536, 570, 368, 129], [1536, 711, 368, 40]]);
  // What each box really got, for the settings page's "shown at" note.
  assert.deepEqual(sized.map((r) => r.shown), [{ w: 50, h: 50 }, { w: 100, h: 100 }, { w: 100, h: 31 }]);
  const narrow = L.boxRects(col, [{ kind: 'card' }], { box1: { w: 20 } });
  assert.deepEqual([narrow[0].x, narrow[0].w], [1720, 184]);
});

test('the dock: cars per side by the dock width, lanes with the nearest words', () => {
  const rows = [
    // [aspect, cars each side]
    ['16x9', 3], ['32x9', 3], ['4x3', 2], ['16x10', 2], ['9x16', 1],
  ];
  for (const [aspect, n] of rows) {
    const v = run(frame(), { aspect });
    assert.equal(v.dock.perSide, n, aspect);
    assert.deepEqual(sides(v), Array(n).fill('ahead').concat(['me'], Array(n).fill('behind')), aspect);
  }
  assert.deepEqual([1700, 1699, 1300, 1299].map(L.perSide), [3, 2, 2, 1]);
  const v = run(frame(), { aspect: '4x3' });
  assert.deepEqual(v.dock.cars.map((c) => c.lane), ['P2', 'Ahead \u00b7 P3', 'You \u00b7 P4', 'Behind \u00b7 P5', 'P6']);
  assert.equal(v.dock.cars[2].gap, '0.0');
  assert.equal(v.dock.cars[1].gap, '2.0');
  assert.equal(v.dock.cars[1].classToken, undefined, 'no class tag in a one-class field');

  // Alone on track: the nearest slots show their word alone; spectating names the watched car.
  const alone = run(frame({ cars: [car(3, 0.5)] }));
  assert.deepEqual(alone.dock.cars.map((c) => [c.side, c.lane, !!c.empty]),
    [['ahead', 'Ahead', true], ['me', 'You \u00b7 P4', false], ['behind', 'Behind', true]]);
  const watch = run(frame({ player_mode: 'spectating' }));
  assert.equal(watch.dock.cars.find((c) => c.side === 'me').lane, 'Watching \u00b7 P6');
  assert.equal(watch.label, 'SPECTATING');
  assert.deepEqual(watch.camTag, { text: 'SPECTATING \u00b7 Ana Driver5', flag: 'se' });
});

test('the dock pills: the fuel header with SOF and Wind before Stops, then track, then the fuel cells', () => {
  const v = run(frame(), { features: { show_wind: true } });
  assert.deepEqual(v.dock.pills.map((p) => p.label || p.value),
    ['Lap', 'To go', 'SOF', 'Wind', 'Stops', 'Track', 'Dry', 'Laps left', 'Refill', 'Per lap', 'In tank']);
  assert.ok(v.dock.line, 'the pit line');
  const noFuel = run(frame(), { features: { show_fuel: false, show_track: false, show_sof: false } });
  assert.deepEqual(noFuel.dock.pills.map((p) => [p.label, p.value]), [['Lap', '5 / 20']]);
  assert.equal(noFuel.dock.line, null);
  // Your car only: nothing of the fuel while watching another car.
  const watch = run(frame({ player_mode: 'spectating' }));
  assert.deepEqual(watch.dock.pills.map((p) => p.label || p.value), ['Lap', 'SOF', 'Track', 'Dry']);
  const q = run(frame({ lap_delta_best_s: -0.314 }, { session_type: 'Qualify', time_remaining_s: 600 }),
    { features: { show_fuel: false } });
  assert.deepEqual(q.dock.pills.slice(-2).map((p) => [p.label, p.value, p.tone]),
    [['Delta', '\u22120.31', 'good'], ['Time left', '0:10:00', '']]);
});

test('the iRating box and the flag', () => {
  const rows = [
    // [session type, mode, car extra, show_ir, box]
    ['Race', 'in_car', {}, true, { text: '0', dir: 'even' }],
    ['Race', 'in_car', { irating_change: 12.4 }, true, { text: '+12', dir: 'up' }],
    ['Qualify', 'in_car', {}, true, null],
    ['Qualify', 'in_car', { irating_change: -7 }, true, { text: '-7', dir: 'down' }],
    ['Race', 'spectating', { irating_change: 5 }, true, null],
    ['Race', 'in_car', { irating_change: 5 }, false, null],
  ];
  for (const [type, mode, extra, on, want] of rows) {
    const f = frame({ player_mode: mode, cam_car_idx: 3 }, { session_type: type });
    Object.assign(f.cars[3], extra);
    assert.deepEqual(run(f, { features: { show_ir: on } }).dock.ir, want, JSON.stringify([type, mode, extra, on]));
  }
  const alerter = Flags.flagAlerter();
  const caution = run(frame({}, { flags: 0x4000 | 0x0008 }), {}, { flagAlerter: alerter });
  assert.deepEqual([caution.dock.flag.key, caution.dock.flag.flash], ['caution', true]);
  assert.equal(run(frame({}, { flags: 0x4000 | 0x0008 }), { features: { show_flag: false } }, { flagAlerter: alerter }).dock.flag, null);
  assert.equal(run(frame(), {}, { sample: true }).dock.flag.key, 'yellow');
});

test('session, laps and card items: qualifying puts the delta second; an empty item shows its name', () => {
  const q = run(frame({ lap_delta_best_s: 0.234 }, { session_type: 'Lone Qualify', time_remaining_s: 3725 }));
  assert.deepEqual(itemsOf(q, 'session'), [['Session', 'Lone Qualify'], ['Delta', '+0.23'], ['Track', '30\u00B0C'],
    ['Weather', 'Dry'], ['Time left', '1:02:05'], ['Inc', '2x']]);
  assert.equal(boxOf(q, 'session').sub, 'Qualifying');
  // Watching another car in a forced Qualy view: the delta is yours, not the watched car's.
  const fq = run(frame({ player_mode: 'spectating', lap_delta_best_s: 0.2 }, { session_type: 'Qualify' }), { mode: 'qualy' });
  assert.deepEqual(itemsOf(fq, 'session')[1], ['Best-lap delta (qualy)', '\u2014']);
  const w = run(frame({ player_mode: 'spectating', lap_delta_best_s: 0.2 }, { session_type: 'Qualify' }));
  assert.equal(itemsOf(w, 'session').length, 5);
  assert.deepEqual([boxOf(w, 'session').sub, boxOf(w, 'laps').sub, boxOf(w, 'standings').sub], ['Watching', 'Watching', 'Watching']);
  const r = run(frame());
  assert.deepEqual(itemsOf(r, 'laps'), [['Last', '1:41.3'], ['Best', '1:40.8'], ['Fastest', '1:40.5']]);
  assert.deepEqual([boxOf(r, 'laps').items[2].name, boxOf(r, 'laps').items[2].tone], ['Ana Driver0', 'best']);
  // A box whose every item is empty keeps waiting rather than a column of dashes.
  const bare = run(frame({ session: { session_type: 'Race' } }), { boxes: [{ kind: 'card', items: ['hdr_sof', 'hdr_air'] }], right_boxes: 1 });
  assert.equal(bare.boxes[0].waiting, true);
});

test('on the first lap, with telemetry flowing, the lap times box says it waits for a completed lap', () => {
  const noTimes = PCTS.map((p, i) => car(i, p, { lap: 1, completed_laps: 0, last_lap_s: -1, best_lap_s: -1 }));
  const rows = [
    // [what, frame, box waits, its words]
    ['first lap, no time of anyone yet', frame({ cars: noTimes }), true, 'Waiting for a completed lap'],
    ['a lap done', frame(), false, undefined],
  ];
  for (const [what, f, waits, words] of rows) {
    const b = boxOf(run(f), 'laps');
    assert.deepEqual([!!b.waiting, b.waitText], [waits, words], what);
  }
  // Without telemetry the page waits as a whole: no box tells of a lap.
  assert.equal(run(null).boxes.some((b) => b.waitText), false);
});

test('item values: units, Wet / Dry, time or laps left, fuel cells by id', () => {
  const item = (id, session, opts) => {
    const f = frame({}, session);
    const ic = Object.assign({ frame: f, me: f.cars[3], view: 'race', units: 'metric' }, opts);
    if (ic.fuel === true) ic.fuel = L.fuelCompact(f, {}, {});
    const it = L.itemValue(id, ic);
    return it && it.value;
  };
  const rows = [
    ['hdr_track', {}, {}, '30\u00B0C'],
    ['hdr_track', {}, { units: 'imperial' }, '87\u00B0F'],
    ['hdr_air', {}, { units: 'imperial' }, '71\u00B0F'],
    ['track_state', { track_wetness: 1 }, {}, 'Dry'],
    ['track_state', { track_wetness: 1, declared_wet: true }, {}, 'Wet'],
    ['track_state', { track_wetness: 4 }, {}, 'Wet'],
    ['track_state', { track_wetness: 0 }, {}, null],
    ['track_state', { track_wetness: 8 }, {}, null],
    ['hdr_laps', { time_remaining_s: 604800 }, {}, '15'],
    ['hdr_laps', { time_remaining_s: 604800, laps_total: 32767 }, {}, null],
    ['hdr_laps', { time_remaining_s: 59.9 }, {}, '0:00:59'],
    ['hdr_sof', { sof: 0 }, {}, null],
    ['hdr_pos', {}, {}, 'P4 / 7'],
    ['ftr_cars', {}, {}, '7'],
    ['ir_proj', {}, { view: 'spectate' }, null],
    ['fuel_laps_left', {}, { fuel: true }, '10.0'],
    ['fuel_in_tank', {}, { fuel: true }, '30.0'],
    ['fuel_stops', {}, { fuel: true }, '1'],
    ['fuel_to_go', {}, { fuel: true }, '15.5'],
    ['hdr_togo', {}, {}, '15.5'],
    ['fuel_laps_left', {}, { fuel: true, view: 'spectate' }, null],
  ];
  for (const [id, session, opts, want] of rows) assert.equal(item(id, session, opts), want, JSON.stringify([id, session, opts]));
  const f = frame();
  const fuel = L.fuelCompact(f, {}, {});
  const line = L.itemValue('fuel_line', { frame: f, me: f.cars[3], view: 'race', fuel });
  assert.equal(line.label, 'Pit');
  assert.match(line.value, /^Pit window open \u00b7 Pit by Lap \d+ \u00b7 in \d+ laps/);
  assert.doesNotMatch(line.value, /undefined|null/);
  // The Fuel Calculator's own When-to-show does not hide the stream's fuel.
  assert.ok(L.fuelCompact(f, { features: { visible: false, show_in_car: false } }, {}));
});

test('visible and size: OBS always at 100 %, the preview follows Visible, the window its rule', () => {
  const off = { features: { visible: false }, size_pct: 60 };
  const rows = [
    // [section, ctx, visible, scale]
    [off, { obs: true }, true, 1],
    [off, { preview: true }, false, 0.6],
    [off, {}, false, 0.6],
    [{ size_pct: 60 }, {}, true, 0.6],
    [{ size_pct: 60 }, { liveSizePct: 73 }, true, 0.73],
    [{ size_pct: 60, features: { use_general_size: true } }, { generalSize: 120 }, true, 1.2],
    [{ size_pct: 60, features: { use_general_size: true } }, { generalSize: 120, obs: true }, true, 1],
  ];
  for (const [st, ctx, vis, scale] of rows) {
    const v = run(frame(), st, ctx);
    assert.deepEqual([v.visible, v.scale], [vis, scale], JSON.stringify([st, ctx]));
  }
  assert.equal(run(frame({ player_mode: 'spectating' })).visible, true);
  // The address's aspect wins over the setting, wide over both.
  assert.equal(run(frame(), { aspect: '4x3' }, { aspect: '21x9_1440' }).geom.W, 2580);
  assert.equal(run(frame(), { aspect: '4x3' }, { aspect: '16x9', wide: true }).geom.aspect, '21x9');
  assert.equal(run(frame(), { aspect: '9x16', layout: 'hud' }).layout, 'classic');
  assert.equal(run(frame(), { layout: 'tv' }).layout, 'tv');
});

test('the standings box: the chosen columns as text, every car, yours pinned', () => {
  const f = frame();
  f.cars[1].pit_status = 'tow';
  f.cars[2].country = undefined;
  const v = run(f, { boxes: [{ kind: 'standings', cols: ['pos', 'flag', 'name', 'irating', 'gap_leader'] }], right_boxes: 1 });
  const sb = v.boxes[0].standings;
  assert.deepEqual(sb.cols.map((c) => c.head), ['P', '', 'Driver', 'iR', 'Gap']);
  assert.equal(sb.rows.length, 7);
  assert.deepEqual(sb.rows[1].cells.name, { text: 'Ana Driver1', tag: 'TOW' });
  assert.deepEqual(sb.rows[2].cells.flag, { text: '\u2014' });
  assert.deepEqual(sb.rows[0].cells.irating, { text: '\u2014' });
  assert.equal(sb.pinned.idx, 3);
  assert.equal(sb.rows.filter((r) => r.me).length, 1);
  f.cars[4].irating = 2345;
  f.cars[4].irating_change = -9;
  const again = run(f, { boxes: [{ kind: 'standings', cols: ['irating'] }], right_boxes: 1 }).boxes[0].standings;
  assert.deepEqual(again.rows[4].cells.irating, { text: '2.3k -9', tone: 'lost' });
  // No columns: the box waits instead of drawing rows of nothing.
  assert.equal(run(f, { boxes: [{ kind: 'standings', cols: [] }], right_boxes: 1 }).boxes[0].waiting, true);
});

test('the standings box draws its own list: its columns on in order, its sessions; an empty list waits', () => {
  const Show = require(path.join(UI, 'stream/stream_box_show.js'));
  const list = Show.fromCols(['name', 'pos', 'gap_leader']);
  const noGapInQualy = JSON.parse(JSON.stringify(list));
  noGapInQualy.sessions.col_gap_leader.quali = false;
  const none = JSON.parse(JSON.stringify(list));
  none.features.col_name = none.features.col_pos = none.features.col_gap_leader = false;
  const qualy = frame({}, { session_type: 'Open Qualify' });
  const rows = [
    // [the box, frame, the columns drawn (null: waiting)]
    [{ kind: 'standings', cols: ['irating'], show_by_kind: { standings: list } }, frame(), ['name', 'pos', 'gap_leader']],
    [{ kind: 'standings', cols: ['irating'], show_by_kind: { standings: noGapInQualy } }, frame(), ['name', 'pos', 'gap_leader']],
    [{ kind: 'standings', cols: ['irating'], show_by_kind: { standings: noGapInQualy } }, qualy, ['name', 'pos']],
    [{ kind: 'standings', cols: ['irating'], show_by_kind: { standings: none } }, frame(), null],
    // No list of its own: the box's columns.
    [{ kind: 'standings', cols: ['irating'] }, frame(), ['irating']],
  ];
  for (const [box, f, want] of rows) {
    const b = run(f, { boxes: [box], right_boxes: 1 }).boxes[0];
    assert.deepEqual(b.standings ? b.standings.cols.map((c) => c.key) : null, want, JSON.stringify([box.cols, f.session.session_type]));
  }
});

test('kinds the page cannot draw yet wait; telemetry boxes come from the tracker', () => {
  const tracker = { view: (kind, theme, f) => (f && kind === 'tm_inputs' ? { visible: true, kind } : { visible: false }) };
  const v = run(frame(), { boxes: [{ kind: 'pitlimiter' }, { kind: 'tm_inputs' }, { kind: 'tm_brake' }] }, { telemetry: tracker });
  assert.deepEqual(v.boxes.map((b) => [b.kind, b.title, b.waiting]),
    [['pitlimiter', 'Pit Limiter', true], ['tm_inputs', 'Inputs', false], ['tm_brake', 'Brake Coach', true]]);
  assert.equal(v.boxes[0].later, true);
  assert.equal(v.liveBoxes, 1);
  assert.equal(run(frame(), { boxes: [{ kind: 'tm_inputs' }], right_boxes: 1 }).boxes[0].waiting, true);
});

test('promo cards: only those with content, in order, one at a time', () => {
  const st = { handle: '@me', socials: { twitch: 'me' }, promo_message: 'Thanks', promo_every_s: 5 };
  const sponsors = [{ slot: 'sponsor_2', src: 'data:image/png;base64,AA==' }, { slot: 'driver_logo', src: 'x' }, { slot: 'sponsor_3', src: '' }];
  const at = (now) => run(null, st, { msWithout: 9000, now, sponsors }).promo;
  assert.deepEqual(at(0).cards.map((c) => c.kind), ['follow', 'socials', 'sponsors', 'message']);
  assert.deepEqual(at(0).cards[2].sponsors.map((s) => s.slot), ['sponsor_2']);
  assert.deepEqual([0, 4999, 5000, 19999, 20000].map((n) => at(n).at), [0, 0, 1, 3, 0]);
  const none = run(null, { follow: '', tagline: '' }, { msWithout: 9000 }).promo;
  assert.deepEqual(none, { cards: [], at: -1 });
});

test('the gate: a box or the dock goes after 300 ms of not now, as its no-data choice says, and is back on the first good frame', () => {
  const st = { boxes: [{ kind: 'standings', no_data: 'wait' }, { kind: 'session' }, { kind: 'message', message: 'hi' }],
    dock_no_data: 'wait' };
  const off = { standings: { features: { show_race: false } }, relative: { features: { show_race: false } } };
  const shown = (v) => v.boxes.map((b) => b.gated || (b.waiting ? 'waiting' : 'shown')).concat(v.dock.gated || 'shown');
  const rows = [
    // [what, steps of [ms, sections, page switches, more context], the box states and the dock at each step]
    ['held for 300 ms, then waiting or faded out; a message box never goes',
      [[0, off, {}], [299, off, {}], [300, off, {}]],
      [['shown', 'shown', 'shown', 'shown'], ['shown', 'shown', 'shown', 'shown'], ['wait', 'shown', 'shown', 'wait']]],
    ['the first good frame brings a gated box back',
      [[0, off, {}], [400, off, {}], [410, {}, {}]],
      [['shown', 'shown', 'shown', 'shown'], ['wait', 'shown', 'shown', 'wait'], ['shown', 'shown', 'shown', 'shown']]],
    ['the page\'s own boxes follow the page\'s switches; a box fades out by default',
      [[0, {}, { show_race: false }], [300, {}, { show_race: false }]],
      [['shown', 'shown', 'shown', 'shown'], ['shown', 'hide', 'shown', 'shown']]],
    ['off in move mode, in the preview and without sections',
      [[0, off, {}, { editing: true }], [500, off, {}, { editing: true }], [600, off, {}, { preview: true }],
        [900, undefined, {}]],
      [['shown', 'shown', 'shown', 'shown'], ['shown', 'shown', 'shown', 'shown'], ['shown', 'shown', 'shown', 'shown'],
        ['shown', 'shown', 'shown', 'shown']]],
  ];
  for (const [what, steps, want] of rows) {
    const gateMem = {};
    const got = steps.map(([now, gated, features, more]) =>
      shown(run(frame(), Object.assign({ features }, st), Object.assign({ now, gated, gateMem }, more))));
    assert.deepEqual(got, want, what);
  }
});

test('nothing live: the page says so only while the gate holds every data box and the dock back', () => {
  const off = { standings: { features: { show_race: false } }, relative: { features: { show_race: false } } };
  const relOn = { standings: off.standings, relative: {} };
  const gated = (boxes, sections, more) => {
    const gateMem = {};
    const st = { boxes, right_boxes: boxes.length };
    run(frame(), st, Object.assign({ now: 0, gated: sections, gateMem }, more));
    return run(frame(), st, Object.assign({ now: 300, gated: sections, gateMem }, more)).noLiveData;
  };
  const rows = [
    // [what, boxes, gated sections, more context, nothing live]
    ['every data box and the dock held back; a message box does not count', [{ kind: 'standings' }, { kind: 'message', message: 'hi' }],
      off, {}, true],
    ['a box still live', [{ kind: 'standings' }, { kind: 'session' }], off, {}, false],
    ['the dock still live', [{ kind: 'standings' }], relOn, {}, false],
    ['the gate off in move mode', [{ kind: 'standings' }], off, { editing: true }, false],
  ];
  for (const [what, boxes, sections, more, want] of rows) assert.equal(gated(boxes, sections, more), want, what);
});
