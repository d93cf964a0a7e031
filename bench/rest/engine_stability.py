#!/usr/bin/env python3
"""The web engine of the overlays under a long run, in the mode the environment picks
(OMBRIK_SINGLE_PROCESS), under its own Xvfb with a compositing manager:
1. every overlay kind whose page is in ui/ started and ended in order, again and again:
   each start must load its page (its DevTools port answers from the page) and each end
   (its input closed) must leave with code 0 within 15 s;
2. the table overlays against the stand-in core's live race, hidden and shown again
   every 5 s for a span: none may end, each page must still answer at the end, and no
   settings file may change.
usage: engine_stability.py OMBRIK CORE [STARTS [SECONDS]]   (defaults 100 and 600)
Prints one line per kind and per check, and 'stable' or 'NOT STABLE' last."""
import json, os, shutil, socket, subprocess, sys, tempfile, time, urllib.request

ombrik, core = sys.argv[1:3]
starts = int(sys.argv[3]) if len(sys.argv) > 3 else 100
span = float(sys.argv[4]) if len(sys.argv) > 4 else 600
here = os.path.dirname(os.path.abspath(__file__))
ui = os.path.join(here, '..', '..', 'ui')
KINDS = [k for k in ('test', 'relative', 'standings', 'fuel', 'incidents', 'datablocks', 'heartrate')
         if os.path.exists(os.path.join(ui, ('test_overlay' if k == 'test' else k) + '.html'))]
TABLES = [k for k in KINDS if k in ('relative', 'standings', 'fuel')]

def free_port():
    s = socket.socket(); s.bind(('127.0.0.1', 0)); p = s.getsockname()[1]; s.close(); return p

def wait(pred, limit):
    end = time.time() + limit
    while time.time() < end:
        try:
            if pred(): return True
        except Exception: pass
        time.sleep(0.1)
    return False

def page_answers(port, kind):
    """The overlay's page is loaded and its script runs: an evaluation through DevTools."""
    targets = json.load(urllib.request.urlopen(f'http://127.0.0.1:{port}/json/list', timeout=2))
    if not any(t.get('type') == 'page' and t.get('url', '').startswith('ombrik://') for t in targets): return False
    js = ("const l=await (await fetch('http://127.0.0.1:%d/json/list')).json();"
          "const t=l.find(x=>x.type==='page'&&x.url.startsWith('ombrik://'));const w=new WebSocket(t.webSocketDebuggerUrl);"
          "w.onopen=()=>w.send(JSON.stringify({id:1,method:'Runtime.evaluate',params:{expression:"
          "\"document.readyState==='complete'&&!!window.OmbrikBridge\",returnByValue:true}}));"
          "w.onmessage=m=>{const d=JSON.parse(m.data);if(d.id===1){console.log(JSON.stringify(d.result.result.value));process.exit(0);}};"
          "setTimeout(()=>process.exit(1),5000);" % port)
    out = subprocess.run(['node', '--experimental-websocket', '--no-warnings', '--input-type=module', '-e', js],
                         capture_output=True, text=True, timeout=10)
    return out.stdout.strip() == 'true'

fd_r, fd_w = os.pipe()
xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(fd_w), '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                        pass_fds=(fd_w,), stderr=subprocess.DEVNULL)
os.close(fd_w)
env = {k: v for k, v in os.environ.items() if not k.startswith(('WEBVIEW2_', 'QTWEBENGINE_'))}
env.update(DISPLAY=':' + os.read(fd_r, 16).decode().strip(), QTWEBENGINE_DISABLE_SANDBOX='1')
comp = subprocess.Popen(['xcompmgr'], env=env, stderr=subprocess.DEVNULL)
work = tempfile.mkdtemp(prefix='engine-stability.')
procs = []
bad = 0

def overlay(kind, app, port):
    e = dict(env, WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS=f'--remote-debugging-port={port}')
    p = subprocess.Popen([ombrik, '--overlay', kind, '--app-dir', app, '--parent-pid', str(os.getpid())], env=e,
                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs.append(p)
    return p

try:
    print(f'mode: OMBRIK_SINGLE_PROCESS={os.environ.get("OMBRIK_SINGLE_PROCESS", "(unset)")}; kinds: {" ".join(KINDS)}')
    app = os.path.join(work, 'starts')
    os.makedirs(os.path.join(app, 'settings'))
    for kind in KINDS:
        failed = 0
        t0 = time.time()
        for i in range(starts):
            port = free_port()
            p = overlay(kind, app, port)
            loaded = wait(lambda: page_answers(port, kind), 60)
            p.stdin.close()
            try: code = p.wait(15)
            except subprocess.TimeoutExpired:
                code = None; p.kill(); p.wait()
            procs.remove(p)
            if not loaded or code != 0:
                failed += 1
                print(f'  {kind} start {i + 1}: {"loaded" if loaded else "page never answered"}, '
                      f'{"ended with " + str(code) if code is not None else "did not end within 15 s"}')
        bad += failed
        print(f'{kind}: {starts} starts and ends, {failed} failed ({(time.time() - t0) / starts:.1f} s each)')
        sys.stdout.flush()

    # The tables against the live race, hidden and shown every 5 s.
    root = os.path.join(work, 'tables')
    cport = free_port()
    runs = []
    for kind in TABLES:
        d = os.path.join(root, kind)
        os.makedirs(os.path.join(d, 'settings'))
        doc = {'schema_version': 1, 'core': {'port': cport}, 'theme': {'language': 'en', 'setup_v1_done': True},
               'shell': {kind + '_x': 40, kind + '_y': 40}}
        with open(os.path.join(d, 'settings', 'settings.json'), 'w') as f: json.dump(doc, f, indent=2)
    procs.append(subprocess.Popen([core, '--live', '--app-dir', os.path.join(root, TABLES[0])], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    for kind in TABLES:
        d = os.path.join(root, kind)
        port = free_port()
        runs.append((kind, d, port, overlay(kind, d, port), open(os.path.join(d, 'settings', 'settings.json')).read()))
    for kind, d, port, p, _ in runs:
        if not wait(lambda: page_answers(port, kind), 90):
            print(f'{kind}: its page did not load'); bad += 1
    switches, hidden, end = 0, False, time.time() + span
    while time.time() < end:
        time.sleep(5)
        hidden = not hidden
        for kind, d, port, p, _ in runs:
            try: p.stdin.write(b'hide on\n' if hidden else b'hide off\n'); p.stdin.flush()
            except OSError: pass
        switches += 1
    ended = stuck = changed = 0
    for kind, d, port, p, text in runs:
        if p.poll() is not None:
            ended += 1; print(f'{kind} ended during the run with code {p.returncode}'); continue
        if not wait(lambda: page_answers(port, kind), 30):
            stuck += 1; print(f'{kind}: its page does not answer')
        if open(os.path.join(d, 'settings', 'settings.json')).read() != text:
            changed += 1; print(f'{kind}: settings.json changed')
    bad += ended + stuck + changed
    print(f'{len(runs)} tables, {switches} hide/show switches over {span:.0f} s: {ended} ended, {stuck} stuck, '
          f'{changed} settings changed')
    print('stable' if bad == 0 else 'NOT STABLE')
finally:
    for p in reversed(procs):
        try:
            if p.stdin: p.stdin.close()
        except Exception: pass
        p.terminate()
    for p in procs:
        try: p.wait(10)
        except subprocess.TimeoutExpired: p.kill()
    comp.terminate(); xvfb.terminate()
    shutil.rmtree(work, ignore_errors=True)
sys.exit(0 if bad == 0 else 1)
