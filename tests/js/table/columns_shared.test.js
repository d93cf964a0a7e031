'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const C = require(path.join(__dirname, '..', '..', '..', 'ui', 'table/columns_shared.js'));

test('thirty columns in the settings order, each with its texts', () => {
  assert.deepEqual(C.KEYS, [
    'pos', 'class_color', 'num', 'logo', 'name', 'flag', 'status', 'license', 'irating', 'tyre', 'gap', 'last_lap',
    'best_lap', 'pit_stops', 'pit_lap', 'pit_time', 'pit_since', 'incidents', 'team', 'interval', 'gap_leader',
    'lap_delta', 'lap_delta_3', 'pos_gain', 'ir_change', 'avg_five', 'avg_ten', 'pit_box', 'push_pass', 'joker',
  ]);
  for (const d of C.DEFS) {
    for (const field of ['name', 'help', 'needs']) assert.ok(typeof d[field] === 'string' && d[field].length > 3, d.key + ' ' + field);
  }
  assert.throws(() => { 'use strict'; C.DEFS[0].name = 'x'; });
});

test('the help and needs texts promise only what the program does', () => {
  const byKey = Object.fromEntries(C.DEFS.map((d) => [d.key, d]));
  // The logo folder is the one the lookup reads by default, also shown on the settings page.
  assert.equal(byKey.logo.needs,
    'core feed, optional field: car_make; logo files from your own logo pack folder: logos in the application folder, ' +
    '~/.local/share/Ombrik-Beta/logos unless moved (the Car logo panel of the settings page shows where it is)');
  assert.doesNotMatch(C.DEFS.map((d) => d.help + d.needs).join(' '), /APPDATA/);
  // The status column never shows DNF.
  assert.ok(byKey.status.help.startsWith('Shows PIT, OUT (out lap), TOW or DQ for that driver. Only race-state tags:'));
  assert.match(byKey.status.help, /DNF and DNS need a field the core does not send yet/);
  assert.equal(byKey.irating.help, "The driver's iRating in a white chip, like 3.6k, with the projected change (header: iR +/\u2212).");
});
