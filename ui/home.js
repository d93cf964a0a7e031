// The Home page's plain status view: the shell's state from `get_state`, polled once
// a second while the page is visible, and the button that stops everything.
(function (root) {
  'use strict';

  var POLL_MS = 1000;

  // `get_state` answers JSON text; anything unreadable counts as no state.
  function parseState(raw) {
    if (raw && typeof raw === 'object') return raw;
    if (typeof raw !== 'string' || raw === '') return null;
    try {
      var v = JSON.parse(raw);
      return v && typeof v === 'object' ? v : null;
    } catch (e) {
      return null;
    }
  }

  // One display row per child: its name and what it is doing.
  function rows(state) {
    var list = state && Array.isArray(state.overlays) ? state.overlays : [];
    var out = [];
    for (var i = 0; i < list.length; i++) {
      var o = list[i] || {};
      if (typeof o.name !== 'string') continue;
      var st = typeof o.state === 'string' ? o.state : '?';
      var detail = typeof o.pid === 'number' ? 'pid ' + o.pid : '';
      if (typeof o.restarts === 'number' && o.restarts > 0) {
        detail += (detail ? ', ' : '') + o.restarts + (o.restarts === 1 ? ' restart' : ' restarts');
      }
      out.push({ name: o.name, state: st, detail: detail, running: st === 'running' });
    }
    return out;
  }

  // How many of the listed children run now.
  function summary(list) {
    var running = 0;
    for (var i = 0; i < list.length; i++) if (list[i].running) running++;
    return running + ' running';
  }

  function render(doc, state) {
    var body = doc.getElementById('overlay-rows');
    var status = doc.getElementById('settings-status');
    var count = doc.getElementById('overlay-count');
    if (status) status.textContent = state && typeof state.settings_status === 'string' ? state.settings_status : '';
    if (!body) return;
    var list = rows(state).filter(function (r) { return r.state !== 'stopped'; });
    while (body.firstChild) body.removeChild(body.firstChild);
    for (var i = 0; i < list.length; i++) {
      var tr = doc.createElement('tr');
      var cells = [list[i].name, list[i].state, list[i].detail];
      for (var c = 0; c < cells.length; c++) {
        var td = doc.createElement('td');
        td.textContent = cells[c];
        tr.appendChild(td);
      }
      tr.className = list[i].running ? 'running' : 'other';
      body.appendChild(tr);
    }
    if (count) count.textContent = summary(list);
  }

  // Settings of older versions are brought up to date once per launch: the fresh-install
  // stamp first, then the migrations; a change is said on the message line.
  function migrateAtLaunch(migrate, invoke, doc) {
    return migrate.stampFresh(invoke).then(function () {
      return migrate.run(invoke);
    }).then(function (r) {
      var line = doc.getElementById('message');
      if (r && r.changed && line) line.textContent = migrate.MESSAGE;
    });
  }

  // Starts the poll and wires the quit button. `env`: invoke, document, setInterval,
  // clearInterval, and migrate (the settings migrations, run once here). Does nothing
  // without a bridge. Answers a function that stops it.
  function start(env) {
    var doc = env && env.document;
    var invoke = env && env.invoke;
    if (typeof invoke !== 'function' || !doc) return function () {};
    var busy = false;

    function poll() {
      if (busy || doc.hidden || doc.visibilityState === 'hidden') return;
      busy = true;
      var pending;
      try {
        pending = invoke('get_state', {});
      } catch (e) {
        busy = false;
        return;
      }
      Promise.resolve(pending).then(function (raw) {
        busy = false;
        var state = parseState(raw);
        if (state) render(doc, state);
      }, function () { busy = false; });
    }

    var quit = doc.getElementById('quit-all');
    if (quit) {
      quit.addEventListener('click', function () {
        quit.disabled = true;
        try { invoke('quit_all', {}); } catch (e) { /* the shell is ending anyway */ }
      });
    }
    if (env.migrate) migrateAtLaunch(env.migrate, invoke, doc);
    poll();
    var interval = env.setInterval(poll, POLL_MS);
    return function stop() { env.clearInterval(interval); };
  }

  var OmbrikHome = { parseState: parseState, rows: rows, summary: summary, render: render, start: start };
  root.OmbrikHome = OmbrikHome;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikHome;
})(typeof window !== 'undefined' ? window : globalThis);
