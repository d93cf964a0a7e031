#!/usr/bin/env python3
"""The whole demo's cost: scripts/run's demo (every overlay it switches on, the stand-in core,
the control window) under its own Xvfb; once every overlay has loaded its page and a warm-up
has passed, the CPU of the shell's process tree over SECONDS (as % of one core) and its
proportional memory (PSS, MB), in all and divided by the overlay processes. Three runs, the
medians, with the load average.
usage: demo_cost.py [BUILD] [SECONDS]   (BUILD defaults to build, SECONDS to 30)"""
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'common'))
from proc_cpu import cpu, pss_mb, tree

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(here))
build = sys.argv[1] if len(sys.argv) > 1 else 'build'
secs = float(sys.argv[2]) if len(sys.argv) > 2 else 30
RUNS = 3


def cmdline(pid):
    try:
        return open(f'/proc/{pid}/cmdline', 'rb').read().split(b'\0')
    except OSError:
        return []


def shell_pid(run_pid):
    exe = os.path.realpath(os.path.join(root, build, 'bin', 'ombrik'))
    for p in tree(run_pid):
        args = cmdline(p)
        if args and os.path.realpath(args[0].decode()) == exe and b'--overlay' not in args:
            return p
    return None


def overlays(pid):
    return [p for p in tree(pid) if b'--overlay' in cmdline(p)]


def one_run():
    app = tempfile.mkdtemp(prefix='demo-cost.')
    env = dict(os.environ, OMBRIK_APP_DIR=app, OMBRIK_SCREENSHOT=os.path.join(app, 'shot.png'))
    env.pop('DISPLAY', None)
    env.pop('WAYLAND_DISPLAY', None)
    run = subprocess.Popen([os.path.join(root, 'scripts', 'run'), '--auto', str(int(secs + 400))], cwd=root, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    try:
        # the screenshot is taken once every overlay shows its page: the demo is then up
        for line in run.stdout:
            if line.startswith('screenshot:') or 'could not be taken' in line:
                break
        shell = shell_pid(run.pid)
        if not shell:
            return None
        time.sleep(25)  # warm-up, past Home's two scrolled screenshots
        pids = tree(shell)
        a = cpu(pids)
        time.sleep(secs)
        pids = tree(shell)
        b = cpu(pids)
        n = len(overlays(shell))
        return 100 * (b - a) / secs, pss_mb(pids), n
    finally:
        os.killpg(run.pid, signal.SIGTERM)
        try:
            run.wait(30)
        except subprocess.TimeoutExpired:
            os.killpg(run.pid, signal.SIGKILL)
        shutil.rmtree(app, ignore_errors=True)


results, loads = [], []
for _ in range(RUNS):
    r = one_run()
    loads.append(os.getloadavg()[0])
    if r:
        results.append(r)
        print(f'run: {r[0]:.1f} % of one core, PSS {r[1]:.0f} MB, {r[2]} overlay processes', flush=True)
if not results:
    sys.exit('the demo did not come up')
cpu_m = statistics.median(r[0] for r in results)
pss_m = statistics.median(r[1] for r in results)
n = statistics.median(r[2] for r in results)
print(f'whole demo over {secs:.0f} s: {cpu_m:.1f} % of one core, PSS {pss_m:.0f} MB, {n:.0f} overlay processes; '
      f'per overlay process {cpu_m / max(n, 1):.1f} % and {pss_m / max(n, 1):.0f} MB (medians of {len(results)}; '
      f'load {statistics.median(loads):.1f})')
