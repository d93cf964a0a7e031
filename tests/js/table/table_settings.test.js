'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const UI = path.join(__dirname, '..', '..', '..', 'ui');

// A name the page does not find is left out of the page without a word, so every switch,
// number and group the two settings pages name must belong to their section.
const PAGES = [
  ['relative', 'relative/relative_settings.js', 'relative/relative_features.js'],
  ['standings', 'standings/standings_settings.js', 'standings/standings_features.js'],
];

for (const [name, page, features] of PAGES) {
  test(`every switch, number and group the ${name} settings page names belongs to the section`, () => {
    const F = require(path.join(UI, features));
    const cfg = require(path.join(UI, page)).config();
    assert.equal(cfg.name, name);
    assert.equal(cfg.features, F);
    const ids = new Set(F.FEATURES.map((f) => f.id));
    const named = [];
    const numbers = [];
    for (const g of cfg.general) {
      named.push(...(g.features || []));
      numbers.push(...(g.numbers || []));
    }
    for (const s of cfg.featSections) {
      named.push(...(s.ids || []));
      numbers.push(...(s.numbers || []));
      if (s.group) assert.ok(F.FEATURES.some((f) => f.group === s.group), 'group ' + s.group);
    }
    for (const id of named) assert.ok(ids.has(id), 'switch ' + id);
    for (const n of numbers) assert.ok(Object.prototype.hasOwnProperty.call(F.NUMBERS, n), 'number ' + n);
  });
}
