"""What the side-by-side CPU benchmarks share: a free loopback port, a process tree, its CPU
time, and a wait for a condition."""
import os, socket, time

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
