#!/usr/bin/env python3
"""Figures from a timing run of tavelor-sim.

  analyse_trace.py --config korvent.ini [--trace trace.txt] [--samples samples.tsv]
                   [--clk-tck 100] [--json out.json]

From the trace (one line per card access, "<ms> <outw|outb|inb> 0x<port> 0x<value>[ x<n>]"):
  - the cycle ticks: an output write (DAC word, control byte) followed by a valve pulse
    (raised byte, the run of reads, dropped byte);
  - the tick period error |period - 55 ms|: p50, p99, max;
  - each valve step's and each speed change's lateness after its due time (the cycle start
    plus the entry's minutes): the valve steps as the trace shows them, the speed changes
    and the cycle restarts by replaying the method's lists against the tick times; and the
    number of valve pulses that differ from that replay (0 when the program stepped every
    valve exactly when due).
From the samples (seconds, CPU ticks, resident kB every 10 s): CPU per minute, resident
memory at the start and the end.
"""
import argparse
import json
import math
import struct
import sys

PERIOD_MS = 55.0
LIST_SIZE = 21


def percentile(values, p):
    if not values:
        return float("nan")
    ordered = sorted(values)
    rank = max(1, int(-(-p * len(ordered) // 100)))  # nearest rank
    return ordered[min(rank, len(ordered)) - 1]


# --- the method, read from the configuration file -----------------------------------------

def text_at(data, offset, size):
    raw = data[offset:offset + size - 1]
    end = raw.find(b"\0")
    return (raw if end < 0 else raw[:end]).decode("latin-1")


def to_number(token):
    try:
        value = float(token)
    except ValueError:
        return 0.0
    return value if value == value and abs(value) != float("inf") else 0.0


def event_list(text, increasing):
    entries = [0.0] * LIST_SIZE
    text = text.replace(" ", "")
    if text:
        for k, token in enumerate(text.split(",")[:LIST_SIZE]):
            entries[k] = to_number(token[:20])
    if not increasing:
        return entries
    for i in range(1, LIST_SIZE):
        if entries[i] > entries[i - 1]:
            continue
        while True:
            entries[i:LIST_SIZE - 1] = entries[i + 1:LIST_SIZE]
            entries[LIST_SIZE - 1] = 0.0
            if entries[i] > entries[i - 1] or entries[i] == 0.0:
                break
    return entries


def read_method(path):
    with open(path, "rb") as f:
        data = f.read(6326)
    if len(data) < 6326:
        raise SystemExit("%s: fewer than 6326 bytes" % path)
    current = min(data[6311], min(data[6310], 9))
    slot = 610 * current
    texts = [text_at(data, slot + 4 + 101 * k, 101) for k in range(6)]
    cycle = to_number(texts[0]) if texts[0] else 2.0
    if cycle <= 0:
        cycle = 2.0
    pump = event_list(texts[3], True)
    if pump[0] == 0.0:
        pump[0] = cycle
    return dict(cycle=cycle, valve1=event_list(texts[1], True), valve2=event_list(texts[2], True),
                pump=pump, texts=texts)


# --- the trace --------------------------------------------------------------------------

def read_trace(path):
    accesses = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 4:
                continue
            count = int(parts[4][1:]) if len(parts) > 4 else 1
            accesses.append((float(parts[0]), parts[1], int(parts[2], 16), int(parts[3], 16), count))
    return accesses


def find_ticks(accesses):
    """Tick groups: outw, outb, outb (raised), inb x1001, outb (dropped)."""
    ticks = []
    i = 0
    while i + 4 < len(accesses):
        a = accesses[i:i + 5]
        if (a[0][1] == "outw" and a[1][1] == "outb" and a[2][1] == "outb" and a[3][1] == "inb"
                and a[3][4] == 1001 and a[4][1] == "outb"):
            ticks.append(dict(time=a[0][0], pulse=a[2][0], end=a[4][0], dac=a[0][3],
                              raised=a[2][3], latch=a[1][3], dropped=a[4][3]))
            i += 5
        else:
            i += 1
    return ticks


def run_start(accesses, first_tick_time):
    """The Run: the last control write before the first tick that turns the rotation on."""
    start = None
    for t, kind, _port, value, _n in accesses:
        if t >= first_tick_time:
            break
        if kind == "outb" and value & 0x02:
            start = t
    return start


def replay(method, ticks, cycle_start, phase):
    """Replays the runner's decisions on the tick times.

    The program counts whole milliseconds of the steady clock; the trace gives the same clock
    in microseconds from an arbitrary start, so a tick count is floor(time + phase) for some
    phase in [0, 1).  Returns the lateness lists and the number of valve pulses that differ
    from the replay (a tick whose clock reading and trace time fall on the two sides of a
    due time, as when the program is preempted between them)."""
    def count(ms):
        return math.floor(ms + phase)
    cycle_minutes = method["cycle"]
    start = count(cycle_start)
    index = dict(speed=0, valve1=0, valve2=0)
    late = dict(speed=[], valve1=[], valve2=[])
    mismatches = 0
    restarts = 0
    lists = dict(speed=method["pump"], valve1=method["valve1"], valve2=method["valve2"])
    seen_steps = dict(valve1=0, valve2=0)  # pulses seen in this cycle
    for tick in ticks:
        t = (count(tick["time"]) - start) / 60000.0
        due = {}
        for name, entries in lists.items():
            k = index[name]
            entry = entries[k] if k < LIST_SIZE else 0.0
            due[name] = 0.0 < entry <= t
            if due[name]:
                index[name] += 1
                if name == "speed":
                    late[name].append(tick["time"] - (cycle_start + entry * 60000.0))
        # A valve's lateness is that of the pulse the trace shows, against the entry it steps.
        for name, bit in (("valve1", 0x04), ("valve2", 0x08)):
            seen = bool(tick["raised"] & bit)
            mismatches += seen != due[name]
            if seen:
                k = seen_steps[name]
                entry = lists[name][k] if k < LIST_SIZE else 0.0
                late[name].append(tick["pulse"] - (cycle_start + entry * 60000.0))
                seen_steps[name] += 1
        if t >= cycle_minutes:
            cycle_start = tick["end"]
            start = count(cycle_start)
            index = dict(speed=0, valve1=0, valve2=0)
            seen_steps = dict(valve1=0, valve2=0)
            restarts += 1
    return late, mismatches, restarts


def best_replay(method, ticks, cycle_start):
    """The replay with the millisecond phase that explains the trace best."""
    best = None
    for step in range(100):
        result = replay(method, ticks, cycle_start, step / 100.0)
        if best is None or result[1] < best[1]:
            best = result
    return best


def summary(values):
    return dict(count=len(values), p50=percentile(values, 50), p99=percentile(values, 99),
                max=max(values) if values else float("nan"))


def analyse_trace(path, method):
    accesses = read_trace(path)
    ticks = find_ticks(accesses)
    if len(ticks) < 2:
        raise SystemExit("%s: fewer than two cycle ticks" % path)
    start = run_start(accesses, ticks[0]["time"])
    periods = [b["time"] - a["time"] for a, b in zip(ticks, ticks[1:])]
    errors = [abs(p - PERIOD_MS) for p in periods]
    late, mismatches, restarts = best_replay(method, ticks, start)
    latch_faults = sum(1 for t in ticks
                       if t["latch"] & 0xFC or t["dropped"] & 0xFC or t["raised"] & 0xF0)
    dac_faults = sum(1 for t in ticks if t["dac"] > 4095)
    return dict(
        ticks=len(ticks),
        seconds=(ticks[-1]["time"] - ticks[0]["time"]) / 1000.0,
        period_mean_ms=sum(periods) / len(periods),
        period_error_ms=summary(errors),
        valve_lateness_ms=summary(late["valve1"] + late["valve2"]),
        speed_lateness_ms=summary(late["speed"]),
        valve_pulse_mismatches=mismatches,
        cycle_restarts=restarts,
        latch_faults=latch_faults,
        dac_faults=dac_faults,
        startup_probe_ms=next((a[0] for a in accesses if a[1] == "inb" and a[4] == 1), None),
    )


def analyse_samples(path, clk_tck):
    rows = []
    with open(path) as f:
        next(f)
        for line in f:
            s, ticks, rss = line.split()
            rows.append((float(s), int(ticks), int(rss)))
    if len(rows) < 2:
        raise SystemExit("%s: fewer than two samples" % path)
    (s0, c0, r0), (s1, c1, r1) = rows[0], rows[-1]
    minutes = (s1 - s0) / 60.0
    cpu_s_per_min = (c1 - c0) / clk_tck / minutes
    return dict(minutes=minutes, cpu_seconds_per_minute=cpu_s_per_min,
                cpu_percent_of_core=cpu_s_per_min / 60.0 * 100.0,
                rss_start_kb=r0, rss_end_kb=r1, rss_growth_kb=r1 - r0,
                rss_max_kb=max(r for _s, _c, r in rows))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", required=True)
    parser.add_argument("--trace")
    parser.add_argument("--samples")
    parser.add_argument("--clk-tck", type=int, default=100)
    parser.add_argument("--json")
    args = parser.parse_args()
    method = read_method(args.config)
    figures = dict(method=dict(zip(("cycle", "valve1", "valve2", "pump", "speed"), method["texts"])))
    if args.trace:
        figures["trace"] = analyse_trace(args.trace, method)
    if args.samples:
        figures["process"] = analyse_samples(args.samples, args.clk_tck)
    text = json.dumps(figures, indent=2, sort_keys=True)
    if args.json:
        with open(args.json, "w") as f:
            f.write(text + "\n")
    print(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
