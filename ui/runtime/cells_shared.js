// One way to turn a car's values into what a table column draws (text, chip or pill),
// the laps to go that several overlays share, and the small trackers that live
// across frames in one overlay window (the pulse clock among them).
(function (root) {
  'use strict';

  // The settings engine knows which session types are races (heats and features too);
  // looked up on use so this module loads on its own.
  function registry() {
    return root.OmbrikRegistry || require('./registry_shared.js');
  }

  const MINUS = '\u2212';
  const DASH_TEXT = '\u2013';

  let DEC = 1;
  function setDecimals(d) {
    DEC = d === 2 || d === 3 ? d : 1;
  }
  const decimals = () => DEC;

  const DELTA_EVEN_S = 0.05;
  const BATTLE_OFF_EXTRA = 0.05;
  const BATTLE_SPEEDS = Object.freeze({ slow: 1500, normal: 1200, fast: 1000 });
  const STATUS_HOLD_MS = 1500;
  const UNLIMITED_LAPS = 10000;
  const UNLIMITED_S = 500000;
  const EPS = 1e-6;
  const POSSIBLE_S = 3.0;

  const PILL_TAGS = Object.freeze({
    pit_since: 'S', incidents: 'INC', pit_stops: 'STOPS', lap_delta: '\u0394', lap_delta_3: '3\u0394', pit_box: 'BOX',
    push_pass: 'P2P', joker: 'JKR', irating: '', license: '', status: '', pit_lap: '', pit_time: '', pos_gain: '', tyre: '',
  });
  const PILL_DEFAULT = Object.freeze(['irating', 'license', 'tyre', 'status', 'pit_since', 'pit_lap', 'pit_time', 'pos_gain', 'incidents', 'lap_delta_3']);

  const COMBOS = Object.freeze([
    Object.freeze({ id: 'pos_num', switch: 'combine_pos_num', parts: Object.freeze(['pos', 'num']), also: Object.freeze([]) }),
    Object.freeze({ id: 'lic_ir', switch: 'combine_lic_ir', parts: Object.freeze(['license', 'irating']), also: Object.freeze([]) }),
    Object.freeze({ id: 'pit', switch: 'combine_pit', parts: Object.freeze(['pit_lap', 'pit_time']), also: Object.freeze(['pit_box']) }),
  ]);
  const COMBO_FEATURES = Object.freeze([
    {
      id: 'combine_pos_num', group: 'display', name: 'Position and car number in one cell', default: true, needs: 'none',
      description: 'Position and Car number are drawn as one cell (when both columns are on). Off: two separate columns.',
    },
    {
      id: 'combine_lic_ir', group: 'display', name: 'License and iRating as one badge', default: true, needs: 'none',
      description: 'License and iRating are drawn as one badge: the license in its color, then the iRating (when both columns are on and both are Pill style). Off: two separate columns.',
    },
    {
      id: 'combine_pit', group: 'display', name: 'All pit info in one pit cell', default: true, needs: 'none',
      description: 'Pit lap, Pit time and Pit box time are drawn as one pit cell that is always there: a dash before the first stop, then the lap and the time of the last stop (counting up while the car is in the pits) and the time in the box. While the car is on pit road the cell starts with the PIT marker (the Status column then only shows OUT, TOW and DQ). Needs Pit lap and Pit time on, both Pill style; Pit box joins when it is on. Off: the separate columns, as before.',
    },
  ].map((f) => Object.freeze(f)));

  const WETNESS = Object.freeze({
    1: 'Dry', 2: 'Mostly dry', 3: 'Very lightly wet', 4: 'Lightly wet', 5: 'Moderately wet', 6: 'Very wet', 7: 'Extremely wet',
  });
  const SKIES = Object.freeze(['Clear', 'Partly cloudy', 'Mostly cloudy', 'Overcast']);
  const COMPASS = Object.freeze(['N', 'NE', 'E', 'SE', 'S', 'SW', 'W', 'NW']);

  const condition = (id, name, on, fields, label, description) => Object.freeze({
    id, group: 'header', name, default: on, sessions: true,
    needs: 'core feed, optional field: ' + fields.map((f) => 'session.' + f).join(', '),
    fields: Object.freeze(fields), label, description,
  });
  const CONDITION_FEATURES = Object.freeze([
    condition('hdr_wet', 'Track wetness', true, ['track_wetness', 'declared_wet'], 'Surface',
      'How wet the track is, in iRacing\'s words: Dry, Mostly dry, Very lightly wet, Lightly wet, Moderately wet, Very wet, Extremely wet. "Declared wet" is added when the session is declared wet.'),
    condition('hdr_rain', 'Rain', false, ['precip_pct'], 'Rain', 'How hard it is raining, in percent (0 % = no rain).'),
    condition('hdr_air', 'Air temperature', false, ['air_temp_c'], 'Air', 'Air temperature in your units (shared setting).'),
    condition('hdr_humidity', 'Humidity', false, ['humidity_pct'], 'Humidity', 'Relative humidity in percent.'),
    condition('hdr_wind', 'Wind', false, ['wind_ms', 'wind_dir_deg'], 'Wind',
      'Wind speed (km/h, or mph with imperial units) and the compass direction it comes from.'),
    condition('hdr_sky', 'Sky', false, ['skies'], 'Sky', 'The sky: Clear, Partly cloudy, Mostly cloudy or Overcast.'),
  ]);

  const DASH = Object.freeze(['pit', 'pit_lap', 'pit_time', 'pit_since', 'tyre', 'license', 'irating', 'lic_ir', 'pos_gain',
    'ir_change', 'pit_stops', 'pit_box', 'incidents', 'avg_five', 'avg_ten', 'lap_delta_3']);
  const QUALI_DASH = Object.freeze(['last_lap', 'best_lap', 'gap_leader', 'interval']);

  const COMPOUNDS = Object.freeze({ soft: 'tyre_soft', medium: 'tyre_medium', hard: 'tyre_hard', wet: 'tyre_wet', dry: 'tyre_dry' });
  const COMPOUND_LETTERS = Object.freeze({ soft: 'S', medium: 'M', hard: 'H', wet: 'W', dry: 'D' });
  const TYRE_ALIAS = Object.freeze({
    slick: 'dry', slicks: 'dry', dry_tire: 'dry', dry_tyre: 'dry', dry_tires: 'dry', dry_tyres: 'dry',
    wet_tire: 'wet', wet_tyre: 'wet', rain: 'wet',
  });

  const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
  const has = (o, k) => o !== null && o !== undefined && Object.prototype.hasOwnProperty.call(o, k);
  const present = (v) => v !== undefined && v !== null && v !== '';
  // A feed value drawn as text: a text as it is, a finite number as its digits; any
  // other type the feed may send is no value (never "[object Object]" or "NaN").
  const plain = (v) => (typeof v === 'string' ? v : isNum(v) ? String(v) : '');
  const pitLane = (car) => car.pit_status === 'pit_road' || car.pit_status === 'pit_stall';

  // ---- numbers and times ----

  // To nearest on the absolute value (plus a hair, so 0.05 at one decimal is 0.1); never -0.
  function round(v, d) {
    const k = Math.pow(10, d);
    return (Math.sign(v) * Math.round((Math.abs(v) + 1e-9) * k)) / k || 0;
  }

  function secs(v) {
    if (!isNum(v)) return '';
    const r = round(v, DEC);
    return (r < 0 ? MINUS : '') + Math.abs(r).toFixed(DEC);
  }

  function signed1(d) {
    if (!isNum(d)) return '';
    const r = round(d, DEC);
    return (r > 0 ? '+' : r < 0 ? MINUS : '') + Math.abs(r).toFixed(DEC);
  }

  function gained(n) {
    if (!isNum(n)) return '';
    const r = Math.round(n) || 0;
    return r > 0 ? '+' + r : r < 0 ? MINUS + -r : '0';
  }

  function lapTime(s) {
    if (!isNum(s) || s <= 0) return '';
    const t = round(s, DEC);
    let min = Math.floor(t / 60 + 1e-9);
    let sec = round(t - 60 * min, DEC);
    if (sec >= 60) {
      min += 1;
      sec = round(sec - 60, DEC);
    }
    if (min === 0) return sec.toFixed(DEC);
    return min + ':' + (sec < 10 ? '0' : '') + sec.toFixed(DEC);
  }

  // ---- places, classes and small formatters ----

  const placeOf = (car) => (car && isNum(car.position) && car.position > 0 ? car.position : null);
  const classPlaceOf = (car) => (car && isNum(car.class_position) && car.class_position > 0 ? car.class_position : null);
  const classCount = (cars, classId) => (Array.isArray(cars) ? cars : []).filter(
    (c) => c && c.is_pace_car !== true && c.class_id === classId && classPlaceOf(c) !== null).length;

  function classKeyOf(car) {
    if (!car) return '';
    if (plain(car.class_id)) return 'id:' + plain(car.class_id);
    if (plain(car.class_name)) return 'name:' + plain(car.class_name);
    return '';
  }

  function parseHex(hex) {
    if (typeof hex !== 'string') return null;
    let m = /^#([0-9a-f]{6})$/i.exec(hex.trim());
    if (!m) {
      const s = /^#([0-9a-f]{3})$/i.exec(hex.trim());
      if (!s) return null;
      m = [null, s[1].split('').map((c) => c + c).join('')];
    }
    const n = parseInt(m[1], 16);
    return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }

  const numericId = (id) => (isNum(id) ? id : typeof id === 'string' && /^-?\d+(\.\d+)?$/.test(id.trim()) ? Number(id) : null);

  function classSlots(cars) {
    const byKey = new Map();
    for (const car of Array.isArray(cars) ? cars : []) {
      if (!car || car.is_pace_car === true || car.pit_status === 'out') continue;
      const key = classKeyOf(car);
      if (!key) continue;
      let cls = byKey.get(key);
      if (!cls) {
        cls = { key, id: plain(car.class_id) ? car.class_id : null, name: '', color: '', speed: null };
        byKey.set(key, cls);
      }
      if (!cls.name && typeof car.class_name === 'string' && car.class_name) cls.name = car.class_name;
      if (!cls.color && parseHex(car.class_color)) cls.color = car.class_color;
      if (isNum(car.ref_lap_s) && car.ref_lap_s > 0 && (cls.speed === null || car.ref_lap_s < cls.speed)) cls.speed = car.ref_lap_s;
    }
    const list = Array.from(byKey.values());
    list.sort((a, b) => {
      if (a.speed !== b.speed) {
        if (a.speed === null) return 1;
        if (b.speed === null) return -1;
        return a.speed - b.speed;
      }
      const ia = numericId(a.id);
      const ib = numericId(b.id);
      if (ia !== ib) {
        if (ia === null) return 1;
        if (ib === null) return -1;
        return ia - ib;
      }
      return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
    });
    return list.map((c, i) => ({ key: c.key, slot: i + 1, id: c.id, name: c.name, color: c.color }));
  }

  function tintFallback(classHex, hasToken) {
    const rgb = parseHex(classHex);
    if (!rgb) return hasToken ? '' : 'var(--c-accent)';
    // The sim sends white for the only class: a grey has no hue to tint with.
    if (Math.max.apply(null, rgb) - Math.min.apply(null, rgb) < 32) return 'var(--c-accent)';
    return '';
  }

  function displayName(name, number) {
    const s = plain(name).replace(/\u0000/g, '').trim();
    if (!s) return '';
    if (/^[?\uFFFD\s]+$/.test(s)) return plain(number).trim() ? 'Car #' + plain(number).trim() : '';
    return s.replace(/\uFFFD/g, '').trim();
  }

  function kfmt(n) {
    if (!isNum(n)) return '';
    if (n >= 1000) return round(n / 1000, 1).toFixed(1) + 'k';
    return String(Math.round(n) || 0);
  }

  function textOn(hex) {
    const rgb = parseHex(hex);
    if (!rgb) return '';
    const lin = rgb.map((c) => {
      const v = c / 255;
      return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
    });
    const l = 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
    return l > 0.179 ? 'num_text_dark' : 'num_text_light';
  }

  // The same key as the shell's logo lookup: per code point, ASCII letters and digits
  // kept (two letters outside ASCII lower-case onto kept ones), runs of anything else
  // between kept characters become one "_".
  function logoKey(make) {
    if (typeof make !== 'string') return '';
    let out = '';
    let gap = false;
    for (const ch of make) {
      let c = ch;
      if (c === '\u0130') c = 'i';
      else if (c === '\u212A') c = 'k';
      else if (c >= 'A' && c <= 'Z') c = c.toLowerCase();
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
        gap = out.length > 0;
        continue;
      }
      if (gap) out += '_';
      gap = false;
      out += c;
    }
    return out.slice(0, 40).replace(/_+$/, '');
  }

  function logoMark(make) {
    if (typeof make !== 'string' || !make) return '';
    const low = make.toLowerCase();
    let h = 0;
    for (let i = 0; i < low.length; i++) h = (h * 31 + low.charCodeAt(i)) % 3;
    return ['badge', 'ring', 'diamond'][h];
  }

  const flagCode = (country) => (typeof country === 'string' && /^[a-z]{2}(-[a-z]{3})?$/.test(country) ? country : '');

  // ---- gaps and intervals (the core's values) ----

  const lapsText = (n) => '+' + Math.round(n) + ' L';

  function gapLeader(car) {
    if (!car) return null;
    if (isNum(car.laps_down) && car.laps_down >= 1) return lapsText(car.laps_down);
    if (isNum(car.gap_to_leader_s) && car.gap_to_leader_s > 0) return secs(car.gap_to_leader_s);
    return null;
  }

  function intervalOf(car, byClass) {
    if (!car) return null;
    const laps = byClass ? car.live_class_interval_laps : car.live_interval_laps;
    const s = byClass ? car.live_class_interval_s : car.live_interval_s;
    if (isNum(laps) && laps >= 1) return { laps: Math.round(laps) };
    if (isNum(s) && s >= 0) return { s };
    return null;
  }

  function intervalCell(car, byClass) {
    const v = intervalOf(car, byClass);
    if (!v) return null;
    return v.laps !== undefined ? lapsText(v.laps) : secs(v.s);
  }

  function leaderGapCell(car, mode, byClass) {
    if (!car) return null;
    const live = isNum(car.live_position);
    if (mode === 'pq' && live) {
      return isNum(car.live_gap_to_class_leader_s) && car.live_gap_to_class_leader_s > 0 ? secs(car.live_gap_to_class_leader_s) : null;
    }
    if (mode === 'race' && live) {
      const place = byClass ? (isNum(car.live_class_position) ? car.live_class_position : car.class_position) : car.live_position;
      if (place === 1) return 'Leader';
      const down = byClass ? car.live_class_laps_down : car.laps_down;
      if (isNum(down) && down >= 1) return lapsText(down);
      const gap = byClass ? car.live_gap_to_class_leader_s : car.live_gap_to_leader_s;
      return isNum(gap) && gap > 0 ? secs(gap) : null;
    }
    return gapLeader(car);
  }

  // ---- laps to go ----

  const validLaps = (n) => isNum(n) && n > 0 && n < UNLIMITED_LAPS;
  const validTime = (s) => isNum(s) && s >= 0 && s < UNLIMITED_S;

  // r: {lapsTotal, timeLeft, progress, lapS, leaderProgress, leaderLapS, leaderIsMe}.
  // The answer: {dist (laps to the flag), line, timeLeft, timed, extra: null or {state, plan}}.
  function raceLeft(r) {
    if (!r || !isNum(r.progress) || r.progress < 0) return null;
    const p = r.progress;
    const lapS = isNum(r.lapS) && r.lapS > 0 ? r.lapS : null;
    const lp = r.leaderProgress;
    const leadS = r.leaderLapS;
    const leaderMe = r.leaderIsMe === true || !isNum(lp) || lp < 0 || !isNum(leadS) || leadS <= 0;
    // The sim's "unlimited" laps or time are no distance to the flag.
    if (validLaps(r.lapsTotal)) {
      const total = r.lapsTotal;
      let line = total;
      if (!leaderMe && lapS !== null) {
        const leaderNeeds = (total - lp) * leadS;
        line = Math.min(total, Math.floor(p + leaderNeeds / lapS - EPS) + 1);
      }
      line = Math.max(line, Math.floor(p) + 1);
      const dist = Math.max(0, line - p);
      return { dist, line, timeLeft: lapS !== null ? dist * lapS : null, timed: false, extra: null };
    }
    if (validTime(r.timeLeft) && lapS !== null) {
      const left = r.timeLeft;
      const base = Math.floor(p + left / lapS) + 1;
      let extra = null;
      if (!leaderMe) {
        const nLead = Math.floor(lp + left / leadS) + 1;
        const slack = (nLead - lp) * leadS - (base - p) * lapS;
        const state = slack >= POSSIBLE_S ? 'yes' : slack > -POSSIBLE_S ? 'possible' : 'no';
        extra = { state, plan: state === 'no' ? 0 : 1 };
      }
      const line = base + (extra ? extra.plan : 0);
      const dist = Math.max(0, line - p);
      return { dist, line, timeLeft: left > 0 ? left : dist * lapS, timed: true, extra };
    }
    return null;
  }

  function sessionLeft(session, fuel) {
    const s = session || {};
    const f = fuel || {};
    const laps = validLaps(s.laps_total) ? s.laps_total : null;
    const time = validTime(s.time_remaining_s) ? s.time_remaining_s : null;
    if (laps === null && time === null) return null;
    return raceLeft({
      lapsTotal: time === null ? laps : null,
      timeLeft: time,
      progress: isNum(f.my_progress) ? f.my_progress : 0,
      lapS: f.my_lap_s,
      leaderIsMe: true,
    });
  }

  function toGo(frame) {
    if (!frame || !frame.fuel || typeof frame.fuel !== 'object') return null;
    const session = frame.session || {};
    if (session.state === 'checkered' || session.state === 'cooldown') return null;
    const type = typeof session.session_type === 'string' ? session.session_type.trim() : '';
    const race = !type || registry().sessionKind(frame) === 'race';
    if (!race) return sessionLeft(session, frame.fuel);
    const f = frame.fuel;
    return raceLeft({
      lapsTotal: session.laps_total,
      timeLeft: session.time_remaining_s,
      progress: f.my_progress,
      lapS: f.my_lap_s,
      leaderProgress: f.leader_progress,
      leaderLapS: f.leader_lap_s,
      leaderIsMe: f.leader_is_me,
    });
  }

  const laps1 = (v) => (isNum(v) ? (Math.floor(v * 10 + 1e-6) / 10).toFixed(1) : '');

  function toGoText(frame) {
    const t = toGo(frame);
    return t ? laps1(t.dist) : null;
  }

  // ---- chips and deltas ----

  function irCell(car, withChange) {
    if (!car || !isNum(car.irating)) return null;
    let change = null;
    if (withChange && isNum(car.irating_change)) {
      const n = Math.round(car.irating_change);
      if (n !== 0) change = { dir: n > 0 ? 'up' : 'down', text: (n > 0 ? '+' : '-') + Math.abs(n) };
    }
    return { text: kfmt(car.irating), change };
  }

  function irChangeCell(car) {
    if (!car || !isNum(car.irating_change)) return null;
    const n = Math.round(car.irating_change) || 0;
    if (n > 0) return { text: '+' + n, tone: 'gained' };
    if (n < 0) return { text: '-' + -n, tone: 'lost' };
    return { text: '0', tone: 'even' };
  }

  function licCell(car) {
    if (!car || typeof car.license !== 'string') return null;
    const given = car.license.trim();
    if (!given) return null;
    const up = given.toUpperCase();
    const m = /^(PWC|WC|PRO|P|R|D|C|B|A)(?![A-Z])/.exec(up);
    let cls = '';
    if (m) cls = m[1] === 'PWC' || m[1] === 'WC' ? 'wc' : m[1] === 'PRO' || m[1] === 'P' ? 'pro' : m[1].toLowerCase();
    if (isNum(car.safety_rating) && car.safety_rating >= 0) {
      const head = cls.length === 1 ? up[0] : given.split(/\s+/)[0];
      return { text: head + ' ' + round(car.safety_rating, 2).toFixed(2), cls };
    }
    return { text: given, cls };
  }

  function deltaAt(theirs, mine, minusGains, dec) {
    if (!isNum(theirs) || !isNum(mine) || theirs <= 0 || mine <= 0) return null;
    const gain = theirs - mine;
    const delta = round(gain, 3);
    if (Math.abs(gain) <= DELTA_EVEN_S + 1e-9) return { text: Math.abs(round(gain, dec)).toFixed(dec), tone: 'even', delta };
    const sign = gain > 0 !== !!minusGains ? '+' : MINUS;
    return { text: sign + Math.abs(round(gain, dec)).toFixed(dec), tone: gain > 0 ? 'faster' : 'slower', delta };
  }

  const deltaCell = (theirLap, myLap, minusGains) => deltaAt(theirLap, myLap, minusGains, DEC);

  function delta3Cell(car, me, minusGains) {
    if (!car || !Array.isArray(car.lap_delta_3) || !me) return null;
    const slots = [0, 1, 2].map((i) => {
      const d = car.lap_delta_3[i];
      if (isNum(d) && Math.abs(d) < 600) return deltaAt(100 + d, 100, minusGains, 1);
      return { text: DASH_TEXT, tone: 'none', delta: null };
    });
    return { slots, text: slots.map((s) => s.text).join(' ') };
  }

  function posGainCell(car, multi, live) {
    if (!car) return null;
    const start = multi ? car.start_class_position : car.start_position;
    const official = multi ? car.class_position : car.position;
    const liveNow = multi ? car.live_class_position : car.live_position;
    const now = live && isNum(liveNow) && liveNow > 0 ? liveNow : official;
    if (!isNum(start) || start <= 0 || !isNum(now) || now <= 0) return null;
    const n = Math.round(start - now);
    if (n > 0) return { text: '\u25B2' + n, tone: 'gained' };
    if (n < 0) return { text: '\u25BC' + -n, tone: 'lost' };
    return { text: DASH_TEXT, tone: 'even' };
  }

  function pitLapCell(car) {
    if (!car || !isNum(car.pit_lap) || car.pit_lap < 1) return null;
    return { text: 'L' + Math.round(car.pit_lap), live: pitLane(car) };
  }

  function pitTimeCell(car) {
    if (!car) return null;
    if (pitLane(car) && isNum(car.pit_time_s) && car.pit_time_s >= 0) return { text: secs(car.pit_time_s), live: true };
    if (isNum(car.last_pit_time_s) && car.last_pit_time_s > 0) return { text: secs(car.last_pit_time_s), live: false };
    return null;
  }

  function isOutLap(car) {
    if (!car || car.pit_status !== 'track') return false;
    if (typeof car.out_lap === 'boolean') return car.out_lap;
    return isNum(car.pit_stops) && car.pit_stops >= 1 && car.laps_since_pit === 0;
  }

  function tyreCell(car) {
    if (!car || typeof car.tyre_compound !== 'string') return null;
    const name = car.tyre_compound.trim();
    let c = name.toLowerCase().replace(/[\s-]/g, '_');
    if (has(TYRE_ALIAS, c)) c = TYRE_ALIAS[c];
    const laps = isNum(car.tyre_laps) && car.tyre_laps >= 0 ? Math.round(car.tyre_laps) : null;
    if (has(COMPOUNDS, c)) return { c, letter: COMPOUND_LETTERS[c], laps };
    const first = /[a-z0-9]/i.exec(name);
    if (!first) return null;
    return { c: 'other', name, letter: first[0].toUpperCase(), token: 'dim', laps };
  }

  const tyreTok = (v) => (v ? v.token || 'tyre_' + v.c : '');

  function stintCell(car) {
    if (!car || car.pit_status === 'out') return null;
    const stops = isNum(car.pit_stops) && car.pit_stops >= 0 ? car.pit_stops : 0;
    let laps = null;
    if (isNum(car.stint_laps) && car.stint_laps >= 0) laps = car.stint_laps;
    else if (isNum(car.laps_since_pit) && car.laps_since_pit >= 0) laps = car.laps_since_pit;
    else if (stops < 1 && isNum(car.completed_laps)) laps = car.completed_laps;
    if (!isNum(laps) || laps < 0) return null;
    laps = Math.round(laps);
    const stint = isNum(car.stint) && car.stint >= 1 ? Math.round(car.stint) : Math.round(stops) + 1;
    return { text: String(laps), laps, stint };
  }

  // ---- column styles, pills and combined cells ----

  function columnStyle(st, col) {
    if (!has(PILL_TAGS, col)) return 'plain';
    const saved = st && st.col_styles ? st.col_styles[col] : undefined;
    if (saved === 'pill' || saved === 'plain') return saved;
    return PILL_DEFAULT.includes(col) ? 'pill' : 'plain';
  }

  const emptyValue = (v) => v === null || v === undefined || v === '';

  function pillOf(col, v) {
    if (emptyValue(v)) return { tag: col === 'pit_since' ? 'S' : PILL_TAGS[col] || '', text: DASH_TEXT, empty: true };
    const tag = PILL_TAGS[col] || '';
    const text = typeof v === 'object' ? v.text : String(v);
    if (col === 'tyre') {
      return { tag: v.letter, tagTok: tyreTok(v), text: isNum(v.laps) ? v.laps + 'L' : DASH_TEXT, empty: false };
    }
    if (col === 'pit_since') return { tag: 'S' + v.stint, text: v.laps >= 1 ? v.laps + 'L' : DASH_TEXT, empty: false };
    if (col === 'license' && v.cls) {
      return { tag, text, empty: false, fill: 'lic_' + v.cls, textTok: 'lic_' + v.cls + '_text' };
    }
    const out = { tag, text, empty: false };
    if (col === 'irating') out.change = v.change || null;
    if (col === 'status') out.kind = v.kind;
    if (typeof v === 'object' && v.tone) out.tone = v.tone;
    return out;
  }

  function combine(cols, on, styles) {
    let list = Array.isArray(cols) ? cols.slice() : [];
    const st = { col_styles: styles || {} };
    for (const c of COMBOS) {
      if (on && on[c.switch] === false) continue;
      const [a, b] = c.parts;
      if (!list.includes(a) || !list.includes(b)) continue;
      if (c.parts.some((p) => has(PILL_TAGS, p) && columnStyle(st, p) === 'plain')) continue;
      list = list.map((x) => (x === a ? c.id : x)).filter((x) => x !== b && !c.also.includes(x));
    }
    return list;
  }

  function partsOf(col) {
    const c = COMBOS.find((x) => x.id === col);
    return c ? c.parts.concat(c.also) : [col];
  }

  function comboCell(col, cells) {
    const v = cells || {};
    if (col === 'pit') {
      const lap = emptyValue(v.pit_lap) ? null : v.pit_lap;
      const time = emptyValue(v.pit_time) ? null : v.pit_time;
      const box = has(v, 'pit_box') && !emptyValue(v.pit_box) ? v.pit_box : null;
      const live = !!(time && time.live);
      const inPit = !!((lap && lap.live) || live || (v.status && v.status.kind === 'pit'));
      if (!lap && !time && box === null && !inPit) return null;
      return { lap, time, live, inPit, box };
    }
    if (col === 'lic_ir') {
      const lic = emptyValue(v.license) ? null : v.license;
      const ir = emptyValue(v.irating) ? null : v.irating;
      return lic || ir ? { lic, ir } : null;
    }
    if (col === 'pos_num') {
      const pos = emptyValue(v.pos) ? null : v.pos;
      const num = emptyValue(v.num) ? null : v.num;
      return pos !== null || num !== null ? { pos, num } : null;
    }
    return null;
  }

  // Hidden rows with the widest usual content, so every column has its width from the first frame.
  // o: {change: the rating change is shown, leader: "Leader" may show, box: the pit box column is on}.
  function sizerRows(cols, o) {
    const opt = o || {};
    const list = Array.isArray(cols) ? cols : [];
    const delta = (d) => ({ text: (d > 0 ? '+' : MINUS) + Math.abs(d).toFixed(1), tone: d > 0 ? 'faster' : 'slower', delta: d });
    const pitLap = { text: 'L88', live: false };
    const pitTime = { text: secs(188.8), live: false };
    const lic = { text: 'A 4.88', cls: 'a' };
    const ir = { text: '8.8k', change: opt.change ? { dir: 'up', text: '+188' } : null };
    const widest = {
      pos: '88',
      num: '#888',
      status: { text: 'OUT', kind: 'out' },
      license: lic,
      irating: ir,
      tyre: { c: 'medium', letter: 'M', laps: 88 },
      gap: secs(88.8),
      last_lap: lapTime(108.8),
      best_lap: lapTime(108.8),
      avg_five: lapTime(108.8),
      avg_ten: lapTime(108.8),
      pit_stops: '8',
      pit_lap: pitLap,
      pit_time: pitTime,
      pit_since: { text: '88', laps: 88, stint: 8 },
      incidents: '88x',
      interval: secs(88.8),
      gap_leader: secs(188.8),
      lap_delta: { text: '+8.8', tone: 'faster', delta: 8.8 },
      lap_delta_3: { slots: [delta(8.8), delta(-8.8), delta(8.8)], text: ['+8.8', MINUS + '8.8', '+8.8'].join(' ') },
      pos_gain: { text: '\u25BC18', tone: 'lost' },
      pit_box: secs(88.8),
      pit: { lap: pitLap, time: { text: secs(88.8), live: false }, live: false, inPit: false, box: list.includes('pit_box') || opt.box ? secs(88.8) : null },
      lic_ir: { lic, ir },
      pos_num: { pos: '88', num: '#888' },
    };
    const first = {};
    for (const c of list) if (has(widest, c)) first[c] = widest[c];
    const rows = [first];
    const second = {};
    if (list.includes('interval')) second.interval = '+8 L';
    if (list.includes('gap_leader')) second.gap_leader = opt.leader ? 'Leader' : '+8 L';
    if (Object.keys(second).length) rows.push(second);
    return rows;
  }

  // ---- header condition chips ----

  function conditionValue(id, session, units) {
    const s = session || {};
    const imperial = units === 'imperial';
    const pct = (v) => (isNum(v) ? (Math.round(v) || 0) + '%' : '');
    switch (id) {
      case 'hdr_wet': {
        const w = s.track_wetness;
        if (!isNum(w) || !has(WETNESS, w)) return '';
        return WETNESS[w] + (s.declared_wet === true ? ', declared wet' : '');
      }
      case 'hdr_rain': return pct(s.precip_pct);
      case 'hdr_humidity': return pct(s.humidity_pct);
      case 'hdr_air': {
        if (!isNum(s.air_temp_c)) return '';
        return imperial ? (Math.round((s.air_temp_c * 9) / 5 + 32) || 0) + '\u00B0F' : (Math.round(s.air_temp_c) || 0) + '\u00B0C';
      }
      case 'hdr_wind': {
        if (!isNum(s.wind_ms)) return '';
        const speed = imperial ? Math.round(s.wind_ms * 2.236936) + ' mph' : Math.round(s.wind_ms * 3.6) + ' km/h';
        if (!isNum(s.wind_dir_deg)) return speed;
        const dir = ((s.wind_dir_deg % 360) + 360) % 360;
        return speed + ' ' + COMPASS[Math.round(dir / 45) % 8];
      }
      case 'hdr_sky': return isNum(s.skies) && Number.isInteger(s.skies) && s.skies >= 0 && s.skies < SKIES.length ? SKIES[s.skies] : '';
      default: return '';
    }
  }

  // ---- trackers (one per overlay window) ----

  function battleTracker() {
    const on = new Set();
    return (idx, interval, eligible, threshold) => {
      const was = on.has(idx);
      const now = !!eligible && isNum(interval) && interval >= 0 && isNum(threshold) &&
        (interval <= threshold || (was && interval <= threshold + BATTLE_OFF_EXTRA + 1e-9));
      if (now) on.add(idx);
      else on.delete(idx);
      return now;
    };
  }

  const battleMs = (speed) => (has(BATTLE_SPEEDS, speed) ? BATTLE_SPEEDS[speed] : BATTLE_SPEEDS.slow);

  // A status that drops out for a frame or two (the feed flickers) is held for 1.5 s.
  // `clock` is the page's clock ({now()}), or a function giving milliseconds.
  function statusHold(clock) {
    const last = new Map();
    const time = typeof clock === 'function' ? clock : () => clock.now();
    return (idx, status) => {
      const now = time();
      if (!emptyValue(status)) {
        last.set(idx, { status, at: now });
        return status;
      }
      const m = last.get(idx);
      if (m && now - m.at <= STATUS_HOLD_MS) return m.status;
      last.delete(idx);
      return null;
    };
  }

  const ALWAYS_COLUMNS = Object.freeze(['pos', 'num', 'name', 'gap', 'class_color']);

  function hasValue(v) {
    if (emptyValue(v)) return false;
    if (typeof v === 'object') return Object.keys(v).some((k) => hasValue(v[k]));
    return true;
  }

  // Columns the feed never fills stay hidden; a column once seen stays for the session.
  function columnTracker() {
    let key = null;
    let seen = new Set();
    return {
      filter(sessKey, cols, rows, keep) {
        if (sessKey !== key) {
          key = sessKey;
          seen = new Set();
        }
        const list = Array.isArray(cols) ? cols : [];
        for (const row of Array.isArray(rows) ? rows : []) {
          if (!hasValue(row)) continue;
          for (const c of list) if (hasValue(row[c])) seen.add(c);
        }
        const kept = Array.isArray(keep) ? keep : [];
        return list.filter((c) => ALWAYS_COLUMNS.includes(c) || seen.has(c) || kept.includes(c));
      },
      seen: () => Array.from(seen),
    };
  }

  function drawGuard(holdMs, relogMs) {
    const hold = isNum(holdMs) ? holdMs : 2000;
    const relog = isNum(relogMs) ? relogMs : 30000;
    let since = null;
    let logged = null;
    return {
      ok() {
        since = null;
        logged = null;
      },
      fail(msg, now) {
        if (since === null) since = now;
        const log = logged === null || now - logged >= relog;
        if (log) logged = now;
        return { keep: now - since <= hold, log };
      },
    };
  }

  function sessionKey(frame) {
    const s = frame && frame.session;
    if (!s) return '';
    return [s.session_id, s.session_num, s.session_type, s.change].map((v) => (present(v) ? String(v) : '')).join('|');
  }

  function replayKey(frame) {
    const r = frame && frame.replay;
    return r && r.active === true && isNum(r.jump) ? String(r.jump) : '';
  }

  function focusIdx(frame) {
    if (!frame) return null;
    if (isNum(frame.focus_idx)) return frame.focus_idx;
    if (frame.player_mode === 'spectating' && isNum(frame.cam_car_idx)) return frame.cam_car_idx;
    return isNum(frame.player_idx) ? frame.player_idx : null;
  }

  // One note line whenever the focus car, the player mode or the shown state changes.
  function focusNote(inv, page, frame, view, seen) {
    const idx = focusIdx(frame);
    const mode = frame && present(frame.player_mode) ? String(frame.player_mode) : '';
    const shown = view && view.show ? 1 : 0;
    const memo = seen || {};
    const sig = [idx, mode, shown].join('|');
    if (memo.last === sig) return false;
    memo.last = sig;
    const why = String((view && view.why) || '').slice(0, 60);
    const rows = view && Array.isArray(view.rows) ? view.rows.length : 0;
    const msg = page + ': focus car=' + (idx === null ? '' : idx) + ' mode=' + mode + ' shown=' + shown + ' why=' + why + ' rows=' + rows;
    if (typeof inv === 'function') {
      Promise.resolve().then(() => inv('overlay_note', { msg })).catch(() => {});
    }
    return true;
  }

  // ---- pulses ----
  // A pulse is a paused CSS animation that one page clock moves on, step by step: a
  // running animation, even a stepped one, has the page restyled on every animation
  // frame (60 a second), which cost a shown overlay a third of its processor time
  // with software rendering. Each pulsing node is set to the clock's phase of its
  // cycle (minus the current time modulo the cycle) when drawn, so a rebuilt node never
  // restarts its pulse. `drawn(now)` (every draw) moves all pulses on in the same frame;
  // the clock steps them itself (PULSE_STEPS a cycle: a style's steps(6) there and six
  // back) only when no draw came for a step, so a page drawing ten times a second
  // paints no frame for its pulses alone. While the page is hidden the clock rests, and
  // its document wakes it when shown. `classes`: a node pulses while it is in the page
  // with one of them.
  const PULSE_STEPS = 12;
  function pulseClock(classes) {
    const pulsing = new Map(); // node -> {cycle, step} in ms
    let timer = null;
    let resting = false;      // hidden: waits for its document to be shown
    let lastSync = -Infinity; // when a draw last moved the pulses on (Date.now())

    // The middle of the current step: the picture is the same all through a step, so a
    // draw within the step the node already shows writes nothing (each write restyles it).
    const written = new WeakMap(); // node -> the delay last written on it
    function setPhase(node, cycle, now) {
      const step = cycle / PULSE_STEPS;
      const delay = -(Math.floor((now % cycle) / step) * step + step / 2) + 'ms';
      if (written.get(node) === delay && node.style.animationDelay) return;
      written.set(node, delay);
      node.style.animationDelay = delay;
    }

    function stillPulses(node) {
      return node.isConnected && classes.some(function (c) { return node.classList.contains(c); });
    }

    function sync(now) {
      pulsing.forEach(function (p, node) {
        if (node.isConnected) setPhase(node, p.cycle, now);
        else pulsing.delete(node);
      });
    }

    function tick(win) {
      timer = null;
      const now = Date.now();
      const hidden = !!(win.document && win.document.hidden);
      let step = Infinity;
      let wait = Infinity;
      pulsing.forEach(function (p, node) {
        if (!stillPulses(node)) {
          pulsing.delete(node);
          return;
        }
        step = Math.min(step, p.step);
        wait = Math.min(wait, p.step - (now % p.step));
      });
      if (step === Infinity) return;
      if (hidden) {
        rest(win);
        return;
      }
      if (now - lastSync < step) {
        wait = lastSync + step - now; // a draw moved them on: look again when none came for a step
      } else {
        sync(now);
        lastSync = -Infinity;
      }
      timer = win.setTimeout(function () { tick(win); }, Math.max(16, Math.ceil(wait) + 1));
    }

    function rest(win) {
      const doc = win.document;
      if (resting || !doc || typeof doc.addEventListener !== 'function') return;
      resting = true;
      const shown = function () {
        if (doc.hidden) return;
        doc.removeEventListener('visibilitychange', shown);
        resting = false;
        if (timer === null) timer = win.setTimeout(function () { tick(win); }, 0);
      };
      doc.addEventListener('visibilitychange', shown);
    }

    // Follows a node's pulse: `cycle` ms from one start of the pulse to the next.
    function pulse(node, cycle, now) {
      setPhase(node, cycle, now);
      pulsing.set(node, { cycle: cycle, step: cycle / PULSE_STEPS });
      const win = node.ownerDocument && node.ownerDocument.defaultView;
      if (timer === null && !resting && win && win.setTimeout) timer = win.setTimeout(function () { tick(win); }, 0);
    }

    // The same with the animation's duration set to the period.
    function phase(node, period, now) {
      node.style.animationDuration = period + 'ms';
      pulse(node, period, now);
    }

    function drawn(now) {
      if (!pulsing.size) return;
      sync(now);
      lastSync = Date.now();
    }

    return { pulse: pulse, phase: phase, drawn: drawn };
  }

  const OmbrikCell = {
    COMBOS, COMBO_FEATURES, CONDITION_FEATURES, WETNESS, DASH, QUALI_DASH, PILL_TAGS, PILL_DEFAULT, COMPOUNDS, TYRE_ALIAS,
    UNLIMITED_LAPS, UNLIMITED_S, STATUS_HOLD_MS, BATTLE_OFF_EXTRA, BATTLE_SPEEDS, DELTA_EVEN_S, EPS, POSSIBLE_S, ALWAYS_COLUMNS,
    setDecimals, decimals, round, secs, signed1, gained, lapTime,
    plain, placeOf, classPlaceOf, classCount, classSlots, classKeyOf, tintFallback, displayName, kfmt, textOn, logoKey, logoMark, flagCode,
    gapLeader, intervalOf, intervalCell, leaderGapCell,
    toGo, raceLeft, sessionLeft, laps1, toGoText,
    irCell, irChangeCell, licCell, deltaCell, delta3Cell, posGainCell, pitLapCell, pitTimeCell, isOutLap, tyreCell, tyreTok, stintCell,
    columnStyle, pillOf, combine, partsOf, comboCell, sizerRows, conditionValue,
    battleTracker, battleMs, pulseClock, PULSE_STEPS, statusHold, columnTracker, drawGuard, sessionKey, replayKey, focusNote,
  };

  root.OmbrikCell = OmbrikCell;
  if (typeof module === 'object' && module.exports) module.exports = OmbrikCell;
})(typeof window !== 'undefined' ? window : globalThis);
