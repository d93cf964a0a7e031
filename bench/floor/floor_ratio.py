#!/usr/bin/env python3
"""An overlay's CPU against the engine's floor: TABLE_CPU (bench/floor/table_cpu.py: the floor
window and page that draw the same rows from the same feed, side by side with the overlay in
one run) three times for each kind and engine mode, shown and hidden by hide all, and the
medians of the overlay's and the floor's figures and of their ratios, with the load average.
usage: floor_ratio.py TABLE_CPU OMBRIK CORE FLOOR [SECONDS] [KINDS...]
  TABLE_CPU is table_cpu.py or a script that prints as it does; FLOOR the floor window
  (bench_floor_window); KINDS default to relative and standings; SECONDS to 40.
  FLOOR_RATIO_MODES: a comma list of `single`, `separate` and `own` (the overlay picks its
  engine mode as it does in use: one process, or separate ones for outside content);
  default `single,separate`."""
import os, re, statistics, subprocess, sys

table_cpu, ombrik, core, floor = sys.argv[1:5]
secs = sys.argv[5] if len(sys.argv) > 5 else '40'
kinds = sys.argv[6:] or ['relative', 'standings']
RUNS = int(os.environ.get('BENCH_RUNS', '3'))  # bench/run's --runs
MODES = {'single': ('1', 'one process'), 'separate': ('0', 'separate processes'), 'own': (None, 'its own engine mode')}
modes = [m.strip() for m in os.environ.get('FLOOR_RATIO_MODES', 'single,separate').split(',') if m.strip()]
for m in modes:
    if m not in MODES:
        sys.exit(f'unknown mode {m!r}: one of {", ".join(MODES)}')

shown_re = re.compile(r'shown: \S+ ([\d.]+) % of one core, floor page ([\d.]+) %.*ratio ([\d.]+)')
hidden_re = re.compile(r'hidden: \S+ ([\d.]+) %, floor page ([\d.]+) %, ratio ([\d.]+)')
for mode in modes:
    single, label = MODES[mode]
    for kind in kinds:
        got = {'shown': [], 'hidden': []}
        loads = []
        for _ in range(RUNS):
            env = dict(os.environ, TABLE_CPU_HIDDEN='1')
            env.pop('OMBRIK_SINGLE_PROCESS', None)
            if single is not None:
                env['OMBRIK_SINGLE_PROCESS'] = single
            # On a loaded machine a window may fail to start in time: such a run is run again,
            # as is one whose floor page used no CPU (its processes were gone: nothing measured).
            for _ in range(3):
                out = subprocess.run([table_cpu, ombrik, core, floor, secs, kind], env=env, capture_output=True,
                                     text=True).stdout
                m = shown_re.search(out)
                if m and float(m.group(2)) > 0:
                    break
                print(f'{kind}: a run gave no figure: {out.strip().splitlines()[-1] if out.strip() else "no output"}',
                      flush=True)
            loads.append(os.getloadavg()[0])
            for name, pattern in (('shown', shown_re), ('hidden', hidden_re)):
                m = pattern.search(out)
                if m and float(m.group(2)) > 0: got[name].append(tuple(float(x) for x in m.groups()))
        for name, runs in got.items():
            if not runs:
                print(f'{kind}, {label}, {name}: no figures')
                continue
            med = [statistics.median(r[i] for r in runs) for i in range(3)]
            print(f'{kind}, {label}, {name}: {med[0]:.1f} % of one core, floor page {med[1]:.1f} %, '
                  f'ratio {med[2]:.2f} (runs {", ".join(f"{r[2]:.2f}" for r in runs)}; '
                  f'load {statistics.median(loads):.1f})')
        sys.stdout.flush()
