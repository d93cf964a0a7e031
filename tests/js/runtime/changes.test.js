'use strict';
// The page's one receiver of the change signal: one subscription to the bridge, topics
// routed, and a section read once per settings stamp however many modules ask, so a save
// reaches an overlay as one read of each section it shows and no ask for the stamp.
const test = require('node:test');
const assert = require('node:assert/strict');

const { fakeClock, overlayDocument, fakeSignal, settle, asksAtRest } = require('../fakes.js');
const Changes = require('../../../ui/runtime/changes.js');
const View = require('../../../ui/runtime/view_shared.js');
const I18n = require('../../../ui/runtime/i18n.js');

// A bridge whose answers wait until the test lets them go, every call recorded.
function heldBridge(sections) {
  const calls = [];
  const held = [];
  const signal = fakeSignal();
  const invoke = (cmd, args) => {
    calls.push({ cmd, args });
    if (cmd === 'read_section' && args.name === 'broken') return Promise.reject(new Error('unreadable'));
    const answer = cmd === 'read_section' ? JSON.stringify(sections[args.name] || {}) : null;
    return new Promise((resolve) => held.push(() => resolve(answer)));
  };
  const release = async () => {
    for (await settle(); held.length; await settle()) while (held.length) held.shift()();
  };
  const reads = (name) => calls.filter((c) => c.cmd === 'read_section' && c.args.name === name).length;
  return { calls, invoke, signal, release, reads };
}

test('a section is read once per settings stamp, whoever asks and whenever', async () => {
  const b = heldBridge({ theme: { language: 'en' } });
  const c = Changes.create({ onChange: b.signal.onChange, invoke: b.invoke });
  // [what, step, reads of the theme it makes]
  const rows = [
    ['no stamp known yet: each read goes out', () => { c.section('theme'); c.section('theme'); }, 2],
    ['the first stamp asked, two modules', () => { c.note('settings', 1); c.section('theme'); c.section('theme'); }, 1],
    ['asked again, no change', () => c.section('theme'), 0],
    ['a move of another topic', () => { b.signal.emit('edit', 1); c.section('theme'); }, 0],
    ['a new settings stamp, three modules', () => { b.signal.emit('settings', 2); c.section('theme'); c.invoke('read_section', { name: 'theme' }); c.section('theme'); }, 1],
    ['the same stamp signalled again', () => { b.signal.emit('settings', 2); c.section('theme'); }, 0],
    ['a stamp the page asked for itself, new', () => { c.note('settings', 3); c.section('theme'); }, 1],
    ['a command that writes nothing in between', () => { c.invoke('overlay_report', {}); c.section('theme'); }, 0],
    ['a save in between: read after it', () => { c.invoke('save_section', { name: 'theme', json: '{}' }); c.section('theme'); }, 1],
  ];
  for (const [what, step, want] of rows) {
    const before = b.reads('theme');
    step();
    await b.release();
    assert.equal(b.reads('theme') - before, want, what);
  }
  assert.equal(b.signal.count(), 1, 'one subscription');
});

test('a read on its way when a change is signalled is not handed to the readers after it', async () => {
  const sections = { core: { port: 7100 } };
  const b = heldBridge(sections);
  const c = Changes.create({ onChange: b.signal.onChange, invoke: b.invoke });
  c.note('settings', 1);
  const early = c.section('core');
  await settle();
  sections.core = { port: 7200 };
  b.signal.emit('settings', 2);
  const late = c.section('core');
  await b.release();
  assert.deepEqual([JSON.parse(await early).port, JSON.parse(await late).port], [7100, 7200]);
  // A failed read is not kept: the next asks again.
  await assert.rejects(c.section('broken'));
  await assert.rejects(c.section('broken'));
  assert.equal(b.reads('broken'), 2);
});

