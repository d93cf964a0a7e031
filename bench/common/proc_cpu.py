"""What the side-by-side CPU benchmarks share: a free loopback port, a process tree, its CPU
time (in all or by thread) and proportional memory, a wait for a condition, and a private
display to run them on and clear away."""
import os, shutil, socket, subprocess, tempfile, time

tick = os.sysconf('SC_CLK_TCK')


def free_port():
    s = socket.socket()
    s.bind(('127.0.0.1', 0))
    p = s.getsockname()[1]
    s.close()
    return p


def tree(root):
    """The process and every process below it."""
    kids = {}
    for d in os.listdir('/proc'):
        if not d.isdigit():
            continue
        try:
            line = open(f'/proc/{d}/stat').read()
        except OSError:
            continue
        kids.setdefault(int(line[line.rfind(')') + 2:].split()[1]), []).append(int(d))
    out, todo = set(), [root]
    while todo:
        p = todo.pop()
        out.add(p)
        todo += kids.get(p, [])
    return out


def cpu(pids):
    """User and system CPU seconds of the processes so far."""
    t = 0
    for p in pids:
        try:
            v = open(f'/proc/{p}/stat').read()
        except OSError:
            continue
        v = v[v.rfind(')') + 2:].split()
        t += int(v[11]) + int(v[12])
    return t / tick


def pss_mb(pids):
    """The processes' proportional set size in MB (shared pages split among their users)."""
    kb = 0
    for p in pids:
        try:
            for line in open(f'/proc/{p}/smaps_rollup'):
                if line.startswith('Pss:'):
                    kb += int(line.split()[1])
        except OSError:
            pass
    return kb / 1024


def threads(pids):
    """CPU seconds so far by (process name, thread name) of the processes' threads."""
    out = {}
    for p in pids:
        try:
            proc = open(f'/proc/{p}/comm').read().strip()
            tids = os.listdir(f'/proc/{p}/task')
        except OSError:
            continue
        for t in tids:
            try:
                v = open(f'/proc/{p}/task/{t}/stat').read()
            except OSError:
                continue
            name = v[v.find('(') + 1:v.rfind(')')]
            v = v[v.rfind(')') + 2:].split()
            key = (proc, name)
            out[key] = out.get(key, 0) + (int(v[11]) + int(v[12])) / tick
    return out


def wait(pred, limit):
    """Whether pred() came true within `limit` seconds (an exception counts as not yet)."""
    end = time.time() + limit
    while time.time() < end:
        try:
            if pred():
                return True
        except Exception:
            pass
        time.sleep(0.2)
    return False


def floor_loaded(proc):
    """Whether a floor window (bench_floor_window) said its page loaded. Its page may say what
    it drew first, so lines are read until the one that tells."""
    for line in iter(proc.stdout.readline, ''):
        if line.startswith('loaded '):
            return line.startswith('loaded 1')
    return False


def _start_xvfb():
    fd_r, fd_w = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(fd_w), '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                            pass_fds=(fd_w,), stderr=subprocess.DEVNULL)
    os.close(fd_w)
    number = os.read(fd_r, 16).decode().strip()
    os.close(fd_r)
    return xvfb, number


def private_display(prefix):
    """An Xvfb of its own with a compositing manager, an environment for it whose HOME is a
    fresh folder, free of our own and the web engine's settings: (xvfb, env, procs, app)."""
    env = {k: v for k, v in os.environ.items() if not k.startswith(('OMBRIK_', 'WEBVIEW2_', 'QTWEBENGINE_', 'QT_QUICK'))}
    env['QTWEBENGINE_DISABLE_SANDBOX'] = '1'
    # Where many X servers start at once, one may name its display and then end, or not
    # answer its clients: another is started, the failed one kept until then so that the
    # next takes another number.
    failed = []
    for _ in range(5):
        xvfb, number = _start_xvfb()
        env['DISPLAY'] = ':' + number
        if number and wait(lambda: xvfb.poll() is None and subprocess.run(
                ['xdpyinfo'], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0, 10):
            break
        failed.append(xvfb)
    for p in failed:
        p.terminate()
        p.wait()
    procs = [subprocess.Popen(['xcompmgr'], env=env, stderr=subprocess.DEVNULL)]
    app = tempfile.mkdtemp(prefix=prefix)
    env['HOME'] = app
    return xvfb, env, procs, app


def end_all(xvfb, procs, app):
    """Ends the processes, last started first, then the display, and removes the folder."""
    for p in reversed(procs):
        try:
            if p.stdin:
                p.stdin.close()
        except Exception:
            pass
        p.terminate()
    for p in procs:
        try:
            p.wait(10)
        except subprocess.TimeoutExpired:
            p.kill()
    xvfb.terminate()
    shutil.rmtree(app, ignore_errors=True)
