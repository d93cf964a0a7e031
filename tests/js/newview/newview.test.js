'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const NV = require(path.join(UI, 'newview/newview.js'));
const RF = require(path.join(UI, 'relative/relative_features.js'));
const SF = require(path.join(UI, 'standings/standings_features.js'));

const RULE_DEFAULT = {
  show_in_car: true, show_garage: false, show_spotting: false, show_spectating: false,
  show_practice: true, show_qualifying: true, show_race: true, show_other: true,
};

function saved(plan) { return plan.map((s) => s.section); }

test('the app rule reads saved booleans only, else the overlays\' own defaults', () => {
  const cases = [
    [{}, RULE_DEFAULT],
    [{ when_rule: null }, RULE_DEFAULT],
    [{ when_rule: { show_garage: 'yes', show_race: false, show_other: 0 } }, { ...RULE_DEFAULT, show_race: false }],
  ];
  for (const [nv, want] of cases) assert.deepEqual(NV.ruleOf(nv), want, JSON.stringify(nv));
});

test('a rule switch changes the rule and only the overlays that followed it, as the classic page saves them', () => {
  const nv = { when_rule: { show_race: true }, when_custom: { standings: true } };
  // The Standings is marked Custom with the rule's switches; the third overlay was changed
  // on its classic page (garage on) and so reads as Custom without any mark.
  const changedElsewhere = RF.setOn(RF.normalize({}), null, 'show_garage', true);
  const listed = [
    { name: 'relative', RF, raw: { rows_ahead: 4 } },
    { name: 'standings', RF: SF, raw: {} },
    { name: 'fuel', RF, raw: changedElsewhere },
  ];
  assert.deepEqual(listed.map((o) => NV.follows(nv, o.name, o.RF, o.raw)), [true, false, false]);

  const plan = NV.planRule(nv, 'show_spotting', true, listed);
  assert.deepEqual(saved(plan), ['newview', 'relative']);
  assert.deepEqual(plan[0].body, { when_rule: { ...RULE_DEFAULT, show_spotting: true } });
  const classic = RF.setOn(RF.normalize({ rows_ahead: 4 }), null, 'show_spotting', true);
  assert.deepEqual(plan[1].body, classic);
  assert.deepEqual(NV.switchesOf(RF, plan[1].body), { ...RULE_DEFAULT, show_spotting: true });

  assert.deepEqual(NV.planRule(nv, 'visible', false, listed), [], 'only the eight switches make a rule');
});

test('Custom and back: the mark, and the rule written in only when the switches differ', () => {
  const changed = RF.setOn(RF.normalize({}), null, 'show_garage', true);
  const cases = [
    // [name, newview section, raw, call, sections saved, when_custom saved]
    ['mark a follower Custom', {}, {}, (nv, o) => NV.planCustom(nv, o, true), ['newview'], { relative: true }],
    ['back to the rule, switches equal', { when_custom: { relative: true, fuel: true } }, {},
      (nv, o) => NV.planCustom(nv, o, false), ['newview'], { fuel: true }],
    ['back to the rule, switches differ', { when_custom: { relative: true } }, changed,
      (nv, o) => NV.planCustom(nv, o, false), ['newview', 'relative'], {}],
    ['one switch of a follower: the mark first', {}, {},
      (nv, o) => NV.planSwitch(nv, o, 'show_race', false), ['newview', 'relative'], { relative: true }],
    ['one switch of a marked overlay: the section only', { when_custom: { relative: true } }, {},
      (nv, o) => NV.planSwitch(nv, o, 'show_race', false), ['relative'], null],
  ];
  for (const [name, nv, raw, call, sections, custom] of cases) {
    const plan = call(nv, { name: 'relative', RF, raw });
    assert.deepEqual(saved(plan), sections, name);
    if (custom) assert.deepEqual(plan[0].body, { when_custom: custom }, name);
    const last = plan[plan.length - 1];
    if (last.section === 'relative') {
      const want = name.indexOf('one switch') === 0 ? { ...RULE_DEFAULT, show_race: false } : RULE_DEFAULT;
      assert.deepEqual(NV.switchesOf(RF, last.body), want, name);
    }
  }
});

