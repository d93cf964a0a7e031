// The page's car-logo cache: asks its process for each make key on screen, one
// lookup per key at a time, and asks again every 5 s so a file dropped into the
// logos folder shows up without a restart. Only PNG and SVG data URLs are kept; they
// are used as image sources only.
(function (root) {
  'use strict';

  const RETRY_MS = 5000;
  const USABLE = /^data:image\/(svg\+xml|png);base64,/;

  // invoke(cmd, args) -> promise of the answer; now() -> ms (the wall clock when absent).
  function create(invoke, now) {
    const clock = typeof now === 'function' ? now : () => Date.now();
    const entries = new Map();
    let running = 0;
    let waiters = [];
    let changes = 0;  // answers that changed a key's logo

    function settle() {
      if (running > 0) return;
      const w = waiters;
      waiters = [];
      w.forEach((f) => f());
    }

    function lookup(key, e) {
      e.busy = true;
      running += 1;
      const store = (url) => {
        if (url !== e.url) changes += 1;
        e.url = url;
        e.at = clock();
        e.busy = false;
        running -= 1;
        settle();
      };
      Promise.resolve()
        .then(() => invoke('read_logo', { make: key }))
        .then((ans) => store(typeof ans === 'string' && USABLE.test(ans) ? ans : ''), () => store(''));
    }

    function map(keys) {
      const out = {};
      const t = clock();
      for (const key of Array.isArray(keys) ? keys : []) {
        if (typeof key !== 'string' || !key) continue;
        let e = entries.get(key);
        if (!e) {
          e = { url: '', at: null, busy: false };
          entries.set(key, e);
        }
        if (!e.busy && (e.at === null || t - e.at >= RETRY_MS)) lookup(key, e);
        if (e.url) out[key] = e.url;
      }
      return out;
    }

    function idle() {
      return running === 0 ? Promise.resolve() : new Promise((resolve) => waiters.push(resolve));
    }

    return { map, idle, busy: () => running > 0, changes: () => changes };
  }

  // The cache's map for a page that draws again (`again`) once the lookups running
  // have ended and brought a logo that differs from what the last map handed out, so
  // a logo found shows without waiting for the next frame. With no lookup running, or
  // none that changed a logo, nothing is drawn again: a draw after every map would
  // have drawn the page again and again for nothing.
  function follower(cache, again) {
    let waiting = false;
    let handed = 0;
    return function map(keys) {
      const out = cache.map(keys);
      handed = cache.changes();
      if (!waiting && cache.busy()) {
        waiting = true;
        cache.idle().then(() => {
          waiting = false;
          if (cache.changes() !== handed) again();
        });
      }
      return out;
    };
  }

  const OmbrikLogos = { create, follower, RETRY_MS };

  root.OmbrikLogos = OmbrikLogos;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikLogos;
})(typeof window !== 'undefined' ? window : globalThis);
