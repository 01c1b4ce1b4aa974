#!/usr/bin/python3
"""Writes the benchmark report from one run of bench/run.sh: read.json
(read_bench.py), reader.json (Google Benchmark), pty.json (pty_bench.py),
settings.json (settings_bench.py) and the commands run.sh ran. The text is
fixed: what each figure measures and how; the rest is figures, goals and
whether each goal was met."""

import argparse
import datetime
import json
import os
import platform
import statistics
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ left in bench/
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pty_bench  # noqa: E402  (its tokenizer splits the quit's bytes)
import settings_report  # noqa: E402

median = statistics.median


def output(argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True,
                              check=False).stdout.strip()
    except OSError:
        return "(not found)"


def commit():
    """The commit measured; "-dirty" when tracked files differ from it
    (the committed copy of this report aside)."""
    head = output(["git", "rev-parse", "--short", "HEAD"]) or "unknown"
    changed = output(["git", "status", "--porcelain", "--untracked-files=no",
                      "--", ".", ":!bench/RESULTS.md"])
    return head + ("-dirty" if changed else "")


def machine(load_at_start):
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    with open("/proc/loadavg") as f:
        load_at_end = " ".join(f.read().split()[:3])

    def version(package):
        return output(["dpkg-query", "-W", "-f=${Version}", package])

    return [
        ("nproc", output(["nproc"])),
        ("CPU model", cpu),
        ("kernel", platform.release()),
        ("memory", output(["sh", "-c",
                           "free -g | awk '/Mem:/{print $2\" GiB\"}'"])),
        ("C++ compiler", output(["c++", "--version"]).split("\n")[0]),
        ("C compiler", output(["cc", "--version"]).split("\n")[0]),
        ("Google Benchmark", version("libbenchmark-dev")),
        ("python, pyte", platform.python_version() + ", " +
         version("python3-pyte")),
        ("dialog", output(["dialog", "--version"])),
        ("cat", output(["cat", "--version"]).split("\n")[0]),
        ("load average (1, 5, 15 min) at start / end",
         "%s / %s" % (" ".join(load_at_start.split()[:3]), load_at_end)),
    ]


def met(value, limit, strictly=False):
    """The verdict on a goal of at most limit (below it, if strictly)."""
    ok = value < limit if strictly else value <= limit
    return "met" if ok else "**missed**"


def ratios_text(ratios):
    return "%.2fx (min %.2fx)" % (median(ratios), min(ratios))


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |",
             "|" + "---|" * len(header)]
    return lines + ["| " + " | ".join(str(c) for c in row) + " |"
                    for row in rows]


# ---- reading -------------------------------------------------------------

READING = (
    "Each file: a first item of one line of the given size (`John Smith ` "
    "repeated: no comma, quote or line end), CR LF, then the example's "
    "other eleven lines. `load_config DIR` (bench/load_config.cpp) loads "
    "it once in its own process; `cat FILE` runs with standard output on "
    "/dev/null. Both ran twice first (warm page cache), then alternately, "
    "the order swapped every round; times are wall time from spawn to "
    "reap, ratios are per round. Peak RSS is the driver's own VmHWM at "
    "exit, the highest of %d runs. Medians (min) over the rounds.")

READING_CORE = (
    "`config::ItemStream` fed 1 MiB from memory, 128 KiB at a time as the "
    "loader reads: one long unquoted line, short lines (`John Smith` CR LF, "
    "an item each), one quoted item holding commas and CR LF pairs; "
    "`memchr` over the long line for reference. Bytes per second of each "
    "repetition.")


