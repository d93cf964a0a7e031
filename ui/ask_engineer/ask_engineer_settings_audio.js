// The Engineer settings page's audio block: the microphone and output pickers from the
// core's device list (read again every 3.5 s while the page is open), the microphone
// test with its level meter, and the speaker test. Device names are the devices' own and
// are never translated.
(function (root) {
  'use strict';

  var Session = root.AskEngineerSession || require('./ask_engineer_session.js');

  var POLL_MS = 3500;
  var MIC_POLL_MS = 120;
  var MIC_WAIT_MS = 9000;
  // The system cuts longer device names to this many characters.
  var CUT = 31;
  var PEAK_MIN = 3;

  var T = {
    auto: 'Automatic (recommended)',
    inGone: 'This microphone is not connected: the system default is used.',
    outGone: 'This output is not connected: the system default is used.',
    autoIs: 'Auto: {}',
    skipped: 'Auto skipped the HDMI / capture-card input.',
    virtual: 'The system default output is a virtual device, so the Engineer speaks on your first real speaker. ' +
      'Pick your speakers or headset here to be sure.',
    virtualNone: 'The system default output is a virtual device and no speaker was found: the Engineer may not be ' +
      'heard. Pick your speakers or headset here.',
    noMic: 'No microphone answered. Plug one in, pick another one above, or allow the microphone in the system ' +
      'privacy settings.',
    noAudio: 'The microphone is connected but sends no sound at all. Pick another one above, or check its cable and ' +
      'that the system has not switched it off.',
    failed: 'The microphone test could not run on this PC.',
    silent: 'The microphone is connected but nothing was heard. Check that it is not muted and speak closer to it.',
    fallback: 'Heard you, on the system default microphone (the chosen one is not connected).',
    heard: 'Heard you. The microphone works.',
    noSpeaker: 'The speaker test could not run. Is the Ombrik engine running?'
  };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function names(list) { return Array.isArray(list) ? list.filter(function (n) { return typeof n === 'string' && n; }) : []; }

  // A saved name and a listed one are the same device ignoring case, or by their first 31
  // characters when either is that long (the listed one may be cut).
  function sameDevice(saved, listed) {
    var a = String(saved).toLowerCase();
    var b = String(listed).toLowerCase();
    if (!a || !b) return false;
    return a === b || ((a.length >= CUT || b.length >= CUT) && a.slice(0, CUT) === b.slice(0, CUT));
  }

  // The picker of one direction: {options: [[value, label, gone]], value, notes}. `dev`:
  // the core's device answer (null while unknown); `dir`: 'in' or 'out'.
  function picker(dev, dir, saved) {
    var d = isObj(dev) ? dev : null;
    var list = d ? names(dir === 'in' ? d.inputs : d.outputs) : [];
    var options = [['', T.auto, false]].concat(list.map(function (n) { return [n, n, false]; }));
    var notes = [];
    var value = '';
    if (saved) {
      var hit = list.filter(function (n) { return sameDevice(saved, n); })[0];
      if (hit !== undefined) {
        value = hit;
      } else {
        value = saved;
        options.push([saved, saved, !!d]);
        if (d) notes.push(dir === 'in' ? T.inGone : T.outGone);
      }
    } else if (d) {
      var auto = dir === 'in' ? d.in_auto : d.out_auto;
      if (typeof auto === 'string' && auto) notes.push(T.autoIs.replace('{}', auto));
      if (dir === 'in' && d.in_skipped) notes.push(T.skipped);
      if (dir === 'out' && d.out_virtual === true) notes.push(typeof auto === 'string' && auto ? T.virtual : T.virtualNone);
    }
    return { options: options, value: value, notes: notes };
  }

  // What the microphone test ends with; `mic` is the last reading, or null when none came.
  function micMessage(mic) {
    if (!isObj(mic)) return T.failed;
    if (mic.why === 'no_mic') return T.noMic;
    if (mic.why === 'no_audio') return T.noAudio;
    if (mic.why) return T.failed;
    if (!isNum(mic.peak) || mic.peak < PEAK_MIN) return T.silent;
    return mic.fallback === true ? T.fallback : T.heard;
  }

  // The block. `env`: engine(op, params), setTimeout, clearTimeout, radio() ({text, lang,
  // style}: the radio check in the language spoken now), and the page's el and button.
  function create(env) {
    var el = env.el;
    var button = env.button;
    var s = { dev: null, devSig: '', mic: { running: false, level: null, msg: '' }, outMsg: '', poll: null, micTimer: null,
      stopped: false, redraw: null };

    function changed() { if (typeof s.redraw === 'function') s.redraw(); }

    function poll() {
      return env.engine('devices', {}).then(function (a) {
        if (s.stopped) return;
        if (isObj(a) && a.ok !== false) {
          var sig = JSON.stringify(a);
          if (sig !== s.devSig) {
            s.devSig = sig;
            s.dev = a;
            changed();
          }
        }
        s.poll = env.setTimeout(poll, POLL_MS);
      });
    }

    function paintMeter(m) {
      if (!m) return;
      var l = s.mic.level || Session.levelOf(null);
      m.firstChild.style.width = l.width + '%';
      m.firstChild.className = 'ae-meter-bar ae-meter-' + l.zone;
      m.lastChild.textContent = l.text;
    }

    function micTest(doc) {
      if (s.mic.running) return;
      var last = null;
      var waited = 0;
      s.mic = { running: true, level: null, msg: '' };
      changed();
      function end(mic) {
        s.micTimer = null;
        s.mic.running = false;
        s.mic.msg = micMessage(mic);
        changed();
      }
      function next() {
        s.micTimer = env.setTimeout(function () {
          if (!s.stopped) env.engine('state', {}).then(read);
        }, MIC_POLL_MS);
      }
      function read(st) {
        if (s.stopped) return;
        var mic = isObj(st) && isObj(st.audio) && isObj(st.audio.mic) ? st.audio.mic : null;
        if (mic && mic.why) return end(mic);
        if (mic && mic.on === true) {
          last = mic;
          waited = 0;
          s.mic.level = Session.levelOf({ db: mic.db });
          paintMeter(doc.getElementById('ae-mic-meter'));
          return next();
        }
        if (last) return end(Object.assign({}, last, mic || {}, { peak: mic && isNum(mic.peak) ? mic.peak : last.peak }));
        waited += MIC_POLL_MS;
        if (waited >= MIC_WAIT_MS) return end(null);
        next();
      }
      env.engine('mic_test', {}).then(function (a) {
        if (s.stopped) return;
        if (a === null) end(null);
        else next();
      });
    }

    function speakerTest() {
      s.outMsg = '';
      changed();
      var r = env.radio();
      env.engine('say', { text: r.text, lang: r.lang, style: r.style }).then(function (a) {
        s.outMsg = a === null ? T.noSpeaker : '';
        changed();
      });
    }

    function pickRow(doc, api, id, key, label, dir) {
      var p = picker(s.dev, dir, api.cur()[key]);
      var row = el(doc, 'div', 'rs-line ae-device');
      row.appendChild(el(doc, 'span', 'rs-grow', label));
      var sel = el(doc, 'select');
      sel.id = id;
      p.options.forEach(function (o) {
        var opt = el(doc, 'option', o[2] ? 'ae-gone' : '', o[1]);
        opt.value = o[0];
        if (o[0]) opt.setAttribute('data-noi18n', '');
        sel.appendChild(opt);
      });
      sel.value = p.value;
      sel.addEventListener('change', function () {
        var next = JSON.parse(JSON.stringify(api.cur()));
        next[key] = sel.value;
        api.change(next);
      });
      row.appendChild(sel);
      var box = el(doc, 'div', 'ae-device-block');
      box.appendChild(row);
      p.notes.forEach(function (n, i) {
        var note = el(doc, 'p', 'rs-note ae-device-note', n);
        note.id = id + '-note' + i;
        box.appendChild(note);
      });
      return box;
    }

    function build(box, api) {
      var doc = box.ownerDocument;
      s.redraw = env.holder(box, 'ae-audio', function (holder) {
        holder.appendChild(pickRow(doc, api, 'ae-in', 'audio_in', 'Microphone (input)', 'in'));
        var mic = el(doc, 'div', 'rs-line');
        var test = button(doc, 'ae-mic-test', 'Test microphone', function () { micTest(doc); });
        test.disabled = s.mic.running;
        mic.appendChild(test);
        var meter = el(doc, 'div', 'ae-meter');
        meter.id = 'ae-mic-meter';
        meter.appendChild(el(doc, 'div', 'ae-meter-bar'));
        meter.appendChild(el(doc, 'span', 'ae-meter-text'));
        mic.appendChild(meter);
        holder.appendChild(mic);
        if (s.mic.msg) holder.appendChild(el(doc, 'p', 'ae-msg', s.mic.msg)).id = 'ae-mic-msg';
        paintMeter(meter);
        holder.appendChild(pickRow(doc, api, 'ae-out', 'audio_out', 'Speaker / headphones (output)', 'out'));
        holder.appendChild(button(doc, 'ae-out-test', 'Test speaker', speakerTest));
        if (s.outMsg) holder.appendChild(el(doc, 'p', 'ae-msg', s.outMsg)).id = 'ae-out-msg';
      });
    }

    function start() { if (s.poll === null && !s.stopped) poll(); }

    function stop() {
      s.stopped = true;
      if (s.poll !== null) env.clearTimeout(s.poll);
      if (s.micTimer !== null) env.clearTimeout(s.micTimer);
    }

    return { build: build, start: start, stop: stop, state: s };
  }

  var AskEngineerSettingsAudio = {
    create: create, sameDevice: sameDevice, picker: picker, micMessage: micMessage, TEXT: T, POLL_MS: POLL_MS,
    MIC_POLL_MS: MIC_POLL_MS, MIC_WAIT_MS: MIC_WAIT_MS
  };

  root.AskEngineerSettingsAudio = AskEngineerSettingsAudio;
  if (typeof module === 'object' && module.exports) module.exports = AskEngineerSettingsAudio;
})(typeof window !== 'undefined' ? window : globalThis);
