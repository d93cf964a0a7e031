// The overlay panel's line on a New view overlay page: what the panel says of this
// overlay now, from the panel's own model and reason texts, so both say the same; and
// its "Show now" (the panel's own rule) and "Open the Overlay Panel" buttons.
(function (root) {
  'use strict';

  var Panel = root.PanelLogic || require('../panel/panel_logic.js');
  function NV() { return root.OmbrikNewView || require('./newview.js'); }

  var PANEL_MS = 2000;
  var NOT_IN_CAR = 'not in the car';
  // The lower-case place is translated as a short form of this context only: as a plain
  // catalogue key it would also change the same words inside other sentences.
  var PLACE_CTX = 'panel';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The place of a frame as the line says it, lower case; empty without a frame.
  function placeOf(frame) {
    var now = null;
    try { now = NV().now(frame); } catch (e) { now = null; }
    if (!now || typeof now.place !== 'string') return '';
    return now.place === 'Out of the car' ? NOT_IN_CAR : now.place.toLowerCase();
  }

  function parted(parts, place, showNow) {
    var list = parts.filter(function (p) { return !!p; });
    return { head: list.join(' '), parts: list, place: place, showNow: showNow };
  }

  // {head, parts, place, showNow}: the line's text after "Overlay Panel · ", the pieces it
  // is made of (drawn apart, so each is translated alone), which piece is the place, and
  // the switch "Show now" turns on ({section, key, name}) or null. ctx: {frame, follows}.
  function line(model, name, ctx) {
    var c = isObj(ctx) ? ctx : {};
    var row = Panel.rows(model).filter(function (r) { return r.name === name; })[0];
    if (!row) return parted(['Waiting for iRacing'], '', null);
    if (row.real === 'off' || (!row.enabled && row.real !== 'on')) return parted(['Off'], '', null);
    if (Panel.extras(model).hiddenAll || row.real === 'hidden_all') return parted(['Hidden now: Hide all is on'], '', null);
    var tag = c.follows ? '(app rule)' : '(custom)';
    var place = placeOf(c.frame);
    if (row.real === 'on') return parted(['Shown now', place, tag], place, null);
    var r = Panel.reason(row.why);
    var showNow = Panel.showNow(row);
    if (r.key === 'visible') return parted(['Hidden now: Visible is off'], '', showNow);
    if (r.text === 'Hidden: no iRacing session yet') return parted(['Waiting for iRacing'], '', showNow);
    if (r.text === 'Hidden: not near the pits') return parted(['Hidden now: not near the pits'], '', showNow);
    if (r.text === 'Hidden: you are not in a car') place = NOT_IN_CAR;
    return parted(['Hidden now', place, tag], place, showNow);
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
      ['Overlay Panel'].concat(l.parts).forEach(function (p, i) {
        if (i) t.appendChild(doc.createTextNode(i === 1 ? ' \u00b7 ' : ' '));
        var s = doc.createElement('span');
        if (i && p === l.place) s.setAttribute('data-i18n-ctx', PLACE_CTX);
        s.textContent = p;
        t.appendChild(s);
      });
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

  var OmbrikNewViewPhase3 = { line: line, text: text, mount: mount, placeOf: placeOf, PANEL_MS: PANEL_MS, PLACE_CTX: PLACE_CTX };

  root.OmbrikNewViewPhase3 = OmbrikNewViewPhase3;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikNewViewPhase3;
})(typeof window !== 'undefined' ? window : globalThis);
