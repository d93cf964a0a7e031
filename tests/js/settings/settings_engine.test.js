'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const Engine = require(path.join(UI, 'settings', 'settings_engine.js'));
const ENGINE_SRC = 'settings/settings_engine.js';

const SETTINGS_PAGES = fs.readdirSync(UI).filter((n) => /_settings\.html$/.test(n));

function scriptsOf(page) {
  const out = [];
  const re = /<script\b[^>]*\bsrc="([^"]+)"/g;
  const text = fs.readFileSync(path.join(UI, page), 'utf8');
  let m;
  while ((m = re.exec(text)) !== null) out.push(m[1]);
  return out;
}

// The scripts a page runs, in order, with the engine's own in its place.
function runOrder(page) {
  return scriptsOf(page).flatMap((src) => (src === ENGINE_SRC ? Engine.SCRIPTS : [src]));
}

// The modules a module takes from the page the moment it loads (its top-level
// `var X = root.Y || require('…')`, and the settings page an overlay's settings script
// mounts itself on), as ui/ paths.
function takenOnLoad(rel) {
  const text = fs.readFileSync(path.join(UI, rel), 'utf8');
  const re = /^ {2}var \w+ = root\.\w+ \|\| require\('(\.{1,2}\/[^']+)'\);/gm;
  const out = [];
  let m;
  while ((m = re.exec(text)) !== null) out.push(path.posix.join(path.posix.dirname(rel), m[1]));
  if (/^ {2}\} else if \(root\.OmbrikSettingsPage && /m.test(text)) out.push('settings/settings_page.js');
  return out;
}

// Each module of `order` that takes one not loaded before it.
function loadedTooEarly(order) {
  const seen = new Set();
  const bad = [];
  for (const src of order) {
    for (const need of takenOnLoad(src)) if (!seen.has(need)) bad.push(`${src} before ${need}`);
    seen.add(src);
  }
  return bad;
}

test('every settings page runs the engine once and names none of its scripts itself', () => {
  assert.ok(SETTINGS_PAGES.length > 0);
  for (const src of Engine.SCRIPTS) {
    assert.ok(fs.existsSync(path.join(UI, src)), `${src} exists`);
    assert.ok(['runtime', 'table', 'settings'].includes(src.split('/')[0]), `${src} is in a shared folder`);
  }
  // The Streaming tab edits no overlay's settings: it runs no engine.
  for (const page of SETTINGS_PAGES.filter((p) => p !== 'streaming_settings.html')) {
    const scripts = scriptsOf(page);
    assert.equal(scripts.filter((s) => s === ENGINE_SRC).length, 1, page);
    assert.deepEqual(scripts.filter((s) => Engine.SCRIPTS.includes(s)), [], `${page} runs an engine script twice`);
  }
});

test('on every settings page each module loads after the modules it takes on load', () => {
  const bad = SETTINGS_PAGES.flatMap((page) => loadedTooEarly(runOrder(page)).map((b) => `${page}: ${b}`));
  assert.deepEqual(bad, []);
  // The check still sees what modules take: the engine run ahead of the page's theme, an
  // overlay's settings script ahead of the page it mounts on.
  assert.ok(loadedTooEarly(Engine.SCRIPTS).includes('settings/settings_page.js before runtime/theme.js'));
  assert.ok(loadedTooEarly(['wind/wind_settings.js']).includes('wind/wind_settings.js before settings/settings_page.js'));
});

test('write: the engine goes into a page still being read, and never into one already read', () => {
  const cases = [
    ['a page being read', 'loading', true],
    ['a page read, its scripts still to come', 'interactive', false],
    ['a page loaded', 'complete', false],
  ];
  for (const [what, readyState, writes] of cases) {
    const written = [];
    const doc = { readyState, write: (html) => written.push(html) };
    assert.equal(Engine.write(doc), writes, what);
    assert.equal(written.length, writes ? 1 : 0, what);
    if (writes) {
      const srcs = [...written[0].matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1]);
      assert.deepEqual(srcs, Engine.SCRIPTS, what);
    }
  }
  assert.equal(Engine.write(null), false);
  assert.equal(Engine.write({ readyState: 'loading' }), false, 'a document that cannot be written');
});
