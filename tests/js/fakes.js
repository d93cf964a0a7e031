'use strict';
// Stand-ins for what page modules are handed (the `env` of a module): a clock with
// timers that run only when the test moves time on, a WebSocket maker whose sockets
// the test opens, feeds and closes, and a bridge that records every invoke.

// A clock on the test's own time: now(), setTimeout, clearTimeout, setInterval and
// clearInterval, and advance(ms) to run what falls due, in order of their due times.
function fakeClock(start = 1_700_000_000_000) {
  let now = start;
  let nextId = 1;
  const timers = new Map();
  const clock = {
    now: () => now,
    setTimeout(fn, ms) {
      const id = nextId++;
      timers.set(id, { fn, due: now + Math.max(0, Number(ms) || 0) });
      return id;
    },
    clearTimeout(id) { timers.delete(id); },
    // A repeating timer keeps its id across its runs, as a page's does.
    setInterval(fn, ms) {
      const id = nextId++;
      const every = Math.max(1, Number(ms) || 0);
      const arm = (due) => timers.set(id, { fn: () => { arm(now + every); fn(); }, due });
      arm(now + every);
      return id;
    },
    clearInterval(id) { timers.delete(id); },
    pending: () => timers.size,
    advance(ms) {
      const end = now + ms;
      for (;;) {
        let first = null;
        for (const [id, t] of timers) {
          if (t.due <= end && (first === null || t.due < first[1].due)) first = [id, t];
        }
        if (!first) break;
        timers.delete(first[0]);
        now = first[1].due;
        first[1].fn();
      }
      now = end;
    },
  };
  return clock;
}

// A WebSocket constructor for one test. Every socket made is kept in `sockets`, in
// order; the test drives it with open(), message(text), error() and drop() (the peer
// closing). close() by the module marks it closed and fires onclose, as a browser does.
function fakeSocketMaker(options = {}) {
  const sockets = [];
  let failures = options.failNext || 0;
  function FakeSocket(url) {
    if (failures > 0) {
      failures -= 1;
      throw new Error('fake socket: cannot open ' + url);
    }
    this.url = url;
    this.readyState = 0;
    this.closedByClient = false;
    this.onopen = null;
    this.onmessage = null;
    this.onerror = null;
    this.onclose = null;
    sockets.push(this);
  }
  FakeSocket.prototype.open = function () {
    this.readyState = 1;
    if (this.onopen) this.onopen({});
  };
  FakeSocket.prototype.message = function (data) {
    if (this.onmessage) this.onmessage({ data });
  };
  FakeSocket.prototype.error = function () {
    if (this.onerror) this.onerror({});
  };
  FakeSocket.prototype.drop = function () {
    if (this.readyState === 3) return;
    this.readyState = 3;
    if (this.onclose) this.onclose({});
  };
  FakeSocket.prototype.close = function () {
    this.closedByClient = true;
    this.drop();
  };
  FakeSocket.sockets = sockets;
  FakeSocket.last = () => sockets[sockets.length - 1];
  FakeSocket.failNext = (n) => { failures = n; };
  return FakeSocket;
}

// The page bridge's invoke: records each call as {cmd, args}; answers from `answers`
// (a value, or a function of the args); a name it does not know is rejected with the
// bridge's not-found text.
function fakeBridge(answers = {}) {
  const calls = [];
  function invoke(cmd, args) {
    calls.push({ cmd, args });
    if (!Object.prototype.hasOwnProperty.call(answers, cmd)) {
      return Promise.reject(new Error('Command ' + cmd + ' not found'));
    }
    const a = answers[cmd];
    try {
      return Promise.resolve(typeof a === 'function' ? a(args) : a);
    } catch (e) {
      return Promise.reject(e);
    }
  }
  return { invoke, calls, named: (cmd) => calls.filter((c) => c.cmd === cmd) };
}

// The shell's settings sections behind `read_section` and `save_section`, with the
// shell's merge rule: absent keys stay, others replace whole, null removes. Spread
// `answers` into fakeBridge; `sections` holds what is saved, `failSave(name)` makes
// that section's saves answer ok false.
function fakeSettings(initial = {}) {
  const sections = JSON.parse(JSON.stringify(initial));
  const failing = new Set();
  const answers = {
    read_section: ({ name }) => JSON.stringify(sections[name] || {}),
    save_section: ({ name, json }) => {
      if (failing.has(name)) return JSON.stringify({ ok: false, error: 'disk full' });
      const patch = JSON.parse(json);
      const next = Object.assign({}, sections[name]);
      for (const [k, v] of Object.entries(patch)) {
        if (v === null) delete next[k];
        else next[k] = v;
      }
      sections[name] = next;
      return JSON.stringify({ ok: true });
    },
  };
  return { sections, answers, failSave: (name) => failing.add(name) };
}

