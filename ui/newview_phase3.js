// The overlay panel's line on a New view overlay page: what the panel says of this
// overlay now, from the panel's own model and reason texts, so both say the same; and
// its "Show now" (the panel's own rule) and "Open the Overlay Panel" buttons.
(function (root) {
  'use strict';

  var Panel = root.PanelLogic || require('./panel_logic.js');
  function NV() { return root.OmbrikNewView || require('./newview.js'); }

  var PANEL_MS = 2000;
  var NOT_IN_CAR = 'not in the car';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The place of a frame as the line says it, lower case; empty without a frame.
  function placeOf(frame) {
    var now = null;
    try { now = NV().now(frame); } catch (e) { now = null; }
    if (!now || typeof now.place !== 'string') return '';
    return now.place === 'Out of the car' ? NOT_IN_CAR : now.place.toLowerCase();
  }

  function joined(parts) { return parts.filter(function (p) { return !!p; }).join(' '); }

  // {head, showNow}: the line's text after "Overlay Panel · ", and the switch "Show now"
  // turns on ({section, key, name}) or null. ctx: {frame, follows}.
  function line(model, name, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var row = Panel.rows(model).filter(function (r) { return r.name === name; })[0];
    if (!row) return { head: 'Waiting for iRacing', showNow: null };
    if (row.real === 'off' || (!row.enabled && row.real !== 'on')) return { head: 'Off', showNow: null };
    if (Panel.extras(model).hiddenAll || row.real === 'hidden_all') return { head: 'Hidden now: Hide all is on', showNow: null };
    var tag = c.follows ? '(app rule)' : '(custom)';
    var place = placeOf(c.frame);
    if (row.real === 'on') return { head: joined(['Shown now', place, tag]), showNow: null };
    var r = Panel.reason(row.why);
    var head;
    if (r.key === 'visible') head = 'Hidden now: Visible is off';
    else if (r.text === 'Hidden: no iRacing session yet') head = 'Waiting for iRacing';
    else if (r.text === 'Hidden: not near the pits') head = 'Hidden now: not near the pits';
    else if (r.text === 'Hidden: you are not in a car') head = joined(['Hidden now', NOT_IN_CAR, tag]);
    else head = joined(['Hidden now', place, tag]);
    return { head: head, showNow: Panel.showNow(row) };
  }

  function text(model, name, ctx) { return 'Overlay Panel \u00b7 ' + line(model, name, ctx).head; }

  // The line's element; `update(ctx)` re-reads the panel model at most every 2 s and
  // redraws when the line changed. ctx: {frame, follows}.
  function mount(box, app, name) {
    var doc = app.document;
    var wrap = doc.createElement('div');
    wrap.className = 'nvo-panel-line';
    wrap.id = 'nvo-panel-line';
    box.appendChild(wrap);
    var model = null;
    var readAt = -Infinity;
    var reading = false;
    var shownSig = null;
    var lastCtx = {};

    function draw() {
      var l = line(model, name, lastCtx);
      var sig = JSON.stringify(l);
      if (sig === shownSig) return;
      shownSig = sig;
      while (wrap.firstChild) wrap.removeChild(wrap.firstChild);
      var t = doc.createElement('span');
      t.className = 'nvo-panel-text';
      t.textContent = 'Overlay Panel \u00b7 ' + l.head;
      wrap.appendChild(t);
      if (l.showNow) {
        var now = doc.createElement('button');
        now.type = 'button';
        now.textContent = 'Show now';
        now.addEventListener('click', function () {
          var s = l.showNow;
          app.read(s.section).then(function (sec) {
            var body = Panel.withSwitchOn(sec, s.key);
            return body ? app.plan([{ section: s.section, body: body }]) : true;
          }).then(function () { readAt = -Infinity; update(lastCtx); });
        });
        wrap.appendChild(now);
      }
      var open = doc.createElement('button');
      open.type = 'button';
      open.textContent = 'Open the Overlay Panel';
      open.addEventListener('click', function () {
        Promise.resolve(app.invoke('panel_open', {})).catch(function (e) { app.say(false, String(e && e.message || e)); });
      });
      wrap.appendChild(open);
    }

    function update(ctx) {
      lastCtx = isObj(ctx) ? ctx : {};
      draw();
      var t = Date.now();
      if (reading || t - readAt < PANEL_MS) return;
      reading = true;
      readAt = t;
      Promise.resolve().then(function () { return app.invoke('panel_state', {}); }).then(function (m) {
        model = typeof m === 'string' ? JSON.parse(m) : m;
      }, function () { /* the last model stays */ }).then(function () {
        reading = false;
        draw();
      });
    }

    return { el: wrap, update: update };
  }

  var OmbrikNewViewPhase3 = { line: line, text: text, mount: mount, placeOf: placeOf, PANEL_MS: PANEL_MS };

  root.OmbrikNewViewPhase3 = OmbrikNewViewPhase3;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikNewViewPhase3;
})(typeof window !== 'undefined' ? window : globalThis);
