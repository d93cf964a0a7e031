#!/usr/bin/env python3
"""Writes the scripted race the ABS's and Track Rejoin's e2e tests hand to the stand-in
core.

abs_rejoin_race: a race on a 4000 m track, frames 100 ms apart. The grid for a second,
then the green flag; a car stalled on the grid ahead, which counts as a stopped car once
the green is 10 s old, taken to the pits once the driver passed it. The driver's car reports no ABS level: idle at first (silent),
then braking at 0.8 with its ABS working, input samples at 60 a second between the
frames, then idle again. A car is towed across the track. The driver leaves the track
at 150 km/h onto the grass with a car arriving behind at 3.9 s, then at 4.1 s, then
comes back; later the driver spins. The last frame is held for minutes. Each state the
tests look for lasts 10 s, so the page of a loaded machine has drawn and reported it.
Run it again after changing a case: the file is its output.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
DT = 0.1
LEN = 4000.0
LAP_S = 100.0
KMH = 1 / 3.6


def write(name, lines):
    with open(os.path.join(HERE, name), 'w') as out:
        for f in lines:
            out.write(json.dumps(f, sort_keys=True, separators=(',', ':')) + '\n')


def car(idx, pct, **o):
    c = {'idx': idx, 'lap_dist_pct': round(pct % 1, 6), 'pit_status': 'track', 'on_pit_road': False, 'is_off_track': False,
         'est_lap_s': LAP_S, 'est_time_s': round((pct % 1) * LAP_S, 3), 'class_id': 1, 'class_name': 'GT3',
         'class_color': '#33CEFF', 'number': str(10 + idx), 'position': idx + 1, 'class_position': idx + 1,
         'completed_laps': 3, 'lap': 4, 'car_path': 'gt3'}
    c.update(o)
    return c


def abs_race():
    lines = []
    t = 100.0
    me = 0.10
    behind_s = 5.0
    towed = 0.5

    def step(state='green', kmh=150.0, surface=3, off=False, brake=0.0, working=False, behind=None, samples=0):
        nonlocal t, me, towed
        b = behind_s if behind is None else behind
        cars = [car(0, me, is_off_track=off),
                # Stalled on the grid until the driver has passed it, then taken to the pits.
                car(1, 0.26) if me < 0.262 else car(1, 0.26, pit_status='pit_stall', on_pit_road=True),
                car(2, towed),
                car(4, me - b / LAP_S),
                {'idx': 9, 'is_pace_car': True, 'lap_dist_pct': 0.9, 'pit_status': 'track'}]
        f = {'type': 'frame', 't': round(t, 3), 'source': 'live', 'player_idx': 0, 'player_mode': 'in_car',
             'track_length_m': LEN, 'track_id': 't1', 'car_path': 'gt3', 'speed_ms': round(kmh * KMH, 3),
             'player_track_surface': surface, 'yaw_north_rad': 0.3, 'abs_level': None, 'abs_active': working,
             'inputs': {'brake': brake, 'throttle': 0 if brake else 1},
             'session': {'session_type': 'Race', 'session_id': 5, 'session_num': 0, 'change': 0, 'state': state},
             'cars': cars}
        if samples:
            f['delay_ms'] = int(round(DT * 1000)) - 16 * samples
        lines.append(f)
        for i in range(samples):
            lines.append({'type': 'inputs', 'source': 'player', 't': round(t + (i + 1) * 0.016, 3), 'abs_level': None,
                          'abs_active': working, 'inputs': {'brake': brake}, 'delay_ms': 16})
        t += DT
        me = (me + kmh * KMH * DT / LEN) % 1
        if state == 'green':
            towed = (towed + 150 * KMH * DT / LEN) % 1

    for _ in range(10):
        step(state='grid', kmh=0)
    for _ in range(40):            # green, idle: no ABS level, silent
        step()
    for _ in range(100):           # braking, the ABS working: lit from then on
        step(kmh=120, brake=0.8, working=True, samples=5)
    for _ in range(100):           # idle again: still shown for this session and car
        step()
    towed = 0.05                   # towed across the track in one step
    for _ in range(80):
        step()
    for _ in range(100):           # onto the grass at 150 km/h, a car 3.9 s behind
        step(surface=0, off=True, behind=3.9)
    for _ in range(100):           # the car at 4.1 s: Yield for 0.7 s more, then Rejoin
        step(surface=0, off=True, behind=4.1)
    for _ in range(40):            # back on track
        step()
    for _ in range(15):            # a spin: below 30 km/h on track
        step(kmh=20)
    for _ in range(30):
        step()
    last = dict(lines[-1])
    last['repeat'] = 3000
    lines.append(last)
    write('abs_rejoin_race.jsonl', lines)


if __name__ == '__main__':
    abs_race()
