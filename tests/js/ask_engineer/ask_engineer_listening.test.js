'use strict';
// The Engineer's window while it listens, on a fake clock, core and document: it reads
// the core's state once per 70 ms (the 300 ms tick takes that read), follows the held
// Ask key by the window's change signal instead of asking, writes nothing into the page
// while the level and the state stay the same, and shows a change at once.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { fakeClock, fakeSocketMaker, fakeBridge, fakeSignal, settle } = require('../fakes.js');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const View = require(path.join(UI, 'ask_engineer/ask_engineer_view.js'));

// A document whose nodes count every write made to them (attributes, classes, styles,
// text and children), with real text nodes, as the bar's in-place update compares them.
function countingDocument() {
  const writes = [];
  const wrote = (what) => writes.push(what);
  function style() {
    const props = {};
    return new Proxy(props, {
      get(t, k) {
        if (k === 'setProperty') return (n, v) => { wrote('style ' + n); t[n] = String(v); };
        if (k === 'getPropertyValue') return (n) => (n in t ? t[n] : '');
        if (k === 'removeProperty') return (n) => { wrote('style ' + n); delete t[n]; };
        return k in t ? t[k] : '';
      },
      set(t, k, v) { wrote('style ' + String(k)); t[k] = String(v); return true; },
    });
  }
  function text(value) {
    let v = String(value);
    return {
      nodeType: 3, nodeName: '#text', parentNode: null,
      get nodeValue() { return v; },
      set nodeValue(x) { wrote('text'); v = String(x); },
      get textContent() { return v; },
      get nextSibling() { return sibling(this); },
    };
  }
  function sibling(n) {
    const list = n.parentNode ? n.parentNode.childNodes : [];
    return list[list.indexOf(n) + 1] || null;
  }
  function element(tag) {
    const attrs = [];
    let cls = '';
    const el = {
      nodeType: 1, nodeName: String(tag).toUpperCase(), tagName: String(tag).toUpperCase(), id: '',
      childNodes: [], parentNode: null, style: style(), ownerDocument: doc, offsetWidth: 200, offsetHeight: 100,
      get attributes() { return attrs; },
      get className() { return cls; },
      set className(v) { wrote('class'); cls = String(v); },
      get firstChild() { return el.childNodes[0] || null; },
      get nextSibling() { return sibling(el); },
      get children() { return el.childNodes.filter((c) => c.nodeType === 1); },
      get textContent() { return el.childNodes.map((c) => c.textContent).join(''); },
      set textContent(v) {
        wrote('text');
        el.childNodes.forEach((c) => { c.parentNode = null; });
        el.childNodes = [];
        if (String(v) !== '') { const t = text(v); t.parentNode = el; el.childNodes.push(t); }
      },
      setAttribute(k, v) {
        wrote('attr ' + k);
        const a = attrs.find((x) => x.name === k);
        if (a) a.value = String(v); else attrs.push({ name: k, value: String(v) });
        if (k === 'class') cls = String(v);
      },
      getAttribute(k) { const a = attrs.find((x) => x.name === k); return a ? a.value : null; },
      hasAttribute(k) { return attrs.some((x) => x.name === k); },
      removeAttribute(k) { wrote('attr ' + k); const i = attrs.findIndex((x) => x.name === k); if (i >= 0) attrs.splice(i, 1); },
      appendChild(c) {
        wrote('child');
        if (c.parentNode) c.parentNode.childNodes.splice(c.parentNode.childNodes.indexOf(c), 1);
        c.parentNode = el;
        el.childNodes.push(c);
        return c;
      },
      removeChild(c) { wrote('child'); el.childNodes.splice(el.childNodes.indexOf(c), 1); c.parentNode = null; return c; },
      replaceChild(n, old) { wrote('child'); el.childNodes[el.childNodes.indexOf(old)] = n; n.parentNode = el; old.parentNode = null; return old; },
      addEventListener() {}, removeEventListener() {},
      querySelector: (sel) => find(el, sel),
      querySelectorAll: () => [],
      getBoundingClientRect: () => ({ left: 0, top: 0, width: 200, height: 100, right: 200, bottom: 100 }),
      classList: { toggle() {}, contains: (n) => cls.split(' ').includes(n) },
    };
    return el;
  }
  function find(root, sel) {
    for (const c of root.childNodes) {
      if (c.nodeType !== 1) continue;
      if (sel.startsWith('.') ? c.className.split(' ').includes(sel.slice(1)) : c.id === sel.slice(1)) return c;
      const f = find(c, sel);
      if (f) return f;
    }
    return null;
  }
  const doc = {
    createElement: element,
    createElementNS: (ns, tag) => element(tag),
    addEventListener() {}, removeEventListener() {},
    fonts: null,
  };
  doc.body = element('body');
  doc.documentElement = element('html');
  doc.getElementById = (id) => find(doc.body, '#' + id);
  doc.writes = writes;
  return doc;
}

