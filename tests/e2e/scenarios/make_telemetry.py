#!/usr/bin/env python3
"""Writes the scripted sessions the Telemetry overlay's tests hand to the stand-in core.

The driver laps a 600 m track with two brake zones (T1 at 30 %, T2 at 72 % of the lap);
the core sends a frame every 100 ms and the driver's input samples at 60 Hz between
them, as the live core does. The sim posts a lap's time 1.5 s after the line, so the
frame at the line still holds the lap before's.

telemetry_laps: an out lap from 55 %, then three clean laps: the first, a slower one that
brakes 8 m early into T1 and a faster one; then half a lap and the driver sits in the garage.

telemetry_events: an out lap from 80 % and one clean lap, then an in lap to the pits and
an out lap from them, a lap with a reset (the car put back 10 % of the lap), a clean lap
watched from the driver's own car (spectating it: shown as in the car, recorded as no
lap), then the camera on another car (its samples come as the camera car's) and a replay
jump 30 s back; then the garage. Only the clean laps and the camera car send input
samples; the rest is frames.

Run it again after changing a case: the files are its output.
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
LEN = 600.0
HZ = 60
FRAME_EVERY = 6          # a frame every sixth sample: 10 a second
POST_AFTER_S = 1.5       # the sim posts the lap time this long after the line
FAST = 55.0              # m/s on the straights
ZONES = [                # brake point (lap fraction), braking length (m), slowest (m/s), peak brake
    (0.30, 50.0, 20.0, 0.95),
    (0.72, 40.0, 28.0, 0.75),
]
RECOVER_M = 120.0
ME = 1
OTHER = 3
TRACK = {'track_id': 31, 'track_name': 'Ridgeway Short', 'track_length_m': LEN,
         'car_path': 'mx5 cup', 'car_name': 'Mazda MX-5 Cup'}


def inputs_at(pct, early_m=0.0, pace=1.0):
    """Speed (m/s), throttle, brake and gear at a lap fraction."""
    m = pct * LEN
    for i, (at, brake_m, slow, peak) in enumerate(ZONES):
        start = at * LEN - (early_m if i == 0 else 0.0)
        d = (m - start) % LEN
        if d < brake_m:
            k = d / brake_m
            return (FAST - (FAST - slow) * k) * pace, 0.0, peak * min(1.0, 0.3 + 3 * k), 2 if k > 0.6 else 3
        if d < brake_m + RECOVER_M:
            k = (d - brake_m) / RECOVER_M
            return (slow + (FAST - slow) * k) * pace, min(1.0, 0.4 + 1.5 * k), 0.0, 2 if k < 0.3 else 3 if k < 0.7 else 4
    return FAST * pace, 1.0, 0.0, 4


class Session:
    def __init__(self, t0):
        self.lines = []
        self.t = t0            # session clock, s
        self.ms = 0            # script clock, ms
        self.step = 0
        self.lap = 1
        self.lap_start = t0
        self.last = -1.0       # the lap time the sim shows
        self.pending = None    # (time it is posted, lap time)
        self.best = -1.0
        self.pct = 0.0

    def _emit(self, line, at_ms):
        line['delay_ms'] = at_ms - self.ms
        self.ms = at_ms
        self.lines.append(line)

    def _frame(self, mode, cam, pit, replay, inputs, speed):
        car = {'idx': ME, 'lap': self.lap, 'completed_laps': self.lap - 1, 'lap_dist_pct': round(self.pct, 6),
               'pit_status': 'pit_road' if pit else 'track', 'on_pit_road': pit, 'last_lap_s': self.last,
               'best_lap_s': self.best}
        other = {'idx': OTHER, 'lap': 4, 'completed_laps': 3, 'lap_dist_pct': round((self.pct + 0.5) % 1, 6),
                 'pit_status': 'track', 'on_pit_road': False, 'last_lap_s': 12.9, 'best_lap_s': 12.8}
        f = {'type': 'frame', 't': round(self.t, 3), 'source': 'replay' if replay else 'live',
             'player_idx': ME, 'player_mode': mode, 'cam_car_idx': cam, 'is_on_track': mode != 'garage',
             'is_replay': replay, 'speed_ms': round(speed, 2), 'player_lap_dist_pct': round(self.pct, 6),
             'inputs': inputs, 'cars': [car, other] if cam == OTHER else [car],
             'session': {'session_type': 'Practice', 'session_id': 77, 'session_num': 0, 'state': 'racing',
                         'change': 0}}
        f.update(TRACK)
        return f

    def drive(self, to_pct, early_m=0.0, pace=1.0, mode='in_car', pit=None, cam=ME, replay=False, samples=True):
        """Drives from the current place up to `to_pct` (above 1: over the line); without
        `samples` only the frames are sent."""
        while self.pct < to_pct:
            speed, thr, brake, gear = inputs_at(self.pct % 1, early_m, pace)
            shown = self.pct % 1
            on_pit = bool(pit and pit[0] <= shown < pit[1])
            if on_pit:
                speed, thr, brake, gear = min(speed, 16.0), 0.3, 0.0, 2
            ang = shown * 2 * math.pi
            r = LEN / (2 * math.pi)
            inputs = {'throttle': round(thr, 3), 'brake': round(brake, 3), 'clutch': 0.0,
                      'steer_rad': round(0.35 if brake > 0 else 0.03, 3), 'gear': gear, 'rpm': round(4000 + 600 * gear),
                      'lap': self.lap, 'lap_cur_s': round(self.t - self.lap_start, 3),
                      'lat': round(51.0 + r * math.sin(ang) / 111320, 7),
                      'lon': round(-1.0 + r * math.cos(ang) / (111320 * math.cos(math.radians(51))), 7)}
            at_ms = round(self.step * 1000 / HZ)
            sample = {'type': 'inputs', 't': round(self.t, 3), 'speed_ms': round(speed, 2),
                      'player_lap_dist_pct': round(shown, 6),
                      'inputs': {k: inputs[k] for k in ('throttle', 'brake', 'clutch', 'steer_rad', 'gear', 'rpm',
                                                         'lat', 'lon')}}
            if cam == ME:
                sample['source'] = 'player'
            else:
                sample['source'] = 'car'
                sample['car_idx'] = cam
            if self.step % FRAME_EVERY == 0:
                if self.pending and self.t >= self.pending[0]:
                    self.last = self.pending[1]
                    if self.best < 0 or self.last < self.best:
                        self.best = self.last
                    self.pending = None
                self._emit(self._frame(mode, cam, on_pit, replay, inputs, speed), at_ms)
            if samples:
                self._emit(sample, at_ms)
            self.step += 1
            self.t += 1 / HZ
            self.pct += speed / LEN / HZ
            if self.pct >= 1:
                self.line()
                to_pct -= 1

    def line(self):
        self.pct -= 1
        self.pending = (self.t + POST_AFTER_S, round(self.t - self.lap_start, 3))
        self.lap += 1
        self.lap_start = self.t

    def reset_to(self, pct):
        self.pct = pct

    def replay_jump(self, back_s):
        self.t -= back_s
        self.lap_start -= back_s

    def hold(self, mode='garage', seconds=300):
        f = self._frame(mode, ME, False, False, {'throttle': 0, 'brake': 0, 'clutch': 1.0, 'steer_rad': 0, 'gear': 0,
                                                 'rpm': 0, 'lap': self.lap, 'lap_cur_s': 0}, 0.0)
        f['repeat'] = int(seconds * 10)
        self._emit(f, self.ms + 100)


def write(name, lines):
    with open(os.path.join(HERE, name), 'w') as out:
        for line in lines:
            out.write(json.dumps(line, separators=(',', ':'), sort_keys=True) + '\n')


def telemetry_laps():
    s = Session(500.0)
    s.pct = 0.55
    s.drive(1.0)                    # out lap
    s.drive(1.0)                    # clean
    s.drive(1.0, early_m=8, pace=0.97)  # slower, early into T1
    s.drive(1.0, pace=1.02)         # faster
    s.drive(0.5)
    s.hold()
    write('telemetry_laps.jsonl', s.lines)


def telemetry_events():
    s = Session(800.0)
    s.pct = 0.8
    s.drive(1.0)                    # out lap
    s.drive(1.0)                    # clean
    s.drive(1.0, pit=(0.85, 1.0), samples=False)   # in lap: pit road from 85 %
    s.drive(1.0, pit=(0.0, 0.08), samples=False)   # out lap from the pits
    s.drive(0.5, samples=False)
    s.reset_to(0.4)                 # put back: the lap is not clean
    s.drive(1.0, samples=False)
    s.drive(0.05, samples=False)
    s.drive(1.0, mode='spectating', pace=1.01)  # watching one's own car
    s.drive(0.05, mode='spectating')
    s.drive(0.5, mode='spectating', cam=OTHER)  # the camera on another car
    s.replay_jump(30.0)
    s.drive(0.8, replay=True, samples=False)
    s.hold()
    write('telemetry_events.jsonl', s.lines)


if __name__ == '__main__':
    telemetry_laps()
    telemetry_events()
