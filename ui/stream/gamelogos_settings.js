// The "Logos" section of the stream pages' settings: one box per logo slot (upload,
// remove, or a picture address; whether and where it shows over the gameplay window),
// the page's logo switches and sizes, and the uploads themselves: every picture is made
// at most 640 px on its long side and sent as PNG, so the shell stores it whatever the
// file was (an SVG is drawn at 640 so it stays sharp).
(function (root) {
  'use strict';

  var Logos = root.OmbrikGameLogos || require('../runtime/gamelogos_shared.js');

  var LONG_SIDE = 640;
  var NO_SIZE = 512;
  var TYPES = ['image/png', 'image/jpeg', 'image/webp', 'image/gif', 'image/svg+xml'];
  var ACCEPT = '.png,.svg,.jpg,.jpeg,.webp,.gif,' + TYPES.join(',');
  var TEXT = {
    type: 'pick a PNG, SVG, JPEG, WebP or GIF picture',
    read: 'the file could not be read',
    decode: 'not a picture',
    appOnly: 'Images can be changed in the Ombrik app only.',
    notSaved: 'Not saved: ',
    badUrl: 'Not a picture URL (http or https).',
    hint: 'Drag a logo to move it; drag its corner handle to resize it (the shape stays). This sets the same position ' +
      'and size as the controls below; a drop against an edge or a centre line snaps to that position.',
    none: 'Turn on \u201cShow in gameplay\u201d for a filled logo below to place it here.'
  };
  var GRID_ROWS = [['tl', 't', 'tr'], ['l', 'c', 'r'], ['bl', 'b', 'br']];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }

  // -> a promise of a PNG data URL no more than 640 px on its long side.
  function shrink(file, env) {
    var e = env || {};
    var win = e.window || root;
    var doc = e.document || win.document;
    return new Promise(function (resolve, reject) {
      if (!file || TYPES.indexOf(file.type) < 0) { reject(new Error(TEXT.type)); return; }
      var reader = new win.FileReader();
      reader.onerror = function () { reject(new Error(TEXT.read)); };
      reader.onload = function () {
        var img = new win.Image();
        img.onerror = function () { reject(new Error(TEXT.decode)); };
        img.onload = function () {
          var w = img.naturalWidth || NO_SIZE;
          var h = img.naturalHeight || NO_SIZE;
          if (!img.naturalWidth || !img.naturalHeight) w = h = NO_SIZE;
          var long = Math.max(w, h);
          var s = file.type === 'image/svg+xml' ? LONG_SIDE / long : Math.min(1, LONG_SIDE / long);
          var canvas = doc.createElement('canvas');
          canvas.width = Math.max(1, Math.round(w * s));
          canvas.height = Math.max(1, Math.round(h * s));
          canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
          resolve(canvas.toDataURL('image/png'));
        };
        img.src = String(reader.result);
      };
      reader.readAsDataURL(file);
    });
  }

  function parsed(v) {
    if (typeof v !== 'string') return v;
    try { return JSON.parse(v); } catch (err) { return null; }
  }

  // Sends a picture (empty: the slot's removal) and takes the answer's reference into the
  // section. -> a promise of true when saved.
  function store(cfg, slot, dataUrl) {
    var api = cfg.api;
    if (!cfg.bridge) {
      api.say(false, TEXT.appOnly);
      return Promise.resolve(false);
    }
    return Promise.resolve().then(function () {
      return cfg.invoke(cfg.saveCmd, { slot: slot, dataUrl: dataUrl });
    }).then(function (raw) {
      var a = parsed(raw);
      if (!isObj(a) || a.ok !== true) throw new Error(isObj(a) && a.error ? a.error : 'no answer');
      var ref = typeof a.ref === 'string' ? a.ref : '';
      if (cfg.pictures) cfg.pictures.put(slot, ref ? ref + '@' + slot : '', dataUrl);
      var next = copy(api.cur());
      Logos.fix(next, next);
      next.assets[slot] = ref;
      delete next.asset_src[slot];
      if (!dataUrl) next.urls[slot] = '';
      return Promise.resolve(api.change(next)).then(function (ok) {
        // A refused section save has told its own reason.
        if (ok === false) return false;
        api.say(true, Logos.NAMES[slot] + (dataUrl ? ' saved.' : ' removed.'));
        return true;
      });
    }).catch(function (err) {
      api.say(false, TEXT.notSaved + String(err && err.message || err));
      return false;
    });
  }

  // ---- the section ----

  function el(doc, tag, cls, text) {
    var n = doc.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  }

  function button(doc, id, text, onClick) {
    var b = el(doc, 'button', '', text);
    b.type = 'button';
    b.id = id;
    b.addEventListener('click', onClick);
    return b;
  }

  // A change of one slot's placement.
  function place(cfg, slot, patch) {
    var next = copy(cfg.api.cur());
    Logos.fix(next, next);
    next.game[slot] = Logos.placement(Object.assign({}, next.game[slot], patch));
    cfg.api.change(next);
  }

  function slider(doc, id, label, value, min, max, step, onSet) {
    var row = el(doc, 'label', 'rs-line gl-slider');
    row.appendChild(el(doc, 'span', 'rs-grow', label));
    var input = el(doc, 'input');
    input.type = 'range';
    input.id = id;
    input.min = String(min);
    input.max = String(max);
    input.step = String(step);
    input.value = String(value);
    input.addEventListener('change', function () { onSet(Number(input.value)); });
    row.appendChild(input);
    return row;
  }

  function placement(cfg, box, slot, p) {
    var doc = box.ownerDocument;
    var id = cfg.prefix + '-logo-' + slot;
    var grid = el(doc, 'div', 'gl-grid');
    grid.appendChild(el(doc, 'span', 'rs-num-label', 'Position'));
    GRID_ROWS.forEach(function (row) {
      var line = el(doc, 'div', 'gl-grid-row');
      row.forEach(function (pos) {
        var b = button(doc, id + '-pos-' + pos, '', function () { place(cfg, slot, { pos: pos }); });
        b.title = Logos.POS_NAMES[pos];
        b.className = p.pos === pos ? 'on' : '';
        b.setAttribute('aria-pressed', p.pos === pos ? 'true' : 'false');
        line.appendChild(b);
      });
      grid.appendChild(line);
    });
    var custom = button(doc, id + '-pos-custom', 'Custom X / Y %', function () { place(cfg, slot, { pos: 'custom' }); });
    custom.className = p.pos === 'custom' ? 'on' : '';
    grid.appendChild(custom);
    box.appendChild(grid);
    if (p.pos === 'custom') {
      box.appendChild(el(doc, 'p', 'rs-note', 'X / Y (% of the gameplay window, the logo\u2019s centre)'));
      box.appendChild(slider(doc, id + '-x', 'X', p.x, 0, 100, 0.1, function (v) { place(cfg, slot, { x: v }); }));
      box.appendChild(slider(doc, id + '-y', 'Y', p.y, 0, 100, 0.1, function (v) { place(cfg, slot, { y: v }); }));
    }
    box.appendChild(slider(doc, id + '-size', 'Size (% of the gameplay window\u2019s width)', p.size, 5, 40, 0.1,
      function (v) { place(cfg, slot, { size: v }); }));
    box.appendChild(slider(doc, id + '-opacity', 'Opacity', p.opacity, 0, 100, 1, function (v) { place(cfg, slot, { opacity: v }); }));
    box.appendChild(button(doc, id + '-reset', 'Reset position', function () {
      place(cfg, slot, { pos: Logos.DEF.pos, x: Logos.DEF.x, y: Logos.DEF.y, size: Logos.DEF.size });
    }));
  }

  function slotBox(cfg, s, slot) {
    var api = cfg.api;
    var doc = cfg.document;
    var id = cfg.prefix + '-logo-' + slot;
    var pic = Logos.imageOf(s, cfg.pictures ? cfg.pictures.raw() : {}, slot);
    var box = el(doc, 'div', 'gl-slot');
    box.id = id;
    var head = el(doc, 'h4', '', Logos.NAMES[slot] + (pic ? '' : ' (none)'));
    var thumb = Logos.img(doc, pic, 'gl-thumb');
    if (thumb) {
      thumb.style.height = '32px';
      head.appendChild(thumb);
    }
    box.appendChild(head);
    var file = el(doc, 'input');
    file.type = 'file';
    file.accept = ACCEPT;
    file.id = id + '-file';
    file.hidden = true;
    file.addEventListener('change', function () {
      var f = file.files && file.files[0];
      if (!f) return;
      shrink(f, { window: doc.defaultView, document: doc }).then(function (url) {
        return store(cfg, slot, url);
      }, function (err) { api.say(false, TEXT.notSaved + err.message); });
    });
    box.appendChild(file);
    box.appendChild(button(doc, id + '-upload', pic ? 'Change...' : 'Upload...', function () { file.click(); }));
    if (pic || s.urls[slot]) box.appendChild(button(doc, id + '-remove', 'Remove', function () { store(cfg, slot, ''); }));
    var url = el(doc, 'input');
    url.type = 'text';
    url.id = id + '-url';
    url.placeholder = 'or a picture URL (https://...)';
    url.value = s.urls[slot];
    url.setAttribute('spellcheck', 'false');
    url.addEventListener('change', function () {
      var v = url.value.trim();
      if (v && !Logos.urlOf(v)) { api.say(false, TEXT.badUrl); return; }
      var next = copy(api.cur());
      Logos.fix(next, next);
      next.urls[slot] = Logos.urlOf(v);
      api.change(next);
    });
    box.appendChild(url);
    var p = s.game[slot];
    var short = Logos.NAMES[slot].replace(/ logo$/, '').toLowerCase();
    box.appendChild(api.checkbox('Show {} in gameplay'.replace('{}', short), p.on, function (on) { place(cfg, slot, { on: on }); }));
    if (p.on) placement(cfg, box, slot, p);
    return box;
  }

  // What the last drag in the editor made of its logo.
  function lastLine(c, s) {
    var slot = c.state.last;
    var p = s.game[slot];
    var doc = c.document;
    var line = el(doc, 'p', 'rs-note gl-last', Logos.NAMES[slot] + ': ' +
      (p.pos === 'custom' ? 'custom ' + p.x + ' % / ' + p.y + ' %' : Logos.POS_NAMES[p.pos]) + ', ' + p.size + ' % wide');
    line.id = c.prefix + '-logo-last';
    line.appendChild(button(doc, c.prefix + '-logo-last-reset', 'Reset position', function () {
      place(c, slot, { pos: Logos.DEF.pos, x: Logos.DEF.x, y: Logos.DEF.y, size: Logos.DEF.size });
    }));
    return line;
  }

  function editorPart(c, s) {
    var doc = c.document;
    var part = el(doc, 'div', 'gl-edit');
    part.appendChild(el(doc, 'h4', '', 'Edit gameplay layout'));
    var items = Logos.gameItems(s, c.pictures ? c.pictures.raw() : {});
    if (!items.length) {
      part.appendChild(el(doc, 'p', 'rs-note', TEXT.none));
      return part;
    }
    part.appendChild(el(doc, 'p', 'rs-note', TEXT.hint));
    var ed = c.editor || {};
    part.appendChild(Logos.editor(doc, {
      rect: typeof ed.rect === 'function' ? ed.rect() : ed.rect, safe: ed.safe, unsafe: ed.unsafe, width: ed.width,
      items: items, selected: c.state.last, win: doc.defaultView,
      onChange: function (slot, patch) {
        c.state.last = slot;
        place(c, slot, patch);
      }
    }));
    if (c.state.last && s.game[c.state.last].on) part.appendChild(lastLine(c, s));
    return part;
  }

  // cfg: api (the settings page's functions), invoke, bridge (whether the app's bridge is
  // there), saveCmd, pictures (the preview's pictures: a reader of OmbrikStreamPictures),
  // prefix, note, editor ({rect, safe, unsafe, width} of the gameplay editor), state (kept
  // across redraws of the section).
  function section(box, cfg) {
    var c = Object.assign({ document: box.ownerDocument, state: {} }, cfg);
    var s = Logos.fix({}, c.api.cur());
    if (c.pictures) c.pictures.pass(s).then(function (changed) { if (changed) c.api.render(); });
    if (c.note) box.appendChild(el(c.document, 'p', 'rs-note', c.note));
    if (!c.bridge) box.appendChild(el(c.document, 'p', 'rs-note', TEXT.appOnly));
    box.appendChild(editorPart(c, s));
    Logos.SLOTS.forEach(function (slot) { box.appendChild(slotBox(c, s, slot)); });
    return box;
  }

  var GameLogosUI = { shrink: shrink, store: store, section: section, TEXT: TEXT, LONG_SIDE: LONG_SIDE };

  root.OmbrikGameLogosUI = GameLogosUI;
  if (typeof module === 'object' && module.exports) module.exports = GameLogosUI;
})(typeof window !== 'undefined' ? window : globalThis);
