'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const fs = require('node:fs');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const R = require(path.join(UI, 'home/home_rules.js'));
const I18n = require(path.join(UI, 'runtime/i18n.js'));

test('state text and colour of a status row', () => {
  const cases = [
    { name: 'core', row: { state: 'gave_up', restarts: 5 }, text: 'gave up (see the log) (restarts: 5)', cls: 'bad' },
    { name: 'relative', row: { state: 'gave_up', restarts: 0 }, text: 'gave up (see the log)', cls: 'warn' },
    { name: 'relative', row: { state: 'running', restarts: 3 }, text: 'running (restarts: 3)', cls: 'ok' },
    { name: 'core', row: { state: 'running', restarts: 0 }, text: 'running', cls: 'ok' },
    { name: 'core', row: { state: 'restarting', restarts: 1 }, text: 'restarting (restarts: 1)', cls: 'warn' },
    { name: 'flag', row: { state: 'stopped' }, text: 'stopped', cls: 'warn' },
    { name: 'flag', row: { state: 'sleeping' }, text: 'sleeping', cls: 'warn' },
    { name: 'flag', row: null, text: '-', cls: 'warn' },
  ];
  for (const c of cases) {
    assert.equal(R.stateText(c.row), c.text, JSON.stringify(c));
    assert.equal(R.stateClass(c.name, c.row), c.cls, JSON.stringify(c));
  }
  const state = { overlays: [{ name: 'core', state: 'running' }, { name: 'fuel', state: 'restarting' }, { name: 'x', state: 'stopping' }] };
  assert.deepEqual([R.alive(R.row(state, 'core')), R.alive(R.row(state, 'fuel')), R.alive(R.row(state, 'x')),
                    R.alive(R.row(state, 'relative'))], [true, true, false, false]);
});

test('number fields are rounded and kept inside their range', () => {
  const cases = [
    ['max_restarts', '25', 20], ['max_restarts', '-3', 0], ['max_restarts', '4.6', 5], ['max_restarts', 'x', null],
    ['max_restarts', '', null], ['restart_window_secs', '5', 10], ['restart_window_secs', '99999', 3600],
    ['overlay_size_pct', '250', 200], ['overlay_size_pct', 'abc', 100], ['overlay_size_pct', '72.4', 72],
    ['overlay_opacity_pct', '10', 20], ['overlay_opacity_pct', '', 100], ['units', 'imperial', 'imperial'],
    ['units', 'Imperial', 'metric'],
  ];
  for (const [key, input, want] of cases) assert.equal(R.CLAMPS[key](input), want, key + ' ' + input);
});

test('the preset summary names sections, places and monitors as the user knows them, in either language', async () => {
  const es = JSON.parse(fs.readFileSync(path.join(UI, 'i18n', 'es.json'), 'utf8'));
  const i = I18n.create();
  i.setDict(es);
  assert.equal(await i.setLang('es'), 'es');
  const cases = [
    { p: { sections: ['relative', 'theme'], places: { relative_x: 1, relative_y: 2, fuel_x: 3, fuel_y: 4, flag_x: 0, flag_w: 9 }, monitors: 1 },
      want: 'This preset changes: Relative, Theme; the place of 3 overlays (fitted to your 1 monitor). Your current settings are backed up first.',
      es: 'Estos ajustes cambian: Relativo, Tema; el lugar de 3 overlays (ajustado a 1 monitor). Antes se guarda una copia de seguridad de tus ajustes actuales.' },
    { p: { sections: ['tiktok', 'delta', 'stream_overlays'], places: { fuel_x: 3 }, monitors: 2 },
      want: 'This preset changes: TikTok Stream, Delta, Stream Overlays; the place of 1 overlays (fitted to your 2 monitors). Your current settings are backed up first.',
      es: 'Estos ajustes cambian: Directo de TikTok, Delta, Overlays del directo; el lugar de 1 overlays (ajustado a tus 2 monitores). Antes se guarda una copia de seguridad de tus ajustes actuales.' },
    // A section that is no card's is named as it is.
    { p: { sections: ['theme', 'later_thing'], places: {}, monitors: 2 },
      want: 'This preset changes: Theme, later_thing. Your current settings are backed up first.',
      es: 'Estos ajustes cambian: Tema, later_thing. Antes se guarda una copia de seguridad de tus ajustes actuales.' },
  ];
  for (const c of cases) {
    assert.equal(R.presetSummary(c.p), c.want);
    // As Home writes it in Spanish: the names translated one by one, then the sentence.
    assert.equal(i.t(R.presetSummary(c.p, i.t)), c.es);
  }
});

test('the core notice', () => {
  const cases = [
    { core: { engine: 'failed', engine_error: 'missing <b>dll</b>', port: 1, wanted_port: 2 }, text: "Ombrik engine couldn't start: missing <b>dll</b>", bad: true },
    { core: { engine: 'failed' }, text: "Ombrik engine couldn't start: see logs\\core.log", bad: true },
    { core: { port: 8776, wanted_port: 8775, busy_by: 'obs64.exe' },
      text: 'Port 8775 was in use by obs64.exe, Ombrik is using 8776. Update your OBS browser sources to the URLs below.', bad: false },
    { core: { port: 8776, wanted_port: 8775, busy_by: '' },
      text: 'Port 8775 was in use, Ombrik is using 8776. Update your OBS browser sources to the URLs below.', bad: false },
    { core: { port: 8775, wanted_port: 8775, busy_by: 'x' }, text: '', bad: false },
    { core: { port: 8776 }, text: '', bad: false },
    { core: null, text: '', bad: false },
  ];
  for (const c of cases) assert.deepEqual(R.coreNotice(c.core), { text: c.text, bad: c.bad }, JSON.stringify(c.core));
});

test('OBS addresses follow the core port, 8775 when it is not one', () => {
  const ids = ['tiktok', 'chat', 'chat-vertical', 'stream_overlays'];
  const pages = ['tiktok.html', 'chat.html', 'chat.html?layout=vertical', 'stream_overlays.html'];
  const cases = [[{ port: 8776 }, 8776], [{ port: 'x' }, 8775], [{}, 8775], [null, 8775]];
  for (const [core, port] of cases) {
    assert.deepEqual(ids.map((id) => R.obsAddress(core, id)), pages.map((p) => 'http://127.0.0.1:' + port + '/' + p));
  }
});

test('every card and status row names a distinct overlay, keys follow the saved names', () => {
  assert.equal(R.CARDS.length, 23);
  assert.deepEqual(R.STATUS.map((s) => s[0]), ['core'].concat(R.CARDS.map((c) => c.name)));
  assert.equal(R.ACTION_KEYS.length, 25);
  assert.equal(new Set(R.ACTION_KEYS).size, 25);
  const labels = R.SHELL_KEYS.map((k) => k[1]).concat(R.ACTION_KEYS.map((a) => R.ACTION_LABELS[a]));
  assert.ok(labels.every((l) => typeof l === 'string' && l !== ''), 'every key box has a label');
  assert.equal(new Set(labels).size, 31, 'no two key boxes read alike');
  assert.deepEqual([R.keyStateClass('on'), R.keyStateClass('shared'), R.keyStateClass('taken'), R.keyStateClass('invalid'),
                    R.keyStateClass('pending'), R.keyStateClass(undefined)], ['ok', 'warn', 'bad', 'bad', 'dim', 'dim']);
  assert.equal(R.keyStateText(undefined), 'no key');
});
