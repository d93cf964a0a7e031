#!/usr/bin/env python3
"""The Multi Chat window's CPU against the engine's floor page in the same run: the stand-in
core plays its demo chat script (core-sim/demo/chat-script.jsonl, lines every few seconds for
two minutes) beside its live feed; the chat overlay (in its own engine mode, separate
processes) and the floor window showing the nine-row floor page from that feed start at once.
After a warm-up, both process trees' CPU over the same seconds, shown, then hidden (the chat
by `hide on`, the floor by `hide`), three runs, the medians and the ratios chat/floor.
usage: chat_floor.py OMBRIK CORE FLOOR FLOOR_PAGE [SECONDS]
  FLOOR is the floor window (bench_floor_window), FLOOR_PAGE its page (bench/floor/relative_floor.html)."""
import json, os, statistics, subprocess, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'common'))
from proc_cpu import cpu, end_all, floor_loaded, free_port, private_display, tree, wait

ombrik, core, floor, floor_page = sys.argv[1:5]
secs = float(sys.argv[5]) if len(sys.argv) > 5 else 30
script = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'core-sim', 'demo', 'chat-script.jsonl')
RUNS = int(os.environ.get('BENCH_RUNS', '3'))  # bench/run's --runs


def span(chat, flo):
    a_c, a_f = cpu(tree(chat.pid)), cpu(tree(flo.pid))
    time.sleep(secs)
    b_c, b_f = cpu(tree(chat.pid)), cpu(tree(flo.pid))
    return 100 * (b_c - a_c) / secs, 100 * (b_f - a_f) / secs


def one_run():
    xvfb, env, procs, app = private_display('chat-floor.')
    try:
        port = free_port()
        os.makedirs(os.path.join(app, 'settings'))
        settings = {'schema_version': 1, 'core': {'port': port},
                    'chat': {'twitch': {'handle': 'ombrik_demo'}, 'youtube': {'handle': 'OmbrikDemo'},
                             'tiktok': {'handle': 'ombrik.demo'}, 'kick': {'on': True},
                             'features': {'events': True, 'gift_fx': True}}}
        json.dump(settings, open(os.path.join(app, 'settings', 'settings.json'), 'w'))
        procs.append(subprocess.Popen([core, '--live', '--chat-script=' + script, '--app-dir', app], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        port_file = os.path.join(app, 'run', 'core-port.json')
        if not wait(lambda: json.load(open(port_file)).get('engine') == 'running', 60):
            return None, 'the stand-in core did not start'
        chat = subprocess.Popen([ombrik, '--overlay', 'chat', '--app-dir', app, '--x', '40', '--y', '60', '--w', '420',
                                 '--h', '600', '--parent-pid', str(os.getpid())], env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(chat)
        fenv = dict(env, QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu', QT_QUICK_BACKEND='software')
        flo = subprocess.Popen([floor, floor_page, f'http://127.0.0.1:{port}/', '420', '260'], env=fenv,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        procs.append(flo)
        if not floor_loaded(flo):
            return None, 'the floor page did not load'
        time.sleep(15)  # warm-up: both pages connected and drawing
        shown = span(chat, flo)
        chat.stdin.write(b'hide on\n')
        chat.stdin.flush()
        flo.stdin.write('hide\n')
        flo.stdin.flush()
        time.sleep(8)
        hidden = span(chat, flo)
        return (shown, hidden), ''
    finally:
        end_all(xvfb, procs, app)


runs, loads = [], []
# A run that failed to start (a display or a page that did not come up on a busy machine)
# is tried again, twice as many tries as runs at most.
for _ in range(2 * RUNS):
    if len(runs) == RUNS:
        break
    got, why = one_run()
    loads.append(os.getloadavg()[0])
    if got is None:
        print(why)
        continue
    runs.append(got)
    print(f'run: shown chat {got[0][0]:.1f} %, floor {got[0][1]:.1f} %; hidden chat {got[1][0]:.1f} %, floor {got[1][1]:.1f} %',
          flush=True)
for i, name in enumerate(('shown', 'hidden')):
    if not runs:
        break
    c = statistics.median(r[i][0] for r in runs)
    f = statistics.median(r[i][1] for r in runs)
    ratios = [r[i][0] / max(r[i][1], 0.01) for r in runs]
    print(f'{name}: chat {c:.1f} % of one core, floor page {f:.1f} %, ratio {statistics.median(ratios):.2f} '
          f'(runs {", ".join(f"{x:.2f}" for x in ratios)}; load {statistics.median(loads):.1f})')
