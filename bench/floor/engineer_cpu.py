#!/usr/bin/env python3
"""Ask the Engineer's window beside the engine's floor page, as `table_cpu.py` runs a kind, so
that bench/floor/floor_ratio.py takes it in place of `table_cpu.py`: the stand-in core with the
Engineer switched on and a question to hear, the Engineer's overlay and the floor window
showing the nine-row floor page start at once under their own Xvfb with software
rendering; after a warm-up, both process trees' CPU over the same seconds and the ratio.
The window is idle (its badge) unless ENGINEER_CPU_LISTEN=1: then the Ask key is held (the
shell's `askkey down` and key lines on the overlay's standard input) and the span is
measured while it listens (the 70 ms level polls and repaints), at most 25 s. With
TABLE_CPU_HIDDEN=1 an idle run then hides both (the overlay by `hide on`, the floor by
`hide`) and measures again; a listening run ends with its listen (hidden it would be idle).
ENGINEER_CPU_THREADS=1 prints the window's busiest threads over each span.
usage: engineer_cpu.py OMBRIK CORE FLOOR [SECONDS] [KIND]
  KIND is ask_engineer (floor_ratio.py passes it); FLOOR_PAGE is the floor page, by default
  bench/floor/relative_floor.html; FLOOR the floor window (bench_floor_window).
  e.g. FLOOR_RATIO_MODES=own floor_ratio.py bench/floor/engineer_cpu.py OMBRIK CORE FLOOR 60 ask_engineer"""
import json, os, subprocess, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'common'))
from proc_cpu import cpu, end_all, floor_loaded, free_port, private_display, threads, tree, wait

ombrik, core, floor = sys.argv[1:4]
secs = float(sys.argv[4]) if len(sys.argv) > 4 else 60
here = os.path.dirname(os.path.abspath(__file__))
floor_page = os.environ.get('FLOOR_PAGE', os.path.join(here, 'relative_floor.html'))
listen = os.environ.get('ENGINEER_CPU_LISTEN') == '1'
by_thread = os.environ.get('ENGINEER_CPU_THREADS') == '1'
if listen and secs > 25:
    sys.exit('a held listen closes after 30 s: measure at most 25 s')


def logged(path, pred):
    try:
        lines = open(path).read().splitlines()
    except OSError:
        return False
    for line in lines:
        try:
            if pred(json.loads(line)): return True
        except ValueError:
            pass
    return False


def span(a, b):
    a0, b0, t0 = cpu(tree(a.pid)), cpu(tree(b.pid)), threads(tree(a.pid))
    time.sleep(secs)
    a1, b1, t1 = cpu(tree(a.pid)), cpu(tree(b.pid)), threads(tree(a.pid))
    if by_thread:
        used = sorted(((v - t0.get(k, 0), k) for k, v in t1.items()), reverse=True)
        for v, (proc, name) in used[:12]:
            print(f'  {proc}/{name}: {100 * v / secs:.1f} %')
    return 100 * (a1 - a0) / secs, 100 * (b1 - b0) / secs


xvfb, env, procs, app = private_display('engineer-cpu.')
try:
    cport = free_port()
    os.makedirs(os.path.join(app, 'settings'))
    os.makedirs(os.path.join(app, 'engineer'))
    json.dump({'schema_version': 1, 'core': {'port': cport}, 'theme': {'language': 'en'}},
              open(os.path.join(app, 'settings', 'settings.json'), 'w'))
    json.dump({'on': True}, open(os.path.join(app, 'engineer', 'flag.json'), 'w'))
    heard = os.path.join(app, 'heard.jsonl')
    open(heard, 'w').write('{"text":"How much fuel?","after_ms":60000}\n')
    procs.append(subprocess.Popen([core, '--live', '--engineer-heard=' + heard, '--app-dir', app], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    if not wait(lambda: json.load(open(os.path.join(app, 'run', 'core-port.json'))).get('engine') == 'running', 60):
        sys.exit('the stand-in core did not start')
    time.sleep(5)
    oenv = dict(env, **{k: v for k, v in os.environ.items() if k == 'OMBRIK_SINGLE_PROCESS'})
    eng = subprocess.Popen([ombrik, '--overlay', 'ask_engineer', '--app-dir', app, '--x', '40', '--y', '60',
                            '--parent-pid', str(os.getpid())], env=oenv, stdin=subprocess.PIPE,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs.append(eng)
    fenv = dict(env, QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu', QT_QUICK_BACKEND='software')
    flo = subprocess.Popen([floor, floor_page, f'http://127.0.0.1:{cport}/', '420', '260'], env=fenv,
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    procs.append(flo)
    if not floor_loaded(flo):
        sys.exit('the floor page did not load')
    overlay_log = os.path.join(app, 'logs', 'overlay-ask_engineer.log')
    if not wait(lambda: logged(overlay_log, lambda l: l.get('notice') == 'ask_engineer: idle'), 60):
        sys.exit('the Engineer did not show its badge')
    time.sleep(15)  # warm-up: both pages connected and drawing
    label = 'ask_engineer'
    if listen:
        label = 'ask_engineer-listening'
        eng.stdin.write(b'askkey down\nscroll reset\n')
        eng.stdin.flush()
        core_log = os.path.join(app, 'logs', 'core.log')
        if not wait(lambda: logged(core_log, lambda l: l.get('ev') == 'engineer_op' and l.get('op') == 'hold'), 20):
            sys.exit('the held key did not keep a listen open')
    r, f = span(eng, flo)
    print(f'shown: {label} {r:.1f} % of one core, floor page {f:.1f} % over {secs:.0f} s, ratio {r / max(f, 0.01):.2f}')
    if os.environ.get('TABLE_CPU_HIDDEN') and not listen:
        eng.stdin.write(b'hide on\n')
        eng.stdin.flush()
        flo.stdin.write('hide\n')
        flo.stdin.flush()
        time.sleep(8)
        hr, hf = span(eng, flo)
        print(f'hidden: {label} {hr:.1f} %, floor page {hf:.1f} %, ratio {hr / max(hf, 0.01):.2f}')
    print(f'ratio {r / f:.2f}' if f > 0 else 'floor used no CPU')
finally:
    end_all(xvfb, procs, app)
