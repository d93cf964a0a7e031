'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const O = require(path.join(UI, 'newview/newview_overlay.js'));
const Reg = require(path.join(UI, 'runtime/registry_shared.js'));
const RelF = require(path.join(UI, 'relative/relative_features.js'));
const StdF = require(path.join(UI, 'standings/standings_features.js'));
const FuelF = require(path.join(UI, 'runtime/fuel_features.js'));
const HeartF = require(path.join(UI, 'heartrate/heartrate_features.js'));
const IncF = require(path.join(UI, 'incidents/incidents_features.js'));
const PitF = require(path.join(UI, 'pitlimiter/pitlimiter_features.js'));
const WindF = require(path.join(UI, 'wind/wind_features.js'));
const GForceF = require(path.join(UI, 'gforce/gforce_features.js'));
const FlagF = require(path.join(UI, 'flag/flag_features.js'));
const BlindF = require(path.join(UI, 'blindspot/blindspot_features.js'));
const DashF = require(path.join(UI, 'pitdash/pitdash_features.js'));
const BlocksF = require(path.join(UI, 'datablocks/datablocks_features.js'));
const DeltaF = require(path.join(UI, 'delta/delta_features.js'));
const BattleF = require(path.join(UI, 'battle/battle_features.js'));
const TelF = require(path.join(UI, 'telemetry/telemetry_features.js'));
const TrackF = require(path.join(UI, 'trackmap/trackmap_features.js'));
const AbsF = require(path.join(UI, 'abs/abs_features.js'));
const RejoinF = require(path.join(UI, 'rejoin/rejoin_features.js'));
const TrackStatusF = require(path.join(UI, 'trackstatus/trackstatus_features.js'));
const RadioF = require(path.join(UI, 'radio/radio_features.js'));
const ChatF = require(path.join(UI, 'chat/chat_features.js'));
const AskF = require(path.join(UI, 'ask_engineer/ask_engineer_features.js'));
const StreamF = require(path.join(UI, 'stream/stream_features.js'));
const TikTokF = require(path.join(UI, 'stream/tiktok_features.js'));

// A small family of the kind the generic page serves: more display switches than Basic
// shows, a paired number whose switch lands in Advanced, and the override pairs.
const sw = (id, group, extra) => Object.assign({ id, group, name: id, default: true, needs: 'none', description: '' }, extra);
const Small = Reg.make({
  FEATURES: [sw('visible', 'visibility'), sw('d1', 'display'), sw('d2', 'display'), sw('d3', 'display'),
    sw('d4', 'display'), sw('d5', 'display'), sw('d6', 'display'), sw('use_general_size', 'size'),
    sw('hdr_a', 'header', { sessions: true }), sw('other', 'alerts')],
  NUMBERS: { size_pct: { def: 100, min: 50, max: 200, int: true, name: 'Overlay size (%)' },
    loud: { def: 3, min: 0, max: 9, int: true, name: 'Loudness' } },
  ORDER: { header: ['hdr_a'] },
});

test('every switch and number of a registry is placed exactly once', () => {
  for (const [name, RF] of [['relative', RelF], ['standings', StdF], ['fuel', FuelF], ['heartrate', HeartF], ['incidents', IncF],
    ['pitlimiter', PitF], ['pitdash', DashF], ['datablocks', BlocksF], ['delta', DeltaF], ['battle', BattleF],
    ['telemetry', TelF], ['trackmap', TrackF], ['abs', AbsF], ['rejoin', RejoinF],
    ['trackstatus', TrackStatusF], ['radio', RadioF], ['chat', Small], ['chat', ChatF], ['ask_engineer', AskF],
    ['stream_overlays', StreamF], ['tiktok', TikTokF]]) {
    const placed = O.covered(name, RF, { desc: 'Pedals, steering, shift marker' });
    const all = RF.FEATURES.map((f) => f.id).concat(Object.keys(RF.NUMBERS));
    const twice = placed.filter((id, i) => placed.indexOf(id) !== i);
    assert.deepEqual(twice, [], name + ' places ids twice');
    assert.deepEqual(all.filter((id) => !placed.includes(id)), [], name + ' drops ids');
    assert.deepEqual(placed.filter((id) => !all.includes(id)), [], name + ' places ids the registry lacks');
  }
});

