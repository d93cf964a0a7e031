'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');

const OmbrikPause = require('../../../ui/runtime/overlay_pause.js');
const { fakeClock } = require('../fakes.js');

function pauseOn(clock) {
  return OmbrikPause.create({ now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout });
}

// An overlay window on the test's clock: interval timers and animation frames that run
// when the test says so.
function fakeWindow(clock, bridge) {
  const frames = [];
  return {
    __OMBRIK: { name: 'test', instance: 1, version: '0' },
    document: {
      visibilityState: 'visible',
      addEventListener(type, fn) { if (type === 'visibilitychange') this.told = fn; },
      documentElement: {
        marks: new Set(),
        setAttribute(name) { this.marks.add(name); },
        removeAttribute(name) { this.marks.delete(name); },
      },
    },
    visibility() { if (this.document.told) this.document.told(); },
    setInterval: clock.setInterval,
    clearInterval: clock.clearInterval,
    requestAnimationFrame(cb) { frames.push(cb); return frames.length; },
    cancelAnimationFrame() {},
    OmbrikBridge: bridge ? { invoke: bridge.invoke } : undefined,
    frames,
    runFrames() { frames.splice(0).forEach((cb) => cb(0)); },
  };
}

test('cap: twenty calls within 100 ms draw at most twice, and the newest arguments always', () => {
  const clock = fakeClock();
  const pause = pauseOn(clock);
  const drawn = [];
  const redraw = pause.cap((n) => drawn.push(n), 10);
  for (let i = 1; i <= 20; i++) {
    redraw(i);
    clock.advance(5);
  }
  clock.advance(200);
  assert.ok(drawn.length <= 2, `drawn ${drawn.length} times`);
  assert.equal(drawn[drawn.length - 1], 20);
  // A lone call after a quiet gap runs at once.
  redraw(21);
  assert.equal(drawn[drawn.length - 1], 21);
});

test('cap: during a drag the newest call is owed and runs once at the release', () => {
  const clock = fakeClock();
  const pause = pauseOn(clock);
  const drawn = [];
  const redraw = pause.cap((n) => drawn.push(n), 10);
  pause.dragging(true);
  for (let i = 1; i <= 5; i++) {
    redraw(i);
    clock.advance(300);
  }
  assert.deepEqual(drawn, []);
  pause.dragging(false);
  assert.deepEqual(drawn, [5]);
  clock.advance(1000);
  assert.deepEqual(drawn, [5]);
});

test('interval timers: none armed while hidden, each at its own period shown again; slow ones owed during a drag', () => {
  const clock = fakeClock();
  const pause = pauseOn(clock);
  const win = fakeWindow(clock);
  assert.equal(pause.install(win), true);
  assert.equal(pause.install(win), false, 'once per window');
  const runs = { fast: 0, slow: 0, late: 0 };
  win.setInterval(() => { runs.fast += 1; }, 50);
  const slowId = win.setInterval(() => { runs.slow += 1; }, 500);

  clock.advance(1000);
  assert.deepEqual(runs, { fast: 20, slow: 2, late: 0 });

  // Hidden by hide all (or minimised): nothing runs and nothing is left to wake the page,
  // a timer set meanwhile included; a cleared one stays cleared.
  for (const [hide, byHideAll] of [[() => pause.set(true), true],
    [() => { win.document.visibilityState = 'hidden'; win.visibility(); }, false]]) {
    hide();
    assert.equal(pause.paused(), true);
    // Under hide all the page's CSS animations stand still too (minimised, the engine stops them).
    assert.equal(win.document.documentElement.marks.has('data-ombrik-paused'), byHideAll);
    runs.fast = runs.slow = runs.late = 0;
    const lateId = win.setInterval(() => { runs.late += 1; }, 200);
    const gone = win.setInterval(() => { runs.late += 100; }, 100);
    win.clearInterval(gone);
    clock.advance(60000);
    assert.deepEqual(runs, { fast: 0, slow: 0, late: 0 });
    assert.equal(clock.pending(), 0, 'no timer armed');
    // Shown again: each at its own period.
    pause.set(false);
    assert.equal(win.document.documentElement.marks.size, 0);
    win.document.visibilityState = 'visible';
    win.visibility();
    clock.advance(1000);
    assert.deepEqual(runs, { fast: 20, slow: 2, late: 5 });
    win.clearInterval(lateId);
  }

  // A drag: timers of 100 ms or more wait and run once at the release; faster ones go on.
  runs.fast = runs.slow = 0;
  pause.dragging(true);
  clock.advance(2000);
  assert.equal(runs.slow, 0);
  assert.equal(runs.fast, 40);
  pause.dragging(false);
  assert.equal(runs.slow, 1);

  // A timer cleared during the drag is not run at the release.
  pause.dragging(true);
  clock.advance(600);
  win.clearInterval(slowId);
  pause.dragging(false);
  assert.equal(runs.slow, 1);
});

