'use strict';
// A family that hands the view loop its own invoke must still hand it the window's change
// receiver: without it the page falls back to asking its settings stamp on a timer.
const test = require('node:test');
const assert = require('node:assert');
const View = require('../../../ui/runtime/view_shared.js');

const families = [
  ['Ask the Engineer', '../../../ui/ask_engineer/ask_engineer_view.js'],
  ['Battle Card', '../../../ui/battle/battle_view.js'],
  ['Pit Dash', '../../../ui/pitdash/pitdash_view.js'],
  ['Track Map', '../../../ui/trackmap/trackmap_view.js'],
];

test('a family with its own invoke still hears the bridge\'s change signal', () => {
  const realRun = View.run;
  try {
    for (const [name, path] of families) {
      let handed = null;
      View.run = (family, env) => { handed = env; return { stop() {}, draw() {}, invoke: () => Promise.resolve(null), feed: { frame: () => null } }; };
      const heard = [];
      const win = {
        OmbrikBridge: { invoke: () => Promise.resolve(null), onChange: (fn) => heard.push(fn) },
        setInterval: () => 1, clearInterval: () => {}, setTimeout: () => 1, clearTimeout: () => {},
        fetch: () => Promise.resolve(null),
        document: { getElementById: () => null, createElement: () => ({ style: {}, setAttribute() {}, appendChild() {} }), body: null },
        location: { pathname: '/' },
      };
      const Family = require(path);
      try { Family.start({ window: win }); } catch (e) { /* what the family does past the loop is not under test */ }
      assert.ok(handed, name + ': the view loop was started');
      assert.ok(handed.changes, name + ': the change receiver is handed on');
      const got = [];
      handed.changes.follow('settings', (topic, stamp) => { got.push(stamp); }, { unseen: true });
      heard.forEach((fn) => fn('settings', 7));
      assert.deepEqual(got, [7], name + ': it hears the bridge\'s signal');
      assert.strictEqual(heard.length, 1, name + ': the bridge has one subscriber');
    }
  } finally {
    View.run = realRun;
  }
});
