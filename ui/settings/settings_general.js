// The settings page's General tab: the overlay's place on screen (X / Y, Move with the
// mouse, Reset, Lock), When to show, the width and the shared time and delta choices,
// then the overlay's own General sections.
(function (root) {
  'use strict';

  var R = root.OmbrikSettingsRules || require('./settings_rules.js');

  var POS_MAX = 20000;

  // `P` is the page (settings_page.js).
  function create(P) {
    var st = P.st;
    var el = P.el;
    var RF = P.RF;
    var name = P.name;
    var title = P.title;
    var doc = P.doc;

    function failed(e) { P.say(false, R.TEXT.notSaved + R.errorText(e)); }

    function general(box) {
      var pos = P.section('Position (screen pixels)');
      function coord(id) {
        var i = el('input');
        i.type = 'number';
        i.id = id;
        i.min = -POS_MAX;
        i.max = POS_MAX;
        return i;
      }
      var x = coord('rs-pos-x');
      var y = coord('rs-pos-y');
      function moved() {
        var vx = Number(x.value);
        var vy = Number(y.value);
        if (x.value === '' || y.value === '' || !isFinite(vx) || !isFinite(vy)) { P.say(false, R.TEXT.positionTwo); return; }
        P.invoke('overlay_move', { name: name, x: Math.round(vx), y: Math.round(vy) }).then(function (v) {
          var a = R.parsed(v);
          if (!R.isObj(a) || a.ok !== true) { P.say(false, R.TEXT.notSaved + (R.isObj(a) && a.error ? a.error : 'no answer')); return; }
          P.say(true, a.live ? 'Saved. The ' + title + ' moved.' : 'Saved. The ' + title + ' is not showing; it will start there.');
        }, failed);
      }
      x.addEventListener('change', moved);
      y.addEventListener('change', moved);
      pos.appendChild(el('span', '', 'X'));
      pos.appendChild(x);
      pos.appendChild(el('span', '', 'Y'));
      pos.appendChild(y);
      var moveBtn = el('button', '', 'Move with the mouse');
      moveBtn.type = 'button';
      moveBtn.id = 'rs-move';
      moveBtn.addEventListener('click', moveWithMouse);
      var reset = el('button', '', 'Reset position');
      reset.type = 'button';
      reset.id = 'rs-reset-pos';
      reset.addEventListener('click', function () {
        P.invoke('overlay_reset_position', { name: name }).then(function (v) {
          var a = R.parsed(v);
          if (R.isObj(a) && a.ok === true) P.say(true, 'Back on your main monitor (' + a.x + ', ' + a.y + ').');
          else P.say(false, 'Not reset: ' + (R.isObj(a) && a.error ? a.error : 'no answer'));
        }, function (e) { P.say(false, 'Not reset: ' + R.errorText(e)); });
      });
      pos.appendChild(moveBtn);
      pos.appendChild(reset);
      pos.appendChild(P.checkbox('Lock position', locked(), lockPosition));
      box.appendChild(pos);

      var when = P.section('Show the overlay when');
      RF.FEATURES.forEach(function (f) {
        if (f.group === 'visibility' && f.id !== 'visible') when.appendChild(P.featureRow(f.id, false));
      });
      box.appendChild(when);

      if (P.grid) {
        if (RF.NUMBERS.overlay_width_px) box.appendChild(P.numberRow('overlay_width_px', 'Width'));
        var times = P.section('Times and deltas');
        var dec = P.select('rs-time-decimals', [['1', '1'], ['2', '2'], ['3', '3']],
          String([1, 2, 3].indexOf(st.theme.time_decimals) >= 0 ? st.theme.time_decimals : 1),
          function (v) { P.saveTheme({ time_decimals: Number(v) }); });
        dec.title = 'Every time on every overlay (gaps, intervals, deltas, lap times, pit times), rounded to the nearest.';
        times.appendChild(el('span', '', 'Time decimals'));
        times.appendChild(dec);
        var sign = P.select('rs-delta-sign', [['plus_gains', '+ = gaining'], ['minus_gains', '\u2212 = gaining (iRacing style)']],
          st.theme.delta_sign === 'minus_gains' ? 'minus_gains' : 'plus_gains', function (v) { P.saveTheme({ delta_sign: v }); });
        times.appendChild(el('span', '', 'Delta sign convention'));
        times.appendChild(sign);
        box.appendChild(times);
      }

      (Array.isArray(P.cfg.general) ? P.cfg.general : []).forEach(function (g) {
        var s = P.section(g.title);
        (g.features || []).forEach(function (id) { s.appendChild(P.featureRow(id, false)); });
        (g.numbers || []).forEach(function (k) { s.appendChild(P.numberRow(k)); });
        if (g.note) s.appendChild(el('p', 'rs-note', g.note));
        if (typeof g.build === 'function') g.build(s, P.api);
        box.appendChild(s);
      });
    }

    function shellSettings() { return R.isObj(st.shell) && R.isObj(st.shell.settings) ? st.shell.settings : {}; }
    function locked() {
      var l = shellSettings().locked_overlays;
      return Array.isArray(l) && l.indexOf(name) >= 0;
    }
    function editing() {
      var rows = R.isObj(st.shell) && Array.isArray(st.shell.overlays) ? st.shell.overlays : [];
      return rows.some(function (r) { return r && r.name === name && r.edit === true; });
    }

    // The X / Y boxes not being typed in, and the Move button, from the shell state.
    function fillPosition() {
      var s = shellSettings();
      [['rs-pos-x', name + '_x'], ['rs-pos-y', name + '_y']].forEach(function (p) {
        var box = doc.getElementById(p[0]);
        if (box && doc.activeElement !== box && R.isNum(s[p[1]])) box.value = s[p[1]];
      });
      var b = doc.getElementById('rs-move');
      if (b) b.textContent = editing() ? 'Done moving' : 'Move with the mouse';
    }

    function moveWithMouse() {
      var on = !editing();
      if (on && locked()) {
        P.say(false, 'The ' + title + ' position is locked. Untick Lock position to move it.');
        return;
      }
      P.invoke('overlay_edit', { name: name, on: on }).then(function (ok) {
        if (ok === true) P.say(true, on ? 'Drag the ' + title + ' on your screen, then press Done.' : 'Position saved.');
        else P.say(false, 'The ' + title + ' is not showing. Show it from the main window first.');
        return P.pollState();
      }, failed);
    }

    function lockPosition(on) {
      var list = (shellSettings().locked_overlays || []).filter(function (n) { return n !== name; });
      if (on) list.push(name);
      P.invoke('save_settings', { json: JSON.stringify({ locked_overlays: list }) }).then(function (v) {
        var a = R.parsed(v);
        if (R.isObj(a) && a.ok === false) { P.say(false, R.TEXT.notSaved + (a.error || '')); return; }
        P.say(true, on ? 'Position locked. Ombrik will not move the ' + title + '.' : 'Position unlocked.');
        return P.pollState();
      }, failed);
    }

    return { general: general, fillPosition: fillPosition };
  }

  var OmbrikSettingsGeneral = { create: create };

  root.OmbrikSettingsGeneral = OmbrikSettingsGeneral;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSettingsGeneral;
})(typeof window !== 'undefined' ? window : globalThis);
