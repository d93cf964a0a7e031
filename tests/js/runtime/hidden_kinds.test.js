'use strict';
// Every overlay kind hidden by hide all and shown again, in a window with its real pause
// on the test's clock: hidden for a minute it holds no socket, arms no timer and asks
// its process nothing; shown again it opens the feed at once and builds the first frame
// that comes the moment it comes.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { fakeClock, fakeDocument, fakeSocketMaker, fakeSignal, settle } = require('../fakes.js');

const ui = (f) => path.join(__dirname, '..', '..', '..', 'ui', f);
const Pause = require(ui('runtime/overlay_pause.js'));
const View = require(ui('runtime/view_shared.js'));

// kind, its view module, and for the stream pages, which run a loop of their own, how
// they start, and how many timers the pause keeps while hidden. The Engineer's state tick
// is kept while hidden only when a question is on its way (the Ask key works then); at
// rest it is not armed at all.
const kinds = [
  ['Relative', 'relative/relative_view.js'],
  ['Standings', 'standings/standings_view.js'],
  ['Telemetry', 'telemetry/telemetry_view.js'],
  ['Track Map', 'trackmap/trackmap_view.js'],
  ['G-Force', 'gforce/gforce_view.js'],
  ['Wind', 'wind/wind_view.js'],
  ['Pit Dash', 'pitdash/pitdash_view.js'],
  ['Ask the Engineer', 'ask_engineer/ask_engineer_view.js'],
  ['Blind Spot', 'blindspot/blindspot_view.js'],
  ['Battle Card', 'battle/battle_view.js'],
  ["Who's Talking", 'radio/radio_view.js'],
  ['ABS', 'abs/abs_view.js'],
  ['Fuel Calculator', 'fuel/fuel_view.js'],
  ['Pit Limiter', 'pitlimiter/pitlimiter_view.js'],
  ['Heart Rate', 'heartrate/heartrate_view.js'],
  ['Flag', 'flag/flag_view.js'],
  ['Delta', 'delta/delta_view.js'],
  ['Track Status', 'trackstatus/trackstatus_view.js'],
  ['Track Rejoin', 'rejoin/rejoin_view.js'],
  ['Incident tracker', 'incidents/incidents_view.js'],
  ['Data Blocks', 'datablocks/datablocks_view.js'],
  ['Multi Chat', 'chat/chat_view.js'],
  ['Stream Overlays', 'stream/stream_view.js', (K, env) => K.start(K.PAGE, env)],
  ['TikTok', 'stream/tiktok_view.js', (K, env) => K.start(env)],
];

const Demo = require(ui('relative/relative_demo.js'));

// A race frame with the driver in a car among nine others, known by its mark.
function frameText(mark) {
  return JSON.stringify(Object.assign(Demo.frame(), { mark }));
}

