'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const HS = require(path.join(UI, 'heartrate/heartrate_settings.js'));
const T = HS.TEXT;

test('the status line in its order of precedence', () => {
  const live = { status: 'live', bpm: 131.4, why: '' };
  const cases = [
    ['a rejected test wins over a live reading', { source: 'pulsoid', reading: live, test: { result: 'token_rejected' } }, T.tokenRejected],
    ['live reading', { source: 'strap', reading: live }, 'Connected, live 131 BPM'],
    ['live test', { source: 'pulsoid', reading: null, test: { result: 'live', bpm: 77 } }, 'Connected, live 77 BPM'],
    ['rejected by the core', { source: 'pulsoid', reading: { status: 'disconnected', why: 'token_rejected' } }, T.tokenRejected],
    ['bluetooth off', { source: 'strap', reading: { status: 'disconnected', why: 'bt_off' } }, T.btOff],
    ['no reader', { source: 'heartcast', reading: { status: 'disconnected', why: 'no_helper' } }, T.noHelper],
    ['no device', { source: 'strap', reading: { status: 'disconnected', why: 'no_device' } }, T.noDevice],
    ['strap stale', { source: 'strap', reading: { status: 'stale', bpm: null } }, T.noBeat],
    ['strap searching', { source: 'strap', reading: { status: 'searching' } }, T.searching],
    ['strap, no reading', { source: 'strap', reading: null }, T.notConnected],
    ['token and searching', { source: 'pulsoid', tokenSet: true, reading: { status: 'searching' } }, T.noBeat],
    ['token and no data in the test', { source: 'pulsoid', tokenSet: true, test: { result: 'no_data' } }, T.noBeat],
    ['no token, searching', { source: 'pulsoid', tokenSet: false, reading: { status: 'searching' } }, T.notConnected],
  ];
  for (const [name, ctx, want] of cases) assert.equal(HS.statusText(ctx), want, name);
});

test('scan answers', () => {
  const cases = [
    [{ ok: true, devices: [{ id: 'AA:BB:CC:DD:EE:FF', name: '' }], ble_built: true }, null],
    [{ ok: true, devices: [], ble_built: true }, T.noneFound],
    [{ ok: false, error: 'bt_off', ble_built: true }, T.btOff],
    [{ ok: false, error: 'no_helper', ble_built: true }, T.helperFailed],
    [{ ok: false, error: 'no_answer', ble_built: true }, T.helperFailed],
    [{ ok: false, error: 'no_helper' }, T.noHelper],
    [{ ok: false, error: 'timeout', ble_built: true }, T.scanFailed],
  ];
  for (const [ans, want] of cases) assert.equal(HS.scanText(ans), want, JSON.stringify(ans));
});

function fakeTimers() {
  const pending = [];
  return {
    setTimeout: (fn, ms) => { pending.push({ fn, ms }); return pending.length; },
    clearTimeout: () => { pending.length = 0; },
    pending,
    fire() { const t = pending.shift(); t.fn(); return t.ms; },
  };
}
const settle = () => new Promise((r) => setImmediate(r));

test('the sign-in: start, open the page, poll until an outcome', async () => {
  const start = { ok: true, verification_uri_complete: 'http://127.0.0.1:8775/ombrik/heartrate/verify?code=BCDF-GHJK',
    user_code: 'BCDF-GHJK', device_code: 'abc', interval: 2 };
  const outcomes = [
    ['approved', [{ ok: false, error: 'authorization_pending' }, { ok: false, error: 'slow_down' }, { ok: true }], T.connected,
      [5000, 5000, 10000]],
    ['declined', [{ ok: false, error: 'denied' }], T.denied, [5000]],
    ['expired', [{ ok: false, error: 'expired' }], T.expired, [5000]],
    ['another word', [{ ok: false, error: 'server_error' }], 'Not connected (server_error)', [5000]],
  ];
  for (const [name, polls, want, periods] of outcomes) {
    const timers = fakeTimers();
    const said = [];
    const opened = [];
    const answers = [start].concat(polls);
    let done = 0;
    const flow = HS.signIn({
      call: (op, args) => Promise.resolve(answers.shift()).then((a) => {
        if (op === 'connect-poll') assert.deepEqual(args, { device_code: 'abc' });
        return a;
      }),
      open: (u) => opened.push(u), say: (t) => said.push(t), done: () => { done += 1; },
      setTimeout: timers.setTimeout, clearTimeout: timers.clearTimeout,
    });
    await flow.start();
    assert.deepEqual(opened, [start.verification_uri_complete], name);
    assert.equal(said[0], 'Code BCDF-GHJK: approve it in your browser', name);
    const seen = [];
    while (timers.pending.length) {
      seen.push(timers.fire());
      await settle();
    }
    assert.deepEqual(seen, periods, name);
    assert.equal(said[said.length - 1], want, name);
    assert.equal(done, 1, name);
  }
});

test('the sign-in gives up after 120 polls, and says so when the service cannot be reached', async () => {
  const timers = fakeTimers();
  const said = [];
  const flow = HS.signIn({
    call: (op) => Promise.resolve(op === 'connect-start'
      ? { ok: true, verification_uri_complete: 'https://pulsoid.net/x', user_code: 'A', device_code: 'd', interval: 9 }
      : { ok: false, error: 'authorization_pending' }),
    open: () => {}, say: (t) => said.push(t), setTimeout: timers.setTimeout, clearTimeout: timers.clearTimeout,
  });
  await flow.start();
  assert.equal(timers.pending[0].ms, 9000);
  while (timers.pending.length) {
    timers.fire();
    await settle();
  }
  assert.equal(flow.polls(), 120);
  assert.equal(said[said.length - 1], T.expired);

  const down = [];
  const offline = HS.signIn({ call: () => Promise.resolve({ ok: false, error: 'offline' }), open: () => { throw new Error('opened'); },
    say: (t) => down.push(t), setTimeout: timers.setTimeout, clearTimeout: timers.clearTimeout });
  await offline.start();
  assert.deepEqual(down, [T.unreachable]);
});
