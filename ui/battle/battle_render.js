// Draws the Battle Card: one grid row per car (label when stacked, class bar, place,
// number box, flag, logo, short name, license and iRating, gap with its arrow), a second
// line with the last lap against the driver's and the sector chips, and the end-of-lap
// pop-up under the card. The card and the pop-up stay in place and fade: a card fading
// out keeps its last rows. Texts are set as text, never as markup.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');
  var Cell = function () { return root.OmbrikCell || require('../runtime/cells_shared.js'); };

  var DASH = '\u2013';
  var BLINK_MS = 1000;

  // The faster-class pulse on the shared pulse clock, made at the first pulse.
  var pulses = null;
  function pulseClock() { return pulses || (pulses = Cell().pulseClock(['bt-blink'])); }

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  function node(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function cssVars(colors, view) {
    var c = isObj(colors) ? colors : {};
    var v = Theme.panelVars({ bg: c.bt_bg || c.bg, bt_closing: c.bt_closing, bt_opening: c.bt_opening, bt_text: c.bt_text,
      bt_faster_blink: c.bt_faster_blink, lapped_ahead: c.lapped_ahead, lapped_behind: c.lapped_behind, dim: c.dim,
      accent: c.accent }, isObj(view) ? view.bgOpacity : null, 'bt');
    return v;
  }

  function setVars(host, vars) {
    if (!host || !host.style) return;
    Object.keys(vars).forEach(function (k) { host.style.setProperty(k, vars[k]); });
  }

  // The card and the pop-up, made once and kept, so a fade keeps what was shown.
  function parts(doc, host) {
    var card = host.querySelector ? host.querySelector(':scope > .bt-card') : null;
    var pop = host.querySelector ? host.querySelector(':scope > .bt-popup') : null;
    if (!card) {
      host.textContent = '';
      card = node(doc, 'div', 'bt-card bt-out');
      pop = node(doc, 'div', 'bt-popup bt-out');
      host.appendChild(card);
      host.appendChild(pop);
    }
    return { card: card, pop: pop };
  }

  function row(doc, r, v, logos) {
    var ex = isObj(v.extras) ? v.extras : {};
    var line = node(doc, 'div', 'bt-row bt-' + r.side + (r.blink ? ' bt-blink' : '') + (r.lap ? ' bt-lapped-' + r.lap : ''));
    if (r.blink) pulseClock().pulse(line, BLINK_MS, Date.now());
    if (v.stacked) {
      // The card's short forms of these two words (the `battle` context of the catalogue).
      var label = node(doc, 'span', 'bt-label', r.side === 'ahead' ? 'Ahead' : 'Behind');
      label.setAttribute('data-i18n-ctx', 'battle');
      line.appendChild(label);
    }
    var bar = node(doc, 'span', 'bt-classbar');
    bar.style.background = r.classColor;
    line.appendChild(bar);
    line.appendChild(node(doc, 'span', 'bt-pos', r.pos));
    var num = node(doc, 'span', 'bt-num', r.num);
    num.style.background = r.classColor;
    num.style.color = r.numText;
    line.appendChild(num);
    if (ex.flag) {
      var flag = node(doc, 'img', 'bt-flag');
      flag.alt = '';
      if (r.flag) {
        flag.addEventListener('error', function () { flag.style.visibility = 'hidden'; });
        flag.src = 'flags/' + r.flag + '.svg';
      } else {
        flag.style.visibility = 'hidden';
      }
      line.appendChild(flag);
    }
    if (ex.logo) {
      var url = isObj(logos) && r.logoKey ? logos[r.logoKey] : '';
      if (url) {
        var img = node(doc, 'img', 'bt-logo');
        img.alt = '';
        img.src = url;
        line.appendChild(img);
      } else {
        line.appendChild(node(doc, 'span', 'bt-logo bt-mark bt-mark-' + (r.logo || 'badge')));
      }
    }
    var name = node(doc, 'span', 'bt-name', r.name);
    name.title = r.fullName;
    line.appendChild(name);
    if (ex.licIr) {
      line.appendChild(node(doc, 'span', 'bt-chip bt-lic' + (r.lic && r.lic.cls ? ' bt-lic-' + r.lic.cls : ''), r.lic ? r.lic.text : ''));
      line.appendChild(node(doc, 'span', 'bt-chip bt-ir', r.ir ? r.ir.text : ''));
    }
    var gap = node(doc, 'span', 'bt-gap bt-tone-' + r.tone);
    gap.appendChild(node(doc, 'span', 'bt-gap-num', r.gap));
    gap.appendChild(node(doc, 'span', 'bt-arrow', r.arrow));
    line.appendChild(gap);
    var out = [line];
    if (ex.last || ex.sectors) {
      var more = node(doc, 'div', 'bt-more bt-' + r.side);
      if (ex.last) {
        var last = isObj(r.last) ? r.last : { text: DASH, diff: { text: '', tone: 'none' } };
        more.appendChild(node(doc, 'span', 'bt-more-label', 'Last vs me'));
        more.appendChild(node(doc, 'span', 'bt-last', last.text));
        // The difference keeps its room, so a time coming in never changes the width.
        more.appendChild(node(doc, 'span', 'bt-diff bt-tone-' + last.diff.tone, last.diff.text));
      }
      if (ex.sectors && Array.isArray(r.sectors)) {
        var chips = node(doc, 'span', 'bt-sectors');
        r.sectors.forEach(function (c) {
          var chip = node(doc, 'span', 'bt-chip bt-tone-' + c.tone);
          chip.appendChild(node(doc, 'span', 'bt-chip-label', c.label));
          chip.appendChild(node(doc, 'span', '', c.text));
          chips.appendChild(chip);
        });
        more.appendChild(chips);
      }
      out.push(more);
    }
    return out;
  }

  function popupRows(doc, pop, p) {
    pop.textContent = '';
    pop.appendChild(node(doc, 'div', 'bt-pop-head', 'LAP ' + p.lap));
    p.rows.forEach(function (r) {
      var line = node(doc, 'div', 'bt-pop-row bt-tone-' + r.tone);
      line.appendChild(node(doc, 'span', 'bt-pop-vs', 'vs #' + r.num));
      line.appendChild(node(doc, 'span', 'bt-pop-side', r.side === 'ahead' ? 'AHEAD' : 'BEHIND'));
      line.appendChild(node(doc, 'span', 'bt-pop-value', r.text));
      line.appendChild(node(doc, 'span', 'bt-pop-word', r.word));
      pop.appendChild(line);
    });
  }

  // opts: logos (key -> data URL), cardMax (px, or none).
  function draw(doc, host, view, opts) {
    var v = isObj(view) ? view : {};
    var o = isObj(opts) ? opts : {};
    var cls = ['bt'];
    if (v.bg === false) cls.push('bt-nobg', 'bt-outline-' + (v.outline || 'normal'));
    if (host.classList && host.classList.contains('bt-glass-fb')) cls.push('bt-glass-fb');
    host.className = cls.join(' ');
    if (v.visible !== true) {
      host.textContent = '';
      return {};
    }
    if (pulses) pulses.drawn(Date.now());
    var p = parts(doc, host);
    p.card.style.maxWidth = typeof o.cardMax === 'number' ? o.cardMax + 'px' : '';
    if (v.show) {
      p.card.textContent = '';
      p.card.classList.toggle('bt-stacked', v.stacked === true);
      v.rows.forEach(function (r) { row(doc, r, v, o.logos).forEach(function (n) { p.card.appendChild(n); }); });
    }
    p.card.classList.toggle('bt-out', !v.show);
    if (isObj(v.popup)) popupRows(doc, p.pop, v.popup);
    p.pop.classList.toggle('bt-out', !isObj(v.popup));
    return {};
  }

  var BattleRender = { draw: draw, cssVars: cssVars, setVars: setVars };

  root.BattleRender = BattleRender;
  if (typeof module === 'object' && module.exports) module.exports = BattleRender;
})(typeof window !== 'undefined' ? window : globalThis);
