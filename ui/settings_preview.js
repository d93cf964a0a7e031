// The settings page's preview: the overlay's own drawing of the current settings and
// theme, zoomed down to fit its area, with the notes under it and the applied hash
// reported to the shell.
(function (root) {
  'use strict';

  var R = root.OmbrikSettingsRules || require('./settings_rules.js');

  var FIT_TRIES = 4;

  // `P` is the page (settings_page.js).
  function create(P) {
    var st = P.st;
    var el = P.el;
    var win = P.win;
    var S = P.session;

    function previewBlock() {
      var refs = P.refs;
      var box = P.section('Preview');
      box.id = 'rs-preview-block';
      var modes = el('div', 'rs-modes');
      [['sample', 'Sample data'], ['live', 'Live session']].forEach(function (m) {
        var b = el('button', st.mode === m[0] ? 'on' : '', m[1]);
        b.type = 'button';
        b.id = 'rs-mode-' + m[0];
        b.addEventListener('click', function () { st.mode = m[0]; P.render(); });
        modes.appendChild(b);
      });
      box.appendChild(modes);
      var ce = P.toggle(st.clickEdit, function (on) { st.clickEdit = on; });
      ce.id = 'rs-click-edit';
      box.appendChild(ce);
      box.appendChild(el('span', '', 'Click to edit colors'));
      refs.notes = el('div', 'rs-notes');
      refs.notes.id = 'rs-notes';
      box.appendChild(refs.notes);
      refs.preview = el('div', 'rs-preview');
      refs.preview.id = 'rs-preview';
      // The drawing is zoomed inside a frame that is not, so the frame's width is the
      // drawn width in every engine (an older one reports a zoomed element unzoomed).
      refs.frame = el('div', 'rs-frame');
      refs.frame.style.display = 'inline-block';
      refs.panel = el('div', 'rs-panel');
      refs.frame.appendChild(refs.panel);
      refs.preview.appendChild(refs.frame);
      box.appendChild(refs.preview);
      return box;
    }

    function scaleNow() { return (R.shownValue('size_pct', st.cur, st.theme) || 100) / 100; }

    function buildView() {
      if (typeof S.build !== 'function') return null;
      var room = ((win.screen && win.screen.availWidth) || win.innerWidth || 1920) - 16;
      try {
        return S.build(st.cur, st.theme, { sample: st.mode === 'sample', maxWidth: Math.floor(room / scaleNow()), preview: true });
      } catch (e) {
        return null;
      }
    }

    function drawPreview() {
      var refs = P.refs;
      if (!refs.panel || st.stopped) return;
      var notes = [];
      var built = st.mode === 'sample' ? buildView() : null;
      var panel = refs.panel;
      panel.style.zoom = '';
      while (panel.firstChild) panel.removeChild(panel.firstChild);
      st.lastView = built && built.view ? built.view : null;
      if (st.mode === 'live') {
        notes.push(R.TEXT.noLive);
      } else if (built) {
        var renderer = P.cfg.renderer || root.OmbrikGrid;
        var drawn = null;
        try { drawn = renderer && renderer.draw ? renderer.draw(P.doc, panel, built.view, null) : null; } catch (e) { drawn = null; }
        var opacity = (R.shownValue('opacity_pct', st.cur, st.theme) || 100) / 100;
        panel.style.transform = '';
        panel.style.opacity = String(opacity);
        fit(panel, scaleNow());
        if (typeof S.notes === 'function') {
          try { notes = notes.concat(S.notes(st.cur, built.view, null, null) || []); } catch (e) { /* no notes */ }
        }
        if (drawn && drawn.shrunk) {
          notes.push('The overlay window is as wide as this monitor allows (' + drawn.width + ' px): the Driver column is ' +
            'shortened with an ellipsis to fit the columns turned on.');
        }
        if (drawn && drawn.clipped) {
          notes.push('Even with the Driver column at its minimum the columns do not fit this monitor; the right edge is ' +
            'cropped. Turn off a column or lower the size.');
        }
        applied();
      }
      var nb = refs.notes;
      while (nb.firstChild) nb.removeChild(nb.firstChild);
      notes.forEach(function (n) { nb.appendChild(el('p', 'rs-note', String(n))); });
    }

    // The drawing at the overlay's scale, zoomed down until it fits the preview's width,
    // measured again after each step since text and bars do not scale exactly.
    function fit(panel, scale) {
      var refs = P.refs;
      var box = refs.preview;
      var cs = win.getComputedStyle ? win.getComputedStyle(box) : null;
      var pad = cs ? (parseFloat(cs.paddingLeft) || 0) + (parseFloat(cs.paddingRight) || 0) : 0;
      var room = box.clientWidth - pad;
      var zoom = scale > 0 ? scale : 1;
      panel.style.zoom = String(zoom);
      for (var i = 0; i < FIT_TRIES; i++) {
        var w = refs.frame.getBoundingClientRect().width;
        if (!(room > 0) || w <= room) break;
        zoom = Math.max(0.05, Math.floor(zoom * R.fitZoom(w, room) * 1000) / 1000);
        panel.style.zoom = String(zoom);
      }
    }

    function applied() {
      if (typeof S.hash !== 'function') return;
      var h;
      try { h = S.hash(st.cur, st.theme); } catch (e) { return; }
      if (h === st.lastHash) return;
      st.lastHash = h;
      Promise.resolve().then(function () { return P.invoke('preview_settings_applied', { hash: String(h), tMs: P.now() }); })
        .catch(function () {});
    }

    return { previewBlock: previewBlock, drawPreview: drawPreview };
  }

  var OmbrikSettingsPreview = { create: create };

  root.OmbrikSettingsPreview = OmbrikSettingsPreview;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikSettingsPreview;
})(typeof window !== 'undefined' ? window : globalThis);
