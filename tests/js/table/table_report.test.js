'use strict';
// The once-a-second report of the table loop on the test's clock, with the Relative's own
// build: when the core stops, the table that hides for want of data says why within a
// second, whatever the phase of the report's second.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { fakeClock, fakeDocument, fakeSocketMaker, fakeSignal, settle } = require('../fakes.js');

const ui = (f) => path.join(__dirname, '..', '..', '..', 'ui', f);
const Pause = require(ui('runtime/overlay_pause.js'));
const Demo = require(ui('relative/relative_demo.js'));
globalThis.RelativeDemo = Demo;
const Session = require(ui('relative/relative_session.js'));
const Table = require(ui('table/table_view.js'));

// A Relative window whose picture is the build's view (nothing is laid out in a test
// document); its reports in order, with the time each was sent.
function startRelative() {
  const clock = fakeClock();
  const doc = fakeDocument();
  for (const id of ['wrap', 'panel']) {
    const el = doc.createElement('div');
    el.id = id;
    doc.body.appendChild(el);
  }
  const reports = [];
  const invoke = (name, args) => {
    if (name === 'overlay_report') reports.push({ at: clock.now(), notice: args.notice, rows: args.rows });
    if (name === 'settings_stamp') return Promise.resolve(1);
    if (name === 'read_section') return Promise.resolve(JSON.stringify(args.name === 'core' ? { port: 7300 } : {}));
    if (name === 'overlay_edit_state') return Promise.resolve(false);
    if (name === 'overlay_room' || name === 'overlay_fit') return Promise.resolve([1920, 1080]);
    return Promise.resolve(null);
  };
  const win = {
    __OMBRIK: { name: 'relative' }, document: doc,
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval,
    requestAnimationFrame: () => 0, cancelAnimationFrame() {},
    getComputedStyle: () => ({ marginRight: '0', marginBottom: '0' }),
  };
  const pause = Pause.create({ now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout });
  const WS = fakeSocketMaker();
  const signal = fakeSignal();
  const table = Table.run({
    kind: 'relative', build: Session.build, hash: Session.hash,
    render: { dress() {}, vars: () => ({}), draw: () => ({ width: 300 }) },
    memories: () => ({}),
  }, { window: win, document: doc, invoke, WebSocket: WS, now: clock.now, pause, onChange: signal.onChange, i18n: {} });
  return { clock, WS, reports, table, last: () => reports[reports.length - 1] };
}

async function pass(page, ms, step) {
  for (let t = 0; t < ms; t += step) {
    page.clock.advance(step);
    await settle();
  }
}

// The race's frame with `cars` of its nine cars around the driver.
function frameWith(cars) {
  const f = Demo.frame();
  f.cars = f.cars.filter((c) => c.idx === Demo.ME || c.idx === 0 || cars.includes(c.idx));
  return JSON.stringify(f);
}

test('the table stopped in any phase of the report second says why it is hidden within a second of hiding', async () => {
  // The feed stops (the core ends) at each phase of the report's second, and the table
  // hides when the last frame is 3 s old.
  for (let phase = 0; phase < 1000; phase += 125) {
    const page = startRelative();
    await pass(page, 2000, 125);
    page.WS.last().open();
    const frame = frameWith([1, 2, 3, 5, 6, 7, 8, 9]);
    for (let t = 0; t < 3000 + phase; t += 125) {
      page.WS.last().message(frame);
      await pass(page, 125, 125);
    }
    assert.match(page.last().notice, /^relative: \d+ rows/, 'shown at ' + phase);
    page.WS.failNext(1000);
    page.WS.last().drop();
    const stopped = page.clock.now();
    await pass(page, 25000, 125);
    const hidden = page.reports.find((r) => r.at > stopped && r.notice.startsWith('hidden: '));
    assert.ok(hidden, 'a hidden report comes at ' + phase + ': ' + JSON.stringify(page.reports.slice(-3)));
    assert.ok(hidden.at - stopped <= 3000 + 1000 + 125, 'within a second of hiding at ' + phase + ': ' + (hidden.at - stopped));
    assert.equal(page.last().notice, hidden.notice, 'and it stays the last');
    page.table.stop();
  }
});