// The receiver's follow, as the page's modules use it: one table over its cases. A page
// with two modules following the settings (one reads its own section and the theme, one
// the theme alone), one following the move mode whose read throws, and one following the
// Ask key unseen; the window hidden and shown by the test; the bridge's answers held
// until the test lets them go.
test('follow: one read at a time, resting while hidden, a section read again only when a save changed it', async () => {
  const b = heldBridge({ relative: { rows: 3 }, theme: { language: 'en' } });
  let hidden = false;
  let shown = null;
  const c = Changes.create({ onChange: b.signal.onChange, invoke: b.invoke, hidden: () => hidden, onShown: (fn) => { shown = fn; } });
  const runs = { own: 0, theme: 0, edit: 0, key: 0 };
  const seen = [];
  const own = c.follow('settings', (topic, stamp) => {
    runs.own++;
    seen.push(stamp);
    return Promise.all([c.section('relative'), c.section('theme')]);
  });
  c.follow(['settings'], () => { runs.theme++; return c.section('theme'); });
  const edit = c.follow('edit', () => { runs.edit++; throw new Error('a module fault'); });
  c.follow('askkey', () => { runs.key++; }, { unseen: true });
  c.note('settings', 1);
  const first = own.run();
  await b.release();
  await first;
  const count = () => ({ own: runs.own, theme: runs.theme, edit: runs.edit, key: runs.key, relativeReads: b.reads('relative'), themeReads: b.reads('theme') });

  // [what, step, what changed by then]
  const rows = [
    ['a save of the own section: both followers run, each section read once for the page',
      () => b.signal.emit('settings', 2, ['relative']), { own: 1, theme: 1, relativeReads: 1 }],
    ['a save of another section: nothing read again', () => b.signal.emit('settings', 3, ['chat']), { own: 1, theme: 1 }],
    ['a save of the theme: the theme read once for both', () => b.signal.emit('settings', 4, ['theme']), { own: 1, theme: 1, themeReads: 1 }],
    ['a change that does not say what changed: every section read anew', () => b.signal.emit('settings', 5),
      { own: 1, theme: 1, relativeReads: 1, themeReads: 1 }],
    ['a signal during a read: one more read after it, with the last stamp', async () => {
      b.signal.emit('settings', 6, ['relative']);
      await settle();
      b.signal.emit('settings', 7, ['relative']);
      b.signal.emit('settings', 8, ['relative']);
    }, { own: 2, theme: 3, relativeReads: 2 }],  // the theme's read, from the shared one, was done each time
    ['a follower that throws stops no other', () => { b.signal.emit('edit', 1); b.signal.emit('askkey', 1); }, { edit: 1, key: 1 }],
    ['hidden: the settings rest, the unseen follower runs', () => {
      hidden = true;
      b.signal.emit('settings', 9, ['relative']);
      b.signal.emit('askkey', 0);
    }, { key: 1 }],
    ['shown again: each resting follower reads once, what changed read anew', () => { hidden = false; shown(); },
      { own: 1, theme: 1, edit: 1, relativeReads: 1 }],
    ['a follower stopped hears no more', () => { edit.stop(); b.signal.emit('edit', 0); }, {}],
  ];
  for (const [what, step, want] of rows) {
    const before = count();
    await step();
    await b.release();
    const after = count();
    const moved = {};
    for (const k of Object.keys(after)) if (after[k] !== before[k]) moved[k] = after[k] - before[k];
    assert.deepEqual(moved, want, what);
  }
  assert.deepEqual(seen.slice(-4), [5, 6, 8, 9], 'the stamps the own follower read with');
  assert.equal(b.signal.count(), 1, 'one subscription');
});

test('the shell state asked while the same is on its way shares one call, but not past a command or a signal', async () => {
  const b = heldBridge({});
  const c = Changes.create({ onChange: b.signal.onChange, invoke: b.invoke });
  const states = () => b.calls.filter((x) => x.cmd === 'get_state').length;
  // [what, step, calls of get_state it makes]
  const rows = [
    ['Home, its tab bar and its Data Blocks card on one tick', () => { c.invoke('get_state', {}); c.invoke('get_state', {}); c.invoke('get_state', {}); }, 1],
    ['after a command that may change it', () => { c.invoke('get_state', {}); c.invoke('set_overlay', { name: 'relative', on: true }); c.invoke('get_state', {}); }, 2],
    ['after a signal: the one on its way may hold the old state', () => { c.invoke('get_state', {}); b.signal.emit('shell', 2); c.invoke('get_state', {}); c.invoke('get_state', {}); }, 2],
    ['once answered, asked again', () => c.invoke('get_state', {}), 1],
  ];
  for (const [what, step, want] of rows) {
    const before = states();
    step();
    await b.release();
    assert.equal(states() - before, want, what);
  }
});

