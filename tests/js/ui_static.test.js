'use strict';
// The pages run in Qt WebEngine 6.4's Chromium 102: what that engine lacks must not
// appear anywhere under ui/ (scripts, style sheets, pages).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', 'ui');

const MISSING_IN_102 = [
  'color-mix(', ':has(', '@container', 'toSorted', 'toReversed', 'toSpliced',
  'Promise.withResolvers', 'Object.groupBy', 'findLastIndex',
];

function textFiles(dir) {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) out.push(...textFiles(p));
    else if (/\.(js|css|html?)$/i.test(e.name)) out.push(p);
  }
  return out;
}

function findings(text) {
  const found = [];
  text.split('\n').forEach((line, i) => {
    for (const word of MISSING_IN_102) if (line.includes(word)) found.push(`${i + 1}: ${word}`);
  });
  return found;
}

test('the check finds each missing feature', () => {
  for (const word of MISSING_IN_102) assert.deepEqual(findings(`a\nx ${word} y`), [`2: ${word}`]);
  assert.deepEqual(findings('a.sort(); b.reverse(); findLast(x)'), []);
});

test('nothing under ui/ needs what Chromium 102 lacks', () => {
  const files = textFiles(UI);
  assert.ok(files.length > 0);
  const bad = [];
  for (const f of files) {
    for (const hit of findings(fs.readFileSync(f, 'utf8'))) bad.push(`${path.relative(UI, f)}:${hit}`);
  }
  assert.deepEqual(bad, []);
});

// ---- the layout of ui/ ----
// Pages sit at the root (their names are addresses); scripts and style sheets live in the
// folder of what they serve. The shared folders hold what more than one family uses;
// one overlay family's folder never names another family's module.
const SHARED = ['runtime', 'table', 'settings'];
const NOT_FAMILIES = SHARED.concat(['home', 'newview', 'panel', 'i18n', 'fonts', 'flags', 'brand']);
// What each shared folder may name besides itself.
const SHARED_USES = { runtime: [], table: ['runtime'], settings: ['runtime', 'table'] };

function folders() {
  return fs.readdirSync(UI, { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => e.name);
}

// The ui/ paths a module requires, resolved from its own folder.
function requiresOf(file) {
  const out = [];
  const re = /require\('(\.{1,2}\/[^']+)'\)/g;
  let m;
  const text = fs.readFileSync(file, 'utf8');
  while ((m = re.exec(text)) !== null) out.push(path.relative(UI, path.resolve(path.dirname(file), m[1])));
  return out;
}

// What a page loads: its tags' files and, after the stream pages' loader, the loader's
// list for the page.
const STREAM_LOADER = 'stream/stream_modules.js';
function scriptsOf(page) {
  const out = [];
  const re = /<(?:script|link)\b[^>]*\b(?:src|href)="([^"]+)"/g;
  let m;
  const text = fs.readFileSync(path.join(UI, page), 'utf8');
  while ((m = re.exec(text)) !== null) {
    out.push(m[1]);
    if (m[1] === STREAM_LOADER) {
      const body = /<body\b[^>]*\bdata-page="([^"]*)"/.exec(text);
      out.push(...require(path.join(UI, STREAM_LOADER)).modulesOf(body ? body[1] : ''));
    }
  }
  return out;
}

function folderOf(rel) { return rel.includes(path.sep) ? rel.split(path.sep)[0] : ''; }

// Broken rules for one module or page that names `named` from folder `from`.
function misplaced(from, named) {
  const to = folderOf(named);
  if (to === from) return false;
  if (SHARED.includes(from)) return !SHARED_USES[from].includes(to);
  if (NOT_FAMILIES.includes(from)) return false;
  return !SHARED.includes(to);
}

test('the layout rule: shared folders name only lower shared folders, a family only itself and the shared ones', () => {
  const cases = [
    ['relative', 'relative/relative_logic.js', false],
    ['relative', 'table/table_logic.js', false],
    ['standings', 'relative/relative_logic.js', true],
    ['fuel', 'standings/standings_view.js', true],
    ['table', 'runtime/cells_shared.js', false],
    ['runtime', 'table/grid_render.js', true],
    ['table', 'relative/relative_features.js', true],
    ['newview', 'standings/standings_session.js', false],
    ['relative', 'home/home_rules.js', true],
  ];
  for (const [from, named, bad] of cases) assert.equal(misplaced(from, named.split('/').join(path.sep)), bad, `${from} -> ${named}`);
});

test('ui/ holds pages at its root and every script and style sheet in a folder', () => {
  const loose = fs.readdirSync(UI).filter((n) => /\.(js|css)$/i.test(n));
  assert.deepEqual(loose, []);
});