test('where the ids go: the fixed scheme, Basic at most four extras on a generic page', () => {
  const small = O.layout('chat', Small, { desc: 'Pedals, steering, shift marker' });
  assert.deepEqual(small.basic, ['visible', 'd1', 'd2', 'd3', 'd4']);
  assert.equal(small.spec.lede, 'Pedals, steering, shift marker.');
  assert.equal(small.spec.more, 'Accounts and channels');
  assert.deepEqual(small.header, ['hdr_a']);
  assert.deepEqual(small.pairs, [{ sw: 'use_general_size', num: 'size_pct' }]);
  assert.deepEqual(small.advanced, ['d5', 'd6', 'other']);
  assert.deepEqual(small.advNumbers, ['loud']);
  // The Battle Card's classes and colours stay on its classic page, behind the door.
  assert.equal(O.layout('battle', BattleF).spec.more, 'Classes and colors');
  assert.equal(O.layout('some_later_kind', Small).spec.more, 'Everything else for this overlay');
  // The Stream Overlays page: the dock's main switches and the look here, the boxes, texts,
  // logos and OBS behind the door; a look it does not know saves nothing.
  const so = O.layout('stream_overlays', StreamF);
  assert.deepEqual(so.basic, ['visible', 'show_flag', 'show_fuel', 'show_ir', 'animate']);
  assert.equal(so.spec.more, 'Boxes, texts, logos and the OBS address');
  const plan = O.planChoice('stream_overlays', StreamF, { title: 'MY TEAM' }, 'layout', 'tv');
  assert.deepEqual([plan[0].section, plan[0].body.layout, plan[0].body.title], ['stream_overlays', 'tv', 'MY TEAM']);
  assert.deepEqual(O.planChoice('stream_overlays', StreamF, {}, 'layout', 'bignum'), []);
  assert.deepEqual(O.searchEntries('stream_overlays', StreamF).filter((e) => e.label === 'Layout'),
    [{ label: 'Layout', where: 'Stream Overlays', page: 'ov:stream_overlays', target: 'nvo-layout' }]);
  // The TikTok page: its own looks and the standings mode here; a 16:9 look saves nothing.
  const tt = O.layout('tiktok', TikTokF);
  assert.deepEqual(tt.basic, ['visible', 'show_flag', 'show_fuel', 'show_ir', 'animate']);
  assert.deepEqual(O.planChoice('tiktok', TikTokF, {}, 'layout', 'bignum')[0].body.layout, 'bignum');
  assert.deepEqual(O.planChoice('tiktok', TikTokF, {}, 'layout', 'tv'), []);
  assert.deepEqual(O.searchEntries('tiktok', TikTokF).filter((e) => e.label === 'Standings'),
    [{ label: 'Standings', where: 'TikTok Stream', page: 'ov:tiktok', target: 'nvo-standings_mode' }]);
  // The Multi Chat's own page: its first four display switches, the numbers and the Twitch
  // events in Advanced, and its search entries under its title.
  const chat = O.layout('chat', ChatF);
  assert.deepEqual(chat.basic, ['visible', 'show_viewers', 'show_status', 'show_badges', 'show_emotes']);
  assert.equal(chat.spec.lede, 'Twitch, YouTube and TikTok.');
  assert.deepEqual(chat.advNumbers, ['lines', 'width_px', 'fade_s']);
  assert.ok(chat.advanced.includes('tw_raid') && chat.advanced.includes('gift_fx'), chat.advanced.join());
  const found = O.searchEntries('chat', ChatF).filter((e) => e.label === 'Viewer counts');
  assert.deepEqual(found, [{ label: 'Viewer counts', where: 'Multi Chat', page: 'ov:chat', target: 'nvo-show_viewers' }]);

  const rel = O.layout('relative', RelF);
  assert.deepEqual(rel.basic, ['visible', 'highlight_me', 'column_names', 'compact_mode', 'hide_pit_cars']);
  assert.deepEqual(rel.when, O.WHEN8);
  // A number paired with an Advanced switch is drawn under it, not among the numbers.
  assert.deepEqual(rel.under.gap_coloring, ['close_gap_s', 'warn_gap_s']);
  assert.ok(!rel.advNumbers.includes('close_gap_s'));
  assert.deepEqual(O.layout('standings', StdF).choices.map((c) => c.key), ['class_leaders', 'battle_speed']);
  const fuel = O.layout('fuel', FuelF);
  assert.deepEqual(fuel.numbers, ['fuel_laps', 'margin_laps']);
  assert.deepEqual(fuel.choices.map((c) => c.key), ['fuel_units', 'applied_refill']);
  assert.equal(O.planChoice('fuel', FuelF, {}, 'fuel_units', 'gal')[0].body.fuel_units, 'gal');
  assert.deepEqual(O.planChoice('fuel', FuelF, {}, 'fuel_units', 'kg'), []);
  const heart = O.layout('heartrate', HeartF);
  assert.deepEqual(heart.numbers, ['max_hr', 'age']);
  assert.equal(heart.spec.more, 'Source, sign-in and Bluetooth');
  assert.equal(O.planChoice('heartrate', HeartF, {}, 'layout', 'pill')[0].body.layout, 'pill');
  // The Engineer's choices are values its section keeps; the rest stays behind the door.
  const ask = O.layout('ask_engineer', AskF);
  assert.equal(ask.spec.more, 'Voice, keys and cloud');
  for (const c of ask.choices) {
    for (const [v] of c.options) assert.equal(AskF.normalize({ [c.key]: v })[c.key], v, c.key + ' ' + v);
  }
  assert.equal(O.planChoice('ask_engineer', AskF, {}, 'talk_mode', 'press')[0].body.talk_mode, 'press');
  assert.ok(O.searchEntries('ask_engineer', AskF, 'Engineer').some((e) => e.label === 'Talk mode' && e.page === 'ov:ask_engineer'));
});

