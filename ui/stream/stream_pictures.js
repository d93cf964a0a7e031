// The stream pages' logo pictures, read for the page loop: each slot by its reference and
// the slot whose stored file it reads (reference + "@" + source slot), read again only
// when that key changes. In the window the process's read command answers; in OBS the
// core's asset route. A failed read is tried again on the next pass.
(function (root) {
  'use strict';

  var Logos = root.OmbrikGameLogos || require('../runtime/gamelogos_shared.js');

  // o: invoke, fetch, obs, cmd (the read command), route (the OBS address before the slot).
  function reader(o) {
    var pics = {};
    var keys = {};
    var busy = {};

    function readOne(source) {
      if (!o.obs) return Promise.resolve(o.invoke(o.cmd, { slot: source }));
      return Promise.resolve(o.fetch(o.route + encodeURIComponent(source), { cache: 'no-store' })).then(function (res) {
        if (!res || !res.ok) throw new Error('no picture');
        return res.text();
      });
    }

    // section: as read (cleaned here). -> a promise, settled once the changed slots are
    // read: whether any picture changed.
    function pass(section) {
      var s = Logos.fix({}, section);
      var changed = false;
      return Promise.all(Logos.SLOTS.map(function (slot) {
        var key = Logos.keyOf(s, slot);
        if (key === (keys[slot] || '') || busy[slot] === key) return null;
        if (!key) {
          changed = changed || !!pics[slot];
          put(slot, '', '');
          return null;
        }
        busy[slot] = key;
        return readOne(Logos.sourceOf(s, slot)).then(function (text) {
          put(slot, key, typeof text === 'string' ? text.trim() : '');
          changed = true;
        }, function () { /* read again on the next pass */ }).then(function () { delete busy[slot]; });
      })).then(function () { return changed; });
    }

    // A picture known without reading it (the one just uploaded).
    function put(slot, key, text) {
      keys[slot] = key;
      pics[slot] = text;
    }

    // slot -> what it shows (a picture, an address or '').
    function shown(section) {
      var s = Logos.fix({}, section);
      var out = {};
      Logos.SLOTS.forEach(function (slot) { out[slot] = Logos.imageOf(s, pics, slot); });
      return out;
    }

    return {
      pass: pass, shown: shown, put: put,
      keys: function () { return Object.assign({}, keys); },
      raw: function () { return pics; }
    };
  }

  // The sponsor slots in the shape the page's logic takes.
  function sponsors(shown) {
    return Logos.SPONSORS.map(function (slot) { return { slot: slot, src: shown[slot] || '' }; });
  }

  var StreamPictures = { reader: reader, sponsors: sponsors };

  root.OmbrikStreamPictures = StreamPictures;
  if (typeof module === 'object' && module.exports) module.exports = StreamPictures;
})(typeof window !== 'undefined' ? window : globalThis);
