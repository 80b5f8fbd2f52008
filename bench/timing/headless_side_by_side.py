#!/usr/bin/env python3
"""tavelord running a cycle beside the Qt Core floor, at the same time on the same pinned cores.

  headless_side_by_side.py [options] OUT_DIR
    --seconds N     measured time, after the cycle has started (default: 60)
    --cpus LIST     the cores both programs run on (default: 2,3)
    --daemon PATH   default: build/src/app/tavelord
    --ctl PATH      default: build/tools/tavelor-ctl
    --floor PATH    default: build/bench/timing/floor/tavelor-core-floor
    --starts N      starts of each program to time, alternating (default: 10)

Start to READY: from the fork to the READY=1 datagram on a NOTIFY_SOCKET of the script's own,
for tavelord (after its card probe) and for the floor (once its event loop runs); the median
of N starts each.  Then both run side by side, tavelord on the simulated card with the default
method running; every second the script reads each thread's on-CPU time and voluntary
context switches (one per wake-up), as side_by_side.py does.  It prints CPU seconds per
minute, wake-ups per second, resident memory and the start, and tavelord's ratio to the floor
for each; figures.json holds the same.
"""
import argparse
import json
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from side_by_side import Threads, rss_kb  # noqa: E402


def spawn(args, cpus, env, cwd):
    return subprocess.Popen(["taskset", "-c", cpus] + args, env=env, cwd=cwd,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def until_ready(notify, timeout=20.0):
    notify.settimeout(timeout)
    while True:
        if b"READY=1" in notify.recv(4096):
            return


def start_ms(args, cpus, env, cwd, notify_path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as notify:
        if os.path.exists(notify_path):
            os.unlink(notify_path)
        notify.bind(notify_path)
        began = time.monotonic()
        proc = spawn(args, cpus, dict(env, NOTIFY_SOCKET=notify_path), cwd)
        until_ready(notify)
        elapsed = (time.monotonic() - began) * 1000.0
    proc.send_signal(signal.SIGTERM)
    proc.wait(timeout=20)
    return elapsed


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--seconds", type=int, default=60)
    p.add_argument("--cpus", default="2,3")
    p.add_argument("--daemon", default=os.path.join(ROOT, "build/src/app/tavelord"))
    p.add_argument("--ctl", default=os.path.join(ROOT, "build/tools/tavelor-ctl"))
    p.add_argument("--floor", default=os.path.join(ROOT, "build/bench/timing/floor/tavelor-core-floor"))
    p.add_argument("--starts", type=int, default=10)
    a = p.parse_args()
    os.makedirs(a.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tavelord-bench-")
    folder = os.path.join(work, "lab")
    os.makedirs(folder)
    env = {"PATH": "/usr/bin:/bin", "HOME": work, "XDG_RUNTIME_DIR": work}
    notify_path = os.path.join(work, "notify")
    daemon = [a.daemon, "--card", "sim", "--folder", folder]
    floor = [a.floor]

    starts = {"tavelord": [], "floor": []}
    for _ in range(a.starts):
        starts["tavelord"].append(start_ms(daemon, a.cpus, env, work, notify_path))
        starts["floor"].append(start_ms(floor, a.cpus, env, work, notify_path))

    procs = {"tavelord": spawn(daemon, a.cpus, env, work), "floor": spawn(floor, a.cpus, env, work)}
    for _ in range(100):
        if subprocess.run([a.ctl, "--folder", folder, "run"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            break
        time.sleep(0.1)
    else:
        sys.exit("tavelord did not take run")
    threads = {name: Threads(proc.pid) for name, proc in procs.items()}
    for t in threads.values():
        t.start()
    rss = {name: 0 for name in procs}
    for _ in range(a.seconds):
        time.sleep(1)
        for name, proc in procs.items():
            threads[name].read()
            rss[name] = max(rss[name], rss_kb(proc.pid))
    for proc in procs.values():
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=20)

    figures = {}
    for name in procs:
        cpu, wake, _ = threads[name].totals()
        figures[name] = {"cpu_s_per_min": cpu * 60.0 / a.seconds,
                         "wakeups_per_s": wake / a.seconds,
                         "rss_kb": rss[name],
                         "start_to_ready_ms": statistics.median(starts[name])}
    figures["ratio"] = {k: figures["tavelord"][k] / figures["floor"][k]
                        for k in figures["floor"] if figures["floor"][k]}
    with open(os.path.join(a.out, "figures.json"), "w") as f:
        json.dump(figures, f, indent=2)
    for name in ("tavelord", "floor"):
        f = figures[name]
        print("%-9s cpu %.3f s/min  wake-ups %.1f/s  rss %d kB  start to READY %.1f ms"
              % (name, f["cpu_s_per_min"], f["wakeups_per_s"], f["rss_kb"], f["start_to_ready_ms"]))
    r = figures["ratio"]
    print("ratio     cpu %.2f  wake-ups %.2f  rss %.2f  start %.2f"
          % (r["cpu_s_per_min"], r["wakeups_per_s"], r["rss_kb"], r["start_to_ready_ms"]))


if __name__ == "__main__":
    main()