test('every module names only modules that exist, and no family reaches into another', () => {
  const bad = [];
  for (const dir of folders()) {
    for (const f of textFiles(path.join(UI, dir)).filter((p) => p.endsWith('.js'))) {
      for (const named of requiresOf(f)) {
        const at = path.relative(UI, f);
        if (!fs.existsSync(path.join(UI, named))) bad.push(`${at} requires a missing ${named}`);
        else if (misplaced(dir, named)) bad.push(`${at} requires ${named}`);
      }
    }
  }
  assert.deepEqual(bad, []);
});

// ---- the stream pages ----
// The stream pages host other overlays: they load those families' modules by <script>
// tags (a stream module itself still reaches them only through their globals), never the
// shell's own pages' folders.
const HOST_PAGES = ['stream_overlays', 'tiktok', 'streaming'];
const NEVER_HOSTED = ['home', 'newview', 'panel'];

// Broken rules for a page that loads `named`.
function pageMisplaced(page, named) {
  const kind = page.replace(/(_settings)?\.html$/, '');
  if (HOST_PAGES.includes(kind)) return NEVER_HOSTED.includes(folderOf(named));
  return folders().filter((d) => !NOT_FAMILIES.includes(d)).includes(kind) && misplaced(kind, named);
}

test('the host rule: stream pages may load any family, never the shell pages; stream modules keep the module rule', () => {
  const pages = [
    ['stream_overlays.html', 'relative/relative_logic.js', false],
    ['stream_overlays_settings.html', 'fuel/fuel_settings.js', false],
    ['tiktok.html', 'wind/wind_chip.js', false],
    ['tiktok_settings.html', 'runtime/theme.js', false],
    ['streaming_settings.html', 'stream/stream_geom.js', false],
    ['stream_overlays.html', 'home/home_rules.js', true],
    ['tiktok.html', 'newview/newview_app.js', true],
    ['streaming_settings.html', 'panel/panel_app.js', true],
    ['relative.html', 'stream/stream_geom.js', true],
    ['stream.html', 'relative/relative_logic.js', true],
  ];
  for (const [page, named, bad] of pages) {
    assert.equal(pageMisplaced(page, named.split('/').join(path.sep)), bad, `${page} -> ${named}`);
  }
  const modules = [['stream', 'relative/relative_logic.js', true], ['stream', 'runtime/cells_shared.js', false]];
  for (const [from, named, bad] of modules) assert.equal(misplaced(from, named.split('/').join(path.sep)), bad, `${from} -> ${named}`);
});

test("every page loads files that exist, and a family's pages load only its own folder and the shared ones", () => {
  const bad = [];
  for (const page of fs.readdirSync(UI).filter((n) => n.endsWith('.html'))) {
    for (const src of scriptsOf(page)) {
      if (/^[a-z]+:/.test(src)) continue;
      const named = src.split('/').join(path.sep);
      if (!fs.existsSync(path.join(UI, named))) bad.push(`${page} loads a missing ${src}`);
      else if (pageMisplaced(page, named)) bad.push(`${page} loads ${src}`);
    }
  }
  assert.deepEqual(bad, []);
});

// ---- the update banner ----
// Every shell page shows the update banner: Home through its Updates card, every other one
// (the settings pages, the Streaming tab, the New view, the overlay panel) by loading the
// shared banner with its rules and style. Overlay windows and the pages OBS shows never do.
const HOME_UPDATES = ['settings/updater_banner.css', 'settings/updater_rules.js', 'settings/updater_banner.js', 'home/updater_home.js'];
const BANNER = ['settings/updater_banner.css', 'settings/updater_rules.js', 'settings/updater_banner.js'];

function shellPage(page) {
  return page === 'index.html' || page === 'newview.html' || page === 'panel.html' || /_settings\.html$/.test(page);
}

test('every shell page loads the update banner, and no other page does', () => {
  const bad = [];
  for (const page of fs.readdirSync(UI).filter((n) => n.endsWith('.html'))) {
    const loaded = scriptsOf(page);
    const want = page === 'index.html' ? HOME_UPDATES : shellPage(page) ? BANNER : [];
    for (const f of want) if (!loaded.includes(f)) bad.push(`${page} lacks ${f}`);
    if (!shellPage(page)) for (const f of loaded) if (/updater_/.test(f)) bad.push(`${page} loads ${f}`);
    // The rules come before the modules that use them.
    if (want.length && loaded.indexOf('settings/updater_rules.js') > loaded.indexOf('settings/updater_banner.js')) {
      bad.push(`${page} loads the banner before its rules`);
    }
  }
  assert.deepEqual(bad, []);
  // Home loads the shared banner for its card; its mark keeps the banner from drawing a second one.
  assert.match(fs.readFileSync(path.join(UI, 'index.html'), 'utf8'), /<html [^>]*\bdata-updater-home\b/);
  assert.ok(shellPage('streaming_settings.html') && !shellPage('relative.html') && !shellPage('chat_alerts.html'));
});

