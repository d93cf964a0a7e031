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

  // Writes that compare with what was last written here (not with what the page shows,
  // which a translation may have changed), so an unchanged value costs nothing.
  function setText(n, text) {
    var t = text === undefined || text === null ? '' : String(text);
    if (n.__btText === t) return;
    n.__btText = t;
    n.textContent = t;
  }
  function setClass(n, cls) {
    if (n.__btClass === cls) return;
    n.__btClass = cls;
    n.className = cls;
  }
  function setStyle(n, name, value) {
    var memo = n.__btStyle || (n.__btStyle = {});
    if (memo[name] === value) return;
    memo[name] = value;
    n.style[name] = value;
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

  function logoUrl(r, logos) { return isObj(logos) && r.logoKey ? logos[r.logoKey] || '' : ''; }

  // What the card is made of: its rows and the parts of each. Anything else is set in place.
  function shapeOf(v, logos) {
    var ex = isObj(v.extras) ? v.extras : {};
    return JSON.stringify([v.stacked === true, !!ex.flag, !!ex.logo, !!ex.licIr, !!ex.last, !!ex.sectors,
      v.rows.map(function (r) {
        return [r.side, !!ex.logo && !!logoUrl(r, logos), ex.sectors && Array.isArray(r.sectors) ? r.sectors.length : -1];
      })]);
  }

  // One row's nodes, empty; `fill` sets what they show.
  function makeRow(doc, r, v, logos) {
    var ex = isObj(v.extras) ? v.extras : {};
    var n = { line: node(doc, 'div', '') };
    if (v.stacked) {
      // The card's short forms of these two words (the `battle` context of the catalogue).
      var label = node(doc, 'span', 'bt-label', r.side === 'ahead' ? 'Ahead' : 'Behind');
      label.setAttribute('data-i18n-ctx', 'battle');
      n.line.appendChild(label);
    }
    n.bar = n.line.appendChild(node(doc, 'span', 'bt-classbar'));
    n.pos = n.line.appendChild(node(doc, 'span', 'bt-pos'));
    n.num = n.line.appendChild(node(doc, 'span', 'bt-num'));
    if (ex.flag) {
      var flag = n.flag = n.line.appendChild(node(doc, 'img', 'bt-flag'));
      flag.alt = '';
      flag.addEventListener('error', function () { flag.style.visibility = 'hidden'; });
    }
    if (ex.logo) n.logo = n.line.appendChild(node(doc, logoUrl(r, logos) ? 'img' : 'span', ''));
    if (n.logo && n.logo.tagName === 'IMG') n.logo.alt = '';
    n.name = n.line.appendChild(node(doc, 'span', 'bt-name'));
    if (ex.licIr) {
      n.lic = n.line.appendChild(node(doc, 'span', ''));
      n.ir = n.line.appendChild(node(doc, 'span', 'bt-chip bt-ir'));
    }
    n.gap = n.line.appendChild(node(doc, 'span', ''));
    n.gapNum = n.gap.appendChild(node(doc, 'span', 'bt-gap-num'));
    n.arrow = n.gap.appendChild(node(doc, 'span', 'bt-arrow'));
    n.nodes = [n.line];
    if (ex.last || ex.sectors) {
      n.more = node(doc, 'div', 'bt-more bt-' + r.side);
      if (ex.last) {
        n.more.appendChild(node(doc, 'span', 'bt-more-label', 'Last vs me'));
        n.last = n.more.appendChild(node(doc, 'span', 'bt-last'));
        // The difference keeps its room, so a time coming in never changes the width.
        n.diff = n.more.appendChild(node(doc, 'span', ''));
      }
      if (ex.sectors && Array.isArray(r.sectors)) {
        var chips = n.more.appendChild(node(doc, 'span', 'bt-sectors'));
        n.chips = r.sectors.map(function () {
          var chip = chips.appendChild(node(doc, 'span', ''));
          return { chip: chip, label: chip.appendChild(node(doc, 'span', 'bt-chip-label')), text: chip.appendChild(node(doc, 'span', '')) };
        });
      }
      n.nodes.push(n.more);
    }
    return n;
  }

  function fill(n, r, logos) {
    var blinking = n.line.__btClass !== undefined && / bt-blink(?: |$)/.test(n.line.__btClass);
    setClass(n.line, 'bt-row bt-' + r.side + (r.blink ? ' bt-blink' : '') + (r.lap ? ' bt-lapped-' + r.lap : ''));
    // A row starting to pulse joins the clock; one pulsing already keeps its phase.
    if (r.blink && !blinking) pulseClock().pulse(n.line, BLINK_MS, Date.now());
    setStyle(n.bar, 'background', r.classColor);
    setText(n.pos, r.pos);
    setText(n.num, r.num);
    setStyle(n.num, 'background', r.classColor);
    setStyle(n.num, 'color', r.numText);
    if (n.flag && n.flag.__btFlag !== (r.flag || '')) {
      n.flag.__btFlag = r.flag || '';
      n.flag.style.visibility = r.flag ? '' : 'hidden';
      if (r.flag) n.flag.src = 'flags/' + r.flag + '.svg';
      else n.flag.removeAttribute('src');
    }
    if (n.logo && n.logo.tagName === 'IMG') {
      var url = logoUrl(r, logos);
      if (n.logo.__btSrc !== url) {
        n.logo.__btSrc = url;
        n.logo.src = url;
      }
      setClass(n.logo, 'bt-logo');
    } else if (n.logo) {
      setClass(n.logo, 'bt-logo bt-mark bt-mark-' + (r.logo || 'badge'));
    }
    setText(n.name, r.name);
    if (n.name.__btTitle !== r.fullName) {
      n.name.__btTitle = r.fullName;
      n.name.title = r.fullName;
    }
    if (n.lic) {
      setClass(n.lic, 'bt-chip bt-lic' + (r.lic && r.lic.cls ? ' bt-lic-' + r.lic.cls : ''));
      setText(n.lic, r.lic ? r.lic.text : '');
      setText(n.ir, r.ir ? r.ir.text : '');
    }
    setClass(n.gap, 'bt-gap bt-tone-' + r.tone);
    setText(n.gapNum, r.gap);
    setText(n.arrow, r.arrow);
    if (n.last) {
      var last = isObj(r.last) ? r.last : { text: DASH, diff: { text: '', tone: 'none' } };
      setText(n.last, last.text);
      setClass(n.diff, 'bt-diff bt-tone-' + last.diff.tone);
      setText(n.diff, last.diff.text);
    }
    (n.chips || []).forEach(function (c, i) {
      var s = r.sectors[i];
      setClass(c.chip, 'bt-chip bt-tone-' + s.tone);
      setText(c.label, s.label);
      setText(c.text, s.text);
    });
  }

  // The rows are made again only when the card's shape changes; otherwise what changed
  // (a gap, an arrow, a place) is set in place.
  function rows(doc, card, v, logos) {
    var shape = shapeOf(v, logos);
    var made = card.__bt;
    if (!made || made.shape !== shape) {
      card.textContent = '';
      made = card.__bt = { shape: shape, rows: v.rows.map(function (r) { return makeRow(doc, r, v, logos); }) };
      made.rows.forEach(function (n) { n.nodes.forEach(function (x) { card.appendChild(x); }); });
    }
    made.rows.forEach(function (n, i) { fill(n, v.rows[i], logos); });
  }

  function popupRows(doc, pop, p) {
    var key = JSON.stringify(p);
    if (pop.__btKey === key) return;
    pop.__btKey = key;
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
    if (host.className !== cls.join(' ')) host.className = cls.join(' ');
    if (v.visible !== true) {
      host.textContent = '';
      return {};
    }
    if (pulses) pulses.drawn(Date.now());
    var p = parts(doc, host);
    setStyle(p.card, 'maxWidth', typeof o.cardMax === 'number' ? o.cardMax + 'px' : '');
    if (v.show) {
      p.card.classList.toggle('bt-stacked', v.stacked === true);
      rows(doc, p.card, v, o.logos);
    }
    p.card.classList.toggle('bt-out', !v.show);
    if (isObj(v.popup)) popupRows(doc, p.pop, v.popup);
    p.pop.classList.toggle('bt-out', !isObj(v.popup));
    return {};
  }

  var BattleRender = { draw: draw, cssVars: cssVars, setVars: Theme.setVars, shapeOf: shapeOf };

  root.BattleRender = BattleRender;
  if (typeof module === 'object' && module.exports) module.exports = BattleRender;
})(typeof window !== 'undefined' ? window : globalThis);
