#!/usr/bin/env python3
"""Writes the scripted sessions the Delta's and the Battle Card's e2e tests hand to the
stand-in core.

delta_laps: a practice on track t1 in a gt3, frames 100 ms apart, a lap of 90 frames.
The first lap is an out lap; the second is clean and its time (90.5 s) is posted 3 s
after the line, the sim's best then counting it; the third touches pit road and is
posted as -1; a tow jumps the fourth. The delta to the best lap is valid from the
second lap on. delta_race: a race where the sim has no best lap of the driver's
(`best` not valid) and the session best is valid.

battle_race: a race of one class with a car 2.9 s ahead and one 3.2 s behind that
closes to 2.8 s, a car a lap down right behind, a faster class car, then the driver
in the pits, in the garage and a replay, each state the test looks for lasting 10 s so
the page of a loaded machine has drawn and reported it. Run it again after changing a
case: the files are its output.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DT = 0.1
LAP_FRAMES = 90


def write(name, lines):
    with open(os.path.join(HERE, name), 'w') as out:
        for f in lines:
            out.write(json.dumps(f, sort_keys=True, separators=(',', ':')) + '\n')


def deltas(best=None, session_best=None):
    def entry(v):
        return {'s': v, 'ok': v is not None, 'dd': -0.05 if v is not None else None}
    return {'best': entry(best), 'optimal': entry(None), 'session_best': entry(session_best),
            'session_optimal': entry(None), 'last': entry(None)}


def delta_laps():
    lines = []
    t = 200.0
    state = {'lap': 1, 'last': -1.0, 'best': -1.0, 'status': 'track', 'best_d': None}

    def frame(pct, repeat=1):
        nonlocal t
        car = {'idx': 1, 'lap': state['lap'], 'completed_laps': state['lap'] - 1, 'lap_dist_pct': round(pct, 6),
               'pit_status': state['status'], 'on_pit_road': state['status'] == 'pit_road',
               'out_lap': state['lap'] == 1, 'last_lap_s': state['last'], 'best_lap_s': state['best']}
        f = {'type': 'frame', 't': round(t, 3), 'source': 'live', 'player_idx': 1, 'player_mode': 'in_car',
             'track_id': 't1', 'car_path': 'gt3', 'speed_ms': round(40 + 20 * pct, 2),
             'player_lap_dist_pct': round(pct, 6), 'fuel': {'display_units': 'metric'},
             'session': {'session_type': 'Practice', 'session_id': 9, 'session_num': 0, 'change': 0, 'state': 'racing'},
             'cars': [car], 'lap_delta': deltas(best=state['best_d'])}
        if repeat > 1:
            f['repeat'] = repeat
        lines.append(f)
        t += DT * repeat

    def lap(start=0.0, hole=None, pit=None, post=None):
        for i in range(LAP_FRAMES):
            pct = start + (1 - start) * i / LAP_FRAMES
            if hole and hole[0] <= pct < hole[1]:
                continue
            state['status'] = 'pit_road' if pit and pit[0] <= pct < pit[1] else 'track'
            if post and i == post[0]:
                state['last'], state['best'] = post[1], post[2]
                state['best_d'] = -0.25
            frame(pct)
        state['lap'] += 1
        state['status'] = 'track'

    lap(start=0.05)                           # out lap
    lap()                                     # clean; its time comes in the next lap
    lap(pit=(0.4, 0.5), post=(30, 90.5, 90.5))  # posted 3 s late; this lap touches pit road
    lap(hole=(0.3, 0.4), post=(10, -1.0, 90.5))  # posted as -1; a tow jumps this one
    state['best_d'] = -0.25
    frame(0.2, repeat=3000)
    write('delta_laps.jsonl', lines)


def delta_race():
    car = {'idx': 1, 'lap': 3, 'completed_laps': 2, 'lap_dist_pct': 0.4, 'pit_status': 'track', 'on_pit_road': False,
           'out_lap': False, 'last_lap_s': 91.2, 'best_lap_s': -1}
    f = {'type': 'frame', 't': 300.0, 'source': 'live', 'player_idx': 1, 'player_mode': 'in_car', 'track_id': 't2',
         'car_path': 'gt3', 'speed_ms': 55.0, 'player_lap_dist_pct': 0.4,
         'session': {'session_type': 'Race', 'session_id': 10, 'session_num': 1, 'change': 0, 'state': 'racing'},
         'cars': [car], 'lap_delta': deltas(best=None, session_best=0.45), 'repeat': 3000}
    write('delta_race.jsonl', [f])


def battle_race():
    lines = []
    t = [400.0]

    def car(idx, gap, **kw):
        est = 50 + gap
        c = {'idx': idx, 'number': str(10 + idx), 'name': 'Driver %d Racer' % idx, 'class_id': 1, 'class_name': 'GT3',
             'class_color': '#33CEFF', 'class_position': idx, 'position': idx, 'pit_status': 'track',
             'est_time_s': round(est, 3), 'est_lap_s': 100, 'ref_lap_s': 100, 'lap_dist_pct': round(est / 100, 6),
             'completed_laps': 10, 'lap': 11, 'country': 'de', 'last_lap_s': 100.4}
        c.update(kw)
        return c

    def frame(behind, repeat=1, me=None, **kw):
        mine = car(1, 0, name='Test Driver')
        mine.update(me or {})
        f = {'type': 'frame', 't': round(t[0], 3), 'source': 'live', 'player_idx': 1, 'player_mode': 'in_car',
             'is_replay': False, 'session': {'session_type': 'Race', 'session_id': 11, 'session_num': 2, 'change': 0},
             'cars': [mine, car(2, 2.9), car(3, -behind), car(4, -1.0, completed_laps=9, lap=10),
                      car(5, 6.0, class_id=2, class_name='GTP', class_color='#FFDA59', ref_lap_s=90, est_lap_s=90),
                      {'idx': 0, 'is_pace_car': True, 'pit_status': 'pit_stall', 'lap_dist_pct': 0.5}]}
        f.update(kw)
        if repeat > 1:
            f['repeat'] = repeat
        lines.append(f)
        t[0] += DT * repeat

    for _ in range(100):
        frame(3.2)
    g = 3.2
    while g > 2.8:                      # the car behind closes, 0.05 s a second
        g = round(g - 0.005, 3)
        frame(g)
    frame(2.8, repeat=100)
    frame(2.8, repeat=100, me={'pit_status': 'pit_road'})
    frame(2.8, repeat=100, player_mode='garage')
    frame(2.8, repeat=100, is_replay=True)
    frame(2.8, repeat=3000)
    write('battle_race.jsonl', lines)


if __name__ == '__main__':
    delta_laps()
    delta_race()
    battle_race()
