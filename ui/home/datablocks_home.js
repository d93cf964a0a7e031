// Home's Data Blocks card: how many blocks run, the group's Show / Hide button and its
// switch (both through the overlay toggle, so the panel and hide all follow), and moving
// every running block at once. Refreshed every second.
(function (root) {
  'use strict';

  var PREFIX = 'datablocks_';
  var REFRESH_MS = 1000;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function parse(raw) {
    if (typeof raw !== 'string') return raw;
    try { return JSON.parse(raw); } catch (e) { return null; }
  }

  // The block windows of a `get_state` answer that run, and whether the group is on.
  function blocksOf(state) {
    var rows = isObj(state) && Array.isArray(state.overlays) ? state.overlays : [];
    var running = rows.filter(function (r) {
      return isObj(r) && typeof r.name === 'string' && r.name.indexOf(PREFIX) === 0 &&
        (r.state === 'running' || r.state === 'restarting');
    });
    var on = isObj(state) && isObj(state.settings) && state.settings.datablocks_enabled === true;
    return { running: running, on: on, editing: running.some(function (r) { return r.edit === true; }) };
  }

  function statusText(b) {
    if (b.running.length > 0) return b.running.length + ' on';
    return b.on ? 'on' : 'off';
  }

  // Mounts the card. `env`: invoke, document, host (the mount point), setInterval /
  // clearInterval, and follow (reads on the shell's change signal) when the page has it.
  // Answers {refresh, stop}.
  function mount(env) {
    var doc = env.document;
    var host = env.host;
    if (!host) return null;
    var cur = blocksOf(null);
    var stopped = false;

    function call(name, args) {
      try {
        return Promise.resolve(env.invoke(name, args || {})).then(parse);
      } catch (e) {
        return Promise.reject(e);
      }
    }

    function el(tag, props) {
      var e = doc.createElement(tag);
      Object.keys(props || {}).forEach(function (k) { e[k] = props[k]; });
      return e;
    }

    var status = el('span', { className: 'state', id: 'datablocks-status', textContent: '-' });
    var show = el('button', { type: 'button', id: 'show-datablocks', textContent: 'Show Data Blocks' });
    var move = el('button', { type: 'button', id: 'move-datablocks', textContent: 'Move with the mouse' });
    var box = el('input', { type: 'checkbox', id: 'start-datablocks' });
    var hint = el('p', { className: 'hint', id: 'hint-datablocks' });
    var label = el('label', { className: 'check' });
    label.appendChild(box);
    label.appendChild(el('span', { textContent: 'Data Blocks on' }));
    var buttons = el('div', { className: 'buttons' });
    buttons.appendChild(show);
    buttons.appendChild(move);
    var line = el('p', { className: 'desc' });
    line.appendChild(el('span', { textContent: 'Status' }));
    line.appendChild(doc.createTextNode(' '));
    line.appendChild(status);
    var card = el('div', { className: 'card overlay-card', id: 'card-datablocks' });
    card.appendChild(el('h2', { textContent: 'Data Blocks' }));
    card.appendChild(el('p', { className: 'desc',
      textContent: 'Small tiles, each showing one value of the race in its own window.' }));
    [line, buttons, hint, label].forEach(function (c) { card.appendChild(c); });
    card.appendChild(el('div', { id: 'panel-home-datablocks', className: 'mount panel-home' }));
    host.appendChild(card);

    function say(text) { hint.textContent = text; }

    function draw() {
      status.textContent = statusText(cur);
      show.textContent = cur.on ? 'Hide Data Blocks' : 'Show Data Blocks';
      move.textContent = cur.editing ? 'Done moving' : 'Move with the mouse';
      if (doc.activeElement !== box) box.checked = cur.on;
    }

    function refresh() {
      return call('get_state', {}).then(function (st) {
        if (stopped || !isObj(st)) return;
        cur = blocksOf(st);
        draw();
      }, function () { /* the card keeps what it showed */ });
    }

    // The overlay toggle switches the group; without it the setting alone is saved.
    function setOn(on) {
      return call('panel_set', { name: 'datablocks', on: on, source: 'home' }).catch(function () {
        var patch = { datablocks_enabled: on };
        return call('save_settings', { json: JSON.stringify(patch) });
      }).then(refresh, refresh);
    }

    show.addEventListener('click', function () { setOn(!cur.on); });
    box.addEventListener('change', function () { setOn(!!box.checked); });
    move.addEventListener('click', function () {
      if (!cur.running.length) {
        say('Show Data Blocks first, then move them.');
        return;
      }
      var on = !cur.editing;
      Promise.all(cur.running.map(function (r) {
        return call('overlay_edit', { name: r.name, on: on }).catch(function () { return false; });
      })).then(function () {
        say(on ? 'Drag each block on your screen, then press Done.' : 'Each block is saved where you let go.');
      }).then(refresh);
    });

    refresh();
    var timer = env.follow ? env.follow(refresh, REFRESH_MS, ['shell', 'settings']) : env.setInterval(refresh, REFRESH_MS);
    return {
      refresh: refresh,
      stop: function () {
        stopped = true;
        env.clearInterval(timer);
      }
    };
  }

  var OmbrikDataBlocksHome = { mount: mount, blocksOf: blocksOf, statusText: statusText, REFRESH_MS: REFRESH_MS };

  root.OmbrikDataBlocksHome = OmbrikDataBlocksHome;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikDataBlocksHome;
})(typeof window !== 'undefined' ? window : globalThis);
