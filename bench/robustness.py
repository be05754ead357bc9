#!/usr/bin/env python3
"""Robustness goals, measured once on a built tree (as root, for the other-user watcher):

  kills    a pack build killed at every call it makes (strace) and at random moments: after each,
           the next run settles what was left and the pack must be the old pair or the new
  swaps    builds with the output folder swapped for another by one rename all the while: every
           folder must hold one pack or the other, and nothing stray
  stall    the index replaced by 8 GiB of zeros after the host's check: the run's time
  private  temporaries watched by another user (nobody) while builds run: bytes it could read
  accept   the desktop out of descriptors with 400 connections queued: CPU in 6 s, and whether a
           second start is answered (needs DISPLAY)

usage: bench/robustness.py [BUILD_DIR]   (default build/test)
"""
import ctypes
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/test")
PACK = os.path.join(BUILD, "bin", "razezade-pack")
GAME = os.path.join(BUILD, "bin", "razezade")
DEFAULT = os.path.join(BUILD, "bin", "Graph")
libc = ctypes.CDLL(None, use_errno=True)
RENAME_EXCHANGE = 2
SYS_RENAMEAT2 = 316  # x86_64


def run(*argv, **kw):
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def pair(folder):
    try:
        with open(os.path.join(folder, "vornsel.idx"), "rb") as i, open(
                os.path.join(folder, "vornsel.dat"), "rb") as d:
            return i.read(), d.read()
    except OSError:
        return None


def make_sources(work):
    names = [l.split()[0] for l in run(PACK, "list", DEFAULT).stdout.decode().splitlines()[1:]]
    for n in names:
        run(PACK, "extract", DEFAULT, n, os.path.join(work, "src-" + n))
    with open(os.path.join(work, "a.manifest"), "w") as f:
        f.writelines(f"{n} src-{n}\n" for n in names)
    with open(os.path.join(work, "b.manifest"), "w") as f:
        f.writelines(f"{n} src-{n}\n" for n in reversed(names))
    packs = {}
    for w in "ab":
        out = os.path.join(work, "made-" + w)
        run(PACK, "build", os.path.join(work, w + ".manifest"), out)
        packs[w] = pair(out)
    return packs


def clean(folder):
    return sorted(os.listdir(folder)) == ["vornsel.dat", "vornsel.idx"]


def kills(work, packs):
    graph = os.path.join(work, "Graph")
    run(PACK, "build", os.path.join(work, "a.manifest"), graph)
    counts = {}
    log = os.path.join(work, "calls")
    run("strace", "-f", "-qq", "-c", "-o", log, PACK, "build",
        os.path.join(work, "b.manifest"), graph)
    for line in open(log).read().splitlines():
        parts = line.split()
        if len(parts) >= 5 and parts[-1].isidentifier() and parts[3].isdigit():
            counts[parts[-1]] = int(parts[3])
    torn = left = total = 0

    def check(before, after):
        nonlocal torn, left
        run(PACK, "verify", graph)
        now = pair(graph)
        if now not in (before, after):
            torn += 1
        if not clean(graph):
            left += 1

    for call, count in sorted(counts.items()):
        if call in ("execve", "exit_group"):
            continue
        for n in range(1, count + 1):
            before = pair(graph)
            target = "b" if before == packs["a"] else "a"
            r = run("strace", "-f", "-qq", "-o", "/dev/null", "-e",
                    f"inject={call}:signal=KILL:when={n}", PACK, "build",
                    os.path.join(work, target + ".manifest"), graph)
            if r.returncode == -signal.SIGKILL or r.returncode == 128 + 9:
                total += 1
                check(before, packs[target])
    at_calls = total
    rng = random.Random(27)
    random_kills = 0
    while random_kills < 1000:
        before = pair(graph)
        target = "b" if before == packs["a"] else "a"
        p = subprocess.Popen([PACK, "build", os.path.join(work, target + ".manifest"), graph],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, 0.012))
        p.kill()
        p.wait()
        random_kills += 1
        check(before, packs[target])
    print(f"kills: {at_calls} at calls ({len(counts)} kinds), {random_kills} at random moments; "
          f"torn packs {torn}, runs that left anything after the next {left}")


def swaps(work, packs, builds=1000):
    one, two = os.path.join(work, "one"), os.path.join(work, "two")
    for f in (one, two):
        run(PACK, "build", os.path.join(work, "a.manifest"), f)
    stop = threading.Event()
    go = threading.Event()
    idle = threading.Event()
    done = [0]

    def swapper():
        while not stop.is_set():
            if not go.is_set():
                idle.set()
                go.wait(0.1)
                continue
            idle.clear()
            if libc.syscall(SYS_RENAMEAT2, -100, one.encode(), -100, two.encode(),
                            RENAME_EXCHANGE) == 0:
                done[0] += 1

    t = threading.Thread(target=swapper)
    t.start()
    mixed = stray = 0
    for i in range(builds):
        go.set()
        run(PACK, "build", os.path.join(work, "ab"[i % 2] + ".manifest"), one)
        go.clear()
        idle.wait()
        for f in (one, two):
            if pair(f) not in packs.values():
                mixed += 1
            if not clean(f):
                stray += 1
    stop.set()
    go.set()
    t.join()
    print(f"swaps: {builds} builds under {done[0]} folder swaps; mixed packs {mixed}, "
          f"folders with strays {stray}")


