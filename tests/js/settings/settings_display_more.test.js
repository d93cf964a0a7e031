'use strict';
// Which display switches "More display options" gathers.
const test = require('node:test');
const assert = require('node:assert/strict');
const M = require('../../../ui/settings/settings_display_more.js');

test('display switches no section shows are gathered; others are not', () => {
  const features = [
    { id: 'visible', group: 'visibility' }, { id: 'bold', group: 'display' }, { id: 'tints', group: 'display' },
    { id: 'all_cars', group: 'display' }, { id: 'compact', group: 'display' }, { id: 'col_pos', group: 'content' },
    { id: 'use_general_size', group: 'size' },
  ];
  const sections = [{ id: 'when', group: 'visibility' }, { id: 'rows', ids: ['bold'] }, { id: 'cars', ids: [] }, { id: 'cols', group: 'content' }];
  const cases = [
    ['by id and by the cards\' own controls', sections, ['all_cars'], ['tints', 'compact']],
    ['nothing when a section takes the display group', sections.concat([{ group: 'display' }]), [], []],
    ['every display switch without sections', [], [], ['bold', 'tints', 'all_cars', 'compact']],
  ];
  for (const [what, s, shown, want] of cases) assert.deepEqual(M.ids(features, s, shown), want, what);
  assert.deepEqual([M.at(0), M.at(2), M.at(3), M.at(9)], [0, 2, 3, 3], 'after the third card, or last');
});
