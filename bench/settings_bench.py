#!/usr/bin/python3
"""The settings from the command line, warm cache, in interleaved rounds
on one copy of the example CALLBACK.CFG: `--get sysop-name` against
`cat FILE`, and `--set area-code=N` against `sed -i` writing the same
bytes followed by one fsync of the file; `--set-from FILE` of all twelve
values against one `sed -i` of the twelve lines and one fsync; and
`--print` of 100 boards in one call against `cat` of their 100 files.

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

# The names --print writes, in file order: the end-to-end tests' own list.
from test_settings import NAMES as SETTING_NAMES  # noqa: E402

ROUNDS = 31
WARM_UP = 3
BOARDS = 100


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


def twelve_values(r):
    """Round r's twelve values, each other than round r - 1's, at their
    fields' full widths where they are digits, so that the save writes
    them as they stand: as text for --set-from and as the lines sed
    writes."""
    yes_no = "YN"[r % 2]
    return ["Sysop %d" % r, "%03d" % (r % 1000), yes_no, yes_no, yes_no,
            "L%d" % r, "S%d" % r, "%03d" % ((r + 1) % 1000), "U%d" % r,
            str(r % 10), "%03d" % ((r + 2) % 1000), yes_no]


def set_from_rounds(program, sed, path, batch):
    """--set-from of twelve values against sed -i of the twelve lines and
    one fsync, each round writing values other than the last round's."""
    def write_batch(values):
        with open(batch, "w") as f:
            f.write("".join("%s=%s\n" % pair
                            for pair in zip(SETTING_NAMES, values)))

    def expected(values):
        return "".join(v + "\r\n" for v in values).encode("latin-1")

    set_from_s, sed_s, sync_s = [], [], []
    for r in range(ROUNDS + WARM_UP):
        ours, theirs = twelve_values(2 * r), twelve_values(2 * r + 1)
        steps = [("set-from", ours), ("sed", theirs)]
        for side, values in steps if r % 2 == 0 else steps[::-1]:
            if side == "set-from":
                write_batch(values)
                took = timed([program, "--set-from", batch, path])
            else:
                script = ";".join("%ds/.*/%s\\r/" % (n + 1, v)
                                  for n, v in enumerate(values))
                took = timed([sed, "-i", script, path])
                synced = fsync_s(path)
            with open(path, "rb") as f:
                if f.read() != expected(values):
                    raise SystemExit("%s wrote the wrong bytes to %s"
                                     % (side, path))
            if r < WARM_UP:
                continue
            if side == "set-from":
                set_from_s.append(took)
            else:
                sed_s.append(took)
                sync_s.append(synced)
    return set_from_s, sed_s, sync_s


def print_rounds(program, cat, work):
    """--print of BOARDS boards in one call against cat of their files."""
    boards = [os.path.join(work, "boards", "%03d" % n) for n in range(BOARDS)]
    for board in boards:
        os.makedirs(board, exist_ok=True)
        shutil.copy(EXAMPLE, os.path.join(board, "CALLBACK.CFG"))
    print_argv = [program, "--print"] + boards
    cat_argv = [cat] + [os.path.join(b, "CALLBACK.CFG") for b in boards]
    for _ in range(WARM_UP):
        timed(print_argv)
        timed(cat_argv)
    return interleaved(ROUNDS, print_argv, cat_argv)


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
    set_from_s, sed12_s, sync12_s = set_from_rounds(
        program, args.sed, path, os.path.join(args.work, "batch.txt"))
    sys.stderr.write("settings: --set-from done\n")
    print_s, cat100_s = print_rounds(program, args.cat, args.work)
    sys.stderr.write("settings: --print of %d boards done\n" % BOARDS)
    with open(args.out, "w") as f:
        json.dump({"rounds": ROUNDS, "file_bytes": os.path.getsize(path),
                   "get_s": get_s, "cat_s": cat_s, "set_s": set_s,
                   "sed_s": sed_s, "fsync_s": sync_s,
                   "set_from_s": set_from_s, "sed12_s": sed12_s,
                   "fsync12_s": sync12_s, "boards": BOARDS,
                   "print_s": print_s, "cat_boards_s": cat100_s}, f)


if __name__ == "__main__":
    main()
