// The OBS block of the stream pages' settings: the page's browser-source address on the
// core's port (the 16:9 page's with its page size when it is not 16:9), copied with the
// control window's copy field, and the size OBS should give it.
(function (root) {
  'use strict';

  var Geom = root.StreamGeom || require('./stream_geom.js');
  var Tabs = root.OmbrikTabs || require('../settings/settings_tabs.js');

  var NOTE = 'In OBS add a Browser source with this URL and this width and height, above your game and camera ' +
    'captures (Ombrik must be running). The page follows the Page size above.';
  var TIKTOK_NOTE = 'In OBS add a Browser source with this URL, width 1080 and height 1920, and put it above your camera ' +
    'and game capture. Ombrik must be running. It shows the same frame as this overlay, always at full size.';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }

  // The port of the `core` section as every OBS address takes it (8775 when it has none).
  function portOf(core) { return Tabs.portOf(isObj(core) ? core.port : undefined); }

  function address(port, aspect) {
    var size = Geom.sizeOf(aspect);
    return 'http://127.0.0.1:' + port + '/stream_overlays.html' + (size.id === '16x9' ? '' : '?aspect=' + size.id);
  }

  function sizeText(aspect) {
    var size = Geom.sizeOf(aspect);
    return size.w + ' x ' + size.h;
  }

  function line(doc, label, control) {
    var row = doc.createElement('div');
    row.className = 'rs-line';
    var span = doc.createElement('span');
    span.className = 'rs-grow';
    span.textContent = label;
    row.appendChild(span);
    row.appendChild(control);
    return row;
  }

  // Each stream page's block: its element ids' start, its address and size from the
  // port and the section, and its note.
  var PAGE16 = {
    prefix: 'so', note: NOTE,
    address: function (port, cur) { return address(port, cur.aspect); },
    size: function (cur) { return sizeText(cur.aspect); }
  };
  var TIKTOK = {
    prefix: 'tt', note: TIKTOK_NOTE,
    address: function (port) { return 'http://127.0.0.1:' + port + '/tiktok.html'; },
    size: function () { return '1080 x 1920'; }
  };

  // The block's rows in `box`; the port is read once per build and kept for the next.
  // `st` holds the last port read; page: PAGE16 (the default) or TIKTOK.
  function block(st, page) {
    var pg = page || PAGE16;
    return function (box, api) {
      var doc = box.ownerDocument;
      var Copy = root.OmbrikCopy;
      var field = null;
      if (Copy && typeof Copy.field === 'function') {
        field = Copy.field(doc, pg.address(st.port, api.cur()), pg.prefix + '-obs-url');
        box.appendChild(line(doc, 'Browser source URL', field.row));
      }
      var size = doc.createElement('span');
      size.id = pg.prefix + '-obs-size';
      size.textContent = pg.size(api.cur());
      box.appendChild(line(doc, 'OBS width x height', size));
      var note = doc.createElement('p');
      note.className = 'rs-note';
      note.textContent = pg.note;
      box.appendChild(note);
      Promise.resolve().then(function () { return api.invoke('read_section', { name: 'core' }); }).then(function (raw) {
        var core = typeof raw === 'string' ? JSON.parse(raw) : raw;
        st.port = portOf(core);
        if (field) field.set(pg.address(st.port, api.cur()));
      }).then(null, function () {});
    };
  }

  var StreamSettingsObs = {
    address: address, sizeText: sizeText, portOf: portOf, block: block, NOTE: NOTE, TIKTOK_NOTE: TIKTOK_NOTE,
    PAGE16: PAGE16, TIKTOK: TIKTOK
  };

  root.StreamSettingsObs = StreamSettingsObs;
  if (typeof module === 'object' && module.exports) module.exports = StreamSettingsObs;
})(typeof window !== 'undefined' ? window : globalThis);
