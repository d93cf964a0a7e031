// The in-app updater's rules for the pages, with no page in them: the card's state line,
// its buttons, both banners, the automatic-download memory, when a check is due, the logo
// pack note, the bug report's outcome and the Beta settings' address check. Texts are
// English catalogue keys; a "{}" is filled with a version, a number or the core's words.
(function (root) {
  'use strict';

  var CHECKED_KEY = 'ombrikUpdaterChecked';
  var HOUR_MS = 3600000;
  var FOCUS_MS = 900000;

  var LINES = {
    idle: 'Ombrik is up to date',
    available: 'Ombrik {} is ready',
    later: 'Ombrik {} is ready',
    ready: 'Ombrik {} is downloaded and checked',
    pending_close: 'Will install when you close Ombrik',
    pending_next: 'It will be installed the next time Ombrik starts',
    paused: 'Updates are paused for now',
    no_key: 'Updates are not set up yet',
    error: "Couldn't check for updates. Ombrik keeps working."
  };
  // The states in which an update is offered, and so a banner shows.
  var OFFERED = ['available', 'later', 'ready', 'pending_close', 'pending_next'];

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function text(v) { return typeof v === 'string' ? v : ''; }

  // Fills each "{}" of `pattern` in turn.
  function fill(pattern) {
    var args = Array.prototype.slice.call(arguments, 1);
    var i = 0;
    return pattern.replace(/\{\}/g, function () { return String(args[i++]); });
  }

  // The status answer as the pages read it; a failed read counts as "error".
  function status(raw) {
    var s = isObj(raw) ? raw : {};
    var state = typeof s.state === 'string' && s.state ? s.state : 'error';
    if (!isObj(raw)) state = 'error';
    return {
      state: state, available: text(s.available) || null, current: text(s.current), latest: text(s.latest) || null,
      last_check: typeof s.last_check === 'number' && isFinite(s.last_check) ? s.last_check : null,
      required: s.required === true, notes_en: text(s.notes_en), notes_es: text(s.notes_es),
      go_back: text(s.go_back) || null, go_back_offer: s.go_back_offer === true,
      channel: ['beta', 'stable', 'beta-test'].indexOf(s.channel) >= 0 ? s.channel : 'beta'
    };
  }

  function stateLine(s) {
    var line = LINES[s.state] || LINES.idle;
    return line.indexOf('{}') >= 0 ? fill(line, s.available || '-') : line;
  }

  // The release notes in the page's language; the other language's only when the feed
  // has none in it.
  function notes(s, lang) {
    var mine = lang === 'es' ? s.notes_es : s.notes_en;
    var other = lang === 'es' ? s.notes_en : s.notes_es;
    return mine ? [mine] : other ? [other] : [];
  }

  // The card's buttons, each {id, text, op, args} (op "check" is "Check now"; "install"
  // asks first; "go-back" asks first).
  function buttons(s) {
    var out = [];
    var offered = !!s.available;
    if (offered && (s.state === 'available' || s.state === 'later')) {
      out.push({ id: 'upd-download', text: 'Update now', op: 'download' });
      if (s.state === 'available' && !s.required) out.push({ id: 'upd-later', text: 'Later', op: 'later' });
    } else if (offered && s.state === 'ready') {
      out.push({ id: 'upd-install', text: 'Install now', op: 'install' });
      out.push({ id: 'upd-next', text: 'Install on next launch', op: 'next' });
      out.push({ id: 'upd-later', text: 'Later', op: 'later' });
    } else if (offered && s.state === 'pending_next') {
      out.push({ id: 'upd-install', text: 'Install now', op: 'install' });
      out.push({ id: 'upd-later', text: 'Later', op: 'later' });
    }
    if (s.go_back) out.push({ id: 'upd-go-back', text: fill('Go back to {}', s.go_back), op: 'go-back', plain: s.go_back_offer });
    out.push({ id: 'upd-check', text: 'Check now', op: 'check' });
    return out;
  }

  // The banner of `where` ("home" or "shared"), or null when none shows:
  // {required, version, title, note, buttons: [{id, text, op}]}.
  function banner(s, where) {
    if (!s.available || OFFERED.indexOf(s.state) < 0) return null;
    var b = { required: s.required, version: s.available, title: s.required ? 'Update required' : 'New update available',
      note: '', buttons: [] };
    if (s.state === 'pending_close') { b.note = 'Will install when you close Ombrik'; return b; }
    if (s.state === 'pending_next') b.note = 'It will be installed the next time Ombrik starts';
    var installs = s.state === 'ready' || s.state === 'pending_next';
    b.buttons.push(installs ? { id: 'updb-install', text: 'Install now', op: 'install' }
      : { id: 'updb-update', text: 'Update now', op: 'update' });
    if (where === 'home' && s.state === 'ready') b.buttons.push({ id: 'updb-next', text: 'Install on next launch', op: 'next' });
    if (where !== 'home' && s.state !== 'pending_next') b.buttons.push({ id: 'updb-next', text: 'Next launch', op: 'next' });
    return b;
  }

  // The automatic-download memory: {downloaded: [versions], later: [versions]}.
  function memory(raw) {
    var m = isObj(raw) ? raw : {};
    var list = function (v) { return Array.isArray(v) ? v.filter(function (x) { return typeof x === 'string'; }).slice(-20) : []; };
    return { downloaded: list(m.downloaded), later: list(m.later) };
  }

  // Whether a check's outcome `s` starts the download by itself.
  function autoDownload(mem, s) {
    var m = memory(mem);
    return s.state === 'available' && !!s.available && m.downloaded.indexOf(s.available) < 0 && m.later.indexOf(s.available) < 0;
  }

  // The memory with `version` noted as downloaded by itself ("downloaded") or put off ("later").
  function remember(mem, kind, version) {
    var m = memory(mem);
    if (version && m[kind].indexOf(version) < 0) m[kind] = m[kind].concat([version]).slice(-20);
    return m;
  }

  // Whether a check is due: the last one (ms, from the shared stamp; null or unreadable
  // when none) is at least an hour old ("hour") or 15 minutes old ("focus").
  function checkDue(lastMs, nowMs, kind) {
    var last = Number(lastMs);
    if (lastMs === null || lastMs === undefined || lastMs === '' || !isFinite(last)) return true;
    // A stamp from the future (the clock went back) counts as old.
    if (last > nowMs) return true;
    return nowMs - last >= (kind === 'focus' ? FOCUS_MS : HOUR_MS);
  }

  // ---- the Beta card ----

  // The logo pack note for a `tool_status logo` answer (parsed, or null while none).
  function logoNote(st, hasUrl) {
    if (!hasUrl) return 'Car logos: no logo pack URL set (Beta settings). The overlays use the neutral marks.';
    if (!isObj(st)) return 'Car logos: checking for the logo pack\u2026';
    if (st.done === true) {
      var count = typeof st.count === 'number' ? st.count : 0;
      if (st.ok === true) return fill(st.changed === true ? 'Car logos: installed ({} logos).' : 'Car logos: up to date ({} logos).', count);
      return fill('Car logos: {}. The overlays use the neutral marks; Ombrik tries again in 5 minutes.', text(st.error) || 'not available');
    }
    if (st.stage === 'download') return fill('Car logos: downloading the logo pack\u2026 {}%', typeof st.pct === 'number' ? Math.round(st.pct) : 0);
    if (st.stage === 'install') return 'Car logos: checking and installing\u2026';
    return 'Car logos: checking for the logo pack\u2026';
  }

  // What a finished `report` job says: {text, kept} (kept: sent or saved, so the form is done).
  function reportOutcome(st) {
    if (!isObj(st) || st.done !== true) {
      return { text: 'No answer from the bug report helper after 90 s. Check your connection and try again.', kept: false, sent: false };
    }
    var saved = text(st.saved);
    if (st.sent === true && st.ok === true) {
      return { text: st.screenshot === 'failed' ? 'Thanks: the report was sent. The screenshot could not be taken, so it went without one.'
        : 'Thanks: the report was sent.', kept: true, sent: true };
    }
    if (st.error === 'too_many') {
      return { text: saved ? fill('Too many reports in one hour. Try again later. It is saved on this PC in {}.', saved)
        : 'Too many reports in one hour. Try again later.', kept: !!saved, sent: false };
    }
    if (saved) return { text: fill('Could not send it ({}). It is saved on this PC in {}.', text(st.error) || 'offline', saved), kept: true, sent: false };
    return { text: fill('Could not send the report: {}.', text(st.error) || 'unknown error'), kept: false, sent: false };
  }

  // Why the shell refused an update it was offered, in plain words, for a finished
  // `getupdate` status whose `refused` names a refusal of trust; '' for any other.
  var REFUSED = {
    no_key: 'Not installed: this build of Ombrik has no publisher key, so it cannot tell a real update from another program. Get the new version from where you got Ombrik.',
    signature: 'Not installed: the update is not signed by the Ombrik publisher.',
    manifest: 'Not installed: the signed update is not the version the update feed announces.',
    file: 'Not installed: the downloaded file is not the signed one. Download it again.'
  };
  function refusal(st) {
    return isObj(st) && typeof st.refused === 'string' && Object.prototype.hasOwnProperty.call(REFUSED, st.refused) ? REFUSED[st.refused] : '';
  }

  // The Beta settings' addresses: {ok, patch} with empty values as null (back to the
  // shipped value); every other value must be "https://" and at least one character, no blank.
  function addresses(values) {
    var patch = {};
    var ok = true;
    Object.keys(values).forEach(function (k) {
      var v = text(values[k]).trim();
      if (v === '') patch[k] = null;
      else if (/^https:\/\/\S+$/.test(v)) patch[k] = v;
      else ok = false;
    });
    return ok ? { ok: true, patch: patch } : { ok: false, patch: null };
  }

  var OmbrikUpdaterRules = {
    CHECKED_KEY: CHECKED_KEY, HOUR_MS: HOUR_MS, FOCUS_MS: FOCUS_MS, LINES: LINES,
    fill: fill, status: status, stateLine: stateLine, notes: notes, buttons: buttons, banner: banner,
    memory: memory, autoDownload: autoDownload, remember: remember, checkDue: checkDue,
    logoNote: logoNote, reportOutcome: reportOutcome, refusal: refusal, addresses: addresses
  };
  root.OmbrikUpdaterRules = OmbrikUpdaterRules;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikUpdaterRules;
})(typeof window !== 'undefined' ? window : globalThis);
