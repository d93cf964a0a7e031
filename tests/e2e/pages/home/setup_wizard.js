// modules: home/setup_logic.js home/setup_wizard.js
// The first-run setup in the engine we ship, against a fake shell, a fake key module and
// timers the case runs by hand: key capture with its timeout, the key test, a clash kept
// anyway, and skipping or closing that writes only the completion mark.

// Polls and timeouts run only when the case says so.
function handTimers() {
  var next = 1;
  var live = {};
  return {
    setTimeout: function (fn, ms) { var id = next++; live[id] = { fn: fn, ms: ms }; return id; },
    clearTimeout: function (id) { delete live[id]; },
    setInterval: function (fn, ms) { var id = next++; live[id] = { fn: fn, ms: ms, every: true }; return id; },
    clearInterval: function (id) { delete live[id]; },
    // Runs every live timer of that period once (a timeout is then gone).
    fire: function (ms) {
      Object.keys(live).forEach(function (id) {
        var tm = live[id];
        if (!tm || tm.ms !== ms) return;
        if (!tm.every) delete live[id];
        tm.fn();
      });
    },
    count: function (ms) { return Object.keys(live).filter(function (id) { return live[id].ms === ms; }).length; }
  };
}

var fakeKeys = {
  norm: function (t) { return String(t).replace(/\s+/g, '').toLowerCase(); },
  problem: function (t) { return /^(ctrl|alt|shift)$/i.test(t) ? 'press a key together with Ctrl / Alt / Shift' : ''; },
  warning: function (t) { return fakeKeys.norm(t) === 'ctrl+shift+m' ? 'Discord uses Ctrl+Shift+M (mute): both will get it.' : ''; },
  fromEvent: function (e) { return e.key === 'Control' ? '' : (e.ctrlKey ? 'Ctrl+' : '') + e.key.toUpperCase(); }
};

function openSetup(answers) {
  var calls = [];
  var polled = [];
  var timers = handTimers();
  var done = 0;
  var a = Object.assign({
    read_section: '{}', get_state: JSON.stringify({ settings: { hotkey_move_all: 'Ctrl+M', action_keys: {} } }),
    input_devices: [], key_capture_start: true, key_capture_stop: null, ui_note: null,
    save_settings: '{"ok":true}', save_section: '{"ok":true}',
    key_capture_poll: function () { return polled.length ? polled.shift() : null; }
  }, answers || {});
  var inv = function (cmd, args) {
    calls.push({ cmd: cmd, args: args });
    if (!Object.prototype.hasOwnProperty.call(a, cmd)) return Promise.reject(new Error('Command ' + cmd + ' not found'));
    return Promise.resolve(typeof a[cmd] === 'function' ? a[cmd](args) : a[cmd]);
  };
  var w = window.OmbrikSetupWizard.open({
    inv: inv, keys: fakeKeys, document: document, onDone: function () { done++; },
    setTimeout: timers.setTimeout, clearTimeout: timers.clearTimeout, setInterval: timers.setInterval, clearInterval: timers.clearInterval
  });
  w.calls = calls;
  w.timers = timers;
  w.press = function (key) { polled.push(key); timers.fire(80); };
  w.named = function (cmd) { return calls.filter(function (c) { return c.cmd === cmd; }).map(function (c) { return c.args; }); };
  w.done = function () { return done; };
  return w;
}

function $(id) { return document.getElementById(id); }
function click(id) { $(id).click(); }
// One turn of the event loop: the fake shell answers at once, so what follows its
// answers has been done by then.
function settle() { return new Promise(function (r) { setTimeout(r, 0); }); }

pageTest.test('no key within 10 s keeps the bind and stops the capture with timeout', function (t) {
  var w = openSetup();
  return w.ready.then(function () {
    click('setup-skip');
    click('setup-skip');
    t.equal($('setup-step').textContent, '3 / 5');
    t.equal($('setup-key-move').textContent, 'Ctrl+M');
    click('setup-key-move');
    t.equal($('setup-key-move').textContent, 'Press a button\u2026');
    w.timers.fire(80);
    return settle();
  }).then(function () {
    t.equal(w.named('key_capture_start').length, 1);
    t.equal(w.timers.count(10000), 1);
    w.timers.fire(10000);
    t.equal(w.named('key_capture_stop'), [{ why: 'timeout', key: '' }]);
    t.equal([$('setup-key-move').textContent, w.state().keys.move, w.timers.count(80)], ['Ctrl+M', 'Ctrl+M', 0]);
    t.equal(w.named('save_settings'), []);
    w.close();
  });
});