// The stand-in core's engine routes: `state` answers `core`; `listen` opens a listen.
// With `later` (a clock's setTimeout) and `ms`, each answer comes that late.
function fakeCore(later, ms) {
  const core = { on: true, seq: 0, phase: 'idle', result: {}, speaking: false, cloud: { wanted: false, ready: false },
    audio: { live: { on: true, db: -22, peak_db: -9 } } };
  const ops = [];
  function fetch(url) {
    const op = url.split('/ombrik/engineer/')[1].split('?')[0];
    ops.push(op);
    let body = { ok: true };
    if (op === 'state') body = core;
    if (op === 'listen') { core.seq += 1; core.phase = 'listening'; body = { seq: core.seq }; }
    const copy = JSON.parse(JSON.stringify(body));
    const answer = { ok: true, json: () => Promise.resolve(copy) };
    return later ? new Promise((resolve) => later(() => resolve(answer), ms)) : Promise.resolve(answer);
  }
  return { core, ops, fetch, count: (op) => ops.filter((o) => o === op).length };
}

function startPage(withSignal, slowMs) {
  const clock = fakeClock();
  const doc = countingDocument();
  const wrap = doc.createElement('div');
  const panel = doc.createElement('div');
  wrap.appendChild(panel);
  doc.body.appendChild(wrap);
  const key = { down: false };
  const bridge = fakeBridge({
    read_section: ({ name }) => JSON.stringify(name === 'core' ? { port: 9001 } : name === 'shell' ? { action_keys: { ask_engineer: 'F9' } } : {}),
    settings_stamp: 1, overlay_report: null, overlay_fit: null, overlay_edit_state: false, overlay_glass: null,
    ask_key_down: () => key.down,
  });
  const signal = fakeSignal();
  const core = slowMs ? fakeCore(clock.setTimeout, slowMs) : fakeCore();
  const win = {
    document: doc, setTimeout: clock.setTimeout, clearTimeout: clock.clearTimeout,
    setInterval: clock.setInterval, clearInterval: clock.clearInterval,
    getComputedStyle: () => ({ marginRight: '0', marginBottom: '0', zoom: '1' }),
  };
  doc.defaultView = win;
  const pause = { paused: () => false, cap: (fn) => fn, onChange: () => () => {}, install() {} };
  const WS = fakeSocketMaker();
  const page = View.start({
    window: win, document: doc, wrap, panel, invoke: bridge.invoke, onChange: withSignal ? signal.onChange : undefined,
    fetch: core.fetch, WebSocket: WS, now: clock.now, pause,
    i18n: { lang: () => 'en', onChange() {} },
  });
  // The window's key line, told to the page, before the press (as the shell sends them).
  function key_(down) {
    key.down = down;
    if (withSignal) signal.emit('askkey', down ? 1 : 0);
  }
  // The live feed's socket, open.
  function socket() {
    const sock = WS.last();
    if (sock.readyState === 0) sock.open();
    return sock;
  }
  return { clock, doc, panel, bridge, core, page, win, key: key_, socket };
}

async function run(p, ms) {
  for (let t = 0; t < ms; t += 10) {
    p.clock.advance(10);
    await settle(4);
  }
}

async function heldListen(p) {
  await run(p, 1000);
  assert.equal(p.page.run.isOn(), true, 'the first state read');
  p.key(true);
  p.win.OmbrikScroll('reset');
  await run(p, 1000);
  assert.equal(p.page.run.state().phase, 'listening');
  assert.equal(p.page.run.state().held, true, 'held past the hold time');
  assert.match(p.panel.querySelector('.ae-text').textContent, /release/);
}