// A small document for modules that build and change elements: elements with children,
// text, classes, attributes, listeners (fire(type, event) runs them) and the few reads a
// module makes (getElementById, querySelector by #id or .class, getBoundingClientRect).
// `hidden` and `visibilityState` are the test's to set; show(visible) sets both and
// tells the visibility listeners.
function fakeDocument() {
  const docListeners = {};
  function classListOf(el) {
    const names = () => el.className.split(/\s+/).filter(Boolean);
    const set = (list) => { el.className = list.join(' '); };
    return {
      contains: (n) => names().includes(n),
      add: (...ns) => set([...new Set([...names(), ...ns])]),
      remove: (...ns) => set(names().filter((x) => !ns.includes(x))),
      toggle: (n, on) => {
        const want = on === undefined ? !names().includes(n) : !!on;
        if (want) set([...new Set([...names(), n])]); else set(names().filter((x) => x !== n));
        return want;
      },
    };
  }
  function styleOf() {
    const props = {};
    return {
      getPropertyValue: (k) => (k in props ? props[k] : ''),
      setProperty: (k, v) => { props[k] = String(v); },
      removeProperty: (k) => { delete props[k]; },
    };
  }
  function matches(el, sel) {
    if (sel.startsWith('#')) return el.id === sel.slice(1);
    if (sel.startsWith('.')) return el.classList.contains(sel.slice(1));
    return el.tagName === sel.toUpperCase();
  }
  function walk(el, fn) {
    for (const c of el.children) {
      if (fn(c)) return c;
      const found = walk(c, fn);
      if (found) return found;
    }
    return null;
  }
  function element(tag) {
    const listeners = {};
    let text = '';
    const el = {
      tagName: String(tag).toUpperCase(), nodeType: 1, id: '', className: '', title: '', type: '', value: '',
      hidden: false, checked: false, disabled: false, style: styleOf(), attributes: {}, children: [], parentNode: null,
      get childNodes() { return el.children; },
      get firstChild() { return el.children[0] || null; },
      get textContent() { return text + el.children.map((c) => c.textContent).join(''); },
      set textContent(v) { el.children.forEach((c) => { c.parentNode = null; }); el.children = []; text = String(v); },
      appendChild(c) { if (c.parentNode) c.parentNode.removeChild(c); c.parentNode = el; el.children.push(c); return c; },
      insertBefore(c, ref) {
        if (c.parentNode) c.parentNode.removeChild(c);
        const at = el.children.indexOf(ref);
        c.parentNode = el;
        el.children.splice(at < 0 ? el.children.length : at, 0, c);
        return c;
      },
      removeChild(c) { el.children = el.children.filter((x) => x !== c); c.parentNode = null; return c; },
      remove() { if (el.parentNode) el.parentNode.removeChild(el); },
      setAttribute(k, v) { el.attributes[k] = String(v); if (k === 'id') el.id = String(v); if (k === 'class') el.className = String(v); },
      getAttribute(k) { return Object.prototype.hasOwnProperty.call(el.attributes, k) ? el.attributes[k] : null; },
      removeAttribute(k) { delete el.attributes[k]; },
      hasAttribute(k) { return Object.prototype.hasOwnProperty.call(el.attributes, k); },
      addEventListener(type, fn) { (listeners[type] = listeners[type] || []).push(fn); },
      removeEventListener(type, fn) { listeners[type] = (listeners[type] || []).filter((f) => f !== fn); },
      fire(type, ev = {}) { for (const fn of [...(listeners[type] || [])]) fn(Object.assign({ target: el, button: 0, preventDefault() {} }, ev)); },
      click() { el.fire('click'); },
      focus() {}, blur() {}, scrollIntoView() {},
      closest: () => null,
      querySelector: (sel) => walk(el, (c) => matches(c, sel)),
      querySelectorAll: (sel) => { const out = []; walk(el, (c) => { if (matches(c, sel)) out.push(c); return false; }); return out; },
      getBoundingClientRect: () => ({ left: 0, top: 0, width: 200, height: 100, right: 200, bottom: 100 }),
    };
    el.classList = classListOf(el);
    return el;
  }
  const body = element('body');
  const head = element('head');
  const doc = {
    hidden: false, visibilityState: 'visible', body, head, documentElement: body, activeElement: null, fonts: null,
    createElement: element,
    createElementNS: (ns, tag) => element(tag),
    createTextNode: (t) => { const n = element('#text'); n.nodeType = 3; n.textContent = t; return n; },
    getElementById: (id) => walk(body, (c) => c.id === id),
    querySelector: (sel) => body.querySelector(sel),
    querySelectorAll: (sel) => body.querySelectorAll(sel),
    addEventListener(type, fn) { (docListeners[type] = docListeners[type] || []).push(fn); },
    removeEventListener(type, fn) { docListeners[type] = (docListeners[type] || []).filter((f) => f !== fn); },
    show(visible) {
      doc.hidden = !visible;
      doc.visibilityState = visible ? 'visible' : 'hidden';
      for (const fn of [...(docListeners.visibilitychange || [])]) fn();
    },
  };
  return doc;
}

// A fake document holding an overlay page's #wrap and #panel.
function overlayDocument() {
  const doc = fakeDocument();
  for (const id of ['wrap', 'panel']) {
    const el = doc.createElement('div');
    el.id = id;
    doc.body.appendChild(el);
  }
  return doc;
}

// The bridge's change signal: onChange(fn) as a page hands it on, and emit(topic, stamp,
// sections) for the test to send one (`sections`: the settings sections a save changed).
function fakeSignal() {
  const listeners = [];
  return {
    onChange: (fn) => { listeners.push(fn); },
    emit: (topic, stamp = 1, sections) => { for (const fn of [...listeners]) fn(topic, stamp, sections === undefined ? null : sections); },
    count: () => listeners.length,
  };
}

// Lets the promise chains a page's step started run out (the fake clock runs none of them).
async function settle(rounds = 8) {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setImmediate(r));
}

// How many asks a page made while left alone for `seconds` on the test's clock, moved a
// second at a time: `page` has the clock and the list of its asks.
async function asksAtRest(page, seconds = 60) {
  await settle();
  const before = page.asks.length;
  for (let s = 0; s < seconds; s++) {
    page.clock.advance(1000);
    await settle();
  }
  return page.asks.length - before;
}

module.exports = { fakeClock, fakeSocketMaker, fakeBridge, fakeSettings, fakeDocument, overlayDocument, fakeSignal, settle, asksAtRest };
