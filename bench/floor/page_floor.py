#!/usr/bin/env python3
"""The least a picture costs the web engine: a plain page (bench/floor/telemetry_floor.html) in the
engine's floor window, side by side in one run with the floor window showing the floor's
Relative page (the yardstick of bench/floor/floor_ratio.py), both from the stand-in core's feed
with software rendering. For each mode (the page's `?mode=`), three runs: each tree's CPU
over the same seconds and the ratio page/floor; the medians, with the load average.
usage: page_floor.py FLOOR_DIR FLOOR CORE PAGE [SECONDS] [MODES...]
  FLOOR_DIR holds relative_floor.html (bench/floor); FLOOR is the floor window (bench_floor_window);
  SECONDS default 20.
  PAGE_FLOOR_SINGLE=1 runs the page's engine in one process, as the overlays measured by
  floor_ratio.py run by default. PAGE_FLOOR_SIZE=WxH opens the page at that size (464x170,
  the Telemetry's, unless given; bench/floor/stream_floor.html at 960x540, the Stream Overlays
  window of a fresh install)."""
import json, os, signal, statistics, subprocess, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'common'))
from proc_cpu import cpu, end_all, floor_loaded, free_port, private_display, tree, wait

floor_dir, floor, core, page = sys.argv[1:5]
secs = float(sys.argv[5]) if len(sys.argv) > 5 else 20
modes = sys.argv[6:] or ['parse', 'scroll', 'rows', 'trace']
size = tuple(os.environ.get('PAGE_FLOOR_SIZE', '464x170').split('x'))
RUNS = 3
signal.signal(signal.SIGTERM, lambda *a: sys.exit(3))


def one_run(mode):
    xvfb, env, procs, app = private_display('page-floor.')
    try:
        cport = free_port()
        os.makedirs(os.path.join(app, 'settings'))
        json.dump({'schema_version': 1, 'core': {'port': cport}}, open(os.path.join(app, 'settings', 'settings.json'), 'w'))
        procs.append(subprocess.Popen([core, '--live', '--app-dir', app], env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
        if not wait(lambda: json.load(open(os.path.join(app, 'run', 'core-port.json'))).get('engine') == 'running', 20):
            return None
        time.sleep(5)
        fenv = dict(env, QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu', QT_QUICK_BACKEND='software')
        penv = dict(fenv, QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu' + (' --single-process' if os.environ.get(
            'PAGE_FLOOR_SINGLE') == '1' else ''))

        def show(html, query, size, place, e):
            p = subprocess.Popen([floor, html, f'http://127.0.0.1:{cport}/{query}', *size, *place], env=e,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            procs.append(p)
            return p if floor_loaded(p) else None

        flo = show(os.path.join(floor_dir, 'relative_floor.html'), '', ('420', '260'), ('1480', '800'), fenv)
        pg = show(page, '?mode=' + mode, size, ('40', '60'), penv)
        if not flo or not pg: return None
        time.sleep(15)
        a_p, a_f = cpu(tree(pg.pid)), cpu(tree(flo.pid))
        time.sleep(secs)
        b_p, b_f = cpu(tree(pg.pid)), cpu(tree(flo.pid))
        return 100 * (b_p - a_p) / secs, 100 * (b_f - a_f) / secs
    finally:
        end_all(xvfb, procs, app)


for mode in modes:
    runs, loads = [], []
    for _ in range(RUNS):
        r = one_run(mode)
        loads.append(os.getloadavg()[0])
        if r and r[1] > 0: runs.append((r[0], r[1], r[0] / r[1]))
    if not runs:
        print(f'{mode}: no figures')
        continue
    med = [statistics.median(r[i] for r in runs) for i in range(3)]
    print(f'{mode}: {med[0]:.1f} % of one core, floor page {med[1]:.1f} %, ratio {med[2]:.2f} '
          f'(runs {", ".join(f"{r[2]:.2f}" for r in runs)}; load {statistics.median(loads):.1f})')
    sys.stdout.flush()