// A page that hands a module its own interval timer hands the matching clear too: the
// modules stop their pollers through it (the panel's, when its window is hidden).
test('every page that hands out setInterval hands out clearInterval with it', () => {
  const bad = [];
  for (const page of fs.readdirSync(UI).filter((n) => n.endsWith('.html'))) {
    const text = [page].concat(scriptsOf(page).filter((s) => /_start\.js$/.test(s)))
      .map((f) => fs.readFileSync(path.join(UI, f), 'utf8')).join('\n');
    const sets = (text.match(/\bsetInterval\s*:/g) || []).length;
    const clears = (text.match(/\bclearInterval\s*:/g) || []).length;
    if (sets !== clears) bad.push(`${page}: ${sets} setInterval, ${clears} clearInterval`);
  }
  assert.deepEqual(bad, []);
});

// ---- the content policy ----
// Every page carries one policy, first in its head so it covers all that follows: scripts
// only from the page's own origin (none inline, no handler attributes, no eval), no
// plugins, no <base>; pictures from anywhere a logo address may name, sounds and fonts
// from the page's origin; connections to its origin and the core on loopback. The
// core also sends frame-ancestors as a header, since a policy in markup cannot carry it.
const POLICY = "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: https: http:; font-src 'self'; media-src 'self' data:; " +
  "connect-src 'self' ws://127.0.0.1:* http://127.0.0.1:*; frame-src 'self'; " +
  "object-src 'none'; base-uri 'none'";
const POLICY_META = `<meta http-equiv="Content-Security-Policy" content="${POLICY}">`;

// What keeps a page's markup from running under the policy, or the policy from covering it.
function policyFindings(html) {
  const found = [];
  const head = /<head>\s*<meta charset="utf-8">\s*([^\n]*)/i.exec(html);
  if (!head || head[1] !== POLICY_META) found.push('no policy first in its head');
  if ((html.match(/Content-Security-Policy/gi) || []).length > 1) found.push('a second policy');
  if (/<script\b(?![^>]*\bsrc=)[^>]*>/i.test(html)) found.push('an inline script');
  if (/<[a-z][^>]*\son[a-z]+\s*=/i.test(html)) found.push('a handler attribute');
  if (/javascript:/i.test(html)) found.push('a javascript: address');
  if (/<base\b/i.test(html)) found.push('a base element');
  return found;
}

test('the policy check finds what a page must not have', () => {
  const page = (head, body) => `<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n${head}\n</head>\n<body>${body}</body></html>`;
  const cases = [
    [page(POLICY_META, '<script src="runtime/a.js"></script>'), []],
    [page('<title>x</title>', ''), ['no policy first in its head']],
    [page(POLICY_META.replace("'self';", "'self' 'unsafe-inline';"), ''), ['no policy first in its head']],
    [page(POLICY_META + '\n' + POLICY_META, ''), ['a second policy']],
    [page(POLICY_META, '<script>go()</script>'), ['an inline script']],
    [page(POLICY_META, '<button type="button" onclick="go()">Go</button>'), ['a handler attribute']],
    [page(POLICY_META, '<a href="javascript:go()">Go</a>'), ['a javascript: address']],
    [page(POLICY_META + '\n<base href="http://example.com/">', ''), ['a base element']],
  ];
  for (const [html, want] of cases) assert.deepEqual(policyFindings(html), want, html);
});

test('every page carries the policy and runs no script from its markup', () => {
  const pages = fs.readdirSync(UI).filter((n) => n.endsWith('.html'));
  assert.ok(pages.length > 0);
  const bad = [];
  for (const page of pages) {
    for (const f of policyFindings(fs.readFileSync(path.join(UI, page), 'utf8'))) bad.push(`${page}: ${f}`);
  }
  assert.deepEqual(bad, []);
});

test('no script under ui/ turns text into code', () => {
  const bad = [];
  for (const f of textFiles(UI).filter((p) => p.endsWith('.js'))) {
    fs.readFileSync(f, 'utf8').split('\n').forEach((line, i) => {
      if (/\bnew\s+Function\s*\(|(?:^|[^.\w])eval\s*\(|set(?:Timeout|Interval)\s*\(\s*['"`]/.test(line)) {
        bad.push(`${path.relative(UI, f)}:${i + 1}`);
      }
    });
  }
  assert.deepEqual(bad, []);
});

// The translation module leaves alone what is marked `data-noi18n` (device, driver and
// user names); a mark spelled any other way is not seen, and the name is translated.
test('the no-translation mark has one spelling under ui/', () => {
  const other = /data-no[-_.]+i18n|data-noi18n[-_a-z0-9]|data-no-?translate/gi;
  const bad = [];
  for (const f of textFiles(UI)) {
    const found = fs.readFileSync(f, 'utf8').match(other);
    if (found) bad.push(`${path.relative(UI, f)}: ${found.join(' ')}`);
  }
  assert.deepEqual(bad, []);
});
