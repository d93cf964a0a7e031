// A Stream Deck profile of Ombrik's keys, built without the plugin: each key is Stream
// Deck's own Website action, a GET in the background to the core's loopback port. A
// model with too few keys gets a "More" folder holding the rest. `zip` packs the files
// as the .streamDeckProfile archive that save_streamdeck_profile accepts.
(function (root) {
  'use strict';

  var DEFAULT_PORT = 8775;

  // In key order: [id, title, path, icon].
  var BUTTONS = [
    ['relative', 'Relative'], ['standings', 'Standings'], ['fuel', 'Fuel'], ['flag', 'Flags'], ['chat', 'Multi Chat'],
    ['delta', 'Delta'], ['battle', 'Battle'], ['wind', 'Wind'], ['telemetry', 'Telemetry'], ['tiktok', 'TikTok'],
    ['stream_overlays', 'Stream Overlays']
  ].map(function (b) { return [b[0], b[1], '/ombrik/overlay/' + b[0] + '/toggle', 'eye']; }).concat([
    ['panel', 'Overlay Panel', '/ombrik/panel/toggle', 'panel'],
    ['scroll_up', 'Relative up', '/ombrik/relative/scroll/up', 'up'],
    ['scroll_down', 'Relative down', '/ombrik/relative/scroll/down', 'down'],
    ['scroll_reset', 'Relative: me', '/ombrik/relative/scroll/reset', 'me'],
    ['alerts', 'Alerts mute', '/ombrik/alerts/toggle', 'sound'],
    ['delta_cycle', 'Delta: next', '/ombrik/overlay/delta/deck_cycle', 'cycle'],
    ['telemetry_cycle', 'Telemetry: next', '/ombrik/overlay/telemetry/deck_cycle', 'cycle'],
    ['hide_all', 'Hide all', '/ombrik/overlays/hide_all/toggle', 'hideall'],
    ['move', 'Move mode', '/ombrik/move/toggle', 'move']
  ]);

  var MODELS = {
    xl: { model: '20GAT9901', cols: 8, rows: 4, file: 'Ombrik-StreamDeckXL.streamDeckProfile' },
    mk2: { model: '20GAA9902', cols: 5, rows: 3, file: 'Ombrik-StreamDeck.streamDeckProfile' }
  };

  var WEBSITE = 'com.elgato.streamdeck.system.website';
  var FOLDER = 'com.elgato.streamdeck.profile.openchild';
  var BACK = 'com.elgato.streamdeck.profile.backtoparent';

  function portOf(p) {
    return typeof p === 'number' && isFinite(p) && p >= 1024 && p <= 65535 ? Math.round(p) : DEFAULT_PORT;
  }

  // 8-4-4-4-12 upper-case hexadecimal, version 4, variant "A".
  function uuid(rnd) {
    var hex = '';
    for (var i = 0; i < 32; i++) hex += Math.floor(rnd() * 16).toString(16);
    hex = (hex.slice(0, 12) + '4' + hex.slice(13, 16) + 'a' + hex.slice(17)).toUpperCase();
    return [hex.slice(0, 8), hex.slice(8, 12), hex.slice(12, 16), hex.slice(16, 20), hex.slice(20)].join('-');
  }

  function utf8(text) {
    return new TextEncoder().encode(text);
  }

  function state(title) {
    return { FSize: '9', Title: title, TitleAlignment: 'bottom', TitleColor: '#ffffff' };
  }

  function action(uuidName, name, title, settings) {
    return { Name: name, Settings: settings, State: 0, States: [state(title)], UUID: uuidName };
  }

  // Positions "col,row", filled row by row.
  function positions(m) {
    var out = [];
    for (var r = 0; r < m.rows; r++) for (var c = 0; c < m.cols; c++) out.push(c + ',' + r);
    return out;
  }

  // opts: port, model ('xl' or 'mk2'), icons (name -> PNG bytes), t (translation), rnd.
  function build(opts) {
    var o = opts || {};
    var key = Object.prototype.hasOwnProperty.call(MODELS, o.model) ? o.model : 'xl';
    var m = MODELS[key];
    var port = portOf(o.port);
    var t = typeof o.t === 'function' ? o.t : function (s) { return s; };
    var rnd = typeof o.rnd === 'function' ? o.rnd : Math.random;
    var icons = o.icons || {};
    var files = {};
    var pos = positions(m);

    // One profile folder: its manifest and the pictures of its keys.
    function profile(dir, name, keys) {
      var actions = {};
      keys.forEach(function (k, i) {
        actions[pos[i]] = k.action;
        var png = icons[k.icon];
        if (png) files[dir + '/' + pos[i] + '/CustomImages/state0.png'] = png instanceof Uint8Array ? png : Uint8Array.from(png);
      });
      var manifest = { Actions: actions, DeviceModel: m.model, DeviceUUID: '', Name: name, Version: '1.0' };
      files[dir + '/manifest.json'] = utf8(JSON.stringify(manifest, null, 1));
    }

    var keys = BUTTONS.map(function (b) {
      var title = t(b[1]);
      return {
        icon: b[3],
        action: action(WEBSITE, 'Website', title, { openInBrowser: false, path: 'http://127.0.0.1:' + port + b[2] })
      };
    });
    var top = uuid(rnd) + '.sdProfile';
    if (keys.length <= pos.length) {
      profile(top, 'Ombrik', keys);
    } else {
      var child = uuid(rnd);
      var first = keys.slice(0, pos.length - 1);
      first.push({ icon: 'more', action: action(FOLDER, 'Create Folder', t('More'), { ProfileUUID: child }) });
      profile(top, 'Ombrik', first);
      var rest = [{ icon: 'back', action: action(BACK, 'Parent Folder', t('Back'), {}) }]
        .concat(keys.slice(pos.length - 1));
      profile(top + '/Profiles/' + child + '.sdProfile', 'Ombrik More', rest);
    }
    return { files: files, name: m.file, port: port, model: key };
  }

  var CRC_TABLE = (function () {
    var table = new Uint32Array(256);
    for (var n = 0; n < 256; n++) {
      var c = n;
      for (var k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    var c = 0xFFFFFFFF;
    for (var i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  // A ZIP archive of stored entries in name order: files maps a name to its bytes.
  function zip(files) {
    var TIME = 0;
    var DATE = 0x21;  // 1980-01-01: every build of the same files gives the same bytes
    var UTF8_NAMES = 0x0800;
    var names = Object.keys(files).sort();
    var locals = [];
    var centrals = [];
    var offset = 0;

    function header(size) {
      var b = new Uint8Array(size);
      return { bytes: b, view: new DataView(b.buffer) };
    }

    names.forEach(function (name) {
      var data = files[name];
      if (!(data instanceof Uint8Array)) data = typeof data === 'string' ? utf8(data) : Uint8Array.from(data);
      var nameBytes = utf8(name);
      var crc = crc32(data);
      var l = header(30);
      l.view.setUint32(0, 0x04034b50, true);
      l.view.setUint16(4, 20, true);
      l.view.setUint16(6, UTF8_NAMES, true);
      l.view.setUint16(8, 0, true);
      l.view.setUint16(10, TIME, true);
      l.view.setUint16(12, DATE, true);
      l.view.setUint32(14, crc, true);
      l.view.setUint32(18, data.length, true);
      l.view.setUint32(22, data.length, true);
      l.view.setUint16(26, nameBytes.length, true);
      l.view.setUint16(28, 0, true);
      locals.push(l.bytes, nameBytes, data);

      var c = header(46);
      c.view.setUint32(0, 0x02014b50, true);
      c.view.setUint16(4, 20, true);
      c.view.setUint16(6, 20, true);
      c.view.setUint16(8, UTF8_NAMES, true);
      c.view.setUint16(10, 0, true);
      c.view.setUint16(12, TIME, true);
      c.view.setUint16(14, DATE, true);
      c.view.setUint32(16, crc, true);
      c.view.setUint32(20, data.length, true);
      c.view.setUint32(24, data.length, true);
      c.view.setUint16(28, nameBytes.length, true);
      c.view.setUint32(42, offset, true);
      centrals.push(c.bytes, nameBytes);
      offset += 30 + nameBytes.length + data.length;
    });

    var centralSize = centrals.reduce(function (n, b) { return n + b.length; }, 0);
    var end = header(22);
    end.view.setUint32(0, 0x06054b50, true);
    end.view.setUint16(8, names.length, true);
    end.view.setUint16(10, names.length, true);
    end.view.setUint32(12, centralSize, true);
    end.view.setUint32(16, offset, true);

    var parts = locals.concat(centrals, [end.bytes]);
    var out = new Uint8Array(offset + centralSize + 22);
    var at = 0;
    parts.forEach(function (p) { out.set(p, at); at += p.length; });
    return out;
  }

  var OmbrikDeckProfile = { BUTTONS: BUTTONS, MODELS: MODELS, build: build, zip: zip, crc32: crc32, uuid: uuid };

  root.OmbrikDeckProfile = OmbrikDeckProfile;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikDeckProfile;
})(typeof window !== 'undefined' ? window : globalThis);
