#!/usr/bin/env python3
"""The Stream Overlays page's memory at a page size: the overlay (`ombrik --overlay
stream_overlays`, its engine in one process as overlays run by default) on the stand-in
core's live race under its own Xvfb, the section's page size set; once the page has drawn
the race and a warm-up has passed, the proportional memory (PSS, MB) of the overlay's process
tree, and its CPU over the next seconds. Three runs per size, the medians, with the load.
usage: stream_memory.py OMBRIK CORE [SECONDS] [SIZES...]   (SECONDS 20; SIZES 16x9 32x9)"""
import json, os, signal, statistics, subprocess, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'common'))
from proc_cpu import cpu, end_all, free_port, private_display, pss_mb, tree, wait

ombrik, core = sys.argv[1:3]
secs = float(sys.argv[3]) if len(sys.argv) > 3 else 20
sizes = sys.argv[4:] or ['16x9', '32x9']
RUNS = int(os.environ.get("STREAM_MEMORY_RUNS", "3"))
WARM_S = 15
signal.signal(signal.SIGTERM, lambda *a: sys.exit(3))


def drew_race(app):
    """Whether the page has logged a picture that is not a hidden one."""
    try:
        for line in open(os.path.join(app, 'logs', 'overlay-stream_overlays.log')):
            if '"ev":"relative_view"' in line and '"notice":"hidden: ' not in line:
                return True
    except OSError:
        pass
    return False


def one_run(size):
    xvfb, env, procs, app = private_display('stream-memory.')
    try:
        cport = free_port()
        os.makedirs(os.path.join(app, 'settings'))
        json.dump({'schema_version': 1, 'core': {'port': cport}, 'stream_overlays': {'aspect': size}},
                  open(os.path.join(app, 'settings', 'settings.json'), 'w'))
        procs.append(subprocess.Popen([core, '--live', '--app-dir', app], env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
        if not wait(lambda: json.load(open(os.path.join(app, 'run', 'core-port.json'))).get('engine') == 'running', 30):
            return None
        page = subprocess.Popen([ombrik, '--overlay', 'stream_overlays', '--app-dir', app, '--x', '0', '--y', '0'],
                                env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(app, 'overlay.err'), 'w'))
        procs.append(page)
        if not wait(lambda: drew_race(app) or page.poll() is not None, 300) or not drew_race(app):
            log = os.path.join(app, 'logs', 'overlay-stream_overlays.log')
            tail = open(log).read().splitlines()[-3:] if os.path.exists(log) else ['(no log)']
            print(f'{size}: the page drew no race (exit {page.poll()}); its log ends:', *tail,
                  *open(os.path.join(app, 'overlay.err')).read().splitlines()[-5:], sep='\n  ', file=sys.stderr)
            return None
        time.sleep(WARM_S)
        pids = tree(page.pid)
        a = cpu(pids)
        time.sleep(secs)
        pids = tree(page.pid)
        if page.poll() is not None:
            print(f'{size}: the window ended while measured (exit {page.poll()})', file=sys.stderr)
            return None
        return pss_mb(pids), 100 * (cpu(pids) - a) / secs
    finally:
        end_all(xvfb, procs, app)


for size in sizes:
    results, loads = [], []
    # A busy machine's display now and then refuses a new window at start: such a run is
    # taken again, up to twice as many runs in all.
    for _ in range(2 * RUNS):
        if len(results) == RUNS:
            break
        r = one_run(size)
        loads.append(os.getloadavg()[0])
        if r:
            results.append(r)
    if not results:
        print(f'{size}: no run came up')
        continue
    print(f'{size}: PSS {statistics.median(r[0] for r in results):.0f} MB '
          f'(runs {", ".join(f"{r[0]:.0f}" for r in results)}), CPU {statistics.median(r[1] for r in results):.1f} % '
          f'of one core over {secs:.0f} s; load {statistics.median(loads):.1f}', flush=True)
