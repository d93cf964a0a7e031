#!/usr/bin/env python3
"""The engine's floor for the chat sound player's work: three floor windows in one run, a bare
page polling the stand-in core's chat route every 700 ms (bench/floor/chat_poll_floor.html), the
same page also beeping once for each answer that brought messages (into a private
PulseAudio null sink), and an empty page; what the poll, and the poll with its beeps, cost
the engine is each one's CPU less the empty page's over the same seconds. First with no
chat, then with a message every 100 ms; three runs and the medians, with the load average.
usage: chat_poll_floor.py CORE FLOOR [SECONDS]
  FLOOR is the floor window (bench_floor_window)."""
import json, os, statistics, subprocess, sys, time, urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'common'))
from proc_cpu import cpu, end_all, floor_loaded, free_port, private_display, tree, wait

core, floor = sys.argv[1:3]
secs = float(sys.argv[3]) if len(sys.argv) > 3 else 30
here = os.path.dirname(os.path.abspath(__file__))
RUNS = 3


def answers(port):
    with urllib.request.urlopen(f'http://127.0.0.1:{port}/ombrik/chat?since=0', timeout=2) as r:
        return r.status == 200


def start_core(env, app, port, args):
    p = subprocess.Popen([core, '--app-dir', app] + args, env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    return p if wait(lambda: answers(port), 60) else None


def span(wins):
    a = [cpu(tree(w.pid)) for w in wins]
    time.sleep(secs)
    b = [cpu(tree(w.pid)) for w in wins]
    return [100 * (y - x) / secs for x, y in zip(a, b)]


def null_sink(env, app, procs):
    """A private PulseAudio server with one null sink, the default of what starts after."""
    sock = os.path.join(app, 'pulse')
    env.update(PULSE_SERVER='unix:' + sock, PULSE_RUNTIME_PATH=os.path.join(app, 'pulse-run'))
    procs.append(subprocess.Popen(['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
                                   '--disable-shm=yes', '-L', f'module-native-protocol-unix socket={sock} auth-anonymous=1',
                                   '-L', 'module-null-sink sink_name=floor_null'], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL))
    return wait(lambda: subprocess.run(['pactl', 'info'], env=env, capture_output=True).returncode == 0, 10)


def click(env, pid):
    """A click into the process's window: the page may play sound from then on."""
    found = subprocess.run(['xdotool', 'search', '--pid', str(pid)], env=env, capture_output=True, text=True).stdout.split()
    for w in found:
        subprocess.run(['xdotool', 'mousemove', '--window', w, '20', '20', 'click', '1'], env=env, capture_output=True)


def one_run():
    xvfb, env, procs, app = private_display('chat-poll-floor.')
    try:
        port = free_port()
        os.makedirs(os.path.join(app, 'settings'))
        json.dump({'schema_version': 1, 'core': {'port': port}}, open(os.path.join(app, 'settings', 'settings.json'), 'w'))
        script = os.path.join(app, 'chat-script.jsonl')
        with open(script, 'w') as f:
            for i in range(1, int(secs + 40) * 10):
                f.write(json.dumps({'at_s': i / 10, 'message': {'platform': 'youtube', 'user': 'Ana', 'kind': 'chat',
                                                                 'text': f'nice pass {i}'}}) + '\n')
        empty = os.path.join(app, 'empty.html')
        open(empty, 'w').write('<!doctype html><meta charset="utf-8"><body></body>')
        if not null_sink(env, app, procs):
            return None, 'no sound server'
        c = start_core(env, app, port, [])
        if not c:
            return None, 'the stand-in core did not start'
        procs.append(c)
        fenv = dict(env, QTWEBENGINE_CHROMIUM_FLAGS='--disable-gpu', QT_QUICK_BACKEND='software')
        page = os.path.join(here, 'chat_poll_floor.html')
        wins = []
        for html, tag, at in ((page, '', '40'), (page, '#beep', '400'), (empty, '', '760')):
            w = subprocess.Popen([floor, html, f'http://127.0.0.1:{port}/{tag}', '200', '100', at, '60'], env=fenv,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            procs.append(w)
            if not floor_loaded(w):
                return None, 'a floor page did not load'
            wins.append(w)
        click(env, wins[1].pid)
        time.sleep(10)
        quiet = span(wins)
        c.terminate()
        c.wait(10)
        c = start_core(env, app, port, ['--chat-script=' + script])
        if not c:
            return None, 'the stand-in core did not start again'
        procs.append(c)
        time.sleep(8)
        busy = span(wins)
        if any(w.poll() is not None for w in wins):
            return None, 'a floor window ended early'
        playing = subprocess.run(['pactl', 'list', 'sink-inputs', 'short'], env=env, capture_output=True, text=True).stdout
        print(f'sound streams while beeping: {len(playing.splitlines())}', flush=True)
        return (quiet, busy), ''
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
        print(why, flush=True)
        continue
    runs.append(got)
    print('run: ' + '; '.join(f'{n}: poll {g[0] - g[2]:.2f}, poll and beeps {g[1] - g[2]:.2f} (empty page {g[2]:.2f} %)'
                               for n, g in zip(('no chat', 'a message every 100 ms'), got)), flush=True)
for i, name in enumerate(('no chat', 'a message every 100 ms')):
    if not runs:
        break
    for j, what in enumerate(('the poll', 'the poll and its beeps')):
        added = [r[i][j] - r[i][2] for r in runs]
        print(f'{name}: {what} {statistics.median(added):.2f} % of one core over the empty page '
              f'(runs {", ".join(f"{x:.2f}" for x in added)}; load {statistics.median(loads):.1f})')
