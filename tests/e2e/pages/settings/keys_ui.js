// modules: runtime/i18n.js runtime/keys_shared.js settings/keys_ui.js home/bind_popup.js
// Key boxes and the keys popup in the engine we ship, against a fake shell and a clock
// and polls the case runs by hand: the capture's timeout, a captured key saved with its
// warning, the same-key warning, modifiers alone, a refused text, a failed save, the
// popup, and a settings row in Spanish.

function fakeShell(answers) {
  var calls = [];
  var polled = [];
  var a = Object.assign({
    key_capture_start: true, key_capture_stop: null, ui_note: null, save_settings: '{"ok":true}',
    get_state: JSON.stringify({ settings: {}, hotkeys: { actions: {} } }),
    key_capture_poll: function () { return polled.length ? polled.shift() : null; }
  }, answers || {});
  return {
    calls: calls, polled: polled,
    named: function (cmd) { return calls.filter(function (c) { return c.cmd === cmd; }).map(function (c) { return c.args; }); },
    inv: function (cmd, args) {
      calls.push({ cmd: cmd, args: args });
      if (!Object.prototype.hasOwnProperty.call(a, cmd)) return Promise.reject(new Error('Command ' + cmd + ' not found'));
      return Promise.resolve(typeof a[cmd] === 'function' ? a[cmd](args) : a[cmd]);
    }
  };
}

// One box with its poll run by hand and its messages kept.
function boxFor(shell, opts) {
  var old = document.getElementById('kb-test');
  if (old) old.remove();
  var box = document.createElement('input');
  box.id = 'kb-test';
  box.value = 'Ctrl+K';
  document.body.appendChild(box);
  var clock = { now: 1000 };
  var poll = null;
  var said = [];
  var saved = [];
  var kb = window.OmbrikKeyBox.attach(box, Object.assign({
    inv: shell.inv, now: function () { return clock.now; },
    setInterval: function (fn) { poll = fn; return 1; }, clearInterval: function () { poll = null; },
    say: function (ok, text) { said.push([ok, text]); },
    others: function () { return [{ key: 'Ctrl+Shift+H', label: 'hide all' }]; },
    save: function (text) {
      saved.push(text);
      return shell.inv('save_settings', { json: JSON.stringify({ hotkey_move_all: text }) });
    }
  }, opts || {}));
  return { box: box, kb: kb, clock: clock, said: said, saved: saved, poll: function () { if (poll) poll(); },
    polling: function () { return !!poll; } };
}

function settle() { return new Promise(function (r) { setTimeout(r, 0); }).then(function () { return new Promise(function (r) { setTimeout(r, 0); }); }); }

pageTest.test('no key for 10 s puts the old text back and stops with timeout', function (t) {
  var shell = fakeShell();
  var b = boxFor(shell);
  b.box.focus();
  b.box.click();
  t.equal([b.box.value, b.box.classList.contains('kb-wait')], ['Press a key...', true]);
  t.equal(shell.named('key_capture_start').length, 1);
  b.clock.now += 9999;
  b.poll();
  t.equal(b.box.value, 'Press a key...', 'still waiting at 9.999 s');
  b.clock.now += 1;
  b.poll();
  t.equal([b.box.value, b.box.classList.contains('kb-wait'), b.polling()], ['Ctrl+K', false, false]);
  t.equal(b.said, [[false, 'No key pressed. Click the box to try again.']]);
  t.equal(shell.named('key_capture_stop'), [{ why: 'timeout', key: '' }]);
});

pageTest.test('a captured key is saved at once, with the warning', function (t) {
  var shell = fakeShell();
  var b = boxFor(shell);
  b.box.click();
  shell.polled.push('Ctrl+Shift+M');
  b.poll();
  return t.waitFor(function () { return b.said.length; }).then(function () {
    t.equal(b.said, [[true, 'Saved Ctrl+Shift+M. Discord uses Ctrl+Shift+M (mute): both will get it.']]);
    t.equal([b.box.value, b.saved], ['Ctrl+Shift+M', ['Ctrl+Shift+M']]);
    t.equal(shell.named('key_capture_stop'), [{ why: 'captured', key: 'Ctrl+Shift+M' }]);
  });
});

pageTest.test('the key of another binding is saved with a warning naming it', function (t) {
  var shell = fakeShell();
  var b = boxFor(shell);
  b.box.click();
  shell.polled.push('Ctrl+Shift+H');
  b.poll();
  return t.waitFor(function () { return b.said.length; }).then(function () {
    t.equal(b.said, [[true, 'Saved Ctrl+Shift+H. Ombrik also uses this key for "hide all": both will run.']]);
  });
});

pageTest.test('keys on the page: modifiers alone commit nothing, a key commits by the page', function (t) {
  var shell = fakeShell();
  var b = boxFor(shell);
  b.box.focus();
  b.box.click();
  function key(code, mods) {
    var e = new KeyboardEvent('keydown', Object.assign({ code: code, bubbles: true, cancelable: true }, mods || {}));
    b.box.dispatchEvent(e);
    return e.defaultPrevented;
  }
  t.equal(key('ControlLeft', { ctrlKey: true }), true, 'swallowed');
  t.equal(key('AltLeft', { ctrlKey: true, altKey: true }), true);
  t.equal([b.saved, b.box.value], [[], 'Press a key...']);
  t.equal(key('Tab'), false, 'a plain Tab moves on');
  key('F5', { ctrlKey: true, altKey: true });
  return t.waitFor(function () { return b.said.length; }).then(function () {
    t.equal(b.saved, ['Ctrl+Alt+F5']);
    t.equal(shell.named('key_capture_stop'), [{ why: 'page', key: 'Ctrl+Alt+F5' }]);
  });
});

