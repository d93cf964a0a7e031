'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');
const F = require(path.join(UI, 'standings/standings_features.js'));
const X = require(path.join(UI, 'standings/standings_settings_extra.js'));

const CLASSES = [
  { key: 'id:1', slot: 1, name: 'GTP', color: '#FFDA59', count: 5 },
  { key: 'id:2', slot: 2, name: 'LMP2', color: '#33CEFF', count: 4 },
  { key: 'id:7', slot: 3, name: '', color: '', count: 1 },
];

test('setting each class separately starts every listed class at the number in use', () => {
  const st = F.normalize({ other_shown: 5 });
  const on = X.setEach(st, true, CLASSES);
  assert.deepEqual(on.other_per, { 'name:GTP': 5, 'name:LMP2': 5, 'id:7': 5 });
  for (const c of CLASSES) {
    assert.equal(F.otherShown(on, c.key, c.name), F.otherShown(st, c.key, c.name), 'unchanged on screen: ' + c.key);
  }
  assert.equal(F.otherShown(on, 'id:9', 'TCR'), 2, 'a class that appears later');
  const mine = X.setClass(on, X.classRows(CLASSES, on)[1], 8);
  assert.equal(F.otherShown(mine, 'id:42', 'LMP2'), 8, 'kept under the class name, found under a new id');
  assert.deepEqual(X.setEach(mine, false, CLASSES).other_per, {});
  assert.deepEqual(X.classRows(CLASSES, mine).map((r) => [r.title, r.value, r.count]),
    [['GTP', 5, 5], ['LMP2', 8, 4], ['Class 3', 5, 1]]);
});

test('the showing line reads the preview car count', () => {
  assert.equal(X.showing({ carCount: { shown: 10, total: 14 } }), 'Showing 10 of 14 cars');
  assert.equal(X.showing(null), '');
});
