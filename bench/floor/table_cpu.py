#!/usr/bin/env python3
"""An overlay's CPU beside the web engine's floor, side by side in the same seconds under one
X server: the stand-in core's live race, an overlay of KIND (`ombrik --overlay KIND`) and the
floor window showing the floor page (nine rows of the Relative from the same feed, plain
DOM writes), both with software rendering. Once the floor page draws and the overlay is up,
after a warm-up, each process tree's CPU over the same span as % of one core, and the ratio.
usage: table_cpu.py OMBRIK CORE FLOOR [SECONDS] [KIND]
  FLOOR is the floor window (bench_floor_window); SECONDS default 40, KIND relative.
  TABLE_CPU_HIDDEN=1 then hides both (the overlay by its `hide on` control line, the floor by
  `hide`; its page then drops every message) and measures again, TABLE_CPU_SETTLE seconds
  (default 30) after hiding. TABLE_CPU_SHOT=FILE saves
  a screenshot of the display after the shown span. FLOOR_PAGE is another floor page.
  OMBRIK_SINGLE_PROCESS is passed on to the overlay.
Prints `shown: KIND A % of one core, floor page B % over S s, ratio R`, with TABLE_CPU_HIDDEN
`hidden: KIND A %, floor page B %, ratio R`, then `ratio R`; exits 1 with a line saying why
when a process did not come up."""
import json, os, queue, subprocess, sys, threading, time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', 'common'))
from proc_cpu import cpu, end_all, free_port, private_display, tree, wait

if len(sys.argv) < 4:
    sys.exit('usage: table_cpu.py OMBRIK CORE FLOOR [SECONDS] [KIND]')
ombrik, core, floor = sys.argv[1:4]
secs = float(sys.argv[4]) if len(sys.argv) > 4 else 40
kind = sys.argv[5] if len(sys.argv) > 5 else 'relative'
floor_page = os.environ.get('FLOOR_PAGE', os.path.join(here, 'relative_floor.html'))
WARM_UP = 15  # both pages connected and drawing at their steady rate
# Seconds from hiding to the hidden span, which measures what staying hidden costs: a page
# that goes idle has its memory given back by the engine once, up to some 18 s after hiding
# (a big page's release is a second of 10 % of a core). TABLE_CPU_SETTLE sets another.
SETTLE_HIDDEN = float(os.environ.get('TABLE_CPU_SETTLE', '30'))
START_LIMIT = 120  # generous: a loaded machine starts the engine slowly


class Failed(Exception):
    pass


def lines_of(proc):
    """The process's standard output lines as they come, on a queue (None at its end)."""
    q = queue.Queue()

    def pump():
        for line in proc.stdout:
            q.put(line.rstrip('\n'))
        q.put(None)
    threading.Thread(target=pump, daemon=True).start()
    return q


def wait_drawing(q, limit):
    """Until the floor window said its page loaded and the page said it drew, in either order."""
    end = time.monotonic() + limit
    waiting = {'loaded 1': 'the floor page did not load', 'title drawn': 'the floor page drew no row'}
    while waiting:
        try:
            line = q.get(timeout=max(0.0, end - time.monotonic()))
        except queue.Empty:
            raise Failed(f'{next(iter(waiting.values()))} within {limit} s')
        if line is None:
            raise Failed(f'{next(iter(waiting.values()))}: the floor window ended')
        if line.startswith('loaded 0'):
            raise Failed(f'the floor page did not load: {line}')
        for start in [w for w in waiting if line.startswith(w)]:
            del waiting[start]


def span(a, b):
    """Both trees' CPU over the same seconds, as % of one core (the span as it really lasted)."""
    t0, a0, b0 = time.monotonic(), cpu(tree(a.pid)), cpu(tree(b.pid))
    time.sleep(secs)
    a1, b1, t1 = cpu(tree(a.pid)), cpu(tree(b.pid)), time.monotonic()
    for p, who in ((a, kind), (b, 'the floor window')):
        if p.poll() is not None:
            raise Failed(f'{who} ended during the span')
    return 100 * (a1 - a0) / (t1 - t0), 100 * (b1 - b0) / (t1 - t0)


def send(proc, line):
    proc.stdin.write(line + '\n')
    proc.stdin.flush()


def main():
    xvfb, env, procs, app = private_display('table-cpu.')
    try:
        port = free_port()
        os.makedirs(os.path.join(app, 'settings'))
        with open(os.path.join(app, 'settings', 'settings.json'), 'w') as f:
            json.dump({'schema_version': 1, 'core': {'port': port}}, f)
        procs.append(subprocess.Popen([core, '--live', '--app-dir', app], env=env, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL))
        port_file = os.path.join(app, 'run', 'core-port.json')
        if not wait(lambda: json.load(open(port_file)).get('engine') == 'running', START_LIMIT):
            raise Failed('the stand-in core did not start')
        oenv = dict(env, **{k: v for k, v in os.environ.items() if k == 'OMBRIK_SINGLE_PROCESS'})
        overlay = subprocess.Popen([ombrik, '--overlay', kind, '--app-dir', app, '--x', '40', '--y', '60',
                                    '--parent-pid', str(os.getpid())], env=oenv, stdin=subprocess.PIPE,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
        procs.append(overlay)
        # The same software rendering the overlay picks for itself without a GPU.
        fenv = dict(env, QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu', QT_QUICK_BACKEND='software')
        flo = subprocess.Popen([floor, floor_page, f'http://127.0.0.1:{port}/', '420', '260'], env=fenv,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        procs.append(flo)
        out = lines_of(flo)
        wait_drawing(out, START_LIMIT)
        log = os.path.join(app, 'logs', f'overlay-{kind}.log')
        if not wait(lambda: overlay.poll() is None and '"overlay_ready"' in open(log).read(), START_LIMIT):
            raise Failed(f'the {kind} overlay did not come up' + (' (it ended)' if overlay.poll() is not None else ''))
        time.sleep(WARM_UP)
        o, f = span(overlay, flo)
        if os.environ.get('TABLE_CPU_SHOT'):
            subprocess.run(['import', '-window', 'root', os.environ['TABLE_CPU_SHOT']], env=env)
        print(f'shown: {kind} {o:.1f} % of one core, floor page {f:.1f} % over {secs:.0f} s, '
              f'ratio {o / max(f, 0.01):.2f}', flush=True)
        if os.environ.get('TABLE_CPU_HIDDEN', '') not in ('', '0'):
            send(overlay, 'hide on')
            send(flo, 'hide')
            time.sleep(SETTLE_HIDDEN)
            ho, hf = span(overlay, flo)
            print(f'hidden: {kind} {ho:.1f} %, floor page {hf:.1f} %, ratio {ho / max(hf, 0.01):.2f}', flush=True)
        print(f'ratio {o / f:.2f}' if f > 0 else 'floor used no CPU')
        return 0
    except (Failed, OSError) as e:  # OSError: a program that could not be started
        print(e, flush=True)
        return 1
    finally:
        end_all(xvfb, procs, app)


if __name__ == '__main__':
    sys.exit(main())