// An overlay window of the kind on the test's clock, its pause installed by its loop. The
// frames its loop builds are noted by their mark.
function startKind(file, own) {
  const clock = fakeClock();
  let fired = 0;
  const counted = (fn) => () => { fired += 1; fn(); };
  const doc = fakeDocument();
  for (const id of ['wrap', 'panel', 'page', 'layer']) {
    const el = doc.createElement('div');
    el.id = id;
    doc.body.appendChild(el);
  }
  const signal = fakeSignal();
  const asks = [];
  const invoke = (name, args) => {
    asks.push(name);
    if (name === 'settings_stamp') return Promise.resolve(1);
    if (name === 'read_section') return Promise.resolve(JSON.stringify(args && args.name === 'core' ? { port: 7300 } : {}));
    if (name === 'overlay_edit_state') return Promise.resolve(false);
    if (name === 'overlay_room' || name === 'overlay_fit') return Promise.resolve([1920, 1080]);
    return Promise.resolve(null);
  };
  const frames = [];
  const win = {
    __OMBRIK: { name: 'kind', instance: 1, version: '0' }, document: doc, OmbrikBridge: { invoke, onChange: signal.onChange },
    location: { protocol: 'ombrik:', host: 'localhost', hostname: 'localhost', port: '', pathname: '/kind.html', search: '' },
    setTimeout: (fn, ms) => clock.setTimeout(counted(fn), ms), clearTimeout: clock.clearTimeout,
    setInterval: (fn, ms) => clock.setInterval(counted(fn), ms), clearInterval: clock.clearInterval,
    requestAnimationFrame: (cb) => { frames.push(cb); return frames.length; }, cancelAnimationFrame() {},
    getComputedStyle: () => ({ marginRight: '0', marginBottom: '0', getPropertyValue: () => '' }),
    localStorage: { getItem: () => null, setItem() {}, removeItem() {} },
    fetch: () => Promise.resolve({ ok: false, json: () => Promise.resolve({}), text: () => Promise.resolve('') }),
    devicePixelRatio: 1,
  };
  const pause = Pause.create({ now: clock.now, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout });
  // The families that pace their own pictures use the window's pause by its global.
  globalThis.OmbrikPause = pause;
  for (const k of Object.keys(require.cache)) if (k.startsWith(ui(path.dirname(file)) + path.sep)) delete require.cache[k];
  const built = [];
  const realRun = View.run;
  View.run = (family, env) => {
    const build = family.build;
    family.build = (settings, theme, opts) => {
      if (opts && opts.frame && opts.frame.mark) built.push(opts.frame.mark);
      return build(settings, theme, opts);
    };
    return realRun(family, env);
  };
  const WS = fakeSocketMaker();
  let page;
  try {
    const Kind = require(ui(file));
    const env = { window: win, document: doc, invoke, WebSocket: WS, now: clock.now, pause, onChange: signal.onChange, i18n: {}, fetch: win.fetch };
    page = own ? own(Kind, env) : Kind.start(env);
  } finally {
    View.run = realRun;
  }
  // The stream pages run a loop of their own: what they build is read off their feed.
  const feed = page.feed || (page.loop && page.loop.feed);
  return { clock, pause, WS, asks, built, feed, page, fired: () => fired, runFrames: () => frames.splice(0).forEach((cb) => cb(0)) };
}

async function pass(w, ms, step = 250) {
  for (let t = 0; t < ms; t += step) {
    w.clock.advance(step);
    w.runFrames();
    await settle();
  }
}

test('every kind hidden by hide all holds no socket and no timer; shown again it opens its feed and builds the first frame at once', async () => {
  for (const [name, file, own, kept = 0] of kinds) {
    const w = startKind(file, own);
    await pass(w, 2000);
    assert.equal(w.WS.sockets.length, 1, name + ': the feed is open');
    w.WS.last().open();
    w.WS.last().message(frameText(1));
    await pass(w, 1000);
    if (!own) assert.ok(w.built.includes(1), name + ': shown, it builds what comes');
    else assert.equal(w.feed.frame().mark, 1, name + ': shown, it takes what comes');

    w.pause.set(true);
    assert.equal(w.WS.last().closedByClient, true, name + ': hidden, the feed is closed');
    // What was on its way when the window was hidden (a redraw at the frame's stale
    // limit, the report of the last change) runs out then.
    await pass(w, 4000);
    const asked = w.asks.length;
    const fired = w.fired();
    await pass(w, 60000, 1000);
    assert.equal(w.WS.sockets.length, 1, name + ': hidden, no socket is opened');
    assert.equal(w.fired() - fired, 60 * kept, name + ': hidden, no timer runs but the kept');
    assert.equal(w.clock.pending(), kept, name + ': hidden, no timer is armed but the kept');
    assert.deepEqual(w.asks.slice(asked), [], name + ': hidden, nothing is asked');

    w.pause.set(false);
    assert.equal(w.WS.sockets.length, 2, name + ': shown, the feed opens at once');
    w.WS.last().open();
    const before = w.built.length;
    w.WS.last().message(frameText(2));
    await settle();
    if (!own) {
      assert.deepEqual(w.built.slice(before).slice(0, 1), [2], name + ': the first frame is built at once');
    } else {
      w.page.draw();
      assert.equal(w.feed.frame().mark, 2, name + ': the first frame is the one drawn');
    }
    (w.page.stop || w.page.loop.stop)();
  }
});

