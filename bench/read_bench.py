#!/usr/bin/python3
"""Loading CALLBACK.CFG files whose first item is one long line, against
`cat FILE >/dev/null` of the same file, warm cache, in interleaved rounds.

For each size a file is generated: a first line of exactly that many bytes
(no comma, quote or line end in it), CR LF, then the example's other eleven
lines. The load driver (bench/load_config.cpp) is checked once to read the
right twelve values, then the driver and cat run alternately, each as a
process of its own with standard output on /dev/null, and each run's wall
time is taken from spawn to reap. Peak RSS is the driver's own VmHWM (see
load_config.cpp for why not wait4's).

Writes a JSON file for report.py.
"""

import argparse
import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
EXAMPLE = os.path.join(ROOT, "examples", "CALLBACK.CFG")

# The characters each field's value keeps, as the end-to-end tests state it.
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import WIDTHS  # noqa: E402
PATTERN = b"John Smith "
MIB = 1 << 20

# (label, first line's bytes, rounds); a small file gives the baseline RSS.
SIZES = [
    ("example", None, 21),
    ("1 MiB", MIB, 21),
    ("64 MiB", 64 * MIB, 11),
    ("1 GiB", 1024 * MIB, 5),
]
PEAK_RUNS = 3


def generate(path, line_bytes):
    """The file, written a MiB at a time."""
    with open(EXAMPLE, "rb") as f:
        rest = f.read().split(b"\r\n", 1)[1]
    block = (PATTERN * (MIB // len(PATTERN) + 1))[:MIB]
    with open(path, "wb") as f:
        left = line_bytes
        while left > 0:
            # Each block starts where the pattern left off, so the line is
            # one unbroken repetition.
            offset = (line_bytes - left) % len(PATTERN)
            piece = (PATTERN[offset:] + block)[:min(MIB, left)]
            f.write(piece)
            left -= len(piece)
        f.write(b"\r\n" + rest)


def expected_values(line_bytes):
    with open(EXAMPLE, "rb") as f:
        values = f.read().split(b"\r\n")[:12]
    if line_bytes is not None:
        values[0] = PATTERN * 4
    return [v[:w].ljust(w) for v, w in zip(values, WIDTHS)]


def timed(argv):
    """Wall time in seconds of one process run, stdout on /dev/null."""
    began = time.perf_counter_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[
        (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
    _, status, _ = os.wait4(pid, 0)
    elapsed = (time.perf_counter_ns() - began) / 1e9
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("failed: %s" % " ".join(argv))
    return elapsed


def interleaved(rounds, first, second):
    """The times of rounds runs of each command, in turns, the one that
    goes first changing each round: neither always runs on the cache and
    the CPU the other just warmed."""
    first_s, second_s = [], []
    for r in range(rounds):
        pair = [(first, first_s), (second, second_s)]
        for argv, into in pair if r % 2 == 0 else pair[::-1]:
            into.append(timed(argv))
    return first_s, second_s


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--driver", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cat", default="/bin/cat")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    driver = os.path.abspath(args.driver)

    results = []
    for label, line_bytes, rounds in SIZES:
        if line_bytes is None:
            directory = os.path.dirname(EXAMPLE)
        else:
            directory = os.path.join(args.work, label.replace(" ", ""))
            os.makedirs(directory, exist_ok=True)
            generate(os.path.join(directory, "CALLBACK.CFG"), line_bytes)
        path = os.path.join(directory, "CALLBACK.CFG")
        printed = subprocess.run([driver, directory, "--print"], check=True,
                                 capture_output=True).stdout.split(b"\n")[:12]
        if printed != expected_values(line_bytes):
            raise SystemExit("load_config read wrong values from " + path)
        driver_argv = [driver, directory]
        cat_argv = [args.cat, path]
        # Warm the page cache and both programs' own files.
        for _ in range(2):
            timed(cat_argv)
            timed(driver_argv)
        driver_s, cat_s = interleaved(rounds, driver_argv, cat_argv)
        peaks = [int(subprocess.run([driver, directory, "--peak"], check=True,
                                    capture_output=True).stdout)
                 for _ in range(PEAK_RUNS)]
        results.append({"label": label, "file_bytes": os.path.getsize(path),
                        "line_bytes": line_bytes, "rounds": rounds,
                        "driver_s": driver_s, "cat_s": cat_s,
                        "peak_kib": peaks})
        sys.stderr.write("read %s: done\n" % label)
    with open(args.out, "w") as f:
        json.dump({"sizes": results}, f)


if __name__ == "__main__":
    main()
