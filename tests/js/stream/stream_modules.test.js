'use strict';
// The stream pages' one list of modules: both pages load it through one loader script, in
// the overlay window and in OBS alike.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const LOADER = 'stream/stream_modules.js';
const M = require(path.join(UI, LOADER));
const PAGES = [['stream_overlays.html', 'stream_overlays', 'stream/stream_view.js'],
  ['tiktok.html', 'tiktok', 'stream/tiktok_view.js']];

test('each stream page has the loader as its only script tag, and the loader knows its page', () => {
  for (const [file, page] of PAGES) {
    const html = fs.readFileSync(path.join(UI, file), 'utf8');
    const tags = html.match(/<script\b[^>]*>/g) || [];
    assert.deepEqual(tags, [`<script src="${LOADER}">`], file);
    assert.match(html, new RegExp(`<body [^>]*data-page="${page}"`), file);
    assert.ok(M.modulesOf(page).length > M.SHARED.length - 1, file);
  }
});

test("each page's list names existing files once each, the translation start before the page's view, the view last", () => {
  for (const [file, page, view] of PAGES) {
    const list = M.modulesOf(page);
    const twice = list.filter((m, i) => list.indexOf(m) !== i);
    assert.deepEqual(twice, [], file);
    assert.deepEqual(list.filter((m) => !fs.existsSync(path.join(UI, m))), [], file);
    assert.equal(list[list.length - 1], view, file);
    assert.ok(list.indexOf('runtime/i18n_start.js') < list.indexOf(view), file);
    // The bridge for OBS before anything that talks to the core.
    assert.equal(list[0], 'runtime/obs_bridge.js', file);
    assert.ok(!list.includes(LOADER), file);
  }
  // A module both pages run is in the shared list, not in either page's own.
  const own = Object.values(M.PAGE_ONLY).flat();
  assert.deepEqual(own.filter((m) => M.SHARED.includes(m)), []);
  assert.deepEqual(M.modulesOf('relative'), []);
});

// Runs the loader as a page does, in a document whose body carries `page`.
function loadIn(page) {
  const added = [];
  const body = {
    getAttribute: (name) => (name === 'data-page' ? page : null),
    appendChild: (el) => { added.push(el); return el; },
  };
  const document = { body, createElement: (tag) => ({ tag }) };
  vm.runInNewContext(fs.readFileSync(path.join(UI, LOADER), 'utf8'), { document });
  return added;
}

test('the loader adds its page\'s modules as scripts in order, each with async off so they run in that order', () => {
  const cases = [
    ['stream_overlays', M.modulesOf('stream_overlays')],
    ['tiktok', M.modulesOf('tiktok')],
    ['relative', []],
    [null, []],
  ];
  for (const [page, want] of cases) {
    const added = loadIn(page);
    assert.deepEqual(added.map((s) => s.src), want, String(page));
    assert.ok(added.every((s) => s.tag === 'script' && s.async === false), String(page));
  }
});
