#!/usr/bin/env python3
"""Writes the scripted sessions the Track Status's and Who's Talking's e2e tests hand to
the stand-in core.

trackstatus_race: five cars on a 20 s lap with two sectors, frames 0.5 s of session
time and 25 ms apart. Four dry laps at 20.0 s (wetness 2, no rain) set the dry pace;
then the rain starts at 1 % and the wetness goes to 3 while the field drives 2.5 %
slower for six laps (frames 100 ms apart there, so the page of a loaded machine has
drawn and reported it); then the wetness is back at 2 for three laps, the field still
slower. The last frame is held.

radio_race: a race of four cars and the pace car, frames 100 ms apart: car #44 talks on
@ALL, the pace car on @RACECONTROL, a spotter, then the driver himself (shown as nobody
while `show_me` is off); then a replay jump 30 s back, the pace car again, a pause,
and car #44 again, held. Run it again after changing a case: the files are its output.
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, lines):
    with open(os.path.join(HERE, name), 'w') as out:
        for f in lines:
            out.write(json.dumps(f, sort_keys=True, separators=(',', ':')) + '\n')


def trackstatus_race():
    lines = []
    cars = 5
    dt = 0.5
    state = {'t': 1000.0, 'pos': [1 - i * 0.02 for i in range(cars)]}

    def drive(seconds, lap_s, wetness, rain, delay=25):
        steps = int(round(seconds / dt))
        for _ in range(steps):
            state['t'] = round(state['t'] + dt, 3)
            state['pos'] = [(p + dt / lap_s) % 1 for p in state['pos']]
            car_list = [{'idx': i + 1, 'number': str(20 + i), 'lap_dist_pct': round(p, 6), 'pit_status': 'track',
                         'on_pit_road': False} for i, p in enumerate(state['pos'])]
            car_list.append({'idx': 0, 'is_pace_car': True, 'lap_dist_pct': 0.3, 'pit_status': 'pit_stall', 'on_pit_road': True})
            lines.append({'type': 'frame', 't': state['t'], 'source': 'live', 'player_idx': 1, 'player_mode': 'in_car',
                          'player_lap_dist_pct': round(state['pos'][0], 6), 'sectors': [0, 0.5], 'cars': car_list,
                          'delay_ms': delay,
                          'session': {'session_type': 'Race', 'session_id': 21, 'session_num': 0, 'change': 0,
                                      'track_wetness': wetness, 'precip_pct': rain, 'declared_wet': False,
                                      'track_temp_c': 24.6, 'air_temp_c': 18.2}})

    drive(80, 20.0, 2, 0)
    drive(120, 20.5, 3, 1, delay=100)
    drive(60, 20.5, 2, 1)
    last = dict(lines[-1])
    last['repeat'] = 3000
    last['delay_ms'] = 100
    lines[-1] = last
    write('trackstatus_race.jsonl', lines)


def radio_race():
    lines = []
    state = {'t': 300.0}
    cars = [
        {'idx': 1, 'number': '11', 'name': 'Test Driver', 'team_name': 'Test Driver', 'class_name': 'GT3',
         'class_color': '#33CEFF'},
        {'idx': 4, 'number': '44', 'name': 'Ann Lee', 'team_name': 'Lee Motorsport', 'class_name': 'GT3',
         'class_color': '#33CEFF'},
        {'idx': 5, 'number': '55', 'name': 'Bo Berg', 'team_name': 'Bo Berg', 'class_name': 'GT3', 'class_color': '#33CEFF'},
        {'idx': 0, 'number': '0', 'name': 'Pace Car', 'is_pace_car': True},
    ]

    def radio(seconds, talker, channel='@ALL', admin=False, spectator=False, back=0.0):
        state['t'] = round(state['t'] - back, 3)
        for _ in range(int(round(seconds * 10))):
            state['t'] = round(state['t'] + 0.1, 3)
            lines.append({'type': 'frame', 't': state['t'], 'source': 'live', 'player_idx': 1, 'player_mode': 'in_car',
                          'cars': cars,
                          'session': {'session_type': 'Race', 'session_id': 22, 'session_num': 1, 'change': 0},
                          'radio': {'talker_idx': talker, 'channel': channel if talker >= 0 else '@ALL',
                                    'talker_admin': admin, 'talker_spectator': spectator}})

    radio(2, -1)
    radio(3, 4)
    radio(2, -1)
    radio(2, 0, '@RACECONTROL')
    radio(2, -1)
    radio(2, 5, spectator=True)
    radio(2, -1)
    radio(2, 1, '@TEAM')
    radio(2, -1)
    radio(2, -1, back=30)
    radio(2, 0, '@RACECONTROL')
    radio(2.5, -1)
    radio(3, 4)
    last = dict(lines[-1])
    last['repeat'] = 3000
    lines[-1] = last
    write('radio_race.jsonl', lines)


if __name__ == '__main__':
    trackstatus_race()
    radio_race()