test('listening with nothing changing: no page write, one state read per 70 ms, no key asks', async () => {
  const p = startPage(true);
  await heldListen(p);
  const writes = p.doc.writes.length;
  const reads = p.core.count('state');
  const keyAsks = p.bridge.named('ask_key_down').length;
  await run(p, 5000);
  assert.deepEqual(p.doc.writes.slice(writes), [], 'what was written into the page');
  const got = p.core.count('state') - reads;
  assert.ok(got >= 70 && got <= 72, 'state reads in 5 s: ' + got);
  assert.equal(p.bridge.named('ask_key_down').length - keyAsks, 0, 'the key asked while the signal tells it');
  p.page.stop();
});

test('a change shows at once: the level on the next read, a release as soon as it is told', async () => {
  const p = startPage(true);
  await heldListen(p);
  p.core.core.audio.live = { on: true, db: -12, peak_db: -6 };
  await run(p, 70);
  assert.equal(p.panel.querySelector('.ae-lvl-text').textContent, '-12 dB');
  assert.equal(p.panel.querySelector('.ae-lvl-fill').style.width, '80%');
  assert.equal(p.core.count('stop'), 0);
  p.key(false);
  await settle(4);
  assert.equal(p.core.count('stop'), 1, 'the listen stopped at the release, before any tick');
  p.page.stop();
});

test('without the signal the held key is still asked on the hold tick', async () => {
  const p = startPage(false);
  await heldListen(p);
  const asks = p.bridge.named('ask_key_down').length;
  await run(p, 600);
  assert.equal(p.bridge.named('ask_key_down').length - asks, 10, 'one ask each 60 ms');
  p.key(false);
  await run(p, 60);
  assert.equal(p.core.count('stop'), 1, 'the release seen on the next tick');
  p.page.stop();
});

test('a core slower than the poll is asked once at a time, and the tick waits for that read', async () => {
  const p = startPage(true, 200);
  await heldListen(p);
  const reads = p.core.count('state');
  await run(p, 3000);
  // Each read takes 200 ms: at most one a 200 ms (on the next 70 ms poll after the
  // answer), none of the tick's own.
  const got = p.core.count('state') - reads;
  assert.ok(got >= 10 && got <= 15, 'state reads in 3 s: ' + got);
  p.page.stop();
});

// At rest (nothing asked, no race frames) the window reads the core's state once at
// start and then not at all; a key press reads it and listens at once; the race's frames
// keep the 300 ms read going (auto calls need the switch and the car).
test('at rest the core is not asked; a key press and the race frames wake the reads', async () => {
  const frame = () => JSON.stringify({ type: 'frame', session: { is_on_track: true }, cars: [] });
  const cases = [
    { what: 'a minute at rest', act: () => {}, ms: 60000, reads: [0, 0] },
    { what: 'the race moving for 3 s', act: (p) => { for (let i = 0; i < 30; i++) p.clock.setTimeout(() => p.socket().message(frame()), i * 100); }, ms: 3000, reads: [9, 11] },
    { what: 'a minute after the frames stop', act: () => {}, ms: 60000, reads: [0, 5] },
    { what: 'a minute more at rest', act: () => {}, ms: 60000, reads: [0, 0] },
  ];
  const p = startPage(true);
  await run(p, 1000);
  assert.equal(p.core.count('state'), 1, 'read once at start');
  assert.equal(p.page.run.isOn(), true);
  for (const c of cases) {
    const before = p.core.count('state');
    c.act(p);
    await run(p, c.ms);
    const got = p.core.count('state') - before;
    assert.ok(got >= c.reads[0] && got <= c.reads[1], c.what + ': ' + got + ' state reads');
  }
  // The key at rest: the state is read, then the listen opens at once.
  const reads = p.core.count('state');
  p.key(true);
  p.win.OmbrikScroll('reset');
  await run(p, 20);
  assert.equal(p.core.count('state') - reads, 1, 'the state read before the listen');
  assert.equal(p.core.count('listen'), 1);
  assert.equal(p.page.run.state().phase, 'listening');
  p.page.stop();
});
