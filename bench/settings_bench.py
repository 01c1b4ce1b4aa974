#!/usr/bin/python3
"""The settings from the command line, warm cache, in interleaved rounds
on one copy of the example CALLBACK.CFG: `--get sysop-name` against
`cat FILE`, and `--set area-code=N` against `sed -i` writing the same
bytes followed by one fsync of the file.

Each run is a process of its own with standard output on /dev/null, timed
from spawn to reap (read_bench.timed). The fsync that completes sed's
reference is timed in this process right after sed has been reaped, on the
file sed left; its time is added to sed's. Every round writes a value
other than the one there, so both sides really rewrite the file, and the
file is checked after each write to hold exactly what both should write.

Writes a JSON file for report.py.
"""

import argparse
import json
import os
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ left in bench/
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from read_bench import EXAMPLE, interleaved, timed  # noqa: E402
# What a save writes, as the end-to-end tests state it (read_bench put
# their folder on the path).
from harness import saved_values  # noqa: E402

ROUNDS = 31
WARM_UP = 3


def fsync_s(path):
    began = time.perf_counter_ns()
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
    return (time.perf_counter_ns() - began) / 1e9


def expected(area_code):
    with open(EXAMPLE, "rb") as f:
        lines = f.read().decode("latin-1").split("\r\n")
    # The example as the save writes it: the digits fields keep the blanks
    # that pad them to their width.
    kept = saved_values(lines[:12])
    kept[1] = area_code.decode()
    return "".join(line + "\r\n" for line in kept).encode("latin-1")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cat", default="/bin/cat")
    parser.add_argument("--sed", default="/bin/sed")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    os.makedirs(args.work, exist_ok=True)
    path = os.path.join(args.work, "CALLBACK.CFG")
    shutil.copy(EXAMPLE, path)

    get_argv = [program, "--get", "sysop-name", path]
    cat_argv = [args.cat, path]
    for _ in range(WARM_UP):
        timed(get_argv)
        timed(cat_argv)
    get_s, cat_s = interleaved(ROUNDS, get_argv, cat_argv)
    sys.stderr.write("settings: --get done\n")

    def set_argv(code):
        return [program, "--set", "area-code=%s" % code.decode(), path]

    def sed_argv(code):
        return [args.sed, "-i", "2s/.*/%s\\r/" % code.decode(), path]

    # First as the save writes the example: its digits fields padded.
    timed(set_argv(b"099"))
    # The codes are all different, so every write changes the file.
    codes = [b"%03d" % (100 + i) for i in range(2 * (ROUNDS + WARM_UP))]
    set_s, sed_s, sync_s = [], [], []
    for r in range(ROUNDS + WARM_UP):
        ours, theirs = codes[2 * r], codes[2 * r + 1]
        steps = [("set", ours), ("sed", theirs)]
        for side, code in steps if r % 2 == 0 else steps[::-1]:
            if side == "set":
                took = timed(set_argv(code))
            else:
                took = timed(sed_argv(code))
                synced = fsync_s(path)
            with open(path, "rb") as f:
                if f.read() != expected(code):
                    raise SystemExit("%s wrote the wrong bytes to %s"
                                     % (side, path))
            if r < WARM_UP:
                continue
            if side == "set":
                set_s.append(took)
            else:
                sed_s.append(took)
                sync_s.append(synced)
    sys.stderr.write("settings: --set done\n")
    with open(args.out, "w") as f:
        json.dump({"rounds": ROUNDS, "file_bytes": os.path.getsize(path),
                   "get_s": get_s, "cat_s": cat_s, "set_s": set_s,
                   "sed_s": sed_s, "fsync_s": sync_s}, f)


if __name__ == "__main__":
    main()
