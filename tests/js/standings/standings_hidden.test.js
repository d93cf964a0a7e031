'use strict';
// A Standings window hidden by hide all costs only the pause's own heartbeat: while it is
// hidden no page timer fires, nothing is asked of the process, no frame the feed holds is
// parsed and no animation frame is asked for, however many frames the core sends.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const ui = (f) => path.join(__dirname, '..', '..', '..', 'ui', f);
// The table's drawing stands in for the real one, which needs a whole document: it counts.
const drawn = { count: 0 };
globalThis.OmbrikTableRender = {
  dress() {}, vars: () => ({}), draw: () => { drawn.count += 1; return { width: 300 }; },
};
const Pause = require(ui('runtime/overlay_pause.js'));
const StandingsView = require(ui('standings/standings_view.js'));
const { fakeClock, fakeSocketMaker, fakeBridge } = require('../fakes.js');

function element() {
  return {
    style: { setProperty() {} }, textContent: '', children: [], classList: { toggle() {}, add() {}, remove() {} },
    appendChild(c) { this.children.push(c); return c; }, addEventListener() {}, removeEventListener() {},
    getBoundingClientRect: () => ({ left: 0, top: 0, right: 0, bottom: 0, width: 0, height: 0 }),
  };
}

// A frame of a race with 40 cars, as the core sends it.
function raceFrame(t) {
  const cars = [];
  for (let i = 0; i < 40; i++) {
    cars.push({ idx: i, number: String(i + 1), name: 'Driver ' + i, class_id: 1, class_name: 'GT3', position: i + 1,
      class_position: i + 1, pit_status: 'track', lap_dist_pct: (i * 0.02 + t / 100) % 1, completed_laps: 5, lap: 6,
      est_time_s: 50 + i, last_lap_s: 100 + i / 10, best_lap_s: 99 + i / 10 });
  }
  return JSON.stringify({ type: 'frame', t, player_idx: 0, player_mode: 'in_car',
    session: { session_type: 'Race', session_id: 1, session_num: 0 }, cars });
}

// The Standings on the test's clock in an overlay window: the window's timers and
// animation frames counted as the pause's own (the timers it sets on the window) or the
// page's (the callbacks the page hands it).
function standings() {
  const clock = fakeClock();
  const count = { heart: 0, pageIntervals: 0, timeouts: 0, frames: 0 };
  const doc = {
    visibilityState: 'visible', hidden: false, body: element(), fonts: null,
    getElementById: (id) => (id === 'wrap' || id === 'panel' ? doc[id] || (doc[id] = element()) : null),
    createElement: () => element(), addEventListener() {}, removeEventListener() {},
  };
  const win = {
    __OMBRIK: { name: 'standings', instance: 1, version: '0' },
    document: doc,
    setInterval: (fn, ms) => clock.setInterval(() => { count.heart += 1; fn(); }, ms),
    clearInterval: clock.clearInterval,
    setTimeout: (fn, ms) => clock.setTimeout(() => { count.timeouts += 1; fn(); }, ms),
    clearTimeout: clock.clearTimeout,
    requestAnimationFrame: () => { count.frames += 1; return count.frames; },
    cancelAnimationFrame() {},
    getComputedStyle: () => ({ marginRight: '0', marginBottom: '0' }),
  };
  const pause = Pause.create({ now: clock.now, setTimeout: win.setTimeout, clearTimeout: win.clearTimeout });
  pause.install(win);
  // What the page hands the window from here on goes through the pause.
  const paused = win.setInterval;
  win.setInterval = (fn, ms) => paused(() => { count.pageIntervals += 1; fn(); }, ms);
  const bridge = fakeBridge({
    settings_stamp: 1, read_section: ({ name }) => (name === 'core' ? '{"port":8801}' : '{}'),
    overlay_settings_applied: null, overlay_edit_state: false, overlay_room: '[800, 600]', overlay_fit: null,
    overlay_report: null, overlay_note: null, overlay_class_seen: null, read_logo: '', overlay_place_check: null,
  });
  const WS = fakeSocketMaker();
  const page = StandingsView.start({ invoke: bridge.invoke, window: win, document: doc, WebSocket: WS, now: clock.now, pause });
  return { clock, count, bridge, WS, page, pause };
}

const settle = async () => { for (let i = 0; i < 20; i++) await Promise.resolve(); };

test('a hidden Standings runs nothing but the pause\'s heartbeat while frames keep coming', async () => {
  const s = standings();
  await settle();
  s.clock.advance(2000);
  await settle();
  assert.ok(s.WS.last(), 'the feed is open');
  s.WS.last().open();
  let t = 100;
  const send = async (ms) => {
    for (let i = 0; i < ms / 100; i++) {
      t += 0.1;
      s.WS.last().message(raceFrame(t));
      s.clock.advance(100);
      await settle();
    }
  };
  await send(3000);
  assert.ok(drawn.count > 0, 'shown: the page draws');

  s.pause.set(true);
  await send(1000);
  const before = { calls: s.bridge.calls.length, drawn: drawn.count, ...s.count };
  const parse = JSON.parse;
  let parsed = 0;
  JSON.parse = function (text) { parsed += 1; return parse.apply(this, arguments); };
  try {
    await send(60000);
  } finally {
    JSON.parse = parse;
  }
  const intervals = s.count.heart - before.heart;
  assert.deepEqual({
    asked: s.bridge.calls.slice(before.calls).map((c) => c.cmd),
    parsed,
    timeouts: s.count.timeouts - before.timeouts,
    frames: s.count.frames - before.frames,
  }, { asked: [], parsed: 0, timeouts: 0, frames: 0 }, 'a minute hidden');
  // The pause's heartbeat: each of the page's interval timers at most once a second.
  assert.ok(intervals <= 2 * 61, `${intervals} interval ticks in a minute`);
  assert.ok(s.count.pageIntervals - before.pageIntervals <= intervals);

  assert.equal(drawn.count, before.drawn, 'nothing drawn while hidden');

  // Shown again: the settings are asked and the page is drawn (and reported) at once.
  const shownAt = s.bridge.calls.length;
  s.pause.set(false);
  await settle();
  s.clock.advance(300);
  await settle();
  const asked = s.bridge.calls.slice(shownAt).map((c) => c.cmd);
  assert.ok(asked.includes('settings_stamp') && asked.includes('overlay_report'), asked.join());
  assert.deepEqual(s.bridge.named('overlay_error'), []);
  s.page.stop();
});
