// The one settings engine of every overlay family: a family hands in its switches,
// numbers and orders and gets back a field-by-field `normalize` and the settings page's
// edits. It also holds When-to-show (may the overlay show now, and why not), the
// overlay's own background opacity, what an overlay draws while it is being moved, and
// the settings watch every overlay page runs.
(function (root) {
  'use strict';

  var Theme = root.OmbrikTheme || require('./theme.js');
  var Changes = root.OmbrikChanges || require('./changes.js');

  var BG_REF = 60;
  var STAMP_MS = 500;
  var NO_STAMP_MS = 2000;
  var KEY_RE = /^[a-z][a-z0-9_]*$/;

  var WHEN_IDS = ['visible', 'show_in_car', 'show_spotting', 'show_garage', 'show_spectating',
    'show_practice', 'show_qualifying', 'show_race', 'show_other'];
  var SESSION_IDS = ['show_practice', 'show_qualifying', 'show_race', 'show_other'];
  var WHEN_DEFAULTS = {
    visible: true, show_in_car: true, show_spotting: false, show_garage: false, show_spectating: false,
    show_practice: true, show_qualifying: true, show_race: true, show_other: true
  };
  var WHEN_TEXT = {
    visible: ['Visible', 'Master switch: off hides this overlay everywhere (its window and its OBS page) without stopping it.'],
    show_in_car: ['Show in the car', 'Show it while you are driving (in the car).'],
    show_spotting: ['Show while spotting', 'Show it while you are a spotter for someone else.'],
    show_garage: ['Show in the garage', 'Show it while the garage screen is open.'],
    show_spectating: ['Show while spectating', 'Show it while you watch another car (spectating).'],
    show_practice: ['Show in Practice', 'Show it in practice and testing sessions.'],
    show_qualifying: ['Show in Qualifying', 'Show it in qualifying sessions (open and lone).'],
    show_race: ['Show in Race', 'Show it in race sessions (heats and features).'],
    show_other: ['Show in Warmup / other', 'Show it in warmup and any other session type iRacing reports.']
  };
  var KIND_NAME = { practice: 'Practice', qualifying: 'Qualifying', race: 'Race', other: 'Warmup / other' };
  var GROUP_KEY = { content: 'content', header: 'header', footer: 'footer' };

  // `show_offline` is the Telemetry overlay's own switch; it is turned on only where a
  // section has it.
  var MOVE_SHOWN = ['visible', 'show_in_car', 'show_garage', 'show_spotting', 'show_spectating', 'show_offline',
    'show_practice', 'show_qualifying', 'show_race', 'show_other'];

  var BG_SWITCH = {
    id: 'use_shared_bg_opacity', group: 'size', name: 'Background opacity: use shared', default: true, needs: 'none',
    description: "On: this overlay's background follows the shared Background opacity. Off: it uses its own " +
      'Background opacity (below), this overlay only. Text and pills stay fully opaque.'
  };
  var BG_NUMBER = {
    def: 60, min: 0, max: 100, int: true,
    name: 'Background opacity (%), this overlay only (used when "Background opacity: use shared" is off)'
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function has(o, k) { return isObj(o) && Object.prototype.hasOwnProperty.call(o, k); }

  function whenRecord(id, defaults) {
    return {
      id: id, group: 'visibility', name: WHEN_TEXT[id][0], description: WHEN_TEXT[id][1],
      default: has(defaults, id) ? defaults[id] === true : WHEN_DEFAULTS[id],
      needs: id === 'visible' ? 'none'
        : (SESSION_IDS.indexOf(id) >= 0 ? 'core feed, field: session.session_type' : 'core feed, field: player_mode'),
      when: true
    };
  }

  // The When-to-show switches a family does not list go right after the last one it
  // does list (or after a `visible` put first), in their fixed order.
  function withWhen(features, defaults) {
    var list = features.slice();
    var ids = list.map(function (f) { return f.id; });
    var at = 0;
    for (var i = 0; i < ids.length; i++) if (WHEN_IDS.indexOf(ids[i]) >= 0) at = i + 1;
    WHEN_IDS.forEach(function (id) {
      if (ids.indexOf(id) >= 0) return;
      if (id === 'visible') {
        list.unshift(whenRecord(id, defaults));
        at = 1;
      } else {
        list.splice(at, 0, whenRecord(id, defaults));
        at++;
      }
      ids = list.map(function (f) { return f.id; });
    });
    return list;
  }

  function make(spec) {
    spec = isObj(spec) ? spec : {};
    var features = Array.isArray(spec.FEATURES) ? spec.FEATURES.filter(function (f) { return f && typeof f.id === 'string'; }) : [];
    features = withWhen(features, spec.WHEN);
    // A family with a background opacity of its own (`OWN_BG`) gets no second one.
    var ownOpacity = spec.OWN_BG === true;
    if (!ownOpacity && !features.some(function (f) { return f.id === BG_SWITCH.id; })) {
      features.push(Object.assign({}, BG_SWITCH));
    }
    var numbers = Object.assign({}, isObj(spec.NUMBERS) ? spec.NUMBERS : {});
    if (!ownOpacity && !has(numbers, 'bg_opacity_pct')) numbers.bg_opacity_pct = Object.assign({}, BG_NUMBER);
    var order = {};
    Object.keys(GROUP_KEY).forEach(function (g) {
      order[g] = isObj(spec.ORDER) && Array.isArray(spec.ORDER[g]) ? spec.ORDER[g].slice() : [];
    });
    var featureIds = features.map(function (f) { return f.id; });

    function normalize(raw) {
      var r = isObj(raw) ? raw : {};
      var out = {};
      Object.keys(numbers).forEach(function (id) {
        var n = numbers[id];
        var v = isNum(r[id]) ? r[id] : n.def;
        if (n.int) v = Math.round(v);
        if (isNum(n.min)) v = Math.max(n.min, v);
        if (isNum(n.max)) v = Math.min(n.max, v);
        out[id] = v;
      });
      var savedF = isObj(r.features) ? r.features : {};
      out.features = {};
      features.forEach(function (f) {
        out.features[f.id] = typeof savedF[f.id] === 'boolean' ? savedF[f.id] : f.default === true;
      });
      var savedS = isObj(r.sessions) ? r.sessions : {};
      out.sessions = {};
      features.forEach(function (f) {
        if (!f.sessions) return;
        var s = isObj(savedS[f.id]) ? savedS[f.id] : {};
        var o = {};
        ['race', 'quali', 'practice'].forEach(function (k) { o[k] = typeof s[k] === 'boolean' ? s[k] : true; });
        if (typeof s.stream === 'boolean') o.stream = s.stream;
        out.sessions[f.id] = o;
      });
      out.col_widths = {};
      if (isObj(r.col_widths)) {
        Object.keys(r.col_widths).forEach(function (k) {
          var v = r.col_widths[k];
          if (KEY_RE.test(k) && isNum(v)) out.col_widths[k] = Math.max(20, Math.min(600, Math.round(v)));
        });
      }
      out.col_styles = {};
      if (isObj(r.col_styles)) {
        Object.keys(r.col_styles).forEach(function (k) {
          var v = r.col_styles[k];
          if (KEY_RE.test(k) && (v === 'pill' || v === 'plain')) out.col_styles[k] = v;
        });
      }
      Object.keys(GROUP_KEY).forEach(function (g) {
        var base = order[g];
        var saved = Array.isArray(r[GROUP_KEY[g]]) ? r[GROUP_KEY[g]] : [];
        var list = [];
        saved.forEach(function (id) { if (base.indexOf(id) >= 0 && list.indexOf(id) < 0) list.push(id); });
        base.forEach(function (id) { if (list.indexOf(id) < 0) list.push(id); });
        out[GROUP_KEY[g]] = list;
      });
      if (typeof spec.fix === 'function') {
        var fixed = spec.fix(out, r);
        if (isObj(fixed)) out = fixed;
      }
      return out;
    }

    function groupOrder(st, group) {
      return has(GROUP_KEY, group) ? st[GROUP_KEY[group]] : null;
    }

    function shownIds(st, group) {
      var n = normalize(st);
      var list = groupOrder(n, group) || [];
      return list.filter(function (id) { return n.features[id] === true; });
    }

    function hiddenIds(st, group) {
      var n = normalize(st);
      var list = groupOrder(n, group) || [];
      return list.filter(function (id) { return n.features[id] !== true; });
    }

    function setOn(st, group, id, on) {
      var n = normalize(st);
      if (group === null || group === undefined) {
        if (featureIds.indexOf(id) < 0) return n;
      } else {
        var list = groupOrder(n, group);
        if (!list || list.indexOf(id) < 0) return n;
      }
      n.features[id] = on === true;
      return normalize(n);
    }

    // The group's order `rest` (without `id`) with `id` put back at index `at`.
    function placed(n, group, rest, at, id) {
      n[GROUP_KEY[group]] = rest.slice(0, at).concat([id], rest.slice(at));
      return normalize(n);
    }

    function reorder(st, group, id, beforeId) {
      var n = normalize(st);
      var list = groupOrder(n, group);
      if (!list || id === beforeId || list.indexOf(id) < 0 || n.features[id] !== true) return n;
      var rest = list.filter(function (x) { return x !== id; });
      var at = beforeId === null || beforeId === undefined ? -1 : rest.indexOf(beforeId);
      if (at < 0) {
        at = 0;
        for (var i = 0; i < rest.length; i++) if (n.features[rest[i]] === true) at = i + 1;
      }
      return placed(n, group, rest, at, id);
    }

    function nudge(st, group, id, dir) {
      var n = normalize(st);
      var list = groupOrder(n, group);
      if (!list || (dir !== -1 && dir !== 1)) return n;
      var shown = list.filter(function (x) { return n.features[x] === true; });
      var k = shown.indexOf(id);
      if (k < 0 || k + dir < 0 || k + dir >= shown.length) return n;
      var rest = list.filter(function (x) { return x !== id; });
      var at = rest.indexOf(shown[k + dir]) + (dir > 0 ? 1 : 0);
      return placed(n, group, rest, at, id);
    }

    return {
      FEATURES: features, NUMBERS: numbers, ORDER: order,
      normalize: normalize, defaults: function () { return normalize({}); },
      shownIds: shownIds, hiddenIds: hiddenIds, setOn: setOn, reorder: reorder, nudge: nudge
    };
  }

  // ---- a section's own colours and background opacity ----

  // "#RRGGBB" upper-cased (the "#" may be left out), else empty: the theme's colour.
  function hexOf(v) {
    if (typeof v !== 'string') return '';
    var t = v.trim();
    if (t.charAt(0) === '#') t = t.slice(1);
    return /^[0-9a-fA-F]{6}$/.test(t) ? '#' + t.toUpperCase() : '';
  }

  // 0..100 rounded (a text holding a number counts), else null: the theme's.
  function opacityOf(v) {
    var n = v;
    if (typeof v === 'string' && v.trim() !== '') n = Number(v);
    if (!isNum(n)) return null;
    return Math.max(0, Math.min(100, Math.round(n)));
  }

  // The section with its own colours (`keys`) and background opacity back to the theme's.
  function themeColors(normalize, keys) {
    return function (st) {
      var n = normalize(st);
      keys.forEach(function (k) { n[k] = ''; });
      n.bg_opacity = null;
      return n;
    };
  }

  // ---- When-to-show ----

  function sessionKind(frame) {
    var s = isObj(frame) && isObj(frame.session) ? frame.session.session_type : null;
    var k = typeof s === 'string' ? s.trim().toLowerCase() : '';
    if (!k) return null;
    if (k.indexOf('qual') >= 0) return 'qualifying';
    if (k.indexOf('race') >= 0 || k.indexOf('heat') >= 0 || k.indexOf('feature') >= 0) return 'race';
    if (k.indexOf('practice') >= 0 || k.indexOf('testing') >= 0 || k.indexOf('test') >= 0) return 'practice';
    return 'other';
  }

  function live(frame) { return isObj(frame) && frame.type === 'frame'; }

  // The driver's own car of a frame (never the pace car), or null.
  function playerCar(frame) {
    if (!isObj(frame) || !Array.isArray(frame.cars)) return null;
    for (var i = 0; i < frame.cars.length; i++) {
      var c = frame.cars[i];
      if (c && c.idx === frame.player_idx && c.is_pace_car !== true) return c;
    }
    return null;
  }

  function off(F, id) { return !isObj(F) || F[id] !== true; }

  function carWhy(frame, F, car) {
    var f = isObj(frame) ? frame : {};
    var kind = sessionKind(f);
    if (kind && off(F, 'show_' + kind)) {
      return 'this is a ' + KIND_NAME[kind] + ' session and Show in ' + KIND_NAME[kind] + ' is off';
    }
    var pm = f.player_mode;
    if (pm === 'spectating') {
      return off(F, 'show_spectating') ? 'you are spectating and Show while spectating is off' : '';
    }
    if (car !== false && pm === 'out_of_car') return 'you are not in a car';
    if ((pm === 'spotting' || f.is_spotting === true) && off(F, 'show_spotting')) {
      return 'you are spotting and Show while spotting is off';
    }
    if ((pm === 'garage' || f.in_garage === true) && off(F, 'show_garage')) {
      return 'you are in the garage and Show in the garage is off';
    }
    if ((pm === 'in_car' || pm === undefined || pm === null) && off(F, 'show_in_car') &&
        f.in_garage !== true && f.is_spotting !== true) {
      return 'you are in the car and Show in the car is off';
    }
    return '';
  }

  function whenWhy(frame, F, opts) {
    var car = !!(opts && opts.car);
    if (off(F, 'visible')) return 'the Visible switch is off';
    if (!live(frame)) return car ? 'no iRacing session yet: nothing is drawn until a session starts' : '';
    return carWhy(frame, F, car);
  }

  // ---- own background opacity and move mode ----

  function round3(v) { return Math.round(v * 1000) / 1000; }

  function ownBg(build, normalize) {
    var normalizeNow = lastCall(normalize);
    return function (settings, theme, opts) {
      var own = null;
      try {
        var n = normalizeNow(settings);
        if (n && n.features && n.features.use_shared_bg_opacity === false && isNum(n.bg_opacity_pct)) own = n.bg_opacity_pct;
      } catch (e) {
        own = null;
      }
      var th = isObj(theme) ? theme : {};
      if (own !== null) th = Object.assign({}, th, { bg_opacity: own });
      var eff = Theme.effectiveBgOpacity(th);
      if (th.bg_opacity !== eff && (own !== null || isNum(th.bg_opacity))) th = Object.assign({}, th, { bg_opacity: eff });
      var r = build(settings, th, opts);
      if (own !== null && r && isObj(r.view)) r.view.bg_k = round3(eff / BG_REF);
      return r;
    };
  }

  // What an overlay takes from the shared theme section besides its colours: the shared
  // background opacity (null when unset) and the general size and opacity.
  function themeLook(theme) {
    var th = isObj(theme) ? theme : {};
    return {
      shared_bg: isNum(th.bg_opacity) ? Theme.effectiveBgOpacity(th) : null,
      overlay_size_pct: isNum(th.overlay_size_pct) ? th.overlay_size_pct : 100,
      overlay_opacity_pct: isNum(th.overlay_opacity_pct) ? th.overlay_opacity_pct : 100
    };
  }

  function applyBgK(node, view) {
    if (!node || !node.style) return;
    if (view && isNum(view.bg_k)) node.style.setProperty('--bg-k', String(view.bg_k));
    else node.style.removeProperty('--bg-k');
  }

  function shownForMove(settings) {
    var s = Object.assign({}, isObj(settings) ? settings : {});
    var f = Object.assign({}, isObj(s.features) ? s.features : {});
    MOVE_SHOWN.forEach(function (id) {
      if (WHEN_IDS.indexOf(id) >= 0 || has(f, id)) f[id] = true;
    });
    s.features = f;
    return s;
  }

  function emptyView(result) {
    return !result || !isObj(result.view) || result.view.visible === false || result.view.show === false;
  }

  function useSample(opts) {
    var o = isObj(opts) ? opts : {};
    return !!o.sample || (!!o.editing && !live(o.frame));
  }

  function moveBuild(build, normalize, opt) {
    var wrapped = ownBg(build, normalize);
    var still = isObj(opt) && opt.sample !== undefined ? opt.sample : true;
    return function (settings, theme, opts) {
      var o = isObj(opts) ? opts : {};
      if (!o.editing || o.sample) return wrapped(settings, theme, o);
      var shown = shownForMove(settings);
      if (!live(o.frame)) return wrapped(shown, theme, Object.assign({}, o, { frame: null, moving: true }));
      var moving = Object.assign({}, o, { editing: false, moving: true });
      var lv = wrapped(shown, theme, moving);
      if (emptyView(lv)) {
        var sample = wrapped(shown, theme, Object.assign({}, moving, { sample: still }));
        if (!emptyView(sample)) {
          sample.sampleInEdit = true;
          sample.liveWhy = lv && isObj(lv.view) && typeof lv.view.why === 'string' ? lv.view.why : '';
          return sample;
        }
        var offline = wrapped(shown, theme, Object.assign({}, moving, { frame: null }));
        if (!emptyView(offline)) {
          offline.sampleInEdit = true;
          return offline;
        }
      }
      if (lv) lv.liveInEdit = true;
      return lv;
    };
  }

  // The same top-level values: the own-background wrapper hands a fresh copy of the
  // theme with one value laid over it on every build.
  function sameTop(a, b) {
    if (a === b) return true;
    if (!isObj(a) || !isObj(b)) return false;
    var ka = Object.keys(a);
    if (ka.length !== Object.keys(b).length) return false;
    for (var i = 0; i < ka.length; i++) if (a[ka[i]] !== b[ka[i]] || !has(b, ka[i])) return false;
    return true;
  }

  // fn(raw, theme) worked out again only when the section is another object than last
  // time or the theme another in any of its values: a page builds on every frame from
  // the same saved section and theme.
  function lastCall(fn) {
    var memo = { raw: null, theme: null, value: null, set: false };
    return function (raw, theme) {
      if (!memo.set || memo.raw !== raw || !sameTop(memo.theme, theme)) {
        memo = { raw: raw, theme: theme, value: fn(raw, theme), set: true };
      }
      return memo.value;
    };
  }

  // ---- the settings hash ----

  function canonicalJson(v) {
    if (v === undefined || typeof v === 'function' || typeof v === 'symbol') return 'null';
    if (v === null || typeof v !== 'object') return JSON.stringify(v);
    if (Array.isArray(v)) return '[' + v.map(canonicalJson).join(',') + ']';
    return '{' + Object.keys(v).sort().map(function (k) {
      return JSON.stringify(k) + ':' + canonicalJson(v[k]);
    }).join(',') + '}';
  }

  function fnv1a(text) {
    var h = 0x811c9dc5;
    for (var i = 0; i < text.length; i++) {
      h ^= text.charCodeAt(i);
      h = Math.imul(h, 0x01000193) >>> 0;
    }
    var s = h.toString(16);
    return '00000000'.slice(s.length) + s;
  }

  function hashOf(value) { return fnv1a(canonicalJson(value)); }

  // ---- the settings watch ----

  function parsed(raw) {
    var v = typeof raw === 'string' ? JSON.parse(raw) : raw;
    if (!isObj(v)) throw new Error('not a settings section');
    return v;
  }

  // Runs an overlay page's settings watch. `env`: invoke, now (Unix ms), setTimeout,
  // clearTimeout, section (the family's own section name), hash(settings, theme) (text),
  // setPort(port), redraw(state), noStampMs (how often to read while there is no stamp,
  // 2 s when absent), paused() (the window is hidden), changes (the page's change
  // receiver, changes.js) or onChange(fn) (the process's change signal, fn(topic, stamp,
  // sections)). With the signal the stamp is asked at start and when the window is shown
  // again, on no timer: the watch follows the settings topic through the receiver, which
  // reads again only the sections a change named and rests while the window is hidden;
  // the process's file watcher tells of every write, whoever made it. Without it the
  // stamp is asked every 500 ms while the window is shown. A read happens at start, on
  // every new stamp, and every 2 s while there is no stamp. Answers {stop, state, wake}:
  // wake() asks the stamp at once, as the window is shown again.
  function watchSettings(env) {
    var state = { settings: null, theme: null, core: null, ready: false, lastHash: null };
    var stamp;
    var lastRead = -Infinity;
    var busy = false;
    var stopped = false;
    var timer = null;

    function call(name, args) {
      try {
        return Promise.resolve(env.invoke(name, args));
      } catch (e) {
        return Promise.reject(e);
      }
    }

    // A receiver of the watch's own (over env.onChange) has no showing to hear: wake() is
    // its showing.
    var own = !env.changes && typeof env.onChange === 'function';
    var changes = env.changes || (own ? Changes.create({ onChange: env.onChange, invoke: call, hidden: env.paused }) : null);
    // A section as the receiver shares it (read once per stamp of the section): the watch's
    // own, or the page's, which env.invoke then reaches.
    function section(name) {
      return own ? changes.section(name) : call('read_section', { name: name });
    }

    function redraw() {
      if (typeof env.redraw === 'function') env.redraw(state);
    }

    function read() {
      lastRead = env.now();
      return section(env.section).then(function (raw) {
        state.settings = parsed(raw);
        return section('theme');
      }).then(function (raw) {
        state.theme = parsed(raw);
        return section('core');
      }).then(function (raw) {
        state.core = parsed(raw);
        if (typeof env.setPort === 'function') env.setPort(state.core.port);
        state.ready = true;
        var h = typeof env.hash === 'function' ? env.hash(state.settings, state.theme) : null;
        if (typeof h === 'string' && h !== state.lastHash) {
          return call('overlay_settings_applied', { hash: h, tMs: env.now() }).then(function () { state.lastHash = h; });
        }
      }).catch(function () { /* what was read stays; the next stamp or the 2 s fallback tries again */ })
        .then(function () {
          if (!stopped) redraw();
        });
    }

    function askStamp() {
      return call('settings_stamp', {}).then(function (v) { return isNum(v) ? v : null; }, function () { return null; });
    }

    if (changes) {
      // The first stamp is taken before the first read, so a save in between is not
      // missed, and the receiver reads the sections once per stamp from then on.
      var followed = null;
      askStamp().then(function (v) {
        if (stopped) return;
        if (v !== null) changes.note('settings', v);
        followed = changes.follow('settings', function () { return stopped ? null : read(); });
        followed.run();
      });
      return {
        state: state,
        // Shown again: the stamp is asked once, in case a change came that no signal told
        // of; the receiver reads on it only when it moved.
        wake: function () {
          if (!followed || stopped) return;
          askStamp().then(function (v) {
            if (stopped) return;
            if (v !== null && v !== changes.stamp('settings')) changes.note('settings', v);
            else if (own) followed.run();
          });
        },
        stop: function () {
          stopped = true;
          if (followed) followed.stop();
        }
      };
    }

    function poll() {
      busy = true;
      return askStamp().then(function (v) {
        if (stopped) return;
        if (v !== null) {
          if (v !== stamp) {
            stamp = v;
            return read();
          }
        } else if (env.now() - lastRead >= (isNum(env.noStampMs) ? env.noStampMs : NO_STAMP_MS)) {
          return read();
        }
      }).then(function () { busy = false; });
    }

    // While the window is paused nothing is asked: the watch rests without a timer until
    // it is woken (the page wakes it when shown again).
    function isPaused() { return typeof env.paused === 'function' && env.paused(); }

    var started = false;
    function tick() {
      timer = null;
      if (stopped) return;
      if (isPaused()) return;
      if (!busy) poll();
      timer = env.setTimeout(tick, STAMP_MS);
    }

    busy = true;
    askStamp().then(function (v) {
      if (v !== null) stamp = v;
      if (stopped) return;
      started = true;
      return read();
    }).then(function () {
      busy = false;
      if (!stopped && timer === null) timer = env.setTimeout(tick, STAMP_MS);
    });

    return {
      state: state,
      wake: function () {
        if (stopped || !started) return;
        if (timer !== null) env.clearTimeout(timer);
        timer = null;
        // Woken during an ask or a read: the stamp is asked soon after it.
        if (busy) timer = env.setTimeout(tick, STAMP_MS);
        else tick();
      },
      stop: function () {
        stopped = true;
        if (timer !== null) env.clearTimeout(timer);
      }
    };
  }

  // The registry of a small overlay whose section keeps a few colours of its own
  // (`COLOR_KEYS`, empty = the default) beside its switches and numbers: the engine's
  // parts, the keys, and the colour check of the settings page.
  function colorFamily(spec) {
    var keys = spec.COLOR_KEYS.slice();
    var engine = make({
      FEATURES: spec.FEATURES, NUMBERS: spec.NUMBERS,
      fix: function (out, raw) {
        keys.forEach(function (k) { out[k] = hexOf(raw[k]); });
        out.bg_opacity = out.features.use_shared_bg_opacity ? null : out.bg_opacity_pct;
        return out;
      }
    });
    return {
      normalize: engine.normalize, defaults: engine.defaults, setOn: engine.setOn, reorder: engine.reorder,
      nudge: engine.nudge, shownIds: engine.shownIds, hiddenIds: engine.hiddenIds, FEATURES: engine.FEATURES,
      NUMBERS: engine.NUMBERS, ORDER: engine.ORDER, COLOR_KEYS: keys, color: hexOf
    };
  }

  var OmbrikRegistry = {
    make: make, WHEN_IDS: WHEN_IDS, WHEN_DEFAULTS: WHEN_DEFAULTS, SESSION_IDS: SESSION_IDS,
    sessionKind: sessionKind, whenWhy: whenWhy, carWhy: carWhy, GROUP_KEY: GROUP_KEY, live: live,
    useSample: useSample, shownForMove: shownForMove, moveBuild: moveBuild, emptyView: emptyView, themeLook: themeLook,
    MOVE_SHOWN: MOVE_SHOWN, ownBg: ownBg, applyBgK: applyBgK, BG_REF: BG_REF, lastCall: lastCall,
    canonicalJson: canonicalJson, fnv1a: fnv1a, hashOf: hashOf, watchSettings: watchSettings, hexOf: hexOf,
    opacityOf: opacityOf, themeColors: themeColors, playerCar: playerCar, colorFamily: colorFamily
  };

  root.OmbrikRegistry = OmbrikRegistry;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikRegistry;
})(typeof window !== 'undefined' ? window : globalThis);
