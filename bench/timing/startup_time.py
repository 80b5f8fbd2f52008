#!/usr/bin/env python3
"""Time from starting tavelor-sim to its main window being mapped on the screen.

  startup_time.py [--runs N] [--display N] [--cpus LIST] [--sim PATH] [--method default|busy]
                  [--floor PATH]

Starts a virtual X screen (Xvfb, 1920 x 1080) and watches its root window with xev for
windows being mapped; each run starts the program in a fresh folder with the method's
configuration file, notes the time until the first MapNotify (the main window; the card
monitor comes after it) and ends the program.  Prints the runs and their median and maximum.
With --floor (bench/timing/floor's program) the runs alternate between the two programs, so
that both meet the same machine, and the medians' ratio follows.
"""
import argparse
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Lines:
    """The watcher's output line by line, with a timeout, unbuffered."""

    def __init__(self, stream):
        self.fd = stream.fileno()
        self.pending = b""

    def next(self, timeout):
        while b"\n" not in self.pending:
            if not select.select([self.fd], [], [], timeout)[0]:
                return None
            chunk = os.read(self.fd, 4096)
            if not chunk:
                raise SystemExit("xev ended")
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("latin-1")

    def drain(self):
        """Drops what was said about earlier windows (the card monitor, unmaps)."""
        while self.next(0.3) is not None:
            pass


def measure(runs, display, cpus, method, programs):
    """Start-up times in ms of each (name, path) in programs, the runs interleaved."""
    programs = [(name, os.path.realpath(path)) for name, path in programs]
    env = dict(os.environ, DISPLAY=":%d" % display)
    env.pop("QT_QPA_PLATFORM", None)
    xvfb = subprocess.Popen(["taskset", "-c", cpus, "Xvfb", env["DISPLAY"], "-screen", "0",
                             "1920x1080x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    work = tempfile.mkdtemp(prefix="tavelor-startup-")
    try:
        for _ in range(100):
            if subprocess.call(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL) == 0:
                break
            time.sleep(0.05)
        watcher = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                   env=env, stdout=subprocess.PIPE)
        lines = Lines(watcher.stdout)
        time.sleep(0.5)
        times = {name: [] for name, _path in programs}
        for run in range(runs):
            for name, path in programs:
                folder = os.path.join(work, "%s-%d" % (name, run))
                os.mkdir(folder)
                subprocess.check_call([sys.executable, os.path.join(HERE, "make_config.py"),
                                       method, os.path.join(folder, "korvent.ini")])
                lines.drain()
                start = time.monotonic()
                app = subprocess.Popen(["taskset", "-c", cpus, path], cwd=folder, env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                while True:
                    line = lines.next(30.0)
                    if line is None:
                        raise SystemExit("no window within 30 s")
                    if line.startswith("MapNotify"):
                        times[name].append((time.monotonic() - start) * 1000.0)
                        break
                time.sleep(0.5)  # let it settle before it is ended
                app.send_signal(signal.SIGTERM)
                app.wait()
                time.sleep(0.2)
        watcher.terminate()
        watcher.wait()
        return times
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--display", type=int, default=95)
    parser.add_argument("--cpus", default="0,1")
    parser.add_argument("--method", default="default")
    parser.add_argument("--sim", default=os.path.join(HERE, "..", "..", "build", "src", "app",
                                                      "tavelor-sim"))
    parser.add_argument("--floor")
    args = parser.parse_args()
    programs = [("tavelor-sim", args.sim)]
    if args.floor:
        programs.append(("floor", args.floor))
    times = measure(args.runs, args.display, args.cpus, args.method, programs)
    for name, _path in programs:
        print("%s: %s" % (name, " ".join("%.1f" % t for t in times[name])))
        print("%s: runs %d  median %.1f ms  max %.1f ms" % (
            name, len(times[name]), statistics.median(times[name]), max(times[name])))
    if args.floor:
        print("median ratio tavelor-sim / floor %.2fx" % (
            statistics.median(times["tavelor-sim"]) / statistics.median(times["floor"])))


if __name__ == "__main__":
    main()
