#!/usr/bin/env python3
"""tavelor-sim beside the two floors, at the same time on the same pinned cores.

  side_by_side.py [options] OUT_DIR
    --seconds N        measured time, after the cycle has started (default: 90)
    --maximize         sizes every window to the whole screen
    --monitor open|closed
                       the simulated card's monitor: shown, or unmapped as
                       run_timing.sh --hide-monitor does (default: open)
    --no-trace         tavelor-sim without --trace; the floors keep their tick lines in
                       memory and write them at the end
    --hogs N           busy loops on the same cores (default: 0)
    --cpus LIST        the cores, for the X servers, the programs and the hogs (default: 2,3)
    --method NAME      the method of make_config.py (default: default)
    --display N        the first of three X displays (default: 91)
    --sim PATH         default: build/src/app/tavelor-sim; given more than once, the
                       programs run side by side, each under its own X server (to compare
                       two builds in one run)
    --floor PATH       default: build/bench/timing/floor/tavelor-floor
    --wm               every program under a window manager (openbox) on its X server, so
                       that what is in view is what a desktop shows: a utility window (the
                       card monitor, the station window) stays above its owner, and
                       --maximize maximizes the main windows through it
    --station          opens the station window (Setup, Station...) before measuring
    --table            every configuration in turn, then the start-up, and one table of
                       them all (see below); --maximize, --monitor, --no-trace and
                       --station are then set for each configuration
    --runs N           with --table: interleaved starts for the start-up row (default: 20)

Each program gets its own Xvfb at 1920 x 1080.  Every second the script reads, for every
thread of each program, the scheduler's on-CPU time (/proc/PID/task/TID/schedstat) and its
voluntary context switches (one per sleep, so one per wake-up); a thread that ends keeps what
was last read of it.  It prints, for each program, CPU seconds per minute, wake-ups per
second, resident memory, the tick period error and the late ticks, and the ratios of
tavelor-sim to each floor; figures.json holds the same.

The tick times of tavelor-sim come from its trace (an output word followed by a valve pulse);
without the trace it has none.  A tick is late by how much it comes after the 55 ms grid of
the ticks before it (a tick later than a whole period starts a new grid, as Qt's precise
timers do).  The trace counts from the program's start, the floors from the steady clock:
the program's start on the steady clock is taken from its process start and the floors'
own time from process start to main().

--table runs, each for --seconds, in OUT_DIR/<name>:
  main-only   main window maximized, monitor unmapped, no trace
  covered     as shipped, trace on, the maximized main window raised over the monitor; always
              on the bare X server, since a window manager keeps the monitor above its owner
  in-view     as shipped, trace on, main window maximized, the monitor in view (under the
              window manager with --wm; without it the windows keep their own size)
  station     the same with the station window open
and then startup_time.py's interleaved starts against the floor.  OUT_DIR/table.json holds
every figure.
"""
import argparse
import glob
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import analyse_trace  # noqa: E402
import startup_time  # noqa: E402

PERIOD_MS = 55.0
LATE_MS = 5.0
SHARED_WITHIN_MS = 110.0
CLK_TCK = os.sysconf("SC_CLK_TCK")


def sh(args, **kw):
    return subprocess.run(args, check=False, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True, **kw).stdout


class Threads:
    """A process's threads: on-CPU time and wake-ups, summed over every thread ever seen."""

    def __init__(self, pid):
        self.pid = pid
        self.first = {}
        self.last = {}

    def read(self):
        for task in glob.glob("/proc/%d/task/*" % self.pid):
            try:
                with open(task + "/schedstat") as f:
                    cpu_ns = int(f.read().split()[0])
                with open(task + "/status") as f:
                    wakeups = next(int(line.split()[1]) for line in f
                                   if line.startswith("voluntary_ctxt_switches"))
            except (OSError, StopIteration, ValueError):
                continue
            tid = os.path.basename(task)
            self.last[tid] = (cpu_ns, wakeups)
            self.first.setdefault(tid, (cpu_ns, wakeups) if self.started else (0, 0))

    started = False

    def start(self):
        self.first = {}
        self.last = {}
        self.read()
        self.started = True
        self.first = dict(self.last)

    def totals(self):
        cpu = sum(self.last[t][0] - self.first.get(t, (0, 0))[0] for t in self.last)
        wake = sum(self.last[t][1] - self.first.get(t, (0, 0))[1] for t in self.last)
        return cpu / 1e9, wake, len(self.last)


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    except (OSError, StopIteration):
        return 0


