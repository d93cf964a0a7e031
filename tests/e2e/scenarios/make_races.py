#!/usr/bin/env python3
"""Writes the scripted race cases the e2e tests hand to the stand-in core (--script=).

Each case is a JSON-lines file of feed messages; a line's `repeat` sends it that many
times, `delay_ms` apart. Run it again after changing a case: the files are its output.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# class id, name, colour, lap clock (s), cars
CLASSES = [(10, 'GTP', '#FFDA59', 90.0, 12), (20, 'GT3', '#33CEFF', 100.0, 30), (30, 'GT4', '#FF5888', 110.0, 18)]
FIRST = ['Ada', 'Bruno', 'Chen', 'Dara', 'Emil', 'Farah', 'Goran', 'Hana', 'Ivo', 'Jana', 'Kofi', 'Lena']
LAST = ['Abbott', 'Berg', 'Costa', 'Dahl', 'Eze', 'Fink', 'Grau', 'Holm', 'Ibsen', 'Juul']
MAKES = ['porsche', 'bmw', 'ferrari', 'audi', 'mercedes', 'mclaren']
ME = 25  # a GT3 car in the middle of the field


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
                'class_position': k + 1, 'position': idx, 'car_make': MAKES[idx % len(MAKES)],
                'lap_dist_pct': pct, 'est_time_s': round(pct * lap, 3), 'est_lap_s': lap,
                'completed_laps': 10, 'lap': 11, 'pit_status': 'track', 'is_off_track': False,
                'irating': 1500 + idx * 37, 'license': 'B', 'safety_rating': 3.2,
                'best_lap_s': round(lap + (idx % 7) * 0.173, 3), 'last_lap_s': round(lap + 0.5 + (idx % 5) * 0.1, 3),
            })
            idx += 1
    return cars


def session(kind='Race', **extra):
    s = {'session_type': kind, 'state': 'racing', 'session_id': 4242, 'session_num': 2, 'change': 0,
         'laps_total': 30, 'sof': 2150, 'track_temp_c': 28.4, 'flags': 4, 'order': 'position'}
    s.update(extra)
    return s


def frame(cars, t, **extra):
    f = {'type': 'frame', 't': t, 'player_idx': ME, 'player_mode': 'in_car', 'player_track_surface': 3,
         'cars': [{'idx': 0, 'is_pace_car': True, 'pit_status': 'pit_stall', 'lap_dist_pct': 0.0}] + cars,
         'session': session()}
    f.update(extra)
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
    f = frame(cars, 600.0)
    f['repeat'] = 6000
    return [f]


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
        f = frame(cars, t)
        f['repeat'] = 40
        out.append(f)
        t += 4.0
    return out


def spectate_replay():
    # Watching car 12 from outside the car, then a replay that jumps twice.
    out = []
    cars = field()
    f = frame(cars, 200.0, player_mode='spectating', cam_car_idx=12, player_idx=None)
    f['repeat'] = 40
    out.append(f)
    for jump, t in [(1, 150.0), (2, 90.0)]:
        g = frame(field(), t, player_mode='spectating', cam_car_idx=12, player_idx=None,
                  replay={'active': True, 'session_time': t, 'jump': jump})
        g['repeat'] = 40
        out.append(g)
    return out


def quali_best_lap():
    # Qualifying ordered by best lap: positions follow each class's best laps.
    cars = field()
    for cid, _, _, _, _ in CLASSES:
        mine = sorted([c for c in cars if c['class_id'] == cid], key=lambda c: (c['best_lap_s'], c['idx']))
        for k, c in enumerate(mine):
            c['class_position'] = k + 1
    every = sorted(cars, key=lambda c: (c['best_lap_s'], c['idx']))
    for k, c in enumerate(every):
        c['position'] = k + 1
    f = frame(cars, 300.0, session=session('Qualify', order='best_lap'))
    f['repeat'] = 6000
    return [f]


if __name__ == '__main__':
    write('race60.jsonl', race60())
    write('tows_offtrack.jsonl', tows_offtrack())
    write('spectate_replay.jsonl', spectate_replay())
    write('quali_best_lap.jsonl', quali_best_lap())