test('a kept timer runs once a second while hidden and at its own period shown; cleared, it stays cleared', () => {
  const clock = fakeClock();
  const pause = pauseOn(clock);
  const win = fakeWindow(clock);
  pause.install(win);
  const runs = { kept: 0, slow: 0, other: 0 };
  const kept = win.setInterval(() => { runs.kept += 1; }, 300);
  const slow = win.setInterval(() => { runs.slow += 1; }, 2000);
  win.setInterval(() => { runs.other += 1; }, 300);
  assert.equal(pause.keep(kept), true);
  assert.equal(pause.keep(slow), true);
  assert.equal(pause.keep(12345), false, 'no such timer');
  pause.set(true);
  clock.advance(10000);
  assert.deepEqual(runs, { kept: 10, slow: 5, other: 0 });
  pause.set(false);
  clock.advance(3000);
  assert.deepEqual(runs, { kept: 20, slow: 6, other: 10 });
  win.clearInterval(kept);
  win.clearInterval(slow);
  pause.set(true);
  clock.advance(10000);
  assert.deepEqual(runs, { kept: 20, slow: 6, other: 10 });
  assert.equal(clock.pending(), 0);
});

test('animation frames asked for while hidden wait for the window to be shown', () => {
  const clock = fakeClock();
  const pause = pauseOn(clock);
  const win = fakeWindow(clock);
  pause.install(win);
  let ran = 0;
  pause.set(true);
  win.requestAnimationFrame(() => { ran += 1; });
  const gone = win.requestAnimationFrame(() => { ran += 100; });
  win.cancelAnimationFrame(gone);
  win.runFrames();
  assert.equal(ran, 0);
  pause.set(false);
  win.runFrames();
  assert.equal(ran, 1);
});

test('frames: stepped by animation frames, by the backstop when they stall, not at all while inactive', () => {
  const clock = fakeClock();
  const pause = pauseOn(clock);
  const win = fakeWindow(clock);
  pause.install(win);
  let active = true;
  let steps = 0;
  pause.frames(() => { steps += 1; }, () => active, 17);
  win.runFrames();
  win.runFrames();
  assert.equal(steps, 2);
  // No frame comes: the 17 ms backstop steps the loop after 50 ms.
  clock.advance(60);
  assert.ok(steps >= 3, `steps ${steps}`);
  active = false;
  win.runFrames();
  const before = steps;
  clock.advance(500);
  win.runFrames();
  assert.equal(steps, before);
  assert.equal(win.frames.length, 0, 'no frame asked for while inactive');
});

test('frames: nothing is stepped while the window is paused; shown again, the frame asked for steps it', () => {
  const clock = fakeClock();
  const pause = pauseOn(clock);
  const win = fakeWindow(clock);
  pause.install(win);
  let steps = 0;
  pause.frames(() => { steps += 1; }, () => true, 17);
  win.runFrames();
  assert.equal(steps, 1);
  pause.set(true);
  for (let i = 0; i < 60; i++) {
    clock.advance(1000);
    win.runFrames();
  }
  assert.equal(steps, 1, 'a minute hidden');
  pause.set(false);
  win.runFrames();
  assert.equal(steps, 2, 'shown again');
});