test('searching "garage" ranks the rule switch first; ranks, accents, both languages and the cap', () => {
  const index = NV.searchIndex({ overlays: NV.overlays(false), registry: (n) => ({ relative: RF, standings: SF })[n] || null,
    overlayPages: { searchEntries: (name) => [{ label: 'Row height', where: NV.overlay(name).title + ': shown in the garage',
      page: 'ov:' + name, target: 'x' }] }, colors: null });
  const hits = NV.search(index, 'garage');
  assert.deepEqual(hits[0], { label: 'In the garage', where: 'When to show: the app rule', page: 'when', target: 'nv-rule-show_garage' });
  assert.deepEqual(hits.slice(1).map((h) => h.label), ['Row height', 'Row height']);

  // A place-only match comes first in the index here: the rank puts it last.
  const small = [
    { label: 'Tyres', where: 'Garage' },
    { label: 'Open garage view', where: 'Pit' },
    { label: 'In the garage', where: 'When to show: the app rule' },
    { label: 'Garage shortcut', where: 'Keys' },
    { label: 'Cover', where: 'The garage' },
  ];
  const es = { 'In the garage': 'En el garaje', 'Keys': 'Teclas' };
  const t = (s) => es[s] || s;
  const cases = [
    ['garage', ['Garage shortcut', 'Open garage view', 'In the garage', 'Tyres', 'Cover']],
    ['  GARÁGE ', ['Garage shortcut', 'Open garage view', 'In the garage', 'Tyres', 'Cover']],
    ['garaje', ['In the garage']],
    ['EN EL', ['In the garage']],
    ['teclas garage', ['Garage shortcut']],
    ['cover garage', ['Cover']],
    ['garage cover', ['Cover']],
    ['', []],
    ['nothing like it', []],
  ];
  for (const [q, want] of cases) assert.deepEqual(NV.search(small, q, t).map((h) => h.label), want, q);

  const many = Array.from({ length: 30 }, (_, i) => ({ label: 'Item ' + i, where: 'Page' }));
  assert.deepEqual(NV.search(many, 'item').map((h) => h.label), many.slice(0, 12).map((e) => e.label));
});

test('now: the place and the session of a live frame', () => {
  const f = (o) => ({ type: 'frame', session: { session_type: 'Race' }, ...o });
  const cases = [
    [null, null],
    [{ type: 'hello', player_mode: 'in_car' }, null],
    [f({ player_mode: 'in_car' }), ['In the car', 'Race']],
    [f({ player_mode: 'spectating', in_garage: true }), ['In the garage', 'Race']],
    [f({ player_mode: 'in_car', is_spotting: true }), ['Spotting', 'Race']],
    [f({ player_mode: 'garage' }), ['In the garage', 'Race']],
    [f({ player_mode: 'spotting' }), ['Spotting', 'Race']],
    [f({ player_mode: 'spectating' }), ['Spectating', 'Race']],
    [f({ player_mode: 'out_of_car' }), ['Out of the car', 'Race']],
    [f({ player_mode: 'replay' }), ['In the car', 'Race']],
    [f({ session: { session_type: 'Lone Qualify' } }), ['In the car', 'Qualifying']],
    [f({ session: { session_type: 'Offline Testing' } }), ['In the car', 'Practice']],
    [f({ session: { session_type: 'Warmup' } }), ['In the car', 'Warmup / other']],
    [f({ session: null }), ['In the car', 'Warmup / other']],
  ];
  for (const [frame, want] of cases) {
    const n = NV.now(frame);
    assert.deepEqual(n && [n.place, n.session], want, JSON.stringify(frame));
  }
});

test('the lists: the Engineer only while its switch is on; the summary of a block', () => {
  assert.equal(NV.overlays(false).length, 23);
  assert.deepEqual(NV.overlays(true).slice(-1).map((o) => o.name), ['ask_engineer']);
  assert.deepEqual(NV.overlay('stream_overlays'),
    { name: 'stream_overlays', title: 'Stream Overlays', desc: '16:9 stream frame', file: 'stream/stream_features.js',
      features: 'StreamFeatures', start: 'stream_overlays_enabled' });
  assert.equal(NV.overlay('tiktok').file, 'stream/tiktok_features.js');
  assert.equal(NV.summary(RULE_DEFAULT), 'In the car, Practice, Qualifying, Race, Warmup / other');
  assert.equal(NV.summary({}), 'Never');
});

test('each overlay finds its registry by the global its features file defines', () => {
  const fs = require('node:fs');
  const built = NV.overlays(true).filter((o) => fs.existsSync(path.join(UI, o.file)));
  assert.ok(built.length >= 5, built.map((o) => o.name).join());
  assert.ok(built.some((o) => o.name === 'fuel'), "the Fuel Calculator's registry, in the shared folder");
  for (const o of built) {
    const mod = require(path.join(UI, o.file));
    assert.equal(globalThis[o.features], mod, o.name + ' -> ' + o.features);
    assert.equal(typeof mod.normalize, 'function', o.name);
  }
  const named = { pitdash: 'PitDashFeatures', trackmap: 'TrackMapFeatures', heartrate: 'HeartRateFeatures',
    blindspot: 'BlindSpotFeatures', gforce: 'GForceFeatures', trackstatus: 'TrackStatusFeatures',
    datablocks: 'DataBlocksFeatures', tiktok: 'TikTokFeatures', pitlimiter: 'PitLimiterFeatures' };
  for (const [name, global] of Object.entries(named)) assert.equal(NV.overlay(name).features, global, name);
});