pageTest.test('Test it with another key says so and keeps the bind; the same key works', function (t) {
  var w = openSetup();
  return w.ready.then(function () {
    click('setup-skip');
    click('setup-skip');
    click('setup-test-move');
    t.equal($('setup-key-move').textContent, 'Press it now\u2026');
    w.press('Ctrl+N');
    return settle();
  }).then(function () {
    t.equal($('setup-pill-move').textContent, 'another key was pressed');
    t.equal([w.state().keys.move, $('setup-key-move').textContent], ['Ctrl+M', 'Ctrl+M']);
    t.equal(w.named('key_capture_stop'), [{ why: 'test', key: 'Ctrl+N' }]);
    t.equal(w.named('ui_note').map(function (n) { return n.msg; }), ['setup: test_move=other_key']);
    click('setup-test-move');
    // The page's own key reader catches what the shell's hook missed.
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'm', ctrlKey: true, bubbles: true }));
    return settle();
  }).then(function () {
    t.equal($('setup-pill-move').textContent, 'works');
    t.equal(w.named('save_settings'), [], 'a test saves nothing');
    t.equal($('setup-test-hide').disabled, true, 'no test without a key');
    w.close();
  });
});

pageTest.test('a key another program uses shows the clash; kept, Done shows the tag', function (t) {
  var w = openSetup({ input_devices: [{ name: 'Deck XL', kind: 'deck' }] });
  return w.ready.then(function () {
    click('setup-continue');
    t.equal([$('setup-use-deck').checked, $('setup-use-keys').checked], [false, true]);
    click('setup-continue');
    click('setup-key-move');
    w.press('Ctrl');
    return settle();
  }).then(function () {
    t.equal(w.named('key_capture_stop').pop(), { why: 'refused', key: 'Ctrl' });
    t.equal(w.named('save_settings'), [], 'a refused key is not saved');
    click('setup-key-move');
    w.press('Ctrl+Shift+M');
    return settle();
  }).then(function () {
    t.equal(w.named('save_settings'), [{ json: '{"hotkey_move_all":"Ctrl+Shift+M"}' }]);
    t.equal(w.named('key_capture_stop').pop(), { why: 'captured', key: 'Ctrl+Shift+M' });
    click('setup-continue');
    t.equal($('setup-step').textContent, '4 / 5');
    t.equal($('setup-conflict-move').textContent.indexOf('Discord uses Ctrl+Shift+M (mute)') >= 0, true);
    click('setup-keep-move');
    t.equal($('setup-body').textContent.indexOf('No more clashes.') >= 0, true);
    click('setup-continue');
    t.equal($('setup-sum-move').textContent, 'Move all overlaysCtrl+Shift+Malso used by Discord');
    click('setup-finish');
    return settle();
  }).then(function () {
    t.equal(w.named('save_section'), [{ name: 'theme', json: '{"setup_controls":["keys"],"setup_completed":true,"setup_v1_done":true}' }]);
    t.equal(w.named('ui_note').map(function (n) { return n.msg; }), ['setup: bind_move=set', 'setup: kept move', 'setup: done']);
    t.equal([!!$('setup-wizard'), w.done()], [false, 1]);
  });
});

pageTest.test('skipping every step, or closing, writes only the completion mark', function (t) {
  var ends = [
    function () { click('setup-skip'); click('setup-skip'); click('setup-skip'); t.equal($('setup-step').textContent, '5 / 5'); click('setup-finish'); },
    function () { click('setup-skip'); click('setup-close'); }
  ];
  return ends.reduce(function (prev, end, i) {
    var w;
    return prev.then(function () {
      w = openSetup({ input_devices: [{ name: 'Wheel', kind: 'wheel' }] });
      return w.ready;
    }).then(function () {
      end();
      return settle();
    }).then(function () {
      var writes = w.calls.filter(function (c) { return ['save_settings', 'save_section', 'key_capture_start'].indexOf(c.cmd) >= 0; });
      t.equal(writes.map(function (c) { return c.args; }),
        [{ name: 'theme', json: '{"setup_controls":["wheel","keys"],"setup_completed":true,"setup_v1_done":true}' }], 'end ' + i);
      t.equal(w.named('ui_note').pop().msg, i === 0 ? 'setup: done' : 'setup: closed');
      t.equal(w.done(), 1);
    });
  }, Promise.resolve());
});

pageTest.test('a key the shell could not save goes back to the one before and the row says why', function (t) {
  var cases = [
    { save: '{"ok":false,"error":"disk full"}', says: 'Not saved: disk full' },
    { save: function () { throw new Error('Command save_settings failed'); }, says: 'Not saved: Command save_settings failed' }
  ];
  return cases.reduce(function (prev, c) {
    var w;
    return prev.then(function () {
      w = openSetup({ save_settings: c.save });
      return w.ready;
    }).then(function () {
      click('setup-skip');
      click('setup-skip');
      click('setup-key-move');
      w.press('Ctrl+K');
      return settle();
    }).then(function () {
      t.equal(w.named('save_settings'), [{ json: '{"hotkey_move_all":"Ctrl+K"}' }]);
      t.equal([$('setup-key-move').textContent, $('setup-pill-move').textContent, w.state().keys.move],
        ['Ctrl+M', c.says, 'Ctrl+M'], c.says);
      t.equal(w.named('ui_note'), [], 'no bind is noted as set');
      click('setup-continue');
      t.equal($('setup-sum-move').textContent, 'Move all overlaysCtrl+Mset', 'the summary keeps the saved key');
      w.close();
    });
  }, Promise.resolve());
});
