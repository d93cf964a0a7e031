// Alert sounds as data: the events that have a sound of their own, the `alerts` object
// of the `chat` section, which event a chat message is and what it plays, the waiting
// sounds with their cooldown, which output plays and the outputs offered, and the rule
// for an alert page's address. Pure: loads outside a page.
(function (root) {
  'use strict';

  // slot, platform, kind, name, default sound
  var EVENTS = [
    ['twitch_follow', 'twitch', 'follow', 'Twitch follow', 'soft_chime'],
    ['twitch_sub', 'twitch', 'sub', 'Twitch sub', 'fanfare'],
    ['twitch_gift', 'twitch', 'gift', 'Twitch gift sub', 'bell'],
    ['twitch_bits', 'twitch', 'bits', 'Twitch bits', 'coin'],
    ['twitch_raid', 'twitch', 'raid', 'Twitch raid', 'fanfare'],
    ['twitch_redemption', 'twitch', 'redemption', 'Twitch channel points redemption', 'bubble_pop'],
    ['twitch_hype_train', 'twitch', 'hype_train', 'Twitch hype train', 'two_tone'],
    ['tiktok_gift', 'tiktok', 'gift', 'TikTok gift', 'coin'],
    ['tiktok_follow', 'tiktok', 'follow', 'TikTok follow', 'glass_ping']
  ].map(function (e) { return { slot: e[0], platform: e[1], kind: e[2], name: e[3], sound: e[4] }; });

  var STORED = ['soft_chime', 'glass_ping', 'bubble_pop', 'two_tone', 'bell', 'coin', 'fanfare'];
  var SOUNDS = STORED.concat(['custom']);
  var URL_MAX = 2000;

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function num(v, def, lo, hi) {
    return typeof v === 'number' && isFinite(v) ? Math.min(hi, Math.max(lo, Math.round(v))) : def;
  }
  function text(v, max) { return typeof v === 'string' ? v.slice(0, max) : ''; }

  // An alert page's address as stored: https, or http to this PC; anything else is ''.
  // Only ASCII white space comes off its ends: an address behind any other (U+FEFF, a
  // no-break space) is refused, as the preset import's check for outside addresses may
  // not have read it as one.
  function cleanUrl(v) {
    var s = typeof v === 'string' ? v.replace(/^[\t\n\v\f\r ]+|[\t\n\v\f\r ]+$/g, '') : '';
    if (!s || s.length > URL_MAX) return '';
    if (/^https:\/\/\S+$/i.test(s)) return s;
    if (/^http:\/\/(127\.0\.0\.1|localhost)(:\d*)?\/\S*$/i.test(s)) return s;
    return '';
  }

  function eventOf(raw, ev) {
    var r = isObj(raw) ? raw : {};
    var file = text(r.file, 120).replace(/[\r\n]/g, '');
    var sound = SOUNDS.indexOf(r.sound) >= 0 ? r.sound : ev.sound;
    if (sound === 'custom' && !file) sound = ev.sound;
    return { on: typeof r.on === 'boolean' ? r.on : true, sound: sound, volume: num(r.volume, 80, 0, 100), file: file };
  }

  // The `alerts` object with its defaults; unknown keys dropped.
  function normalize(raw) {
    var r = isObj(raw) ? raw : {};
    var events = isObj(r.events) ? r.events : {};
    var out = {
      on: typeof r.on === 'boolean' ? r.on : true,
      master_volume: num(r.master_volume, 80, 0, 100),
      cooldown_s: num(r.cooldown_s, 2, 0, 60),
      queue_max: num(r.queue_max, 10, 1, 30),
      device_id: text(r.device_id, 200),
      device_label: text(r.device_label, 120),
      alert_box_url: cleanUrl(r.alert_box_url),
      events: {}
    };
    EVENTS.forEach(function (ev) { out.events[ev.slot] = eventOf(events[ev.slot], ev); });
    return out;
  }

  // The event of a chat message, or ''. A TikTok follow line also carries likes and
  // shares: only a plain "followed" is a follow.
  function slotFor(msg) {
    if (!isObj(msg)) return '';
    if (msg.platform === 'tiktok') {
      if (msg.kind === 'gift') return 'tiktok_gift';
      if (msg.kind === 'follow' && !msg.likes && msg.text === 'followed') return 'tiktok_follow';
      return '';
    }
    if (msg.platform !== 'twitch') return '';
    for (var i = 0; i < EVENTS.length; i++) {
      if (EVENTS[i].platform === 'twitch' && EVENTS[i].kind === msg.kind) return EVENTS[i].slot;
    }
    return '';
  }

  // Whether the message's own alert sound is switched on (then it makes no chat beep).
  function hasOwnSound(msg, alerts) {
    var slot = slotFor(msg);
    return !!slot && alerts.on === true && alerts.events[slot].on === true;
  }

  // What a message plays: null without a slot, else {slot, sound, file, volume, why}
  // where `why` says why nothing plays ('' when it does). `demoChat`: the demo chat is on.
  function plan(msg, alerts, muted, demoChat) {
    var slot = slotFor(msg);
    if (!slot) return null;
    var ev = alerts.events[slot];
    var volume = Math.round(alerts.master_volume * ev.volume / 100);
    var why = msg.demo === true || msg.test === true || demoChat ? 'a demo or test line (no sound)'
      : !alerts.on ? 'alert sounds are off' : muted ? 'muted' : !ev.on ? 'this event is off' : volume === 0 ? 'volume 0' : '';
    return { slot: slot, sound: ev.sound, file: ev.file, volume: volume, why: why };
  }

  // The sounds waiting to play, one playing at a time: a slot pushed again within the
  // cooldown of its last accepted push is dropped, and past `max` waiting the oldest go.
  function Queue(max, cooldownMs) {
    this.max = max;
    this.cooldownMs = cooldownMs;
    this.items = [];
    this.playing = false;
    this.last = {};
  }
  // Answers how the push went: 'cooldown' (dropped), or the number of older waiting
  // sounds that made room. `force` skips the cooldown (a Test).
  Queue.prototype.push = function (slot, item, now, force) {
    var last = Object.prototype.hasOwnProperty.call(this.last, slot) ? this.last[slot] : null;
    if (!force && last !== null && now - last < this.cooldownMs) return 'cooldown';
    this.last[slot] = now;
    this.items.push(item);
    var dropped = 0;
    while (this.items.length > this.max) { this.items.shift(); dropped += 1; }
    return dropped;
  };
  Queue.prototype.next = function () {
    if (this.playing || !this.items.length) return null;
    this.playing = true;
    return this.items.shift();
  };
  Queue.prototype.done = function () { this.playing = false; };
  // Empties what waits; the sound playing ends by itself.
  Queue.prototype.clear = function () { this.items = []; };

  function outputsOf(list) {
    return (Array.isArray(list) ? list : []).filter(function (d) { return isObj(d) && (d.kind === undefined || d.kind === 'audiooutput'); });
  }

  // The output for the alert settings among the current outputs: {id ('' is the
  // system default), warning}. Ids change between runs: a saved output is found
  // by its id, else by its exact name.
  function pickDevice(outputs, alerts) {
    var id = alerts.device_id;
    if (!id || id === 'default') return { id: '', warning: '' };
    var list = outputsOf(outputs);
    var byName = null;
    for (var i = 0; i < list.length; i++) {
      if (list[i].deviceId === id) return { id: id, warning: '' };
      if (!byName && alerts.device_label && list[i].deviceId && list[i].label === alerts.device_label) byName = list[i];
    }
    if (byName) return { id: byName.deviceId, warning: '' };
    var label = alerts.device_label || id;
    return { id: '', warning: 'the chosen output (' + label + ') is not connected: playing on the system default' };
  }

  // The output list offered: [id, label] pairs, the system default first, then each
  // output but the `default` and `communications` entries (and those without an id,
  // which cannot be chosen), a nameless one as "Output <n>"; the saved output when it
  // is not among them. `nameless`: no output shared its name.
  function deviceOptions(outputs, alerts) {
    var list = outputsOf(outputs);
    var options = [['', 'System default']];
    var n = 0;
    list.forEach(function (d) {
      if (!d.deviceId || d.deviceId === 'default' || d.deviceId === 'communications') return;
      n += 1;
      options.push([d.deviceId, d.label || 'Output ' + n]);
    });
    var saved = alerts && alerts.device_id && alerts.device_id !== 'default' ? alerts.device_id : '';
    if (saved && pickDevice(outputs, alerts).id === '') {
      options.push([saved, (alerts.device_label || saved) + ' (not connected: the system default plays)']);
    }
    var nameless = list.length > 0 && list.every(function (d) { return !d.label; });
    return { options: options, nameless: nameless };
  }

  var AlertSounds = {
    EVENTS: EVENTS, STORED: STORED, SOUNDS: SOUNDS,
    cleanUrl: cleanUrl, normalize: normalize, slotFor: slotFor, hasOwnSound: hasOwnSound, plan: plan, Queue: Queue,
    pickDevice: pickDevice, deviceOptions: deviceOptions
  };

  root.AlertSounds = AlertSounds;
  if (typeof module === 'object' && module.exports) module.exports = AlertSounds;
})(typeof window !== 'undefined' ? window : globalThis);
