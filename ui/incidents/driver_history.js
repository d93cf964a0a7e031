// The drivers met in contacts, kept across sessions in driver_history.json (read and
// written through the overlay process): who they are, the sessions they were seen in,
// the contacts with them and the rises of their published incident totals. Counts of
// events only; incident points are never shown.
(function (root) {
  'use strict';

  var VERSION = 1;
  var NAME_MAX = 64;
  var NUMBER_MAX = 4;
  var SESSIONS_MAX = 50;
  var SAVE_EVERY_MS = 5000;
  // The command refuses a history above this; a save that would pass it is trimmed first.
  var SAVE_MAX_BYTES = 4000000;
  var TRIM_TO_BYTES = 3500000;
  var PAGE_SIZE = 20;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function text(v) { return v === null || v === undefined ? '' : String(v); }

  function utf8Bytes(s) {
    var n = 0;
    for (var i = 0; i < s.length; i++) {
      var c = s.charCodeAt(i);
      if (c < 0x80) n += 1;
      else if (c < 0x800) n += 2;
      else if (c >= 0xd800 && c <= 0xdbff) { n += 4; i++; } else n += 3;
    }
    return n;
  }

  // This computer's date, YYYY-MM-DD.
  function localDate(ms) {
    var d = new Date(ms);
    var two = function (n) { return (n < 10 ? '0' : '') + n; };
    return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
  }

  function parse(data) {
    var v = data;
    if (typeof v === 'string') {
      try { v = JSON.parse(v); } catch (e) { v = null; }
    }
    return isObj(v) && isObj(v.drivers) ? v : { v: VERSION, drivers: {} };
  }

  function cut(s, max) { return Array.from(text(s)).slice(0, max).join(''); }

  // data: the file's text or its value. Answers the history; `dirty` is set by every change.
  function create(data) {
    var doc = parse(data);
    doc.v = VERSION;
    var drivers = doc.drivers;
    var h = { dirty: false, trimmedNoted: false };
    // Each driver's part of the saved text, kept from the last save and made again only
    // for the drivers changed since: near the size limit the whole text is megabytes,
    // and making it afresh every few seconds stalls the page.
    var parts = new Map();  // id -> { d: the driver as last written, text, bytes }
    var stale = new Set();  // drivers whose part must be made again

    // d: the driver that changed (its part is made again at the next save).
    function changed(d) {
      if (d) stale.add(d);
      h.dirty = true;
    }

    // The session as the history keys it, from a frame: null without a session.
    function ctxOf(frame, nowMs) {
      var s = isObj(frame) && isObj(frame.session) ? frame.session : null;
      if (!s) return null;
      return {
        key: text(s.session_id) + '|' + text(s.session_num),
        date: localDate(isNum(nowMs) ? nowMs : Date.now()),
        track: typeof frame.track_name === 'string' ? frame.track_name : null,
        session_type: s.session_type === undefined ? null : s.session_type,
        session_num: s.session_num === undefined ? null : s.session_num
      };
    }

    function driverOf(custId, make) {
      var id = String(custId);
      var d = drivers[id];
      if (!isObj(d) && make) {
        d = drivers[id] = { cust_id: Number(custId), name: '', number: '', watched: false, sessions: [] };
        changed(d);
      }
      if (isObj(d) && !Array.isArray(d.sessions)) {
        d.sessions = [];
        stale.add(d);
      }
      return isObj(d) ? d : null;
    }

    function sessionOf(d, ctx) {
      for (var i = 0; i < d.sessions.length; i++) if (isObj(d.sessions[i]) && d.sessions[i].key === ctx.key) return d.sessions[i];
      var s = {
        key: ctx.key, date: ctx.date, track: ctx.track, series: null, session_type: ctx.session_type,
        session_num: ctx.session_num, contacts: [], results: [], last_inc: null
      };
      d.sessions.push(s);
      while (d.sessions.length > SESSIONS_MAX) d.sessions.shift();
      changed(d);
      return s;
    }

    function seen(d, car) {
      var name = cut(car.name, NAME_MAX);
      var number = cut(car.number, NUMBER_MAX);
      if (car.name !== undefined && d.name !== name) { d.name = name; changed(d); }
      if (car.number !== undefined && d.number !== number) { d.number = number; changed(d); }
    }

    function watch(custId, car) {
      if (!isNum(custId) || custId <= 0) return null;
      var d = driverOf(custId, true);
      if (isObj(car)) seen(d, car);
      if (d.watched !== true) { d.watched = true; changed(d); }
      return d;
    }

    // A new contact entry: the driver becomes watched and the contact is kept.
    function contact(entry, frame, nowMs) {
      if (!isObj(entry) || !isNum(entry.cust_id) || entry.cust_id <= 0) return false;
      var ctx = ctxOf(frame, nowMs);
      if (!ctx) return false;
      var d = watch(entry.cust_id, { name: entry.name, number: entry.number });
      var me = null;
      (isObj(frame) && Array.isArray(frame.cars) ? frame.cars : []).forEach(function (c) {
        if (isObj(c) && c.idx === frame.player_idx) me = c;
      });
      var lap = me && isNum(me.lap) && me.lap > 0 ? me.lap : (isNum(entry.lap) ? entry.lap : null);
      sessionOf(d, ctx).contacts.push({ lap: lap, session_time: isNum(entry.session_time) ? entry.session_time : null });
      changed(d);
      return true;
    }

    // Every frame: the watched drivers in it and their published incident totals.
    function observe(frame, nowMs) {
      var cars = isObj(frame) && Array.isArray(frame.cars) ? frame.cars : [];
      var ctx = null;
      for (var i = 0; i < cars.length; i++) {
        var c = cars[i];
        if (!isObj(c) || !isNum(c.cust_id) || c.cust_id <= 0) continue;
        var d = drivers[String(c.cust_id)];
        if (!isObj(d) || d.watched !== true) continue;
        if (!ctx) ctx = ctxOf(frame, nowMs);
        if (!ctx) return;
        if (!Array.isArray(d.sessions)) {
          d.sessions = [];
          stale.add(d);
        }
        seen(d, c);
        var s = sessionOf(d, ctx);
        var total = c.results_incidents;
        if (!isNum(total) || total < 0) continue;
        if (!isNum(s.last_inc)) {
          s.last_inc = total;
          changed(d);
        } else if (total !== s.last_inc) {
          if (total > s.last_inc) {
            if (!Array.isArray(s.results)) s.results = [];
            s.results.push({ from: s.last_inc, to: total, lap: isNum(c.lap) ? c.lap : null,
              session_time: isNum(frame.t) ? frame.t : null, approx: true });
          }
          s.last_inc = total;
          changed(d);
        }
      }
    }

    function forget(custId) {
      var id = String(custId);
      if (!Object.prototype.hasOwnProperty.call(drivers, id)) return false;
      delete drivers[id];
      changed(null);
      return true;
    }

    // The driver itself: whoever holds it may change it, so its part is made again.
    function get(custId) {
      var d = driverOf(custId, false);
      if (d) stale.add(d);
      return d;
    }

    function count(list) { return Array.isArray(list) ? list.length : 0; }

    // The counts shown for one driver; `key` is the current session's.
    function card(custId, key) {
      var d = get(custId);
      if (!d) return null;
      var out = {
        cust_id: d.cust_id, name: text(d.name), number: text(d.number), contacts: 0, sessions_with_contacts: 0,
        sessions_seen: 0, contacts_session: 0, incidents_session: 0
      };
      d.sessions.forEach(function (s) {
        if (!isObj(s)) return;
        var n = count(s.contacts);
        out.sessions_seen += 1;
        out.contacts += n;
        if (n > 0) out.sessions_with_contacts += 1;
        if (s.key === key) {
          out.contacts_session = n;
          out.incidents_session = count(s.results);
        }
      });
      return out;
    }

    function lastDate(d) {
      var best = '';
      d.sessions.forEach(function (s) { if (isObj(s) && typeof s.date === 'string' && s.date > best) best = s.date; });
      return best;
    }

    // One page of the watched drivers' cards, the most recently seen first.
    function page(n, key, size) {
      var per = isNum(size) && size > 0 ? Math.floor(size) : PAGE_SIZE;
      var list = Object.keys(drivers).map(function (id) { return drivers[id]; })
        .filter(function (d) { return isObj(d) && d.watched === true; })
        .map(function (d) {
          if (!Array.isArray(d.sessions)) {
            d.sessions = [];
            stale.add(d);
          }
          return d;
        });
      list.sort(function (a, b) {
        var da = lastDate(a);
        var db = lastDate(b);
        if (da !== db) return da < db ? 1 : -1;
        return text(a.name).localeCompare(text(b.name));
      });
      var at = Math.max(0, isNum(n) ? Math.floor(n) : 0);
      return {
        total: list.length,
        pages: Math.max(1, Math.ceil(list.length / per)),
        cards: list.slice(at * per, at * per + per).map(function (d) { return card(d.cust_id, key); })
      };
    }

    // Drops the oldest sessions (by date) until the text would be under the trim size,
    // then the drivers left with none.
    function trim(size) {
      var all = [];
      Object.keys(drivers).forEach(function (id) {
        var d = drivers[id];
        if (!isObj(d) || !Array.isArray(d.sessions)) return;
        d.sessions.forEach(function (s) {
          all.push({ d: d, s: s, date: isObj(s) && typeof s.date === 'string' ? s.date : '', bytes: utf8Bytes(JSON.stringify(s)) + 1 });
        });
      });
      all.sort(function (a, b) { return a.date < b.date ? -1 : a.date > b.date ? 1 : 0; });
      var gone = new Set();
      for (var i = 0; i < all.length && size > TRIM_TO_BYTES; i++) {
        gone.add(all[i].s);
        size -= all[i].bytes;
      }
      Object.keys(drivers).forEach(function (id) {
        var d = drivers[id];
        if (!isObj(d)) return;
        if (Array.isArray(d.sessions)) {
          var before = d.sessions.length;
          d.sessions = d.sessions.filter(function (s) { return !gone.has(s); });
          if (d.sessions.length !== before) stale.add(d);
        }
        if (!Array.isArray(d.sessions) || d.sessions.length === 0) delete drivers[id];
      });
    }

    // `"key":value` with its size in bytes; null for what JSON leaves out (undefined).
    function member(key, value) {
      var v = JSON.stringify(value);
      if (v === undefined) return null;
      var text = JSON.stringify(key) + ':' + v;
      return { text: text, bytes: utf8Bytes(text) };
    }

    // The drivers' members in the history's own key order, each driver's part taken from
    // the last save unless the driver changed (or was replaced) since.
    function driverParts() {
      var next = new Map();
      var out = [];
      Object.keys(drivers).forEach(function (id) {
        var d = drivers[id];
        var p = parts.get(id);
        if (!p || p.d !== d || stale.has(d)) {
          var m = member(id, d);
          p = m && { d: d, text: m.text, bytes: m.bytes };
        }
        if (!p) return;
        next.set(id, p);
        out.push(p);
      });
      parts = next;
      stale.clear();
      return out;
    }

    // The whole history as JSON.stringify would write it, and its size in UTF-8 bytes.
    // All its pieces are joined once, into one flat text: a text made of joins inside
    // joins is copied again, whole, at each level, and megabytes of fresh memory are slow.
    function whole() {
      var out = ['{'];
      var bytes = 2;
      var comma = function () {
        if (out.length === 1) return;
        out.push(',');
        bytes += 1;
      };
      Object.keys(doc).forEach(function (key) {
        if (key === 'drivers' && doc.drivers === drivers) {
          comma();
          out.push('"drivers":{');
          var list = driverParts();
          for (var i = 0; i < list.length; i++) {
            if (i > 0) out.push(',');
            out.push(list[i].text);
            bytes += list[i].bytes;
          }
          out.push('}');
          bytes += 12 + Math.max(0, list.length - 1);
          return;
        }
        var m = member(key, doc[key]);
        if (!m) return;
        comma();
        out.push(m.text);
        bytes += m.bytes;
      });
      out.push('}');
      return { text: out.join(''), bytes: bytes };
    }

    // The text to save: {text, trimmed}. Trimmed only when the whole would be refused.
    function json() {
      var out = whole();
      if (out.bytes <= SAVE_MAX_BYTES) return { text: out.text, trimmed: false };
      for (var tries = 0; tries < 8 && out.bytes > TRIM_TO_BYTES; tries++) {
        trim(out.bytes);
        out = whole();
      }
      return { text: out.text, trimmed: true };
    }

    h.ctxOf = ctxOf;
    h.watch = watch;
    h.contact = contact;
    h.observe = observe;
    h.forget = forget;
    h.get = get;
    h.card = card;
    h.page = page;
    h.json = json;
    return h;
  }

  // Saves a history whenever it changed, at most once every 5 s. env: invoke, now,
  // note(text) for the one trim note of the run. A failed save waits for the next change.
  function saver(history, env) {
    var last = -Infinity;
    var busy = false;
    return function tick() {
      var now = env.now();
      if (!history.dirty || busy || now - last < SAVE_EVERY_MS) return false;
      var out = history.json();
      if (out.trimmed && !history.trimmedNoted) {
        history.trimmedNoted = true;
        if (typeof env.note === 'function') env.note('incidents: driver history trimmed: the oldest sessions were dropped');
      }
      history.dirty = false;
      last = now;
      busy = true;
      Promise.resolve()
        .then(function () { return env.invoke('driver_history_save', { json: out.text }); })
        .catch(function () { return false; })
        .then(function () { busy = false; });
      return true;
    };
  }

  var OmbrikDriverHistory = {
    create: create, saver: saver, localDate: localDate, utf8Bytes: utf8Bytes,
    SESSIONS_MAX: SESSIONS_MAX, SAVE_EVERY_MS: SAVE_EVERY_MS, SAVE_MAX_BYTES: SAVE_MAX_BYTES, TRIM_TO_BYTES: TRIM_TO_BYTES,
    NAME_MAX: NAME_MAX, NUMBER_MAX: NUMBER_MAX
  };

  root.OmbrikDriverHistory = OmbrikDriverHistory;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikDriverHistory;
})(typeof window !== 'undefined' ? window : globalThis);