def reading(read, reader):
    sizes = read["sizes"]
    baseline = next(max(s["peak_kib"]) for s in sizes
                    if s["line_bytes"] is None)
    rows, time_goals, peak_goals = [], [], []
    for size in sizes:
        load_ms = [x * 1e3 for x in size["driver_s"]]
        cat_ms = [x * 1e3 for x in size["cat_s"]]
        ratios = [a / b for a, b in zip(size["driver_s"], size["cat_s"])]
        peak = max(size["peak_kib"])
        long_line = size["line_bytes"] is not None
        rows.append((
            size["label"], "%d B" % size["file_bytes"], size["rounds"],
            "%.2f (%.2f)" % (median(load_ms), min(load_ms)),
            "%.2f (%.2f)" % (median(cat_ms), min(cat_ms)),
            ratios_text(ratios),
            "%.2f" % (size["file_bytes"] / median(size["driver_s"]) / 1e9)
            if long_line else "-",
            "%d KiB" % peak, "%+d KiB" % (peak - baseline)))
        if long_line:
            time_goals.append(("load time / cat, %s" % size["label"],
                               ratios_text(ratios), "<= 2x",
                               met(median(ratios), 2.0)))
            peak_goals.append(("load peak RSS over the example's, %s"
                               % size["label"], "%+d KiB" % (peak - baseline),
                               "<= +4096 KiB", met(peak - baseline, 4096)))
    lines = ["## Reading", "", READING % len(sizes[0]["peak_kib"]), ""]
    lines += table(("file", "size", "rounds", "load, ms", "cat, ms",
                    "load / cat", "load GB/s", "peak RSS",
                    "over the example's"), rows)

    rates, per_item, items = {}, {}, {}
    for bench in reader["benchmarks"]:
        if bench.get("run_type") != "iteration":
            continue
        name = bench.get("run_name", bench["name"])
        rates.setdefault(name, []).append(bench["bytes_per_second"] / 1e9)
        if "items" in bench:
            items[name] = int(bench["items"])
        if bench.get("items", 0) > 1:
            scale = {"ns": 1, "us": 1e3, "ms": 1e6}[bench["time_unit"]]
            per_item.setdefault(name, []).append(
                bench["real_time"] * scale / bench["items"])
    rows = [(name, "%.2f" % median(r), "%.2f" % min(r), "%.2f" % max(r),
             items.get(name, ""),
             "%.1f" % median(per_item[name]) if name in per_item else "")
            for name, r in rates.items()]
    lines += ["", "### Reading core (Google Benchmark)", "", READING_CORE, ""]
    lines += table(("case", "GB/s median", "min", "max", "items per pass",
                    "ns per item"), rows)
    if reader.get("context", {}).get("library_build_type") == "debug":
        lines += ["", "Debian's libbenchmark is a debug build (it warns so): "
                  "that touches its timing loop, not the code measured."]
    return lines + [""], time_goals + peak_goals


# ---- the terminal --------------------------------------------------------

TERMINAL = (
    "An 80x25 pseudo-terminal driven by bench/pty_bench.py with pyte as "
    "the emulator; TERM=xterm-256color, LANG=C.UTF-8, the example "
    "CALLBACK.CFG in a scratch directory. The driver answers the "
    "capability query at once with DA1 `ESC[?1;2c`. Steps: start; type "
    "`x` (replaces the selected value of Text1); Tab (dialog: Down, its "
    "way to the next field); VmHWM from /proc/PID/status; Escape; exit.\n"
    "\n"
    "A step is complete at the first byte after which the emulator shows "
    "what it should: for the editor and the floor every cell's glyph and "
    "colours as the form's layout in tests/e2e/harness.py gives them (a "
    "blank by its background only) and the cursor at the caret; for dialog the twelve labels with "
    "their values, both buttons and the cursor in the right field. Bytes "
    "to complete count everything written up to that byte; times run from "
    "the spawn (posix_spawn) or the key's write to the return of the read "
    "that brought it, so pyte's own time is not in them. %d rounds each "
    "run every variant once, in a rotating order; %d more rounds run only "
    "the start (spawn, first frame, SIGKILL), and the first frame's time, "
    "which varies most with scheduling, is judged on those. Ratios are "
    "medians (min) of per-round ratios. dialog's Escape waits for "
    "ncurses' ESCDELAY (1000 ms) and then cancels.")

VARIANTS = (
    "Variants: **editor** (the terminal answers DA1 only, as tmux 3.3 and "
    "xterm do: legacy keys), **editor-kp** (the terminal also answers the "
    "keyboard flags query with `ESC[?0u`: the editor pushes the "
    "progressive protocol and Escape comes as `ESC[27u`), "
    "**floor-cells** and **floor-erase** (bench/floor.c: every cell "
    "written / blank runs erased with ED, EL, ECH), **dialog** "
    "(`dialog --form` with the same labels and values).")

NAMES = ["editor", "editor-kp", "floor-cells", "floor-erase", "dialog"]
# The driver counts only the categories it saw.
CATEGORIES = ("draw", "mode", "query")


def figure(runs, path):
    """The value at path in each run; None where a step never completed."""
    values = []
    for run in runs:
        for key in path:
            run = run[key]
        values.append(run)
    return values


def median_of(runs, path):
    return median(v for v in figure(runs, path) if v is not None)


def per_round(runs_a, runs_b, path, path_b=None):
    """a / b of each round both have, path_b in b's runs if given."""
    b_by_round = {r["round"]: r for r in runs_b}
    ratios = []
    for run in runs_a:
        other = b_by_round.get(run["round"])
        if other is None:
            continue
        a = figure([run], path)[0]
        b = figure([other], path_b or path)[0]
        if a is not None and b:
            ratios.append(a / b)
    return ratios


