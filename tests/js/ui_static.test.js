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