pageTest.test('a failed save is not reported as saved and the old text comes back', function (t) {
  var shell = fakeShell({ save_settings: '{"ok":false,"error":"disk full"}' });
  var b = boxFor(shell);
  b.box.click();
  shell.polled.push('Ctrl+J');
  b.poll();
  return t.waitFor(function () { return b.said.length; }).then(function () {
    t.equal(b.said, [[false, 'Not saved: disk full.']]);
    t.equal(b.box.value, 'Ctrl+K');
    // The next capture starts from what is saved.
    b.box.click();
    b.clock.now += 10000;
    b.poll();
    t.equal(b.box.value, 'Ctrl+K');
  });
});

pageTest.test('a refused text puts the old one back', function (t) {
  var shell = fakeShell();
  var b = boxFor(shell);
  b.box.click();
  b.kb.commit('Ctrl+Alt', 'captured');
  t.equal(b.said, [[false, 'Ctrl+Alt: press a key together with Ctrl / Alt / Shift.']]);
  t.equal([b.box.value, shell.named('key_capture_stop')], ['Ctrl+K', [{ why: 'refused', key: 'Ctrl+Alt' }]]);
  t.equal(b.saved, []);
});

pageTest.test('the popup asks only for the missing key, and Done waits for a saved one', function (t) {
  var shell = fakeShell({ save_settings: '{"ok":false,"error":"disk full"}' });
  var store = {};
  var storage = { getItem: function (k) { return store[k] || null; }, setItem: function (k, v) { store[k] = v; } };
  var closed = [];
  var polls = [];
  var opts = {
    inv: shell.inv, shell: { hotkey_move_all: 'Ctrl+Shift+M', hotkey_hide_all: ' ' }, storage: storage,
    others: function () { return [{ key: 'Ctrl+Shift+M', label: 'move all' }]; },
    setInterval: function (fn) { polls.push(fn); return polls.length; }, clearInterval: function () {},
    onClose: function (why) { closed.push(why); }
  };
  var P = window.OmbrikBindPopup;
  t.equal(P.missing(opts.shell).map(function (k) { return k.id; }), ['hide']);
  var host = P.open(document, opts);
  t.assert(host && document.getElementById('bp-host') === host, 'shown');
  t.equal([!!document.getElementById('bp-move'), !!document.getElementById('bp-hide')], [false, true]);
  t.equal(host.querySelector('h2').textContent, 'Choose one more overlay key');
  t.equal(document.getElementById('bp-done').disabled, true);
  document.getElementById('bp-hide').click();
  shell.polled.push('Ctrl+Shift+H');
  polls[polls.length - 1]();
  return t.waitFor(function () { return /Not saved/.test(document.getElementById('bp-msg').textContent); }).then(function () {
    t.equal(document.getElementById('bp-done').disabled, true, 'a failed save does not count');
    shell.calls.length = 0;
    var ok = fakeShell();
    opts.inv = ok.inv;
    host = P.open(document, opts);
    document.getElementById('bp-hide').click();
    ok.polled.push('Ctrl+Shift+M');
    polls[polls.length - 1]();
    return t.waitFor(function () { return !document.getElementById('bp-done').disabled; }).then(function () {
      t.equal(document.getElementById('bp-msg').textContent,
        'Saved Ctrl+Shift+M. Ombrik also uses this key for "move all": both will run.');
      document.getElementById('bp-later').click();
      t.equal([document.getElementById('bp-host'), closed], [null, ['later']]);
      t.equal(ok.named('ui_note'), [{ msg: 'bind popup: later' }]);
      t.equal(P.open(document, opts), null, 'later: not again in this run');
      t.equal(P.shouldShow(opts.shell, opts), false);
    });
  });
});

pageTest.test('in Spanish a settings row shows its label, Clear, the wait and the saved key translated', function (t) {
  var shell = fakeShell();
  var polls = [];
  var msg = document.createElement('p');
  document.body.appendChild(msg);
  var stop = window.OmbrikI18n.start({ window: window, document: document, location: { search: '?lang=es', protocol: 'ombrik:' } });
  var line = null;
  function shown() {
    return [line.firstChild.textContent, document.getElementById('kb-es-clear').textContent, msg.textContent];
  }
  return window.OmbrikI18n.setLang('es').then(function () {
    line = window.OmbrikKeyBox.row({
      document: document, say: function (ok, text) { msg.textContent = text; },
      timers: { setInterval: function (fn) { polls.push(fn); return polls.length; }, clearInterval: function () {},
        setTimeout: function () {}, now: function () { return 0; } }
    }, shell.inv, { label: 'Scroll the list down', id: 'kb-es', action: 'relative_scroll_down' });
    document.body.appendChild(line);
    // "Clear" alone is a clear sky; beside a key box it empties the key.
    return t.waitFor(function () { return shown()[1] !== 'Clear'; });
  }).then(function () {
    t.equal(shown().slice(0, 2), ['Bajar la lista', 'Borrar']);
    var box = document.getElementById('kb-es');
    box.click();
    t.equal(box.value, 'Pulsa una tecla...');
    shell.polled.push('F5');
    polls[polls.length - 1]();
    return t.waitFor(function () { return msg.textContent !== ''; });
  }).then(function () {
    t.equal(msg.textContent, 'Guardado: F5. iRacing usa F5 para sus cajas negras: ambos la recibirán.');
    return window.OmbrikI18n.setLang('en');
  }).then(function () {
    t.equal(shown(), ['Scroll the list down', 'Clear', 'Saved F5. iRacing uses F5 for its own boxes: both will get it.']);
    stop();
    line.remove();
    msg.remove();
  });
});