def start_times(pty, name):
    """The first-frame times to judge by: the start-only rounds where there
    are any, else the full runs'; as [{"round", "ms"}]."""
    starts = pty["starts"].get(name) or []
    if starts:
        return starts
    return [{"round": r["round"], "ms": r["start"]["ms"]}
            for r in pty["runs"][name]]


def medians_text(values, fmt):
    values = [v for v in values if v is not None]
    if not values:
        return "n/a"
    if min(values) == max(values):
        return fmt % values[0]
    return (fmt + " (" + fmt + ")") % (median(values), min(values))


def show(data):
    """Bytes as text for a table cell: ESC spelt out, other controls as
    ^X, and nothing that ends a code span or a cell."""
    text = ""
    for ch in data.decode("latin-1"):
        if ch == "\x1b":
            text += "ESC"
        elif ord(ch) < 0x20:
            text += "^" + chr(ord(ch) + 64)
        else:
            text += {"`": "'", "|": "\\|"}.get(ch, ch)
    return "`" + text + "`"


def quit_sequences(run):
    data = run["log"][run["step_begins"][3]:].encode("latin-1")
    return " ".join(show(data[s:e]) for s, e, _, _ in pty_bench.tokenize(data))


def failures(pty):
    found = []
    for name in NAMES:
        for start in pty["starts"].get(name, []):
            if not start["complete"]:
                found.append("%s start round %d: never complete" % (
                    name, start["round"]))
        for run in pty["runs"][name]:
            for step in ("start", "type", "focus"):
                if not run[step]["complete"]:
                    found.append("%s round %d: %s never complete" % (
                        name, run["round"], step))
            if run.get("saved_as_expected") is False:
                found.append("%s round %d: saved file differs" % (
                    name, run["round"]))
            expected_exit = 255 if name == "dialog" else 0
            if run["exit_code"] != expected_exit:
                found.append("%s round %d: exit code %d" % (
                    name, run["round"], run["exit_code"]))
    return found


