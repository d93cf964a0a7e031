// modules: home/datablocks_home.js
// Home's Data Blocks card in the engine we ship: its status and button follow the shell
// state, Show and the switch go through the overlay toggle (the setting is saved when the
// toggle fails), and moving puts every running block in move mode or tells to show them.

function fakeShell(state, failToggle) {
  var calls = [];
  return {
    calls: calls,
    state: state,
    invoke: function (cmd, args) {
      calls.push({ cmd: cmd, args: args });
      if (cmd === 'get_state') return Promise.resolve(JSON.stringify(this.state));
      if (cmd === 'panel_set') return failToggle ? Promise.reject(new Error('Command panel_set not found')) : Promise.resolve(true);
      return Promise.resolve(true);
    },
    named: function (cmd) { return calls.filter(function (c) { return c.cmd === cmd; }).map(function (c) { return c.args; }); }
  };
}

function mountCard(shell) {
  var host = document.createElement('div');
  document.body.appendChild(host);
  var card = OmbrikDataBlocksHome.mount({
    invoke: function (c, a) { return shell.invoke(c, a); }, document: document, host: host,
    setInterval: setInterval.bind(window), clearInterval: clearInterval.bind(window)
  });
  return { host: host, card: card, stop: function () { card.stop(); host.remove(); } };
}

function byId(id) { return document.getElementById(id); }

pageTest.test('status and buttons follow the running blocks; Show goes through the toggle', function (t) {
  var shell = fakeShell({ settings: { datablocks_enabled: true }, overlays: [{ name: 'datablocks_b1', state: 'running' },
    { name: 'datablocks_b2', state: 'running', edit: true }, { name: 'datablocks_b3', state: 'stopped' }] });
  var m = mountCard(shell);
  return t.waitFor(function () { return byId('datablocks-status').textContent === '2 on'; }, 5000, 'the status').then(function () {
    t.equal(byId('show-datablocks').textContent, 'Hide Data Blocks');
    t.equal(byId('move-datablocks').textContent, 'Done moving');
    t.equal(byId('start-datablocks').checked, true);
    t.assert(!!byId('panel-home-datablocks'), 'the overlay panel part has its mount');
    byId('show-datablocks').click();
    return t.waitFor(function () { return shell.named('panel_set').length === 1; }, 5000, 'the toggle');
  }).then(function () {
    t.equal(shell.named('panel_set')[0], { name: 'datablocks', on: false, source: 'home' });
    byId('move-datablocks').click();
    return t.waitFor(function () { return shell.named('overlay_edit').length === 2; }, 5000, 'both blocks');
  }).then(function () {
    t.equal(shell.named('overlay_edit'), [{ name: 'datablocks_b1', on: false }, { name: 'datablocks_b2', on: false }]);
    return t.waitFor(function () { return byId('hint-datablocks').textContent === 'Each block is saved where you let go.'; }, 5000, 'the hint');
  }).then(m.stop, function (e) { m.stop(); throw e; });
});

pageTest.test('without the toggle the switch saves the setting; nothing running cannot be moved', function (t) {
  var shell = fakeShell({ settings: { datablocks_enabled: false }, overlays: [] }, true);
  var m = mountCard(shell);
  return t.waitFor(function () { return byId('datablocks-status').textContent === 'off'; }, 5000, 'the status').then(function () {
    byId('move-datablocks').click();
    t.equal(byId('hint-datablocks').textContent, 'Show Data Blocks first, then move them.');
    t.equal(shell.named('overlay_edit'), []);
    var box = byId('start-datablocks');
    box.checked = true;
    box.dispatchEvent(new Event('change'));
    return t.waitFor(function () { return shell.named('save_settings').length === 1; }, 5000, 'the save');
  }).then(function () {
    t.equal(JSON.parse(shell.named('save_settings')[0].json), { datablocks_enabled: true });
  }).then(m.stop, function (e) { m.stop(); throw e; });
});
