#!/usr/bin/env python3
"""Writes a configuration file "korvent.ini" holding one method for the timing runs.

  make_config.py default|busy PATH

default: the program's own default method (cycle 2 min, both valves at 0.1, speed 1.5).
busy:    a 1-minute cycle in which valve 1 steps every 3 s, valve 2 every 3 s in between,
         and the pump changes speed every 6 s.
"""
import struct
import sys

METHODS = {
    "default": dict(cycle="2", valve1="0.1", valve2="0.1", pump="", speed="1.5",
                    description="Standard", name="Standard"),
    "busy": dict(
        cycle="1",
        valve1=",".join("%g" % (k * 0.05) for k in range(1, 20)),         # 0.05 .. 0.95
        valve2=",".join("%g" % (0.02 + k * 0.05) for k in range(0, 19)),  # 0.02 .. 0.92
        pump=",".join("%g" % (k * 0.1) for k in range(1, 10)),            # 0.1 .. 0.9
        speed="1,2,3,4,5,1,2,3,4,5",
        description="Timing: valves every 3 s, speed every 6 s",
        name="Busy"),
}

REAL6_ONE = bytes([0x81, 0, 0, 0, 0, 0])


def text_field(text, size):
    data = text.encode("latin-1")
    if len(data) > size - 1:
        raise SystemExit("text too long for its field: %r" % text)
    return data + bytes(size - len(data))


def method_record(m):
    record = struct.pack("<hh", 206, 301)
    for key in ("cycle", "valve1", "valve2", "pump", "speed", "description"):
        record += text_field(m[key], 101)
    assert len(record) == 610
    return record


def image(m):
    slots = method_record(m) * 10
    names = text_field(m["name"], 21) + bytes(21 * 9)
    tail = bytes([0, 0]) + struct.pack("<H", 0x23A) + REAL6_ONE + REAL6_ONE
    data = slots + names + tail
    assert len(data) == 6326
    return data


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in METHODS:
        raise SystemExit(__doc__)
    with open(sys.argv[2], "wb") as f:
        f.write(image(METHODS[sys.argv[1]]))


if __name__ == "__main__":
    main()