test('a typed number is saved clamped, with its "use the app\'s" switch off in the same save', () => {
  const cases = [
    // [id, typed, saved value, switch that must be off in that save]
    ['size_pct', 120, 120, 'use_general_size'],
    ['size_pct', '120', 120, 'use_general_size'],
    ['size_pct', 999, 200, 'use_general_size'],
    ['text_pct', 130, 130, 'use_general_text'],
    ['opacity_pct', 80, 80, 'use_general_opacity'],
    ['bg_opacity_pct', 12.6, 13, 'use_shared_bg_opacity'],
  ];
  for (const [id, typed, want, off] of cases) {
    const saves = O.planNumber('relative', RelF, { features: { [off]: true } }, id, typed);
    assert.equal(saves.length, 1, id + ' ' + typed);
    assert.equal(saves[0].section, 'relative');
    assert.equal(saves[0].body[id], want);
    assert.equal(saves[0].body.features[off], false, off);
  }
  const rows = O.planNumber('relative', RelF, {}, 'rows_ahead', 6);
  assert.equal(rows[0].body.rows_ahead, 6);
  assert.equal(rows[0].body.features.use_general_size, true, 'a number without a pair leaves the switches');
  for (const bad of ['abc', '', NaN, null]) assert.deepEqual(O.planNumber('relative', RelF, {}, 'size_pct', bad), [], String(bad));
  assert.deepEqual(O.planNumber('relative', RelF, {}, 'no_such', 5), []);
});

test('list plans: a drop where the item was saves nothing; past the last shown item puts it last', () => {
  const raw = RelF.normalize({});
  const shown = RelF.shownIds(raw, 'content');
  const [first, second] = shown;
  const last = shown[shown.length - 1];
  assert.deepEqual(O.planReorder('relative', RelF, raw, 'content', first, second), [], 'before its own next item');
  assert.deepEqual(O.planReorder('relative', RelF, raw, 'content', last, null), [], 'the last one dropped at the end');
  assert.deepEqual(O.planMove('relative', RelF, raw, 'content', first, -1), [], 'the first one moved up');

  const [save] = O.planReorder('relative', RelF, raw, 'content', first, null);
  assert.deepEqual(RelF.shownIds(save.body, 'content'), shown.slice(1).concat([first]));
  const [up] = O.planMove('relative', RelF, raw, 'content', second, -1);
  assert.deepEqual(RelF.shownIds(up.body, 'content').slice(0, 2), [second, first]);
});