def stall(work):
    root = os.path.join(work, "stallroot")
    shutil.copytree(DEFAULT, os.path.join(root, "Graph"))
    huge = os.path.join(root, "Graph", "huge.idx")
    with open(huge, "wb") as f:
        f.truncate(8 << 30)
    log = os.path.join(work, "stall.log")
    start = time.monotonic()
    p = subprocess.Popen(["strace", "-f", "-qq", "-o", log, "-e", "trace=openat2", "-e",
                          "inject=openat2:delay_enter=500000:when=5", GAME, "--headless",
                          "--root", root, "--frames", "3"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while not os.path.exists(log) or open(log).read().count("\n") < 4:
        time.sleep(0.002)
    os.rename(huge, os.path.join(root, "Graph", "vornsel.idx"))
    try:
        p.wait(timeout=300)
        print(f"stall: 3 frames on an 8 GiB index swapped in after the check: "
              f"{time.monotonic() - start - 0.5:.2f} s past the 0.5 s hold")
    except subprocess.TimeoutExpired:
        p.kill()
        print("stall: the run stalled past 300 s")


WATCHER = r"""
import os, sys, time
folder = sys.argv[1]
got = 0
end = time.monotonic() + float(sys.argv[2])
while time.monotonic() < end:
    try:
        names = os.listdir(folder)
    except OSError:
        continue
    for n in names:
        if ".tmp-" in n:
            try:
                with open(os.path.join(folder, n), "rb") as f:
                    got += len(f.read())
            except OSError:
                pass
print(got)
"""


def private(work, packs, builds=300):
    folder = os.path.join(work, "watched")
    os.makedirs(folder)
    os.chmod(work, 0o755)
    os.chmod(folder, 0o755)
    watcher_py = os.path.join(work, "watcher.py")
    open(watcher_py, "w").write(WATCHER)
    os.chmod(watcher_py, 0o644)
    w = subprocess.Popen(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                          sys.executable, watcher_py, folder, "600"], stdout=subprocess.PIPE)
    for i in range(builds):
        run(PACK, "build", os.path.join(work, "ab"[i % 2] + ".manifest"), folder)
        run(GAME, "--headless", "--frames", "1", "--trace", os.path.join(folder, "t.trace"),
            "--root", work)
    w.terminate()
    out = w.communicate()[0].decode().strip()
    print(f"private: {builds} builds and traces watched by another user: "
          f"{out or 0} bytes read from temporaries")


def accept():
    if not os.environ.get("DISPLAY"):
        print("accept: skipped (no DISPLAY)")
        return
    work = tempfile.mkdtemp()
    runtime = os.path.join(work, "rt")
    os.mkdir(runtime, 0o700)
    root = os.path.join(work, "root")
    shutil.copytree(DEFAULT, os.path.join(root, "Graph"))
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=work)
    p = subprocess.Popen(["sh", "-c", f"ulimit -n 64; exec {GAME} --root {root} --mute"],
                         env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sock = os.path.join(runtime, "razezade-RazezAde.sock")
    while not os.path.exists(sock):
        time.sleep(0.02)
    time.sleep(0.5)
    held = []
    for _ in range(400):
        s = socket.socket(socket.AF_UNIX)
        s.setblocking(False)
        try:
            s.connect(sock)
            held.append(s)
        except OSError:
            s.close()

    def cpu():
        f = open(f"/proc/{p.pid}/stat").read().rsplit(")", 1)[1].split()
        return (int(f[11]) + int(f[12])) / os.sysconf("SC_CLK_TCK")

    c0 = cpu()
    time.sleep(6)
    c1 = cpu()
    second = subprocess.run([GAME, "--root", root, "--mute"], env=env, timeout=30,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    print(f"accept: {len(held)} connections held at ulimit -n 64: {c1 - c0:.2f} s of CPU in 6 s; "
          f"second start exit {second.returncode}: {second.stderr.decode().strip()}")
    for s in held:
        s.close()
    p.send_signal(signal.SIGTERM)
    p.wait(timeout=10)
    shutil.rmtree(work)


def main():
    work = tempfile.mkdtemp()
    try:
        packs = make_sources(work)
        kills(work, packs)
        swaps(work, packs)
        stall(work)
        if os.geteuid() == 0:
            private(work, packs)
        accept()
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
