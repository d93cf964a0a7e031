#!/usr/bin/env python3
"""What one read of the updater's state costs in CPU, beside what merely starting the same
program costs: Home asks `updater_status` every 5 s, and each ask runs the core's tool
(`<core> tool updater status ...`, the words the shell gives it) to its end. The bare start
is `<core> tool` with no words, which answers at once. Each is run RUNS times one after the
other; the user and system CPU of each run comes from the kernel's account of the ended
child. Prints the medians in ms, the share of one core at one run every 5 s, and the load.
usage: tool_start_cpu.py CORE [RUNS]"""
import json, os, shutil, statistics, subprocess, sys, tempfile

core = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
EVERY_S = 5


def cpu_ms(words, env):
    p = subprocess.Popen([core] + words, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL)
    _, status, use = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return 1000 * (use.ru_utime + use.ru_stime), p.returncode


app = tempfile.mkdtemp(prefix='tool-start.')
try:
    os.makedirs(os.path.join(app, 'updater'))
    with open(os.path.join(app, 'updater', 'feed.json'), 'w') as f:
        json.dump({'beta': {'version': '0.0.168', 'required': False, 'notes_en': 'n', 'notes_es': 'n'}}, f)
    defaults = {'inapp_updates': True, 'update_channel': 'beta', 'update_feed_url': ''}
    status = ['tool', 'updater', 'status', '--app-dir=' + app, '--current=0.0.167', '--busy=', '--exe=',
              '--defaults=' + json.dumps(defaults), '--args={}']
    env = dict(os.environ, OMBRIK_APP_DIR=app)
    got = {'status': [], 'bare': []}
    for _ in range(runs):
        # In turn, so a change of the machine's load falls on both alike.
        for name, words in (('status', status), ('bare', ['tool'])):
            ms, rc = cpu_ms(words, env)
            if name == 'status' and rc != 0:
                sys.exit(f'the status run failed (exit {rc})')
            got[name].append(ms)
    load = os.getloadavg()[0]
    for name in ('status', 'bare'):
        v = sorted(got[name])
        med = statistics.median(v)
        print(f'tool_start_cpu {name}: median {med:.1f} ms CPU per run (p10 {v[len(v) // 10]:.1f}, '
              f'p90 {v[(9 * len(v)) // 10]:.1f}; {runs} runs), every {EVERY_S} s {med / EVERY_S / 10:.2f} % of one core '
              f'(load average {load:.1f})')
finally:
    shutil.rmtree(app, ignore_errors=True)