test('column width, style, session ticks, choices and switches save as the classic page saves them', () => {
  const raw = { col_widths: { gap: 90 } };
  assert.equal(O.planWidth('relative', RelF, raw, 'col_name', 700)[0].body.col_widths.name, 600);
  assert.deepEqual(O.planWidth('relative', RelF, raw, 'col_gap', '')[0].body.col_widths, {}, 'empty is Auto');
  assert.deepEqual(O.planWidth('relative', RelF, raw, 'col_gap', 'wide'), []);
  assert.equal(O.planStyle('relative', RelF, {}, 'col_gap', 'pill')[0].body.col_styles.gap, 'pill');
  assert.deepEqual(O.planStyle('relative', RelF, {}, 'col_gap', 'round'), []);
  assert.equal(O.planSession('relative', RelF, {}, 'col_gap', 'stream', false)[0].body.sessions.col_gap.stream, false);
  assert.deepEqual(O.planSession('relative', RelF, {}, 'highlight_me', 'race', false), [], 'no ticks on a plain switch');
  assert.equal(O.planChoice('standings', StdF, {}, 'battle_speed', 'fast')[0].body.battle_speed, 'fast');
  assert.deepEqual(O.planChoice('standings', StdF, {}, 'battle_speed', 'warp'), []);
  assert.deepEqual(O.planChoice('standings', StdF, {}, 'battle_speed', 'slow'), [], 'the current choice');
  // The tracker's display time is a choice of its section, saved as the classic page saves it.
  assert.equal(O.planChoice('incidents', IncF, {}, 'popup_time', 'tap')[0].body.popup_time, 'tap');
  assert.deepEqual(O.planChoice('incidents', IncF, {}, 'popup_time', '7'), []);

  // A list item goes through its group's setter, as on the classic page.
  assert.deepEqual(O.planFeature('relative', RelF, {}, 'col_team', true)[0].body,
    RelF.setOn(RelF.normalize({}), 'content', 'col_team', true));
  assert.equal(O.planFeature('relative', RelF, {}, 'compact_mode', true)[0].body.features.compact_mode, true);
  assert.deepEqual(O.planFeature('relative', RelF, {}, 'highlight_me', true), [], 'already on');
});

test('search entries: one per placed id but the When-to-show switches, and one per choice', () => {
  const entries = O.searchEntries('standings', StdF, 'Standings');
  const placed = O.covered('standings', StdF).filter((id) => !O.WHEN8.includes(id));
  assert.equal(entries.length, placed.length + 2);
  const on = entries.find((e) => e.target === O.controlId('visible'));
  assert.deepEqual([on.label, on.where, on.page], ['On', 'Standings', 'ov:standings']);
  assert.ok(entries.some((e) => e.label === 'Battle flash speed'));
  assert.ok(entries.some((e) => e.label === 'Use app overlay size'));
  assert.ok(!entries.some((e) => e.target === O.controlId('show_race')));
});

test('the status line: off, no session, shown or hidden now with the place and session', () => {
  const race = { type: 'frame', session: { session_type: 'Race' }, player_mode: 'in_car' };
  const cases = [
    // [section, frame, text]
    [{}, null, 'No session right now.'],
    [{}, { type: 'hello' }, 'No session right now.'],
    [{ features: { visible: false } }, race, 'Off'],
    [{ features: { visible: false } }, null, 'Off'],
    [{}, race, 'Shown now \u00b7 In the car \u00b7 Race'],
    [{ features: { show_race: false } }, race, 'Hidden now \u00b7 In the car \u00b7 Race'],
    [{}, Object.assign({}, race, { in_garage: true }), 'Hidden now \u00b7 In the garage \u00b7 Race'],
    [{ features: { show_garage: true } }, Object.assign({}, race, { in_garage: true }), 'Shown now \u00b7 In the garage \u00b7 Race'],
    [{}, Object.assign({}, race, { player_mode: 'out_of_car' }), 'Hidden now \u00b7 Out of the car \u00b7 Race'],
  ];
  for (const [raw, frame, want] of cases) assert.equal(O.status(Reg, RelF, raw, frame), want, JSON.stringify([raw, frame]));
});