test('frames with a gap: one frame asked for per gap, none in between; the backstop still steps', () => {
  const clock = fakeClock();
  const pause = pauseOn(clock);
  const win = fakeWindow(clock);
  pause.install(win);
  let steps = 0;
  pause.frames(() => { steps += 1; }, () => true, 40, 50);
  const asked = [];
  for (let t = 0; t < 300; t += 2) {
    clock.advance(2);
    if (win.frames.length) asked.push(t + 2);
    win.runFrames();
  }
  // A frame is asked for about every 50 ms (a display frame early), never on the frames in between.
  assert.ok(asked.length >= 5 && asked.length <= 9, `frames asked at ${asked}`);
  for (let i = 1; i < asked.length; i++) assert.ok(asked[i] - asked[i - 1] >= 30, `frames asked at ${asked}`);
  assert.equal(steps, asked.length);
  // Frames stop coming: the backstop steps the loop within twice the gap and a tick.
  const before = steps;
  clock.advance(150);
  assert.ok(steps > before, `steps ${steps}`);
});

// Whether a loop is active can cost (the Track Map works out every car's place for it): a
// backstop tick while a frame is already asked for, and not stalled, does not ask again.
test('frames: whether the loop is active is asked only when it decides something', () => {
  const cases = [
    // backstop ms, gap ms, display frame every ms, most asks per step (and two to start)
    [33, 33, 16, 3],
    [17, 0, 16, 2],
    [40, 50, 16, 3]
  ];
  for (const [backstop, gap, every, most] of cases) {
    const clock = fakeClock();
    const pause = pauseOn(clock);
    const win = fakeWindow(clock);
    pause.install(win);
    let steps = 0;
    let asks = 0;
    const loop = pause.frames(() => { steps += 1; }, () => { asks += 1; return true; }, backstop, gap);
    for (let t = 0; t < 1000; t += every) {
      clock.advance(every);
      win.runFrames();
    }
    loop.stop();
    assert.ok(steps >= 15, `${backstop}/${gap}: steps ${steps}`);
    assert.ok(asks <= steps * most + 2, `${backstop}/${gap}: ${asks} asks for ${steps} steps`);
  }
});

test('install: nothing outside an overlay window', () => {
  const clock = fakeClock();
  const pause = pauseOn(clock);
  const win = fakeWindow(clock);
  delete win.__OMBRIK;
  const own = win.setInterval;
  assert.equal(pause.install(win), false);
  assert.equal(win.setInterval, own);
});

test('onChange: told once per flip, by hide all or the window going out of sight, until it stops', () => {
  const clock = fakeClock();
  const pause = pauseOn(clock);
  const win = fakeWindow(clock);
  const seen = {};
  win.document.addEventListener = (name, fn) => { seen[name] = fn; };
  pause.install(win);
  const told = [];
  const stop = pause.onChange((p) => told.push(p));
  const sight = (state) => { win.document.visibilityState = state; seen.visibilitychange(); };
  // [what, step, told since the last row]
  const rows = [
    ['hidden by hide all', () => pause.set(true), [true]],
    ['hidden again', () => pause.set(true), []],
    ['shown', () => pause.set(false), [false]],
    ['out of sight', () => sight('hidden'), [true]],
    ['hide all while out of sight', () => pause.set(true), []],
    ['back in sight, still hidden', () => sight('visible'), []],
    ['shown', () => pause.set(false), [false]],
  ];
  for (const [what, act, want] of rows) {
    told.length = 0;
    act();
    assert.deepEqual(told, want, what);
  }
  // One that starts watching while paused is told when the window is shown.
  pause.set(true);
  const late = [];
  pause.onChange((p) => late.push(p));
  pause.set(false);
  assert.deepEqual(late, [false], 'started while paused');
  stop();
  told.length = 0;
  pause.set(true);
  assert.deepEqual(told, [], 'stopped');
});