def terminal(pty):
    runs = pty["runs"]
    for name in NAMES:
        for run in runs[name]:
            counts = run["start"]["to_complete_by_category"]
            for category in CATEGORIES:
                counts.setdefault(category, 0)

    def start_row(title, key, fmt):
        return [title] + [medians_text(
            [r.get(key) for r in start_times(pty, name)], fmt)
            for name in NAMES]

    rows = []
    if pty["start_rounds"]:
        rows += [start_row("first complete frame, ms (start-only rounds)",
                           "ms", "%.3f"),
                 start_row("CPU time to the wait for a key, ms "
                           "(start-only rounds)", "cpu_ms", "%.3f"),
                 start_row("minor page faults by then (start-only rounds)",
                           "minor_faults", "%d")]
    for title, path, fmt in (
            ("first complete frame, ms (full runs)", ("start", "ms"), "%.3f"),
            ("first-frame bytes to complete", ("start", "bytes_to_complete"),
             "%d"),
            ("of which cells, colours, cursor moves",
             ("start", "to_complete_by_category", "draw"), "%d"),
            ("of which modes", ("start", "to_complete_by_category", "mode"),
             "%d"),
            ("of which queries",
             ("start", "to_complete_by_category", "query"), "%d"),
            ("start-up bytes before the first key", ("start", "bytes_total"),
             "%d"),
            ("typed character: bytes", ("type", "bytes_total"), "%d"),
            ("typed character: echo latency, ms", ("type", "ms"), "%.3f"),
            ("focus move: bytes", ("focus", "bytes_total"), "%d"),
            ("focus move: latency, ms", ("focus", "ms"), "%.3f"),
            ("Escape to exit, ms", ("quit_ms",), "%.2f"),
            ("bytes written while quitting", ("quit_bytes",), "%d"),
            ("peak RSS (VmHWM before Escape), KiB", ("vmhwm_kib",), "%d")):
        rows.append([title] + [medians_text(figure(runs[name], path), fmt)
                               for name in NAMES])

    bad = failures(pty)
    lines = ["## Terminal", "",
             TERMINAL % (pty["rounds"], pty["start_rounds"]), "", VARIANTS,
             ""]
    lines += table(["figure"] + NAMES, rows)
    lines += ["", "Checks (every step of every run complete, the editor's "
              "and the floor's saved CALLBACK.CFG as expected, exit codes 0, "
              "dialog's 255): " +
              ("all passed." if not bad else "**%d failed**: %s." % (
                  len(bad), "; ".join(bad[:8])))]
    lines += ["", "Bytes while quitting, sequence by sequence (first "
              "round):", ""]
    lines += table(("variant", "bytes", "sequences"),
                   [(name, runs[name][0]["quit_bytes"],
                     quit_sequences(runs[name][0])) for name in NAMES])

    goals = []

    def ratios_goal(title, ratios, limit):
        if not ratios:
            goals.append((title, "n/a", "<= %.2fx" % limit, "**missed**"))
            return
        goals.append((title, ratios_text(ratios), "<= %.2fx" % limit,
                      met(median(ratios), limit)))

    def ratio_goal(title, name, other, path, limit):
        ratios_goal(title, per_round(runs[name], runs[other], path), limit)

    for floor in ("floor-erase", "floor-cells"):
        ratios_goal("first complete frame time / " + floor,
                    per_round(start_times(pty, "editor"),
                              start_times(pty, floor), ("ms",)), 1.3)
    ratio_goal("first-frame bytes / floor-cells", "editor", "floor-cells",
               ("start", "bytes_to_complete"), 1.05)
    ratio_goal("first-frame bytes / floor-erase", "editor", "floor-erase",
               ("start", "bytes_to_complete"), 1.2)
    ratios_goal("form bytes alone (no modes) / floor-erase",
                per_round(runs["editor"], runs["floor-erase"],
                          ("start", "to_complete_by_category", "draw"),
                          ("start", "bytes_to_complete")), 1.2)
    for title, path, limit in (
            ("typed character bytes", ("type", "bytes_total"), 32),
            ("focus move bytes", ("focus", "bytes_total"), 28),
            ("bytes while quitting", ("quit_bytes",), 22)):
        value = median_of(runs["editor"], path)
        goals.append((title, "%d" % value, "<= %d" % limit,
                      met(value, limit)))
    ratio_goal("Escape to exit (legacy) / floor-erase", "editor",
               "floor-erase", ("quit_ms",), 2.0)
    ratio_goal("peak RSS / floor-erase", "editor", "floor-erase",
               ("vmhwm_kib",), 0.8)
    ratio_goal("peak RSS / floor-cells", "editor", "floor-cells",
               ("vmhwm_kib",), 0.8)

    for title, name, path, unit in (
            ("first complete frame time", "editor", None, "ms"),
            ("first-frame bytes to complete", "editor",
             ("start", "bytes_to_complete"), "B"),
            ("typed character bytes", "editor", ("type", "bytes_total"), "B"),
            ("typed character echo latency", "editor", ("type", "ms"), "ms"),
            ("focus move bytes", "editor", ("focus", "bytes_total"), "B"),
            ("focus move latency", "editor", ("focus", "ms"), "ms"),
            ("Escape to exit (legacy)", "editor", ("quit_ms",), "ms"),
            ("Escape to exit (progressive)", "editor-kp", ("quit_ms",), "ms"),
            ("bytes while quitting", "editor", ("quit_bytes",), "B"),
            ("peak RSS", "editor", ("vmhwm_kib",), "KiB")):
        ours, theirs = runs[name], runs["dialog"]
        if path is None:
            ours, theirs = start_times(pty, name), start_times(pty, "dialog")
            path = ("ms",)
        ratio = median(per_round(ours, theirs, path))
        goals.append(("vs dialog: " + title, "%.2fx (%.4g %s / %.4g %s)" % (
            ratio, median_of(ours, path), unit, median_of(theirs, path),
            unit), "< 1x", met(ratio, 1.0, strictly=True)))
    return lines + [""], goals


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--results", required=True)
    parser.add_argument("--commands", required=True)
    parser.add_argument("--elapsed", type=float, default=0)
    parser.add_argument("--load-at-start", default="unknown",
                        help="/proc/loadavg when the run began")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    def load(name):
        with open(os.path.join(args.results, name)) as f:
            return json.load(f)

    read_lines, read_goals = reading(load("read.json"), load("reader.json"))
    pty_lines, pty_goals = terminal(load("pty.json"))
    settings_lines, settings_goals = settings_report.settings(
        load("settings.json"), ratios_text, met, table)
    with open(args.commands) as f:
        commands = f.read().rstrip("\n")

    lines = [
        "# Benchmark results",
        "",
        "Commit %s, measured on %s; the run took %.0f s. `make bench` "
        "writes this report to build-bench/RESULTS.md; `make bench-results` "
        "also copies it over bench/RESULTS.md, the copy in the repository." % (
            commit(), datetime.datetime.now().strftime("%Y-%m-%d %H:%M"),
            args.elapsed),
        "",
        "## Goals",
        "",
    ]
    lines += table(("figure", "measured", "goal", "result"),
                   read_goals + pty_goals + settings_goals)
    lines += [""] + read_lines + pty_lines + settings_lines
    lines += ["## Machine", "", "Other work may share the machine; the "
              "interleaved rounds and per-round ratios keep that from "
              "favouring one side.", ""]
    lines += table(("", ""), machine(args.load_at_start))
    lines += ["", "## Commands", "", "As bench/run.sh ran them, from the "
              "repository root:", "", "```sh", commands, "```"]
    with open(args.out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
