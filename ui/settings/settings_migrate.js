// Brings settings saved by older versions to the current shape without changing their
// look: an overlay's own colours move into a shared custom theme, colour keys leave the
// overlay sections and tyre colours disappear. The pages never write the settings file
// themselves; everything goes through read_section / save_section, where null removes a key.
// Running it twice changes nothing.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('../runtime/theme.js');

  var SECTIONS = ['relative', 'standings', 'fuel', 'flag'];
  var LAYOUT_SECTIONS = ['relative', 'standings'];
  var LAYOUT_V = 127;
  var COLOR_KEYS = ['colors', 'colors_mode', 'bg_opacity'];
  var MESSAGE = 'Old color settings were moved into a shared theme (the look is unchanged).';

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function has(o, k) { return Object.prototype.hasOwnProperty.call(o, k); }
  function copy(v) { return isObj(v) ? JSON.parse(JSON.stringify(v)) : {}; }
  function isTyre(k) { return k.indexOf('tyre_') === 0; }

  function withoutTyres(map) {
    var out = {};
    for (var k in map) if (has(map, k) && !isTyre(k)) out[k] = map[k];
    return out;
  }

  function hasTyres(map) {
    return isObj(map) && Object.keys(map).some(isTyre);
  }

  // Pure: the migrated section and theme and the two patches that get there.
  function migrate(section, theme) {
    var rel = copy(section);
    var before = copy(theme);
    var th = copy(theme);
    var own = isObj(rel.colors) ? withoutTyres(rel.colors) : {};

    if (rel.colors_mode === 'override') {
      // An untouched theme looked like Dark before today's default existed.
      if (th.active == null && th.palette == null) th.active = 'dark';
      Object.keys(own).forEach(function (tok) {
        var r = Theme.setToken(th, tok, own[tok]);
        if (r.ok) th = Theme.applyPatch(th, r.patch);
      });
      if (isNum(rel.bg_opacity)) th.bg_opacity = rel.bg_opacity;
    }

    var relPatch = {};
    COLOR_KEYS.forEach(function (k) {
      if (!has(rel, k)) return;
      relPatch[k] = null;
      delete rel[k];
    });

    if (hasTyres(th.colors)) th.colors = withoutTyres(th.colors);
    if (Array.isArray(th.themes)) {
      th.themes = th.themes.map(function (c) {
        if (!isObj(c) || !hasTyres(c.overrides)) return c;
        var out = Object.assign({}, c);
        out.overrides = withoutTyres(c.overrides);
        return out;
      });
    }

    var themePatch = {};
    Object.keys(before).concat(Object.keys(th)).forEach(function (k) {
      if (has(themePatch, k)) return;
      if (JSON.stringify(before[k]) === JSON.stringify(th[k])) return;
      themePatch[k] = has(th, k) ? th[k] : null;
    });

    return {
      changed: Object.keys(relPatch).length > 0 || Object.keys(themePatch).length > 0,
      rel: rel, theme: th, relPatch: relPatch, themePatch: themePatch
    };
  }

  function call(invoke, name, args) {
    try {
      return Promise.resolve(invoke(name, args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  // Answers come as JSON text; anything that is not an object is a failed read, never
  // an empty section (migrating against an unread theme would replace its themes).
  function object(raw) {
    var v = typeof raw === 'string' ? JSON.parse(raw) : raw;
    if (!isObj(v)) throw new Error('not an object');
    return v;
  }

  function readSection(invoke, name) {
    return call(invoke, 'read_section', { name: name }).then(object);
  }

  function save(invoke, name, patch) {
    return call(invoke, 'save_section', { name: name, json: JSON.stringify(patch) }).then(object).then(function (a) {
      if (a.ok !== true) throw new Error(typeof a.error === 'string' ? a.error : 'not saved');
    });
  }

  function inOrder(list, fn) {
    return list.reduce(function (p, item) { return p.then(function () { return fn(item); }); }, Promise.resolve());
  }

  // Reads, migrates and saves every section. `changed` tells whether any save went
  // through, also when a later step failed.
  function run(invoke) {
    var out = { ok: true, changed: false, migration: null };
    var theme;

    function saveIfAny(name, patch) {
      if (Object.keys(patch).length === 0) return Promise.resolve();
      return save(invoke, name, patch).then(function () { out.changed = true; });
    }

    return readSection(invoke, 'theme').then(function (t) {
      theme = t;
      return inOrder(SECTIONS, function (name) {
        return readSection(invoke, name).then(function (sec) {
          var m = migrate(sec, theme);
          if (!m.changed) return;
          // The theme first, so the look never drops for a frame.
          return saveIfAny('theme', m.themePatch).then(function () {
            return saveIfAny(name, m.relPatch);
          }).then(function () {
            theme = m.theme;
            out.migration = { section: name, relPatch: m.relPatch, themePatch: m.themePatch };
          });
        });
      });
    }).then(function () {
      return out;
    }, function () {
      return { ok: false, changed: out.changed, migration: out.migration };
    });
  }

  // On a fresh install the table overlays get the current column defaults; an existing
  // settings file is never stamped, so its columns stay as they are.
  function stampFresh(invoke) {
    return call(invoke, 'get_state', {}).then(object).then(function (st) {
      var fresh = st.fresh_install === true ||
        (typeof st.settings_status === 'string' && st.settings_status.indexOf('defaults') === 0);
      if (!fresh) return false;
      return inOrder(LAYOUT_SECTIONS, function (name) {
        return readSection(invoke, name).then(function (sec) {
          if (isNum(sec.layout_v) && sec.layout_v >= LAYOUT_V) return;
          return save(invoke, name, { layout_v: LAYOUT_V });
        }).catch(function () { /* an unstamped section keeps the older defaults */ });
      }).then(function () { return true; });
    }, function () { return false; });
  }

  // Reset to the shared theme: the overlays' own colours go; their background opacity
  // is not a colour and stays.
  function clearOverlayColors(invoke) {
    return inOrder(SECTIONS, function (name) {
      return save(invoke, name, { colors: null, colors_mode: null }).catch(function () {});
    });
  }

  var OmbrikMigrate = {
    SECTIONS: SECTIONS, LAYOUT_SECTIONS: LAYOUT_SECTIONS, LAYOUT_V: LAYOUT_V, MESSAGE: MESSAGE,
    migrate: migrate, run: run, stampFresh: stampFresh, clearOverlayColors: clearOverlayColors
  };

  root.OmbrikMigrate = OmbrikMigrate;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikMigrate;
})(typeof window !== 'undefined' ? window : globalThis);
