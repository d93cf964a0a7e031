#!/usr/bin/env python3
"""Fails when two windows of the demo (scripts/run) can stand over each other in a turn
of its pictures, or one runs off its 1920 x 1080 screen.

Each window is taken at the largest size it shows in the demo, in English and in
Spanish (measured from the windows and the overlays' `overlay_fit` log lines over
whole demo runs, the Standings over the stand-in core's whole weekend, with a few
pixels more), at the place the demo's first-run settings give it. A place beyond the
screen's right edge is pushed back onto it by the window manager; where the settings
give none, the shell's default stands. A window that keeps its right edge (the
Relative, the Standings) may grow from either edge, as it is fitted
before or after the window manager has placed it: it counts as both.

Prints one line per fault. Usage: demo_layout.py [scripts/run]
"""
import json
import os
import re
import sys

SCREEN_W, SCREEN_H = 1920, 1080

# The control window (in the middle, framed by the window manager) and the Blind Spot's
# two walls around it, as they stand in every run.
FIXED = {
    'control window': (719, 188, 482, 687),
    'Blind Spot (left wall)': (664, 399, 46, 312),
    'Blind Spot (right wall)': (1202, 399, 46, 312),
}

# window: (where its place is, the largest width and height it shows in the demo).
# A place is a kind whose `<kind>_x` / `<kind>_y` (and `<kind>_w` where the window keeps
# its right edge) are in the shell section, or a name of `overlay_places`.
SIZES = {
    'G-Force': ('places:gforce', 440, 254),
    'ABS': ('places:abs', 152, 148),
    'Wind': ('wind', 460, 228),
    'Incident tracker': ('places:incidents', 242, 86),
    'Heart Rate': ('places:heartrate', 256, 56),
    'Fuel Calculator': ('fuel', 476, 250),
    'Telemetry': ('telemetry', 612, 334),
    'Ask the Engineer': ('places:ask_engineer', 600, 188),
    'Delta': ('delta', 530, 96),
    'Track Status': ('places:trackstatus', 284, 236),
    'Relative': ('relative', 408, 394),
    'Battle Card': ('battle', 362, 140),
    'Standings': ('standings', 656, 520),
    'Multi Chat': ('chat', 420, 402),
    'Track Map': ('places:trackmap', 344, 305),
    'test overlay': ('test_overlay', 340, 190),
    'Flag': ('flag', 300, 260),
    'Track Rejoin': ('places:rejoin', 560, 90),
    'Pit Limiter': ('places:pitlimiter', 440, 200),
    'Pit Dash': ('places:pitdash', 338, 108),
    "Who's Talking": ('places:radio', 360, 176),
}
for n, size in [(1, (170, 78)), (2, (170, 78)), (3, (170, 78)), (4, (238, 104)), (5, (210, 93)), (6, (170, 78)),
                (7, (210, 93)), (8, (170, 78)), (9, (210, 50)), (10, (210, 50))]:
    SIZES['Data Block %d' % n] = ('places:datablocks_b%d' % n, size[0], size[1])

KEEPS_RIGHT_EDGE = ('relative', 'standings')

# The windows each turn shows beside the control window and the Blind Spot's walls.
TURNS = {
    'first turn (main and engineer pictures)': [
        'G-Force', 'ABS', 'Wind', 'Incident tracker', 'Heart Rate', 'Fuel Calculator', 'Telemetry',
        'Ask the Engineer', 'Delta', 'Track Status', 'Relative', 'Battle Card', 'Standings'],
    'second turn (chat, keys and deck pictures)': [
        'Multi Chat', 'Track Map', 'test overlay', 'Flag', 'Track Rejoin', 'Pit Limiter', 'Pit Dash',
        "Who's Talking", 'Track Status'] + ['Data Block %d' % n for n in range(1, 11)],
}


def demo_settings(run_text):
    """The settings a first run of the demo writes."""
    m = re.search(r"settings=\$\(cat <<'JSON'\n(.*?)\nJSON\n", run_text, re.S)
    if not m:
        raise ValueError('no first-run settings in the demo script')
    return json.loads(m.group(1))


def shell_defaults(header_text):
    """The shell section's places and sizes where the settings give none."""
    return {k: int(v) for k, v in re.findall(r'^\s*u?int32_t (\w+_[xywh]) = (-?\d+);', header_text, re.M)}


def spans(shell, where, w, h):
    """The rectangle a window can take at its largest: (x0, y0, x1, y1)."""
    if where.startswith('places:'):
        x, y = shell['overlay_places'][where[len('places:'):]]
        return (x, y, x + w, y + h)
    x, y = shell[where + '_x'], shell[where + '_y']
    if where not in KEEPS_RIGHT_EDGE:
        return (x, y, x + w, y + h)
    kept = shell[where + '_w']
    x = min(x, SCREEN_W - kept)
    right = x + kept
    return (min(x, right - w), y, min(max(x + w, right), SCREEN_W), y + h)


def first_turn_checked(run_text):
    """The windows the demo checks in its first picture (its `main_titles`), the Blind Spot
    left out (it stands as the two walls)."""
    m = re.search(r"^main_titles=\((.*?)\)$", run_text, re.S | re.M)
    if not m:
        raise ValueError('no main_titles in the demo script')
    names = re.findall(r"'\^Ombrik ([^$']+)\$'", m.group(1))
    return [n for n in names if n != 'Blind Spot']


def faults(run_text, defaults):
    shell = dict(defaults, **demo_settings(run_text)['shell'])
    out = []
    first = next(iter(TURNS))
    checked = first_turn_checked(run_text)
    if sorted(checked) != sorted(TURNS[first]):
        out.append('%s: the demo checks %s in its first picture, the layout holds %s'
                   % (first, ', '.join(sorted(checked)), ', '.join(sorted(TURNS[first]))))
    for turn, names in TURNS.items():
        rects = {name: (x, y, x + w, y + h) for name, (x, y, w, h) in FIXED.items()}
        for name in names:
            where, w, h = SIZES[name]
            rects[name] = spans(shell, where, w, h)
        for name, (x0, y0, x1, y1) in rects.items():
            if x0 < 0 or y0 < 0 or x1 > SCREEN_W or y1 > SCREEN_H:
                out.append('%s: %s runs off the screen at %s' % (turn, name, (x0, y0, x1, y1)))
        items = sorted(rects.items())
        for i, (a, ra) in enumerate(items):
            for b, rb in items[i + 1:]:
                if ra[0] < rb[2] and rb[0] < ra[2] and ra[1] < rb[3] and rb[1] < ra[3]:
                    out.append('%s: %s %s and %s %s overlap' % (turn, a, ra, b, rb))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', '..', 'scripts', 'run')
    with open(os.path.join(here, '..', '..', 'src', 'settings', 'shell_settings.h'), encoding='utf-8') as f:
        defaults = shell_defaults(f.read())
    with open(path, encoding='utf-8') as f:
        found = faults(f.read(), defaults)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
