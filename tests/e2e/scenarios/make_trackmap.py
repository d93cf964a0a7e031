#!/usr/bin/env python3
"""Writes the scripted race the Track Map's e2e tests hand to the stand-in core.

The core answers the map's state with a learned outline (a rounded square of 256
points), a pit lane from 0.95 to 0.05 across the line and the stop times. Three cars go
round a 4000 m track: 15 s of frames every 100 ms with six `cars` messages between
each two, then the last frame held for 180 s with no `cars` messages. Run it again after
changing a case: the file is its output.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
TRACK = 'tm1'
LAP_S = 100.0


def outline():
    pts = []
    for i in range(256):
        t = i / 256 * 2 * math.pi
        s, c = math.sin(t), math.cos(t)
        r = 1 / (abs(s) ** 4 + abs(c) ** 4) ** 0.25
        pts.append([round(0.5 + 0.42 * s * r, 4), round(0.5 - 0.42 * c * r, 4)])
    return pts


def state():
    return {'ok': True, 'key': TRACK, 'outline': {'pts': outline(), 'sectors': [0.33, 0.66]},
            'pit': {'in': 0.95, 'out': 0.05},
            'pitloss': {'session_s': None, 'session_net_s': None, 'typical_s': 28.5, 'field_s': 29.0, 'min_s': 20.0,
                        'rate_pct_s': round(1 / LAP_S, 6), 'ref_lap': [round(LAP_S * k / 100, 3) for k in range(101)]}}


def places(t):
    return [(0.40 + t / LAP_S) % 1, (0.30 + t / LAP_S * 1.01) % 1, (0.20 + t / LAP_S * 0.99) % 1]


def frame(t):
    return {'type': 'frame', 't': round(t, 3), 'player_idx': 0, 'player_mode': 'in_car', 'track_id': TRACK,
            'car_path': 'gt3', 'track_length_m': 4000, 'pit_limit_ms': 20, 'sectors': [0.33, 0.66],
            'session': {'session_type': 'Race', 'state': 'racing'},
            'cars': [{'idx': i, 'lap_dist_pct': round(p, 6), 'position': i + 1, 'class_position': i + 1, 'class_id': 1,
                      'number': str(10 + i), 'name': 'Driver %d' % i, 'pit_status': 'track', 'on_pit_road': False,
                      'last_lap_s': LAP_S} for i, p in enumerate(places(t))]}


def main():
    lines = [{'type': 'trackmap_answer', 'answer': state(), 'delay_ms': 50}]
    t = 0.0
    for _ in range(150):
        lines.append(dict(frame(t), delay_ms=16))
        for k in range(6):
            t += 1 / 60
            lines.append({'type': 'cars', 'cars': [[i, round(p, 6)] for i, p in enumerate(places(t))], 'delay_ms': 14})
    lines.append(dict(frame(t), delay_ms=100, repeat=1800))
    with open(os.path.join(HERE, 'trackmap_cars.jsonl'), 'w') as f:
        for line in lines:
            f.write(json.dumps(line, separators=(',', ':'), sort_keys=True) + '\n')


if __name__ == '__main__':
    main()