test("the window's receiver: one per window, subscribed once, none without the signal", () => {
  const signal = fakeSignal();
  const win = { OmbrikBridge: { invoke: () => Promise.resolve(null), onChange: signal.onChange } };
  assert.equal(Changes.of(win), Changes.of(win));
  assert.equal(signal.count(), 1);
  const cases = [
    ['an OBS page', { __OMBRIK_OBS__: true, OmbrikBridge: { invoke() {}, onChange() {} } }],
    ['a plain browser', {}],
    ['a bridge without the signal', { OmbrikBridge: { invoke() {} } }],
  ];
  for (const [what, w] of cases) assert.equal(Changes.of(w), null, what);
});

// An overlay window as its page runs: the view loop and the language over the window's
// own bridge, nothing handed in but the window.
function overlayWindow() {
  const doc = overlayDocument();
  const clock = fakeClock();
  const signal = fakeSignal();
  const page = { doc, clock, signal, asks: [], stamp: 1, sections: { fixture: { rows: 3 }, theme: { language: 'en' }, core: { port: 7200 } }, drawn: [] };
  page.named = (name, section) => page.asks.filter((a) => a.cmd === name && (!section || a.args.name === section)).length;
  const win = {
    __OMBRIK: { name: 'fixture' }, document: doc, location: { search: '', protocol: 'ombrik:' },
    setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout, setInterval: clock.setInterval, clearInterval: clock.clearInterval,
    getComputedStyle: () => ({ marginRight: '0', marginBottom: '0' }),
    OmbrikBridge: {
      onChange: signal.onChange,
      invoke(cmd, args) {
        page.asks.push({ cmd, args: args || {} });
        if (cmd === 'settings_stamp') return Promise.resolve(page.stamp);
        if (cmd === 'read_section') return Promise.resolve(JSON.stringify(page.sections[args.name] || {}));
        return Promise.resolve(null);
      },
    },
  };
  page.win = win;
  const pause = { install() {}, paused: () => false, cap: (fn) => fn, onChange() { return () => {}; } };
  function Socket() { this.close = () => {}; }
  const i18n = I18n.create();
  i18n.start({ window: win, document: { documentElement: null, readyState: 'complete' } });
  page.loop = View.run({
    kind: 'fixture',
    build: (settings) => ({ view: { visible: true, show: true, why: '', scale: 1, opacity: 1, textScale: 1, rows: settings.rows }, colors: {} }),
    draw: (result) => { page.drawn.push(result.view.rows); },
    fit: () => {},
  }, { window: win, document: doc, now: clock.now, pause, WebSocket: Socket, i18n });
  return page;
}

test('a save reaches an open overlay as one read of each section it shows, and nothing at rest', async () => {
  const page = overlayWindow();
  await settle();
  assert.equal(page.drawn[page.drawn.length - 1], 3);
  assert.equal(page.signal.count(), 1, 'one subscription in the window');
  assert.equal(await asksAtRest(page), 0, 'at rest');

  page.sections.fixture = { rows: 6 };
  page.stamp = 2;
  const before = page.asks.length;
  page.signal.emit('settings', 2);
  await settle();
  assert.equal(page.drawn[page.drawn.length - 1], 6, 'drawn at once');
  const asked = page.asks.slice(before);
  const count = (name, section) => asked.filter((a) => a.cmd === name && (!section || a.args.name === section)).length;
  assert.deepEqual(
    { stamp: count('settings_stamp'), own: count('read_section', 'fixture'), theme: count('read_section', 'theme'), core: count('read_section', 'core') },
    { stamp: 0, own: 1, theme: 1, core: 1 });
  assert.equal(await asksAtRest(page), 0, 'and then nothing');
});
