#!/usr/bin/env python3
"""Writes the scripted sessions the Fuel Calculator's e2e tests hand to the stand-in core.

Each case is a JSON-lines file of feed frames of the driver's car alone (the fuel block,
the session and the car's pit status); a line's `repeat` sends it that many times,
`delay_ms` apart. Run it again after changing a case: the files are its output.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ME = 3


def frame(progress, level, laps, pit='track', session=None, **fuel):
    s = {'session_type': 'Race', 'state': 'racing', 'session_id': 77, 'session_num': 2, 'laps_total': 30}
    s.update(session or {})
    f = {'level_l': round(level, 3), 'tank_l': 60.0, 'laps_used_l': laps, 'laps_clean_l': laps, 'est_per_lap_l': 3.0,
         'est_steady_l': None, 'my_progress': round(progress, 4), 'my_lap_s': 100.0, 'leader_is_me': True,
         'display_units': 'metric'}
    f.update(fuel)
    return {'type': 'frame', 'source': 'live', 'player_idx': ME, 'player_mode': 'in_car', 'session': s,
            'cars': [{'idx': ME, 'pit_status': pit, 'lap': int(progress) + 1, 'completed_laps': int(progress)}], 'fuel': f}


def held(f, n):
    f['repeat'] = n
    return f


def refuel():
    # A 30-lap race at 3 L a lap; a 4 L lap at the line, then into the pits, 2.6 L/s of
    # fuel at ten frames a second from 24.9 L to 50 L, and back out.
    out = [held(frame(10.3, 30.0, [3, 3, 3]), 30)]
    out.append(held(frame(11.05, 26.6, [3, 3, 3, 4]), 30))
    out.append(held(frame(11.5, 24.9, [3, 3, 3, 4], pit='pit_road'), 10))
    level = 24.9
    while level < 50:
        level = min(50.0, level + 0.26)
        out.append(frame(11.52, level, [3, 3, 3, 4], pit='pit_stall'))
    out.append(held(frame(11.52, 50.0, [3, 3, 3, 4], pit='pit_stall'), 20))
    out.append(held(frame(11.6, 50.0, [3, 3, 3, 4]), 6000))
    return out


def timed():
    # A timed race whose leader (90 s laps) makes the extra lap expected, then not, then
    # expected again, all inside one lap of the driver's.
    timed_s = {'laps_total': 32767, 'time_remaining_s': 1960}
    lead = {'leader_is_me': False, 'leader_lap_s': 90.0}
    out = []
    for p, lp, n in [(10.3, 10.5, 30), (10.35, 11.2, 30), (10.6, 11.9, 6000)]:
        out.append(held(frame(p, 40.0, [3, 3, 3], session=timed_s, leader_progress=lp, **lead), n))
    return out


def practice():
    # Practice with no time or lap limit.
    s = {'session_type': 'Practice', 'laps_total': 32767, 'time_remaining_s': 604800, 'session_num': 0}
    return [held(frame(5.4, 45.3, [3, 3, 3], session=s), 6000)]


def first_lap():
    # The first lap of a race: nothing measured yet, the core's warmed-up estimate.
    return [held(frame(0.4, 40.0, [], est_steady_l=3.0), 6000)]


def write(name, lines):
    with open(os.path.join(HERE, name), 'w') as out:
        for line in lines:
            out.write(json.dumps(line, separators=(',', ':'), sort_keys=True) + '\n')


if __name__ == '__main__':
    write('fuel_refuel.jsonl', refuel())
    write('fuel_timed.jsonl', timed())
    write('fuel_practice.jsonl', practice())
    write('fuel_first_lap.jsonl', first_lap())
