// The reference laps on the Telemetry settings page: the live track and car from the
// page's own feed client, the core's list of stored laps read every 5 s, the pins of the
// `telemetry` section, and the Reference lap section and the import box built from them.
// The lap compare tab shares this state (the list, the stored files, the import box).
// Every name that comes from a file or the core is set as text.
(function (root) {
  'use strict';

  var Ref = root.OmbrikTelemetryRef || require('./telemetry_ref.js');
  var Compare = root.OmbrikTelemetryCompare || require('./telemetry_compare.js');
  var Logic = root.TelemetryLogic || require('./telemetry_logic.js');
  var Features = root.TelemetryFeatures || require('./telemetry_features.js');
  var Box = root.OmbrikTelemetryBox || require('./telemetry_box.js');
  var Feed = root.OmbrikFeed || require('../runtime/feed_shared.js');

  var LIST_MS = 5000;
  var LIVE_MS = 1000;
  var FILE_MAX = 60 * 1024 * 1024;
  var FIELD_MAX = 60;
  var META_MAX = 64;
  var PINS_MAX = 200;
  var PIN_KEY_MAX = 160;
  var SAME_TRACK = 0.015;
  var BEST_PREFIX = 'ombrik-best-';
  var REPORT_CHANNELS = ['pct', 'speed', 'throttle', 'brake', 'steer', 'gear', 'rpm', 'lat', 'lon', 'time'];

  var TEXT = {
    noSession: 'Current: no iRacing session (start iRacing to match a reference)',
    noneHere: 'No reference for this track and car: Telemetry shows your live inputs',
    empty: 'No reference laps on this PC yet.',
    auto: 'Ombrik picks the reference automatically when the track and car match your session (the fastest); ' +
      '"Use here" pins one for this track and car.',
    active: 'ACTIVE',
    useHere: 'Use here',
    del: 'Delete',
    delAgain: 'Delete? Click again',
    deleted: 'Deleted from this PC.',
    notDeleted: 'Not deleted: ',
    useBest: 'Use my best lap as reference',
    noBest: 'Drive a clean lap here first (with "Keep my best lap as a reference" on).',
    importLap: 'Import reference lap',
    tooBig: 'That file is too big for one lap.',
    unreadable: 'The file could not be read.',
    reading: 'Reading the file...',
    found: 'found',
    notFound: 'not in the file',
    nameField: 'Name shown in the overlay',
    trackField: 'Track',
    carField: 'Car (the file does not say)',
    cancel: 'Cancel',
    use: 'Use as reference',
    saved: 'Saved on this PC as a reference.',
    notSaved: 'Not saved: ',
    pinsFull: '200 tracks and cars have a pinned reference already; delete the references you no longer use.',
    pinKeyLong: 'the names of this track and car are too long to pin a reference to.',
    pinLeft: 'The pin for this track and car was not saved: ',
    fine: 'Only import laps you are allowed to use. Files stay on this PC; nothing is uploaded and Ombrik never signs in anywhere.',
    noAnswer: 'no answer'
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function str(v) { return typeof v === 'string' ? v : ''; }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }

  function answerOf(v) {
    var a = v;
    if (typeof a === 'string') {
      try { a = JSON.parse(a); } catch (e) { a = null; }
    }
    return isObj(a) ? a : { ok: false, error: TEXT.noAnswer };
  }
  function errorText(e) { return String(e && e.message ? e.message : e || TEXT.noAnswer); }

  // The live track and car of a fresh frame, or null.
  function sessionOf(frame) {
    if (!isObj(frame) || frame.type !== 'frame') return null;
    var s = Box.sessionOf(frame);
    var named = str(s.track_name) || isNum(s.track_id) || str(s.car_name) || str(s.car_path);
    return named ? s : null;
  }

  function sessionSig(s) {
    return s ? JSON.stringify([s.track_id, s.track_name, s.car_path, s.car_name, s.length_m]) : '';
  }

  function currentText(s) {
    if (!s) return TEXT.noSession;
    return 'Current: ' + (str(s.track_name) || 'this track') + ' / ' + (str(s.car_name) || 'this car');
  }

  // "Reference: My lap (chosen here)": the overlay's choice for the live session.
  function chosenText(choice, metas, session) {
    if (!session) return '';
    if (!choice || !choice.id) return TEXT.noneHere;
    var m = metaOf(metas, choice.id);
    var name = m ? str(m.name) || 'Reference' : choice.id;
    return 'Reference: ' + name + ' (' + (choice.why === 'pinned' ? 'chosen here' : 'matches') + ')';
  }

  function metaOf(metas, id) {
    for (var i = 0; i < metas.length; i++) if (isObj(metas[i]) && metas[i].id === id) return metas[i];
    return null;
  }

  // The kept best lap that matches the live session, or null.
  function bestFor(metas, session) {
    if (!session) return null;
    var kept = metas.filter(function (m) {
      return isObj(m) && m.source === 'ombrik' && typeof m.id === 'string' && m.id.indexOf(BEST_PREFIX) === 0;
    });
    var c = Ref.choose(kept, session, {});
    return c.id ? metaOf(kept, c.id) : null;
  }

  function rowTitle(m) {
    var where = [str(m.track), str(m.car)].filter(Boolean).join(' / ');
    return (str(m.name) || 'Reference') + (where ? ' \u00b7 ' + where : '');
  }

  // The pins with one more, or {why} when the section could not keep it: pins naming
  // laps no longer stored make room first.
  function pinsWith(pins, key, id, metas) {
    if (key.length > PIN_KEY_MAX) return { why: TEXT.pinKeyLong };
    var next = copy(isObj(pins) ? pins : {});
    next[key] = id;
    var keys = Object.keys(next);
    if (keys.length <= PINS_MAX) return { pins: next };
    keys.forEach(function (k) {
      if (k !== key && !metaOf(metas, next[k])) delete next[k];
    });
    return Object.keys(next).length <= PINS_MAX ? { pins: next } : { why: TEXT.pinsFull };
  }

  // The track line of a usable import against the live session's length.
  function trackLine(lapLen, session) {
    var live = session && isNum(session.length_m) && session.length_m > 0 ? session.length_m : null;
    if (!isNum(lapLen) || lapLen <= 0 || live === null) return null;
    if (Math.abs(lapLen - live) <= SAME_TRACK * live) {
      return { ok: true, text: 'Track: matches this session (' + Math.round(live) + ' m).' };
    }
    return { ok: false, text: 'Track: this lap is ' + Math.round(lapLen) + ' m, this session\'s track is ' + Math.round(live) +
      ' m. Check it is the same track and layout.' };
  }

  // The reference to save from a pending import and its three fields, with the live
  // session's track id and car path where the fields name the session's track and car.
  function prepared(ref, fields, session, now) {
    var out = copy(ref);
    var m = out.meta;
    var name = str(fields.name).trim().slice(0, FIELD_MAX) || 'Reference';
    var track = str(fields.track).trim();
    var car = str(fields.car).trim();
    if (session) {
      if (!track) track = str(session.track_name);
      if (track && track === str(session.track_name) && session.track_id !== undefined && session.track_id !== null) {
        m.track_id = session.track_id;
      }
      if (car && car === str(session.car_name) && !str(m.car_path)) m.car_path = str(session.car_path).slice(0, META_MAX);
    }
    m.id = Ref.idFor(name, now);
    m.name = name;
    m.track = track.slice(0, META_MAX);
    m.car = car.slice(0, META_MAX);
    m.created = now;
    return out;
  }

  function create(env) {
    var e = env || {};
    var fetchFn = e.fetch || function (u, o) { return root.fetch(u, o); };
    var Reader = e.FileReader || root.FileReader;
    var st = {
      api: null, started: false, stopped: false, base: null, feed: null, session: null, sig: '', metas: [], listText: '',
      listTimer: null, liveTimer: null, confirm: null, pending: null, status: null, busy: false, files: {}, gen: 0,
      listeners: []
    };

    function api() { return st.api; }
    function now() { return st.api && st.api.timers.now ? st.api.timers.now() : Date.now(); }
    function el(tag, cls, text) {
      var x = st.api.document.createElement(tag);
      if (cls) x.className = cls;
      if (text !== undefined) x.textContent = text;
      return x;
    }
    function button(id, text, onClick, cls) {
      var b = el('button', cls || '', text);
      b.type = 'button';
      if (id) b.id = id;
      b.addEventListener('click', onClick);
      return b;
    }
    // Text from a file or the core: shown as it is, never translated.
    function data(tag, cls, text) {
      var x = el(tag, cls, text);
      x.setAttribute('data-noi18n', '');
      return x;
    }

    function changed() { st.listeners.forEach(function (f) { f(); }); }

    // ---- the core: list and files ----

    function readList() {
      if (st.base === null || st.stopped) return Promise.resolve(st.metas);
      return Box.getJson(fetchFn, st.base + Box.LIST_ROUTE).then(function (o) {
        return isObj(o) && Array.isArray(o.refs) ? o.refs.filter(function (m) { return isObj(m) && typeof m.id === 'string'; }) : [];
      }, function () { return []; }).then(function (list) {
        var text = JSON.stringify(list);
        if (text === st.listText) return st.metas;
        st.listText = text;
        st.metas = list;
        st.gen += 1;
        // A stored file may have been replaced under its id.
        st.files = {};
        if (st.confirm && !metaOf(list, st.confirm)) st.confirm = null;
        changed();
        return st.metas;
      });
    }

    // One stored lap, checked, or null; kept for the page while it reads.
    function file(id) {
      if (!st.files[id]) {
        st.files[id] = Box.getJson(fetchFn, st.base + Box.REF_ROUTE + encodeURIComponent(id)).then(function (o) {
          var r = Ref.check(o);
          if (!r) delete st.files[id];
          return r;
        }, function () {
          delete st.files[id];
          return null;
        });
      }
      return st.files[id];
    }

    // ---- the live session ----

    function liveCheck() {
      var s = sessionOf(st.feed ? st.feed.frame() : null);
      var sig = sessionSig(s);
      if (sig === st.sig) return;
      st.sig = sig;
      st.session = s;
      changed();
    }

    function start(a) {
      st.api = a;
      if (st.started || st.stopped) return;
      st.started = true;
      Promise.resolve().then(function () { return a.invoke('read_section', { name: 'core' }); }).then(function (raw) {
        var core = typeof raw === 'string' ? JSON.parse(raw) : raw;
        return isObj(core) ? core.port : null;
      }).catch(function () { return null; }).then(function (port) {
        if (st.stopped) return;
        st.base = Box.coreBase(null, port);
        st.feed = Feed.create(liveCheck, e.WebSocket || root.WebSocket, {
          invoke: a.invoke, overlay: false, paused: function () { return false; },
          clock: { now: now, setTimeout: a.timers.setTimeout, clearTimeout: a.timers.clearTimeout }
        });
        if (isNum(port)) st.feed.setPort(port);
        st.feed.start();
        st.listTimer = a.timers.setInterval(readList, LIST_MS);
        // A frame that stops coming ends the session on the page too.
        st.liveTimer = a.timers.setInterval(liveCheck, LIVE_MS);
        readList();
      });
    }

    function stop() {
      st.stopped = true;
      if (st.feed) st.feed.close();
      if (st.api) {
        if (st.listTimer !== null) st.api.timers.clearInterval(st.listTimer);
        if (st.liveTimer !== null) st.api.timers.clearInterval(st.liveTimer);
      }
    }

    // ---- pins ----

    function choice() { return Ref.choose(st.metas, st.session, api().cur().pins); }

    // Pins `id` for the live track and car through the page's own save; resolves with
    // whether it was saved. A pin the section could not keep is never reported as made.
    function pin(id, failPrefix) {
      var a = api();
      if (!st.session) return Promise.resolve(false);
      var w = pinsWith(a.cur().pins, Ref.pinKey(st.session), id, st.metas);
      if (!w.pins) {
        a.say(false, (failPrefix || TEXT.notSaved) + w.why);
        return Promise.resolve(false);
      }
      var next = copy(a.cur());
      next.pins = w.pins;
      return Promise.resolve(a.change(next)).then(function (ok) { changed(); return ok === true; });
    }

    function remove(id) {
      if (st.confirm !== id) {
        st.confirm = id;
        changed();
        return Promise.resolve(false);
      }
      st.confirm = null;
      var a = api();
      return Promise.resolve().then(function () { return a.invoke('telemetry_ref_delete', { id: id }); }).then(answerOf, function (x) {
        return { ok: false, error: errorText(x) };
      }).then(function (r) {
        if (r.ok === true) a.say(true, TEXT.deleted);
        else a.say(false, TEXT.notDeleted + (r.error || TEXT.noAnswer));
        delete st.files[id];
        changed();
        return readList();
      });
    }

    // ---- the Reference lap section ----

    function fillRefs(box) {
      while (box.firstChild) box.removeChild(box.firstChild);
      var s = st.session;
      var c = choice();
      var head = el('div', 'tm-ref-head');
      head.appendChild(data('span', 'tm-ref-current', currentText(s)));
      var chosen = chosenText(c, st.metas, s);
      if (chosen) head.appendChild(data('span', 'tm-ref-chosen' + (c.id ? '' : ' tm-ref-none'), chosen));
      box.appendChild(head);

      var list = el('div', 'tm-ref-list');
      list.id = 'tm-ref-list';
      if (!st.metas.length) list.appendChild(el('p', 'rs-note tm-ref-empty', TEXT.empty));
      Compare.library(st.metas).forEach(function (g) {
        g.laps.forEach(function (lap) {
          var m = lap.meta;
          var row = el('div', 'tm-ref-row');
          row.setAttribute('data-id', m.id);
          row.appendChild(data('span', 'tm-ref-name', rowTitle(m)));
          row.appendChild(el('span', 'tm-ref-time', lap.lapText));
          row.appendChild(el('span', 'tm-ref-src', lap.source));
          if (c.id === m.id) row.appendChild(el('span', 'tm-ref-active', TEXT.active));
          else if (s) row.appendChild(button('', TEXT.useHere, function () { pin(m.id); }, 'tm-ref-use'));
          row.appendChild(button('', st.confirm === m.id ? TEXT.delAgain : TEXT.del, function () { remove(m.id); },
            'tm-ref-del' + (st.confirm === m.id ? ' tm-confirm' : '')));
          list.appendChild(row);
        });
      });
      box.appendChild(list);
      box.appendChild(el('p', 'rs-note', TEXT.auto));

      var best = bestFor(st.metas, s);
      var useBest = button('tm-ref-best', TEXT.useBest, function () { if (best) pin(best.id); });
      useBest.disabled = !best;
      useBest.title = best ? 'Your best clean lap here (' + Logic.lapTime(best.lap_s) + ')' : TEXT.noBest;
      box.appendChild(useBest);
    }

    function referenceSection(box, a) {
      start(a);
      var refs = el('div', 'tm-ref');
      refs.id = 'tm-ref';
      fillRefs(refs);
      box.appendChild(refs);
      var imp = el('div', 'tm-import');
      fillImport(imp);
      box.appendChild(imp);
      box.appendChild(a.featureRow('save_best', true));
      watch(function () {
        if (!refs.isConnected) return false;
        fillRefs(refs);
        fillImport(imp, true);
        return true;
      });
    }

    // `draw` runs on every change while it answers true; a part no longer on the page
    // answers false and is dropped.
    function watch(draw) {
      var f = function () {
        if (draw() === false) st.listeners = st.listeners.filter(function (x) { return x !== f; });
      };
      st.listeners.push(f);
    }

    // ---- the import box ----

    function say(ok, text) {
      st.status = { ok: ok, text: text };
    }

    function pick(f) {
      if (!f) return;
      if (f.size > FILE_MAX) {
        st.pending = null;
        say(false, TEXT.tooBig);
        changed();
        return;
      }
      var reader = new Reader();
      reader.onerror = function () {
        st.pending = null;
        say(false, TEXT.unreadable);
        changed();
      };
      reader.onload = function () {
        var text = String(reader.result || '');
        say(true, TEXT.reading);
        changed();
        // Let the page show that first: a large file takes a moment.
        api().timers.setTimeout(function () {
          var got = Ref.parseCsv(text, f.name, {});
          st.pending = { got: got, name: got.ok ? got.ref.meta.name : '', track: null, car: null };
          st.status = null;
          changed();
        }, 0);
      };
      reader.readAsText(f);
    }

    function usePending() {
      var p = st.pending;
      var a = api();
      if (!p || !p.got.ok || st.busy) return Promise.resolve(false);
      var s = st.session;
      var ref = prepared(p.got.ref, {
        name: p.name, track: p.track !== null ? p.track : s ? str(s.track_name) : '', car: p.car !== null ? p.car : s ? str(s.car_name) : ''
      }, s, now());
      st.busy = true;
      return Promise.resolve().then(function () {
        return a.invoke('telemetry_ref_save', { id: ref.meta.id, json: JSON.stringify(ref) });
      }).then(answerOf, function (x) { return { ok: false, error: errorText(x) }; }).then(function (r) {
        st.busy = false;
        if (r.ok !== true) {
          var msg = TEXT.notSaved + (r.error || TEXT.noAnswer);
          say(false, msg);
          a.say(false, msg);
          changed();
          return false;
        }
        st.pending = null;
        say(true, TEXT.saved);
        return readList().then(function () {
          return s ? pin(ref.meta.id, TEXT.pinLeft) : true;
        }).then(function (pinned) {
          if (pinned) a.say(true, TEXT.saved);
          changed();
          return true;
        });
      });
    }

    function field(id, label, value, onInput) {
      var row = el('label', 'rs-num tm-import-field');
      row.appendChild(el('span', 'rs-num-label', label));
      var input = el('input');
      input.type = 'text';
      input.id = id;
      input.maxLength = FIELD_MAX;
      input.value = value;
      input.setAttribute('data-noi18n', '');
      input.addEventListener('input', function () { onInput(input.value); });
      row.appendChild(input);
      return row;
    }

    function channelLine(report, ch) {
      var c = null;
      report.channels.forEach(function (x) { if (x[0] === ch) c = x; });
      var found = !!(c && c[1]);
      var line = el('div', 'tm-import-ch ' + (found ? 'found' : 'missing'));
      line.appendChild(el('span', 'tm-mark', found ? '\u2714' : '\u2013'));
      line.appendChild(el('span', '', Ref.NAMES[ch] + ': ' + (found ? TEXT.found : TEXT.notFound)));
      if (found && c[2]) line.appendChild(el('span', 'tm-import-note', ' \u00b7 ' + c[2]));
      return line;
    }

    function checkBox(box) {
      var p = st.pending;
      var got = p.got;
      var report = got.report;
      var check = el('div', 'tm-import-check');
      check.id = 'tm-import-check';
      if (report.lapList) {
        check.appendChild(el('p', 'tm-import-problem', Ref.LAP_LIST_MSG));
      } else {
        var head = el('div', 'tm-import-file');
        head.appendChild(data('span', '', report.file));
        if (got.ok) {
          head.appendChild(el('span', '', ' \u00b7 '));
          head.appendChild(el('span', '', 'lap ' + Logic.lapTime(report.lap_s) + ' \u00b7 ' + report.samples + ' samples \u00b7 ' +
            report.laps + ' lap(s) in the file'));
        }
        check.appendChild(head);
        REPORT_CHANNELS.forEach(function (ch) { check.appendChild(channelLine(report, ch)); });
        if (Array.isArray(report.coverage)) {
          check.appendChild(el('div', 'tm-import-cover', 'Coverage: ' + (report.coverage[0] * 100).toFixed(1) + ' % \u2013 ' +
            (report.coverage[1] * 100).toFixed(1) + ' % of the lap'));
        }
        report.problems.forEach(function (t) { check.appendChild(el('p', 'tm-import-problem', t)); });
      }
      if (got.ok) {
        var s = st.session;
        var tl = trackLine(got.ref.meta.length_m, s);
        if (tl) {
          var line = el('p', 'tm-import-track ' + (tl.ok ? 'ok' : 'bad'), tl.text);
          line.id = 'tm-import-track';
          check.appendChild(line);
        }
        check.appendChild(field('tm-import-name', TEXT.nameField, p.name, function (v) { p.name = v; }));
        check.appendChild(field('tm-import-trackname', TEXT.trackField, p.track !== null ? p.track : s ? str(s.track_name) : '',
          function (v) { p.track = v; }));
        check.appendChild(field('tm-import-car', TEXT.carField, p.car !== null ? p.car : s ? str(s.car_name) : '',
          function (v) { p.car = v; }));
      }
      var buttons = el('div', 'tm-import-buttons');
      buttons.appendChild(button('tm-import-cancel', TEXT.cancel, function () { st.pending = null; st.status = null; changed(); }));
      if (got.ok) buttons.appendChild(button('tm-import-use', TEXT.use, usePending));
      check.appendChild(buttons);
      box.appendChild(check);
    }

    // The import box; `keep` leaves a box being typed in as it is (the list changed).
    function fillImport(box, keep) {
      var active = st.api.document.activeElement;
      if (keep && active && box.contains(active) && active.tagName === 'INPUT') return;
      while (box.firstChild) box.removeChild(box.firstChild);
      var input = el('input');
      input.type = 'file';
      input.id = 'tm-import-file';
      input.accept = '.csv,text/csv';
      input.style.display = 'none';
      input.addEventListener('change', function () {
        var f = input.files && input.files[0];
        input.value = '';
        pick(f);
      });
      box.appendChild(input);
      box.appendChild(button('tm-import', TEXT.importLap, function () { input.click(); }));
      if (st.status) {
        var status = el('p', 'tm-import-status ' + (st.status.ok ? 'ok' : 'bad'), st.status.text);
        status.id = 'tm-import-status';
        box.appendChild(status);
      }
      if (st.pending) checkBox(box);
      box.appendChild(el('p', 'rs-note', TEXT.fine));
    }

    function importBox(box, a) {
      start(a);
      var imp = el('div', 'tm-import');
      fillImport(imp);
      box.appendChild(imp);
      watch(function () {
        if (!imp.isConnected) return false;
        fillImport(imp, true);
        return true;
      });
    }

    return {
      start: start, stop: stop, referenceSection: referenceSection, importBox: importBox, watch: watch, file: file,
      el: el, data: data, button: button,
      readList: readList, pin: pin, remove: remove, usePending: usePending, pick: pick,
      session: function () { return st.session; }, metas: function () { return st.metas; },
      // Raised each time the list read from the core changes.
      gen: function () { return st.gen; },
      pending: function () { return st.pending; }
    };
  }

  var TelemetryLibrary = {
    create: create, sessionOf: sessionOf, pinsWith: pinsWith, trackLine: trackLine, prepared: prepared, currentText: currentText,
    chosenText: chosenText, bestFor: bestFor, TEXT: TEXT, FILE_MAX: FILE_MAX, LIST_MS: LIST_MS
  };

  root.TelemetryLibrary = TelemetryLibrary;
  if (typeof module === 'object' && module.exports) module.exports = TelemetryLibrary;
})(typeof window !== 'undefined' ? window : globalThis);