def process_start_ms(pid):
    """The process's start on the steady (monotonic) clock, to 1/CLK_TCK."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    since_boot = int(fields[19]) / CLK_TCK
    offset = time.clock_gettime(time.CLOCK_BOOTTIME) - time.clock_gettime(time.CLOCK_MONOTONIC)
    return (since_boot - offset) * 1000.0


def lateness(times):
    """Each tick's lateness after the 55 ms grid of the ticks before it."""
    late = []
    segment = []

    def close():
        if segment:
            base = min(t - PERIOD_MS * k for k, t in enumerate(segment))
            late.extend((t, t - base - PERIOD_MS * k) for k, t in enumerate(segment))

    for t in times:
        if segment and t - segment[-1] > 2 * PERIOD_MS:
            close()
            segment = []
        segment.append(t)
    close()
    return late


def tick_figures(times):
    if len(times) < 3:
        return None
    periods = [b - a for a, b in zip(times, times[1:])]
    errors = [abs(p - PERIOD_MS) for p in periods]
    late = [(t, d) for t, d in lateness(times) if d > LATE_MS]
    return dict(ticks=len(times), period_mean_ms=sum(periods) / len(periods),
                period_error_ms=analyse_trace.summary(errors), late=late)


def read_floor_ticks(path):
    start, times = None, []
    with open(path) as f:
        for line in f:
            if line.startswith("start "):
                start = float(line.split()[1])
            elif line.strip():
                times.append(float(line))
    return start, times


def wait_window(display, name, timeout=20.0):
    env = dict(os.environ, DISPLAY=display)
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        out = sh(["xdotool", "search", "--onlyvisible", "--name", name], env=env).split()
        if out:
            return out[0]
        time.sleep(0.05)
    raise SystemExit("no window %r on %s" % (name, display))


def xdo(display, *args):
    subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def sim_names(count):
    return ["tavelor-sim"] + ["tavelor-sim %d" % (k + 1) for k in range(1, count)]


OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
%s  </applications>
</openbox_config>
"""
# Main windows only: the tool windows are utility windows and keep their size.
OPENBOX_MAXIMIZED = """    <application type="normal"><maximized>yes</maximized></application>
"""


def start_window_manager(display, out, maximize, pin, env0):
    """openbox on the display, with no key bindings of its own (the keys go to the programs)."""
    config = os.path.join(out, "openbox-%s.xml" % display.strip(":"))
    with open(config, "w") as f:
        f.write(OPENBOX_CONFIG % (OPENBOX_MAXIMIZED if maximize else ""))
    wm = subprocess.Popen(pin + ["openbox", "--sm-disable", "--config-file", config],
                          env=dict(env0, DISPLAY=display), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    env = dict(env0, DISPLAY=display)
    for _ in range(200):
        if "window id" in sh(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env):
            return wm
        time.sleep(0.05)
    raise SystemExit("no window manager on %s" % display)


def open_station_window(display, window):
    """Setup, Station... from the keyboard, as an operator opens it."""
    xdo(display, "windowfocus", "--sync", window)
    xdo(display, "key", "--clearmodifiers", "alt+s")
    time.sleep(0.3)
    xdo(display, "key", "--clearmodifiers", "t")
    wait_window(display, "^Station$")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--seconds", type=int, default=90)
    p.add_argument("--maximize", action="store_true")
    p.add_argument("--monitor", choices=("open", "closed"), default="open")
    p.add_argument("--no-trace", action="store_true")
    p.add_argument("--hogs", type=int, default=0)
    p.add_argument("--cpus", default="2,3")
    p.add_argument("--method", default="default")
    p.add_argument("--display", type=int, default=91)
    p.add_argument("--sim", action="append")
    p.add_argument("--floor", default=os.path.join(ROOT, "build", "bench", "timing", "floor",
                                                   "tavelor-floor"))
    p.add_argument("--wm", action="store_true")
    p.add_argument("--station", action="store_true")
    p.add_argument("--table", action="store_true")
    p.add_argument("--runs", type=int, default=20)
    a = p.parse_args()
    # Ended early (SIGTERM, or Ctrl+C where a shell left it on): the X servers, the hogs and
    # the programs go with the script.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(1))
    a.sim = a.sim or [os.path.join(ROOT, "build", "src", "app", "tavelor-sim")]
    names = sim_names(len(a.sim))
    if not a.table:
        figures = run(a, os.path.abspath(a.out), names)
        print_table(figures, names)
        return
    table = table_runs(a, names)
    with open(os.path.join(os.path.abspath(a.out), "table.json"), "w") as f:
        json.dump(table, f, indent=2, sort_keys=True)
    print_summary(table, names)


TABLE = (
    ("main-only", "main window only, maximized", dict(maximize=True, monitor="closed",
                                                      no_trace=True, station=False)),
    ("covered", "as shipped, monitor covered", dict(maximize=True, monitor="open",
                                                    no_trace=False, station=False, wm=False)),
    ("in-view", "as shipped, monitor in view", dict(maximize=True, monitor="open",
                                                    no_trace=False, station=False)),
    ("station", "monitor and station window in view", dict(maximize=True, monitor="open",
                                                           no_trace=False, station=True)),
)


def table_runs(a, names):
    out = os.path.abspath(a.out)
    table = dict(seconds=a.seconds, wm=a.wm, cpus=a.cpus, programs=dict(zip(names, a.sim)),
                 rows=[])
    for key, label, settings in TABLE:
        run_args = argparse.Namespace(**vars(a))
        for k, v in settings.items():
            setattr(run_args, k, v)
        # Without a window manager a maximized main window covers the monitor: "in view"
        # then means the windows at their own size.
        if not run_args.wm and key in ("in-view", "station"):
            run_args.maximize = False
        print("== %s (%d s)" % (label, a.seconds), flush=True)
        figures = run(run_args, os.path.join(out, key), names)
        print_table(figures, names)
        table["rows"].append(dict(key=key, label=label, wm=run_args.wm,
                                  maximize=run_args.maximize, figures=figures))
    print("== start to window shown (%d interleaved runs)" % a.runs, flush=True)
    start = {}
    # Each program is timed against the floor's own starts, interleaved with them.
    for n, path in zip(names, a.sim):
        times = startup_time.measure(a.runs, a.display, a.cpus, a.method,
                                     [(n, path), ("floor", a.floor)])
        start[n] = times[n]
        start["floor " + n] = times["floor"]
    table["startup_ms"] = start
    return table


def print_summary(table, names):
    print()
    print("every configuration, %d s each, cores %s, window manager %s" % (
        table["seconds"], table["cpus"], "openbox" if table["wm"] else "none"))
    print("%-38s %-13s %7s %9s %7s %7s %6s" % ("configuration (vs strip floor)", "program",
                                                 "CPU", "wake/s", "wake", "RSS", "late"))
    for row in table["rows"]:
        fig = row["figures"]
        label = row["label"] + (" (wm)" if row["wm"] else "")
        for n in names:
            v = fig[n]["vs strip floor"]
            t = fig[n].get("ticks")
            late = "%d" % t["late_ticks_unshared"] if t else "-"
            print("%-38s %-13s %6.2fx %9.1f %6.2fx %6.2fx %6s" % (
                label, n, v["cpu"], fig[n]["wakeups_per_s"], v["wakeups"], v["rss"], late))
            label = ""
        print("%-38s %-13s %7s %9.1f %7s %6s" % ("", "strip floor", "", fig["strip floor"][
            "wakeups_per_s"], "", "%.1f MB" % (fig["strip floor"]["rss_kb_end"] / 1024.0)))
    s = table["startup_ms"]
    for n in names:
        ratio = statistics.median(s[n]) / statistics.median(s["floor " + n])
        print("%-38s %-13s %6.2fx   median %.1f ms, floor %.1f ms" % (
            "start to window shown", n, ratio, statistics.median(s[n]),
            statistics.median(s["floor " + n])))


def run(a, out, names):
    sims = a.sim
    os.makedirs(out, exist_ok=True)
    folders = {n: os.path.join(out, "sim-%d" % k) for k, n in enumerate(names)}
    for f in ["floor.txt", "strip.txt", "figures.json"] + [
            os.path.join(d, "trace.txt") for d in folders.values()]:
        if os.path.exists(os.path.join(out, f)):
            os.remove(os.path.join(out, f))
    for d in folders.values():
        os.makedirs(d, exist_ok=True)
        subprocess.check_call([sys.executable, os.path.join(HERE, "make_config.py"), a.method,
                               os.path.join(d, "korvent.ini")])
    trace = not a.no_trace
    pin = ["taskset", "-c", a.cpus]
    children = []
    children_programs = {}
    env0 = dict(os.environ)
    env0.pop("QT_QPA_PLATFORM", None)
    try:
        order = names + ["floor", "strip floor"]
        displays = {n: ":%d" % (a.display + k) for k, n in enumerate(order)}
        for d in displays.values():
            children.append(subprocess.Popen(pin + ["Xvfb", d, "-screen", "0", "1920x1080x24",
                                                    "-nolisten", "tcp"],
                                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        for d in displays.values():
            for _ in range(200):
                if subprocess.call(["xdpyinfo"], env=dict(env0, DISPLAY=d),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0:
                    break
                time.sleep(0.05)
        if a.wm:
            for d in displays.values():
                children.append(start_window_manager(d, out, a.maximize, pin, env0))
        for _ in range(a.hogs):
            children.append(subprocess.Popen(pin + ["sh", "-c", "while :; do :; done"]))

        programs = children_programs = {}
        for n, path in zip(names, sims):
            args = pin + [os.path.realpath(path)]
            if trace:
                args += ["--trace", os.path.join(folders[n], "trace.txt")]
            programs[n] = subprocess.Popen(args, cwd=folders[n],
                                           env=dict(env0, DISPLAY=displays[n]),
                                           stdout=subprocess.DEVNULL,
                                           stderr=open(os.path.join(folders[n], "sim.log"), "w"))
        keep = [] if trace else ["--keep"]
        for n, extra, ticks in (("floor", [], "floor.txt"),
                                ("strip floor", ["--strip"], "strip.txt")):
            programs[n] = subprocess.Popen(
                pin + [os.path.realpath(a.floor), "--ticks", os.path.join(out, ticks)]
                + keep + extra, env=dict(env0, DISPLAY=displays[n]))
        starts = {n: process_start_ms(proc.pid) for n, proc in programs.items()}
        titles = dict({n: "^Tavelor$" for n in names}, floor="^Floor$")
        titles["strip floor"] = "^Floor strip$"
        windows = {n: wait_window(displays[n], titles[n]) for n in order}
        time.sleep(1.0)
        for n in names:
            if a.monitor == "closed":
                env = dict(env0, DISPLAY=displays[n])
                for w in sh(["xdotool", "search", "--name", "^XLD-48 card"], env=env).split():
                    xdo(displays[n], "windowunmap", w)
        if a.maximize and not a.wm:
            for n, w in windows.items():
                xdo(displays[n], "windowmove", w, "0", "0", "windowsize", w, "1920", "1080",
                    "windowraise", w)
        time.sleep(1.0)
        if a.station:
            for n in names:
                open_station_window(displays[n], windows[n])
        for n in names:
            xdo(displays[n], "windowfocus", "--sync", windows[n])
            xdo(displays[n], "key", "--clearmodifiers", "ctrl+r")
        time.sleep(2.0)

        threads = {n: Threads(proc.pid) for n, proc in programs.items()}
        rss = {n: [] for n in programs}
        t0 = time.monotonic()
        for t in threads.values():
            t.start()
        while time.monotonic() - t0 < a.seconds:
            time.sleep(1.0)
            for n, t in threads.items():
                t.read()
                rss[n].append(rss_kb(programs[n].pid))
        elapsed = time.monotonic() - t0
        now = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000.0
        measured = (now - elapsed * 1000.0, now)
        time.sleep(0.5)  # the trace's last flush
        # The floors end at their next tick and write what they kept.
        for proc in programs.values():
            proc.send_signal(signal.SIGTERM)
        for proc in programs.values():
            proc.wait()
    finally:
        for proc in list(children_programs.values()) + children:
            if proc.poll() is None:
                proc.kill()
        for proc in children:
            proc.wait()

    figures = dict(run=dict(seconds=round(elapsed, 1), maximize=a.maximize, monitor=a.monitor,
                            trace=trace, hogs=a.hogs, cpus=a.cpus, method=a.method,
                            wm=a.wm, station=a.station, programs=dict(zip(names, sims))))
    ticks = {}
    loader = []
    for n, f in (("floor", "floor.txt"), ("strip floor", "strip.txt")):
        start, times = read_floor_ticks(os.path.join(out, f))
        loader.append(start - starts[n])
        ticks[n] = [t for t in times if measured[0] <= t <= measured[1]]
    if trace:
        for n in names:
            sim_start = starts[n] + statistics.mean(loader)
            accesses = analyse_trace.read_trace(os.path.join(folders[n], "trace.txt"))
            times = [sim_start + t["time"] for t in analyse_trace.find_ticks(accesses)]
            ticks[n] = [t for t in times if measured[0] <= t <= measured[1]]
    floor_late = [t for n in ("floor", "strip floor")
                  for t, _d in (tick_figures(ticks[n]) or dict(late=[]))["late"]]
    for n in programs:
        cpu, wake, nthreads = threads[n].totals()
        entry = dict(cpu_s_per_min=cpu / elapsed * 60.0, wakeups_per_s=wake / elapsed,
                     threads=nthreads, rss_kb_end=rss[n][-1], rss_kb_max=max(rss[n]))
        tf = tick_figures(ticks.get(n, []))
        if tf:
            late = tf.pop("late")
            tf["late_ticks"] = len(late)
            tf["late_ticks_unshared"] = sum(
                1 for t, _d in late if not any(abs(t - f) <= SHARED_WITHIN_MS for f in floor_late))
            tf["late_max_ms"] = max((d for _t, d in late), default=0.0)
            entry["ticks"] = tf
        figures[n] = entry
    for n in names:
        sim = figures[n]
        for f in ("floor", "strip floor"):
            floor = figures[f]
            sim["vs " + f] = dict(cpu=sim["cpu_s_per_min"] / floor["cpu_s_per_min"],
                                  wakeups=sim["wakeups_per_s"] / floor["wakeups_per_s"],
                                  rss=sim["rss_kb_end"] / floor["rss_kb_end"])
    with open(os.path.join(out, "figures.json"), "w") as f:
        json.dump(figures, f, indent=2, sort_keys=True)
    return figures




def print_table(fig, names):
    r = fig["run"]
    print("%s s, %s, monitor %s, trace %s, hogs %d, cores %s%s%s" % (
        r["seconds"], "maximized" if r["maximize"] else "440 x 360", r["monitor"],
        "on" if r["trace"] else "off", r["hogs"], r["cpus"],
        ", station window" if r.get("station") else "",
        ", window manager" if r.get("wm") else ""))
    print("%-13s %9s %8s %8s %21s %11s" % ("program", "CPU s/min", "wake/s", "RSS MB",
                                             "period err p50/p99/max", "late (own)"))
    for n in names + ["floor", "strip floor"]:
        e = fig[n]
        t = e.get("ticks")
        err = ("%.2f/%.2f/%.2f" % (t["period_error_ms"]["p50"], t["period_error_ms"]["p99"],
                                   t["period_error_ms"]["max"])) if t else "-"
        late = ("%d (%d)" % (t["late_ticks"], t["late_ticks_unshared"])) if t else "-"
        print("%-13s %9.3f %8.1f %8.1f %21s %11s" % (n, e["cpu_s_per_min"], e["wakeups_per_s"],
                                                     e["rss_kb_end"] / 1024.0, err, late))
    for s in names:
        for n in ("strip floor", "floor"):
            v = fig[s]["vs " + n]
            print("%-13s vs %-11s CPU %.2fx  wake-ups %.2fx  RSS %.2fx" % (
                s, n, v["cpu"], v["wakeups"], v["rss"]))


if __name__ == "__main__":
    main()
