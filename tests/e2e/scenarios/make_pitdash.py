#!/usr/bin/env python3
"""Writes the scripted race the Pit Dash's e2e tests hand to the stand-in core.

The core's pit-dash state comes first, in gallons, with 10.0 gal dialled and nothing
applied yet. Then a race of 20 laps with the driver on lap 9 at half distance: 15 L in
the tank at 2 L a lap, so the Fuel view's exact refill to the flag is 8 L (2.1 gal). The
driver holds there for two minutes of frames, then visits the pits: pit road, the stall
through a service, and out. Frames are 100 ms apart. Run it again after changing it:
the file is its output.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ME = 2
GAL = 3.785411784

STATE = {
    'units': 0, 'in_car': True, 'battery_pct': None, 'controls': {'bb': 52.5, 'tc': 3, 'abs': 2}, 'changed': None,
    'pit': {'refuel': False, 'fuel_l': round(10 * GAL, 3), 'tearoff': False, 'fast_repair': False, 'compound': 0,
            'tyres': {'LF': True, 'RF': True, 'LR': True, 'RR': True},
            'compounds': [{'index': 0, 'name': 'Dry'}, {'index': 1, 'name': 'Wet'}], 'fast_repair_left': 1,
            'pressures': {'LF': 165, 'RF': 165, 'LR': 160, 'RR': 160}},
    'job': {'state': 'idle', 'applied': None, 'why': ''},
}


class Race:
    def __init__(self):
        self.t = 50.0
        self.lines = [{'type': 'pitdash_state', 'state': STATE, 'delay_ms': 50}]

    def frame(self, pct, status='on_track', level=15.0, repeat=1):
        f = {'type': 'frame', 't': round(self.t, 3), 'source': 'live', 'player_idx': ME, 'player_mode': 'in_car',
             'session': {'session_type': 'Race', 'state': 'racing', 'laps_total': 20, 'session_num': 1, 'session_id': 7,
                         'air_temp_c': 21.0, 'track_temp_c': 30.0},
             'fuel': {'level_l': level, 'tank_l': 60, 'per_lap_l': 2, 'laps_used_l': [2] * 7, 'laps_clean_l': [2] * 7,
                      'est_per_lap_l': 2, 'my_progress': round(8 + pct, 4), 'my_lap_s': 90,
                      'leader_progress': round(8 + pct, 4), 'leader_lap_s': 90, 'leader_is_me': True,
                      'display_units': 'metric'},
             'player_lap_dist_pct': round(pct, 6),
             'cars': [{'idx': ME, 'name': 'Sam Driver', 'class_id': 1, 'class_position': 3, 'pit_status': status,
                       'lap_dist_pct': round(pct, 6)}]}
        if repeat > 1:
            f['repeat'] = repeat
        self.lines.append(f)
        self.t += 0.1 * repeat

    def write(self, name):
        with open(os.path.join(HERE, name), 'w') as out:
            for f in self.lines:
                out.write(json.dumps(f, sort_keys=True, separators=(',', ':')) + '\n')


def visit():
    r = Race()
    r.frame(0.5, repeat=1200)
    for i in range(40):
        r.frame(0.9 + i * 0.001, status='pit_road')
    r.frame(0.94, status='pit_stall', repeat=30)
    for i in range(30):
        r.frame(0.94, status='pit_stall', level=15 + i * 0.3)
    for i in range(40):
        r.frame(0.94 + i * 0.001, status='pit_road', level=24)
    r.frame(0.99, level=24, repeat=600)
    r.write('pitdash_visit.jsonl')


if __name__ == '__main__':
    visit()
