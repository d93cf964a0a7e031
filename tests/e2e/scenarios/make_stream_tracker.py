#!/usr/bin/env python3
"""Writes the scripts that feed the stream page's content-box tracker.

stream_tracker.jsonl (the stand-in core's feed script): the Track Map's state and the
Pit Dash's state first, then a race of four cars near the line: 6 s of frames every
100 ms with six `cars` samples (60 Hz, with their time `t`) between each two, so every
car crosses from above 0.98 to below 0.02; then the session changes (a new session
number, the clock going on) and the last frame is held for 180 s.

stream_tracker_chat.jsonl (a chat script, `--chat-script`): four messages, the core
starting over (its `seq` back to 1), then two more.

Run it again after changing a case: the files are its output.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
TRACK = 'st1'
LAP_S = 90.0
ME = 1

PITDASH = {
    'units': 0, 'in_car': True, 'battery_pct': None, 'controls': {'bb': 53.0, 'tc': 4, 'abs': 3}, 'changed': None,
    'pit': {'refuel': True, 'fuel_l': 22.5, 'tearoff': False, 'fast_repair': False, 'compound': 0,
            'tyres': {'LF': True, 'RF': True, 'LR': False, 'RR': False},
            'compounds': [{'index': 0, 'name': 'Dry'}, {'index': 1, 'name': 'Wet'}], 'fast_repair_left': 1,
            'pressures': {'LF': 168, 'RF': 168, 'LR': 162, 'RR': 162}},
    'job': {'state': 'idle', 'applied': None, 'why': ''},
}


def outline():
    pts = []
    for i in range(128):
        a = i / 128 * 2 * math.pi
        pts.append([round(0.5 + 0.4 * math.sin(a), 4), round(0.5 - 0.3 * math.cos(a), 4)])
    return pts


def trackmap_state():
    return {'ok': True, 'key': TRACK, 'outline': {'pts': outline(), 'sectors': [0.4, 0.7]},
            'pit': {'in': 0.96, 'out': 0.04},
            'pitloss': {'session_s': None, 'session_net_s': None, 'typical_s': 27.0, 'field_s': 27.5, 'min_s': 20.0,
                        'rate_pct_s': round(1 / LAP_S, 6), 'ref_lap': [round(LAP_S * k / 100, 3) for k in range(101)]}}


# Lap fractions at time t: the leader 3 s past the line at the start, the others
# following 0.4 s apart, all of them crossing it during the race part.
def places(t):
    return [(0.966 + (t - 0.4 * i) / LAP_S) % 1 for i in range(4)]


def session(num):
    return {'session_type': 'Race', 'state': 'racing', 'session_id': 8080, 'session_num': num, 'laps_total': 20}


def frame(t, num):
    cars = [{'idx': i, 'lap_dist_pct': round(p, 6), 'position': i + 1, 'class_position': i + 1, 'class_id': 1,
             'number': str(20 + i), 'name': 'Driver %d' % i, 'pit_status': 'track', 'on_pit_road': False,
             'completed_laps': 4, 'last_lap_s': LAP_S, 'best_lap_s': LAP_S - 0.5} for i, p in enumerate(places(t))]
    return {'type': 'frame', 't': round(t, 3), 'player_idx': ME, 'player_mode': 'in_car', 'track_id': TRACK,
            'car_path': 'gt3', 'track_length_m': 3600, 'pit_limit_ms': 20, 'sectors': [0.4, 0.7],
            'session': session(num), 'cars': cars}


def feed():
    lines = [{'type': 'trackmap_answer', 'answer': trackmap_state(), 'delay_ms': 50},
             {'type': 'pitdash_state', 'state': PITDASH, 'delay_ms': 50}]
    t = 0.0
    for _ in range(60):
        lines.append(dict(frame(t, 2), delay_ms=16))
        for _ in range(6):
            t += 1 / 60
            lines.append({'type': 'cars', 't': round(t, 4),
                          'cars': [[i, round(p, 6)] for i, p in enumerate(places(t))], 'delay_ms': 14})
    # The next session: same event, a new session number.
    lines.append(dict(frame(t, 3), delay_ms=100, repeat=1800))
    return lines


def chat_line(at_s, user, text):
    return {'at_s': at_s, 'message': {'platform': 'twitch', 'user': user, 'kind': 'chat', 'text': text, 'badges': [],
                                      'parts': [{'t': 'text', 'v': text}]}}


def chat():
    lines = [{'at_s': 0, 'status': {'twitch': {'state': 'connected', 'viewers': 120}}}]
    lines += [chat_line(0, 'ana', t) for t in ('one', 'two', 'three', 'four')]
    lines.append({'at_s': 4, 'restart': True})
    lines += [chat_line(5, 'ben', t) for t in ('five', 'six')]
    return lines


def write(name, lines):
    with open(os.path.join(HERE, name), 'w') as f:
        for line in lines:
            f.write(json.dumps(line, separators=(',', ':'), sort_keys=True) + '\n')


def main():
    write('stream_tracker.jsonl', feed())
    write('stream_tracker_chat.jsonl', chat())


if __name__ == '__main__':
    main()
