// The one list of overlays that have a settings page, the tabs of the control window
// (Home, the overlays, Streaming, and Ask the Engineer while its switch is on) and each
// overlay page's OBS browser-source address and size.
(function (root) {
  'use strict';

  function tab(name, title) { return { name: name, title: title, page: name + '_settings.html' }; }

  // Build order: the remembered tab and the keyboard cycle follow it; only the display
  // order is sorted by label.
  var OVERLAYS = [
    tab('relative', 'Relative'), tab('standings', 'Standings'), tab('fuel', 'Fuel'), tab('flag', 'Flag'),
    tab('tiktok', 'TikTok Stream'), tab('chat', 'Multi Chat'), tab('stream_overlays', 'Stream Overlays'),
    tab('delta', 'Delta'), tab('battle', 'Battle Card'), tab('wind', 'Wind'), tab('trackmap', 'Track Map'),
    tab('telemetry', 'Telemetry'), tab('datablocks', 'Data Blocks'), tab('pitlimiter', 'Pit Limiter'),
    tab('incidents', 'Incident tracker'), tab('rejoin', 'Track Rejoin'), tab('blindspot', 'Blind Spot'),
    tab('abs', 'ABS'), tab('pitdash', 'Pit Dash'), tab('trackstatus', 'Track Status'), tab('radio', "Who's Talking"),
    tab('gforce', 'G-Force'), tab('heartrate', 'Heart Rate')
  ];
  var HOME = { name: 'home', title: 'Home', page: 'index.html' };
  var STREAMING = tab('streaming', 'Streaming');
  var ASK = tab('ask_engineer', 'Ask the Engineer');

  var TAB_KEY = 'ombrik.settings.tab';
  var DEFAULT_PORT = 8775;

  function obs(page, w, h, desc, extras) { return { page: page, w: w, h: h, desc: desc, extras: extras || [] }; }

  // Data Blocks and the Incident tracker are for the driver only: no OBS page.
  var OBS = {
    relative: obs('relative.html', 780, 420, 'The cars around you on track, with gaps.'),
    standings: obs('standings.html', 780, 520, 'The session standings, by class.'),
    fuel: obs('fuel.html', 480, 220, 'Fuel left, per lap and the pit window.'),
    flag: obs('flag.html', 300, 260, 'The current flag.'),
    tiktok: obs('tiktok.html', 1080, 1920, 'The vertical 1080 x 1920 frame for TikTok.'),
    chat: obs('chat.html', 420, 600, 'Twitch, YouTube and TikTok chat in one list.',
      [{ id: 'vertical', title: 'Multi Chat (vertical)', query: '?layout=vertical', w: 1080, h: 1920 }]),
    stream_overlays: obs('stream_overlays.html', 1920, 1080, 'The horizontal stream frame (gameplay and camera windows).'),
    delta: obs('delta.html', 640, 110, 'The live lap delta bar.'),
    battle: obs('battle.html', 320, 90, 'The nearest car in a battle, only while it is close.'),
    wind: obs('wind.html', 380, 220, 'Wind direction and speed on your car.'),
    trackmap: obs('trackmap.html', 360, 320, 'The track with every car on it, your car on top.'),
    telemetry: obs('telemetry.html', 560, 340, 'Your lap against a reference lap (Brake Coach, Track Pulse, Ghost Ribbon).'),
    pitlimiter: obs('pitlimiter.html', 440, 200,
      'The pit limiter, your speed against the pit limit, the stall countdown, BRAKE and GO.'),
    rejoin: obs('rejoin.html', 560, 90, 'A car stopped or off track ahead; Yield or Rejoin when you are off.'),
    blindspot: obs('blindspot.html', 1520, 840, 'A pill on each side where the car beside you is.'),
    abs: obs('abs.html', 140, 70, 'The ABS label: yellow while ABS is working under braking.'),
    pitdash: obs('pitdash.html', 360, 130,
      "The Pit Dash bar: your car's controls, the pit menu and timing (read only on the stream)."),
    trackstatus: obs('trackstatus.html', 420, 420,
      'Track Status: the wet / dry state of the track, the trend, rain and the EST. sector hints'),
    radio: obs('radio.html', 360, 260, 'Who is on the radio right now and who spoke last'),
    gforce: obs('gforce.html', 480, 280, "Your car's G: the plot, the trail, total / lat / long and the peaks"),
    heartrate: obs('heartrate.html', 280, 80, 'Your heart rate from Pulsoid: the strip or the pill')
  };

  // The core's port as a number or a text of digits; anything else (or out of range)
  // gives the default, so every address keeps the 1 to 5 digits the OBS opener accepts.
  function portOf(port) {
    var n = typeof port === 'number' ? port : (typeof port === 'string' && /^\d{1,5}$/.test(port) ? Number(port) : NaN);
    return n === Math.floor(n) && n >= 1 && n <= 65535 ? n : DEFAULT_PORT;
  }

  // One row per OBS address, in the overlays' build order, extras right after their overlay.
  function obsRows(port) {
    var base = 'http://127.0.0.1:' + portOf(port) + '/';
    var out = [];
    OVERLAYS.forEach(function (o) {
      var e = OBS[o.name];
      if (!e) return;
      out.push({ name: o.name, id: o.name, title: o.title, desc: e.desc, url: base + e.page, w: e.w, h: e.h });
      e.extras.forEach(function (x) {
        out.push({ name: o.name, id: o.name + '-' + x.id, title: x.title, desc: e.desc, url: base + e.page + x.query, w: x.w, h: x.h });
      });
    });
    return out;
  }

  // The full tab list in build order; Ask the Engineer (before Streaming) only while the
  // shell lists it.
  function tabs(ask) {
    return [HOME].concat(OVERLAYS, ask ? [ASK] : [], [STREAMING]);
  }

  function indexOf(list, name) {
    for (var i = 0; i < list.length; i++) if (list[i].name === name) return i;
    return -1;
  }

  // The remembered overlay tab, or null; a name that is no tab is ignored.
  function lastTab(storage) {
    var name = null;
    try {
      var s = storage || root.localStorage;
      name = s ? s.getItem(TAB_KEY) : null;
    } catch (e) {
      return null;
    }
    return typeof name === 'string' && name !== HOME.name && indexOf(tabs(true), name) >= 0 ? name : null;
  }

  // The tab Ctrl+Tab (dir 1) or Ctrl+Shift+Tab (dir -1) goes to, in build order, wrapping.
  // `opts`: ask (the Ask the Engineer tab is shown), remembered (Ctrl+Tab on Home goes there).
  function cycle(current, dir, opts) {
    var o = opts || {};
    var list = tabs(!!o.ask);
    var at = indexOf(list, current);
    if (at < 0) at = 0;
    var step = dir < 0 ? -1 : 1;
    if (at === 0 && step > 0 && typeof o.remembered === 'string' && o.remembered !== HOME.name &&
        indexOf(list, o.remembered) > 0) {
      return o.remembered;
    }
    return list[(at + step + list.length) % list.length].name;
  }

  // Display order: Home first, the rest A to Z by the shown label in the page's language
  // (base letters, numbers by value); equal labels keep build order.
  function displayOrder(list, label, lang) {
    var collator;
    try {
      collator = new Intl.Collator(lang || undefined, { sensitivity: 'base', numeric: true });
    } catch (e) {
      collator = new Intl.Collator(undefined, { sensitivity: 'base', numeric: true });
    }
    var rest = [];
    list.forEach(function (t, i) {
      if (t.name !== HOME.name) rest.push({ tab: t, at: i, label: String(label(t)) });
    });
    rest.sort(function (a, b) { return collator.compare(a.label, b.label) || a.at - b.at; });
    var home = list.filter(function (t) { return t.name === HOME.name; });
    return home.concat(rest.map(function (r) { return r.tab; }));
  }

  var OmbrikTabs = {
    OVERLAYS: OVERLAYS, HOME: HOME, STREAMING: STREAMING, ASK: ASK, OBS: OBS, TAB_KEY: TAB_KEY,
    obsRows: obsRows, tabs: tabs, lastTab: lastTab, cycle: cycle, displayOrder: displayOrder
  };

  root.OmbrikTabs = OmbrikTabs;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikTabs;
})(typeof window !== 'undefined' ? window : globalThis);
