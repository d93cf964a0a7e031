// The data of the stream pages' frameless looks: one object per frame from the feed, the
// car the page is about and the values the page already shows. Places, gaps and names come
// from the shared cells and the Relative's own rows, so the looks never disagree with them.
(function (root) {
  'use strict';

  var Cell = root.OmbrikCell || require('../runtime/cells_shared.js');
  var Tokens = root.OmbrikTokens || require('../runtime/colors_shared.js');

  var STREAM = ['hud', 'tv', 'classic', 'minimal'];
  var TIKTOK = ['floating', 'split', 'classic', 'bignum'];
  var STREAM_NAMES = { hud: 'Full-screen HUD', tv: 'TV broadcast', classic: 'Classic', minimal: 'Minimal' };
  var TIKTOK_NAMES = { floating: 'Floating HUD', split: 'Split screen', classic: 'Classic', bignum: 'Big number' };
  var AROUND = 3;
  var TOP = 10;
  var MAX_LAPS = 9999;

  // The Relative at its defaults, but shown in every driving state: the page decides itself
  // when it is shown, and while spectating the rows are the watched car's.
  var REL_SETTINGS = { features: { show_spotting: true, show_garage: true, show_spectating: true } };

  function isObj(v) { return !!v && typeof v === 'object' && !Array.isArray(v); }
  function isNum(v) { return typeof v === 'number' && isFinite(v); }
  function str(v) { return typeof v === 'string' ? v : ''; }
  function carsOf(frame) { return isObj(frame) && Array.isArray(frame.cars) ? frame.cars.filter(isObj) : []; }
  function sessionOf(frame) { return isObj(frame) && isObj(frame.session) ? frame.session : {}; }
  function isQualy(frame) { return /qual/i.test(str(sessionOf(frame).session_type)); }

  function layoutOf(list, value) { return Array.isArray(list) && list.indexOf(value) >= 0 ? value : 'classic'; }

  // The last word that holds a letter, its letters only, first three, upper case.
  var LETTER = /[A-Za-z\u00C0-\u00D6\u00D8-\u00F6\u00F8-\u00FF]/g;
  function short3(name) {
    var words = str(name).split(/\s+/);
    for (var i = words.length - 1; i >= 0; i--) {
      var letters = words[i].match(LETTER);
      if (letters) return letters.join('').slice(0, 3).toUpperCase();
    }
    return '';
  }

  function multiOf(cars) { return Cell.classSlots(cars).length >= 2; }

  function placeOf(car) {
    var cp = Cell.classPlaceOf(car);
    return cp !== null ? cp : Cell.placeOf(car);
  }

  function gapOf(cell) {
    if (isObj(cell)) return { gap: str(cell.text), tone: str(cell.tone) };
    return { gap: str(cell), tone: '' };
  }

  function classFields(row, car, colour) {
    row.classColor = colour.color;
    row.classToken = colour.token;
    row.class_name = str(car.class_name);
    row.multi = true;
    return row;
  }

  // The rows around the car the Relative is about: up to n either side and that car itself.
  function around(frame, theme, n) {
    var Rel = root.RelativeLogic;
    if (!Rel || !isObj(frame)) return [];
    var th = isObj(theme) ? theme : {};
    var view = Rel.compute(frame, REL_SETTINGS, { own: Tokens.own(th), gapMem: {}, decimals: th.time_decimals });
    var rows = view && view.visible !== false && Array.isArray(view.rows) ? view.rows : [];
    var k = isNum(n) ? Math.max(0, Math.floor(n)) : AROUND;
    var at = -1;
    rows.forEach(function (r, i) { if (r.kind === 'me') at = i; });
    if (at < 0) return [];
    var byIdx = {};
    carsOf(frame).forEach(function (c) { byIdx[c.idx] = c; });
    var multi = multiOf(frame.cars);
    return rows.slice(Math.max(0, at - k), at + k + 1).filter(function (r) {
      return (r.kind === 'car' || r.kind === 'me') && byIdx[r.idx];
    }).map(function (r) {
      var car = byIdx[r.idx];
      var me = r.kind === 'me';
      var g = me ? { gap: Cell.secs(0), tone: 'me' } : gapOf(r.cells.gap);
      var name = str(r.cells.name);
      var row = { idx: r.idx, pos: placeOf(car), name: name, short: short3(name), gap: g.gap, tone: g.tone,
        flag: str(r.cells.flag), me: me };
      return multi ? classFields(row, car, { color: str(r.classColor), token: str(r.classToken) }) : row;
    });
  }

  function signed(text) { return !text || /^[+\-\u2212]/.test(text) ? text : '+' + text; }

  // The first n cars by place: in a multiclass field the class places of the car's class.
  function top(frame, car, n, race) {
    var cars = carsOf(frame).filter(function (c) { return c.is_pace_car !== true; });
    var multi = multiOf(cars);
    var key = Cell.classKeyOf(car);
    var at = multi ? Cell.classPlaceOf : Cell.placeOf;
    var list = cars.filter(function (c) { return at(c) !== null && (!multi || Cell.classKeyOf(c) === key); });
    list.sort(function (a, b) { return at(a) - at(b) || a.idx - b.idx; });
    var mode = race ? 'race' : sessionOf(frame).order === 'best_lap' ? 'pq' : '';
    var slots = Cell.classSlots(cars);
    var own = isObj(car) ? car.idx : null;
    return list.slice(0, isNum(n) ? Math.max(0, n) : TOP).map(function (c) {
      var pos = at(c);
      var first = pos === 1;
      var lead = str(Cell.leaderGapCell(c, mode, multi));
      var gap = first || lead === 'Leader' ? '' : lead;
      var name = Cell.displayName(c.name, c.number);
      var row = { idx: c.idx, pos: pos, name: name, short: short3(name), gap: gap, tone: c.idx === own ? 'me' : '',
        flag: Cell.flagCode(c.country), me: c.idx === own,
        interval: first ? '' : signed(race ? str(Cell.intervalCell(c, multi)) : gap) };
      return multi ? classFields(row, c, slotColour(c, slots)) : row;
    });
  }

  function slotColour(car, slots) {
    var key = Cell.classKeyOf(car);
    var slot = null;
    slots.forEach(function (s) { if (s.key === key) slot = s.slot; });
    var hex = /^#([0-9a-f]{3}|[0-9a-f]{6})$/i.test(str(car.class_color).trim()) ? car.class_color.trim() : '';
    return { color: hex, token: slot !== null ? Tokens.slotToken(slot) : '' };
  }

  function lapText(car, frame) {
    if (!isNum(car.lap)) return '';
    var total = sessionOf(frame).laps_total;
    return String(car.lap) + (isNum(total) && total >= 1 && total <= MAX_LAPS ? ' / ' + total : '');
  }

  function meOf(frame, car, x) {
    var cars = carsOf(frame);
    var cp = Cell.classPlaceOf(car);
    var of = cp !== null ? Cell.classCount(cars, car.class_id) : 0;
    var overall = Cell.placeOf(car);
    var pos = cp !== null ? 'P' + cp : overall !== null ? 'P' + overall : '';
    var slot = null;
    Cell.classSlots(cars).forEach(function (s) { if (s.key === Cell.classKeyOf(car)) slot = s.slot; });
    var num = Cell.plain(car.number);
    return {
      pos: pos, of: of ? String(of) : '',
      posText: str(x.posText) || (cp !== null ? pos + ' / ' + of : pos),
      name: Cell.displayName(car.name, car.number), flag: Cell.flagCode(car.country), cls: str(car.class_name),
      clsTok: str(x.clsTok) || (slot !== null ? Tokens.slotToken(slot) : 'cls_1'),
      num: num ? '#' + num : '', team: str(car.team_name)
    };
  }

  function labelOf(frame, x) {
    if (typeof x.label === 'string') return x.label;
    if ((isObj(x.cam) && x.cam.spectate === true) || (isObj(frame) && frame.player_mode === 'spectating')) return 'SPECTATING';
    return isQualy(frame) ? 'QUALY' : '';
  }

  // extra: the page's own values: live, handle, title, cam {name, flag, spectate}, pill,
  // posText, clsTok, lap, flag, fuel, last, ir {text, dir}, label, theme.
  function build(frame, car, extra) {
    var x = isObj(extra) ? extra : {};
    var cam = isObj(x.cam) ? x.cam : {};
    var live = x.live === true && isObj(car);
    var out = {
      live: live, handle: str(x.handle), title: str(x.title),
      cam: { name: str(cam.name), flag: Cell.flagCode(cam.flag), spectate: cam.spectate === true },
      pill: str(x.pill) || (x.live === true ? 'LIVE' : 'WAITING')
    };
    if (!live) return out;
    var qualy = isQualy(frame);
    var rel = around(frame, x.theme, AROUND);
    var at = -1;
    rel.forEach(function (r, i) { if (r.me) at = i; });
    out.me = meOf(frame, car, x);
    out.lap = str(x.lap) || lapText(car, frame);
    out.flag = x.flag === undefined ? null : x.flag;
    out.fuel = str(x.fuel);
    out.last = str(x.last) || Cell.lapTime(car.last_lap_s);
    out.ir = isObj(x.ir) ? { text: str(x.ir.text), dir: str(x.ir.dir) } : null;
    out.label = labelOf(frame, x);
    out.rel = rel;
    out.you = at >= 0 ? rel[at] : null;
    out.ahead = !qualy && at > 0 ? rel[at - 1] : null;
    out.behind = !qualy && at >= 0 && at + 1 < rel.length ? rel[at + 1] : null;
    out.top = top(frame, car, TOP, isRace(frame));
    return out;
  }

  function isRace(frame) {
    var Rel = root.RelativeLogic;
    return Rel ? Rel.sessionKind(frame) === 'race' : /race/i.test(str(sessionOf(frame).session_type));
  }

  var OmbrikPresets = {
    build: build, around: around, top: top, short3: short3, layoutOf: layoutOf,
    STREAM: STREAM, TIKTOK: TIKTOK, STREAM_NAMES: STREAM_NAMES, TIKTOK_NAMES: TIKTOK_NAMES, TOP: TOP
  };

  root.OmbrikPresets = OmbrikPresets;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikPresets;
})(typeof window !== 'undefined' ? window : globalThis);
