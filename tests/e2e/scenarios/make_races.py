#!/usr/bin/env python3
"""Writes the scripted race cases the e2e tests hand to the stand-in core (--script=).

Each case is a JSON-lines file of feed messages; a line's `repeat` sends it that many
times, `delay_ms` apart. Run it again after changing a case: the files are its output.

Every case but the seven-car race is the same 60-car field in three classes, with what
the stream pages read of it: places, gaps and intervals overall and in the class, start
places, flags, countries, teams, incidents, iRating changes, the session's weather, and
the driver's fuel while in the car.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# class id, name, colour, lap clock (s), cars
CLASSES = [(10, 'GTP', '#FFDA59', 90.0, 12), (20, 'GT3', '#33CEFF', 100.0, 30), (30, 'GT4', '#FF5888', 110.0, 18)]
FIRST = ['Ada', 'Bruno', 'Chen', 'Dara', 'Emil', 'Farah', 'Goran', 'Hana', 'Ivo', 'Jana', 'Kofi', 'Lena']
LAST = ['Abbott', 'Berg', 'Costa', 'Dahl', 'Eze', 'Fink', 'Grau', 'Holm', 'Ibsen', 'Juul']
MAKES = ['porsche', 'bmw', 'ferrari', 'audi', 'mercedes', 'mclaren']
COUNTRIES = ['gb', 'de', 'us', 'fr', 'it', 'es', 'nl', 'br', 'jp', 'au', 'se', 'fi']
TEAMS = ['Apex Motorsport', 'Blue Line Racing', 'Corsa Works', 'Delta Speed', 'Eastside GT', 'Flatout Team']
ME = 25  # a GT3 car in the middle of the field
AHEAD = 38  # the car nearest ahead of the driver on track
BLACK_FLAG = 0x10000
CHECKERED = 0x1
GAP_S = 1.35  # seconds between two places in the race


def field():
    cars = []
    idx = 1
    for cid, cname, color, lap, n in CLASSES:
        for k in range(n):
            # Cars spread round the lap 1/60 apart, so every gap is a round number.
            pct = round(((idx * 37) % 60) / 60.0, 6)
            cars.append({
                'idx': idx, 'name': '%s %s' % (FIRST[idx % len(FIRST)], LAST[idx % len(LAST)]),
                'number': str(idx + 100), 'class_id': cid, 'class_name': cname, 'class_color': color,
                'car_make': MAKES[idx % len(MAKES)], 'country': COUNTRIES[(idx * 5) % len(COUNTRIES)],
                'team_name': TEAMS[idx % len(TEAMS)],
                'lap_dist_pct': pct, 'est_time_s': round(pct * lap, 3), 'est_lap_s': lap,
                'completed_laps': 10, 'lap': 11, 'pit_status': 'track', 'on_pit_road': False, 'is_off_track': False,
                'irating': 1500 + idx * 37, 'irating_change': (idx * 13) % 41 - 20, 'license': 'B',
                'safety_rating': 3.2, 'incident_count': (idx * 3) % 9,
                # The second car behind the driver on track is under a black flag.
                'flags': BLACK_FLAG if idx == 59 else 0,
                'best_lap_s': round(lap + (idx % 7) * 0.173, 3), 'last_lap_s': round(lap + 0.5 + (idx % 5) * 0.1, 3),
            })
            idx += 1
    return place(cars, True)


def place(cars, race):
    # Places, gaps and intervals as the core gives them, overall and in each class: in a
    # race by the running order (the car index here, GAP_S between places, every odd
    # place having gained one on its start), else by best lap. The leader's gap and
    # interval are 0, as the core sends them; start places come in a race only.
    def fill(order, in_class):
        pre = 'class_' if in_class else ''
        for k, c in enumerate(order):
            first, prev = order[0]['best_lap_s'], order[max(0, k - 1)]['best_lap_s']
            lead, ahead = (k * GAP_S, GAP_S if k else 0.0) if race else (c['best_lap_s'] - first, c['best_lap_s'] - prev)
            c[pre + 'position'] = c['live_' + pre + 'position'] = k + 1
            if race:
                c['start_' + pre + 'position'] = k + 2 if k % 2 == 0 else k
            else:
                c.pop('start_' + pre + 'position', None)
            c['gap_to_%sleader_s' % pre] = c['live_gap_to_%sleader_s' % pre] = round(lead, 3)
            c['live_%sinterval_s' % pre] = round(ahead, 3)
            c['live_%sinterval_laps' % pre] = 0
            c['live_class_laps_down' if in_class else 'laps_down'] = 0
        if not in_class:
            for k, c in enumerate(order):
                c['gap_ahead_s'] = c['live_interval_s']
                c['gap_behind_s'] = order[k + 1]['live_interval_s'] if k + 1 < len(order) else None

    def key(c):
        return c['idx'] if race else (c['best_lap_s'], c['idx'])

    fill(sorted(cars, key=key), False)
    for cid, _, _, _, _ in CLASSES:
        fill(sorted([c for c in cars if c['class_id'] == cid], key=key), True)
    return cars


def session(kind='Race', **extra):
    s = {'session_type': kind, 'state': 'racing', 'session_id': 4242, 'session_num': 2, 'change': 0,
         'laps_total': 30, 'laps_complete_leader': 10, 'sof': 2150, 'flags': 4, 'order': 'position',
         # A race run to a lap count: the core's "no time limit".
         'time_remaining_s': 604800.0, 'time_total_s': 604800.0, 'irating_projection': 'estimate',
         'track_temp_c': 28.4, 'air_temp_c': 21.6, 'track_wetness': 1, 'declared_wet': False,
         'wind_ms': 4.2, 'wind_dir_deg': 120.3, 'skies': 1}
    s.update(extra)
    return s


def fuel(cars):
    # The driver's tank after ten laps at about 3 L a lap, from 70 L: one stop to go.
    c = by_idx(cars)
    me, lead = c[ME], next(x for x in cars if x['position'] == 1)
    used = [3.05, 2.98, 3.02, 2.95, 3.0, 3.04, 2.97, 3.01, 2.99, 3.0]
    level = round(70.0 - sum(used) - 3.0 * me['lap_dist_pct'], 3)
    return {'level_l': level, 'tank_l': 100.0, 'laps_used_l': used, 'laps_clean_l': used, 'est_per_lap_l': 3.0,
            'est_steady_l': 3.0, 'per_lap_l': 3.0, 'laps_remaining': round(level / 3.0, 2), 'valid_laps': len(used),
            'my_progress': round(me['completed_laps'] + me['lap_dist_pct'], 4), 'my_lap_s': 100.0,
            'leader_progress': round(lead['completed_laps'] + lead['lap_dist_pct'], 4), 'leader_lap_s': 90.0,
            'leader_is_me': False, 'display_units': 'metric'}


def frame(cars, t, **extra):
    f = {'type': 'frame', 't': t, 'player_idx': ME, 'player_mode': 'in_car', 'player_track_surface': 3,
         'cars': [{'idx': 0, 'is_pace_car': True, 'pit_status': 'pit_stall', 'lap_dist_pct': 0.0}] + cars,
         'session': session(), 'wind_dir_rad': 2.1, 'yaw_north_rad': 0.6}
    if extra.get('player_mode', 'in_car') == 'in_car':
        f['fuel'] = fuel(cars)
    f.update(extra)
    return f


def held(f, n):
    f['repeat'] = n
    return f


def write(name, lines):
    with open(os.path.join(HERE, name), 'w') as out:
        for line in lines:
            out.write(json.dumps(line, separators=(',', ':'), sort_keys=True) + '\n')


def by_idx(cars):
    return {c['idx']: c for c in cars}


def race60():
    # One frame held for ten minutes: 60 cars in three classes, one towed, one off track.
    cars = field()
    c = by_idx(cars)
    c[38]['pit_status'] = 'tow'
    c[12]['is_off_track'] = True
    c[51]['pit_status'] = 'pit_road'
    c[51]['on_pit_road'] = True
    return [held(frame(cars, 600.0), 6000)]


def tows_offtrack():
    # A car leaves the track, comes back; another is towed without a lap distance, then
    # leaves the tow; each state held for a few seconds.
    out = []
    t = 100.0
    for step in range(4):
        cars = field()
        c = by_idx(cars)
        if step == 1:
            c[26]['is_off_track'] = True
        if step == 2:
            c[24]['pit_status'] = 'tow'
            c[24]['lap_dist_pct'] = -1
            del c[24]['est_time_s']
        out.append(held(frame(cars, t), 40))
        t += 4.0
    return out


def race_tow():
    # The car nearest ahead of the driver is towed mid-race: on track, then towed to the
    # pits with no lap distance (as the core sends it), in its stall, and back on track,
    # held there. Its rows and the driver's "Ahead" cell follow it through each state.
    out = []
    t = 700.0
    for status, n in [('track', 30), ('tow', 60), ('pit_stall', 40), ('track', 6000)]:
        cars = field()
        car = by_idx(cars)[AHEAD]
        car['pit_status'] = status
        car['on_pit_road'] = status == 'pit_stall'
        if status == 'tow':
            car['lap_dist_pct'] = -1.0
            car['est_time_s'] = None
        if status == 'pit_stall':
            car['lap_dist_pct'], car['est_time_s'] = 0.02, round(0.02 * car['est_lap_s'], 3)
        out.append(held(frame(cars, t), n))
        t += n / 10.0
    return out


def race_feed_gap():
    # The feed stops for 20 s in the middle of a race and comes back in the same session:
    # five seconds live, then silence (the first frame back waits), then live again,
    # held. Long enough for a page to go stale, then idle at its default 8 s, then live.
    live = held(frame(field(), 800.0), 50)
    first_back = frame(field(), 825.0)
    first_back['delay_ms'] = 20000
    return [live, first_back, held(frame(field(), 825.1), 6000)]


def session_change_flag():
    # Qualifying ends under the checkered flag, then the race session starts with no flag
    # out. The session clock goes on rather than back, so only the new session key tells
    # a page that the old flag is over.
    quali = session('Qualify', session_num=1, state='checkered', flags=CHECKERED | 4, order='best_lap',
                    laps_total=32767, time_remaining_s=0.0, time_total_s=1200.0, irating_projection='not_race')
    ended = held(frame(place(field(), False), 1500.0, session=quali), 50)
    race = held(frame(field(), 1501.0), 6000)
    return [ended, race]


def spectate_replay():
    # Watching car 12 from outside the car, then a replay that jumps twice.
    out = []
    f = frame(field(), 200.0, player_mode='spectating', cam_car_idx=12, focus_idx=12, player_idx=None)
    out.append(held(f, 40))
    for jump, t in [(1, 150.0), (2, 90.0)]:
        g = frame(field(), t, player_mode='spectating', cam_car_idx=12, focus_idx=12, player_idx=None,
                  replay={'active': True, 'session_time': t, 'jump': jump})
        out.append(held(g, 40))
    return out


def quali_best_lap():
    # Qualifying ordered by best lap, 12:34 left: places follow each class's best laps,
    # and the driver is 0.31 s down on his best lap so far.
    cars = place(field(), False)
    s = session('Qualify', order='best_lap', laps_total=32767, time_remaining_s=754.0, time_total_s=1200.0,
                irating_projection='not_race')
    return [held(frame(cars, 300.0, session=s, lap_delta_best_s=0.31), 6000)]


def quali_timesheet():
    # The qualifying of quali_best_lap with the three slowest cars still without a time
    # (the sim's -1), kept at the back: a timesheet's rows with and without a best lap.
    cars = place(field(), False)
    for c in sorted(cars, key=lambda x: x['position'])[-3:]:
        c['best_lap_s'] = -1.0
        c['last_lap_s'] = -1.0
    s = session('Qualify', order='best_lap', laps_total=32767, time_remaining_s=754.0, time_total_s=1200.0,
                irating_projection='not_race')
    return [held(frame(cars, 300.0, session=s, lap_delta_best_s=0.31), 6000)]


def race7():
    # A race of seven GT3 cars, the driver fourth: one row more than a six-row list holds.
    cars = []
    for k in range(7):
        idx = ME - 3 + k
        pct = round(0.6 - k * 0.02, 6)
        cars.append({
            'idx': idx, 'name': '%s %s' % (FIRST[idx % len(FIRST)], LAST[idx % len(LAST)]), 'number': str(idx + 100),
            'class_id': 20, 'class_name': 'GT3', 'class_color': '#33CEFF', 'car_make': MAKES[idx % len(MAKES)],
            'country': COUNTRIES[(idx * 5) % len(COUNTRIES)], 'team_name': TEAMS[idx % len(TEAMS)],
            'lap_dist_pct': pct, 'est_time_s': round(pct * 100.0, 3), 'est_lap_s': 100.0, 'completed_laps': 10,
            'lap': 11, 'pit_status': 'track', 'on_pit_road': False, 'is_off_track': False,
            'irating': 1500 + idx * 37, 'irating_change': (idx * 13) % 41 - 20, 'license': 'B', 'safety_rating': 3.2,
            'incident_count': k % 3, 'flags': 0, 'best_lap_s': round(100.0 + k * 0.173, 3),
            'last_lap_s': round(100.5 + k * 0.1, 3),
        })
    return [held(frame(place(cars, True), 600.0, session=session(sof=1720)), 6000)]


if __name__ == '__main__':
    write('race60.jsonl', race60())
    write('tows_offtrack.jsonl', tows_offtrack())
    write('race_tow.jsonl', race_tow())
    write('race_feed_gap.jsonl', race_feed_gap())
    write('session_change_flag.jsonl', session_change_flag())
    write('spectate_replay.jsonl', spectate_replay())
    write('quali_best_lap.jsonl', quali_best_lap())
    write('quali_timesheet.jsonl', quali_timesheet())
    write('race7.jsonl', race7())
