#!/usr/bin/env python3
"""Writes the scripted pit visits the Pit Limiter's e2e tests hand to the stand-in core.

A 4000 m track whose pit road runs from 0.50 to 0.54 with the stall at 0.52. The visit
drives in with the limiter on, stops in the stall through a service, and leaves; the
approach file only drives towards the entry, for a page that learned it before. Frames
are 100 ms apart. Run it again after changing a case: the files are its output.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ME = 2
LEN = 4000.0
LIMIT = 60 / 3.6
DT = 0.1


class Visit:
    def __init__(self):
        self.t = 50.0
        self.lines = []

    def frame(self, pct, v, status='track', limiter=True, service=None, repeat=1):
        surface = {'pit_stall': 1, 'pit_road': 2}.get(status, 3)
        f = {'type': 'frame', 't': round(self.t, 3), 'source': 'live', 'player_idx': ME, 'cam_car_idx': ME,
             'player_mode': 'in_car', 'is_on_track': True, 'is_replay': False, 'track_id': 't1',
             'track_name': 'Test Ring', 'track_length_m': LEN, 'car_path': 'gt3', 'speed_ms': round(v, 3),
             'pit_limit_ms': round(LIMIT, 3), 'pit_limiter': limiter, 'player_track_surface': surface,
             'player_pit_pct': 0.52, 'session': {'session_type': 'Race', 'state': 'racing'},
             'cars': [{'idx': ME, 'lap_dist_pct': round(pct % 1, 6), 'pit_status': status}],
             'pit_service': service or {'active': False}}
        if repeat > 1:
            f['repeat'] = repeat
        self.lines.append(f)
        self.t += DT * repeat

    def drive(self, a, b, v, **kw):
        pct = a
        while pct < b:
            self.frame(pct, v, **kw)
            pct += v * DT / LEN

    def write(self, name):
        with open(os.path.join(HERE, name), 'w') as out:
            for f in self.lines:
                out.write(json.dumps(f, sort_keys=True, separators=(',', ':')) + '\n')


def visit():
    s = Visit()
    s.drive(0.49, 0.5, LIMIT)
    s.drive(0.5, 0.516, LIMIT, status='pit_road')
    s.drive(0.516, 0.5199, 5, status='pit_road')
    s.frame(0.52, 0, status='pit_stall', service={'active': True}, repeat=20)
    s.frame(0.52, 0, status='pit_stall', service={'active': False}, repeat=10)
    s.drive(0.52, 0.54, LIMIT, status='pit_road')
    s.drive(0.54, 0.56, 30, limiter=False)
    s.write('pitlimiter_visit.jsonl')


def approach():
    s = Visit()
    s.drive(0.40, 0.45, 40, limiter=False)
    s.frame(0.45, 40, limiter=True, repeat=300)
    s.write('pitlimiter_approach.jsonl')


if __name__ == '__main__':
    visit()
    approach()
