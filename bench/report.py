#!/usr/bin/python3
"""Writes bench/RESULTS.md from the results of one run of bench/run.sh:
read.json (read_bench.py), reader.json (Google Benchmark), pty.json
(pty_bench.py), the commands run.sh ran and the packages it installed."""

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
import pty_bench  # noqa: E402  (its tokenizer names the quit's sequences)

MIB = 1 << 20


def median(xs):
    return statistics.median(xs)


def output(argv):
    try:
        return subprocess.run(argv, capture_output=True, text=True,
                              check=False).stdout.strip()
    except OSError:
        return "(not found)"


def machine(load_at_start):
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    pyte_version = output(["dpkg-query", "-W", "-f=${Version}",
                           "python3-pyte"])
    return [
        ("nproc", output(["nproc"])),
        ("CPU model", cpu),
        ("kernel", platform.release()),
        ("memory", output(["sh", "-c", "free -g | awk '/Mem:/{print $2\" GiB\"}'"])),
        ("C++ compiler", output(["c++", "--version"]).split("\n")[0]),
        ("C compiler", output(["cc", "--version"]).split("\n")[0]),
        ("Google Benchmark", output(["dpkg-query", "-W", "-f=${Version}",
                                     "libbenchmark-dev"])),
        ("python", platform.python_version() + ", pyte " + pyte_version),
        ("dialog", output(["dialog", "--version"])),
        ("cat", output(["cat", "--version"]).split("\n")[0]),
        ("load average (1, 5, 15 min) at start / end",
         "%s / %s" % (load_at_start, " ".join(open("/proc/loadavg").read()
                                             .split()[:3]))),
    ]


def verdict(value, limit):
    """'met'/'missed' with the margin, for a goal of at most limit."""
    if value <= limit:
        return "met (%.0f%% under)" % ((limit - value) / limit * 100)
    return "**missed** (%.0f%% over)" % ((value - limit) / limit * 100)


def bytes_verdict(value, limit):
    if value <= limit:
        return "met (%d under)" % (limit - value)
    return "**missed** by %d bytes" % (value - limit)


def _num(value, unit):
    if float(value).is_integer() or value >= 100:
        return "%.0f %s" % (value, unit)
    return "%.3g %s" % (value, unit)


def better(value, dialog_value):
    if value < dialog_value:
        return "better (%.2fx of dialog)" % (value / dialog_value)
    return "**not better** (%.2fx of dialog)" % (value / dialog_value)


# ---- reading -------------------------------------------------------------

def reading(read, reader):
    lines = ["## 1. Reading", ""]
    lines += [
        "Each file: a first item of one line of the given size (the text "
        "`John Smith ` repeated; no comma, quote or line end), CR LF, then "
        "the example's other eleven lines. `load_config DIR` "
        "(bench/load_config.cpp) calls `config::ConfigFile::Load()` once in "
        "its own process; `cat FILE` runs with standard output on "
        "/dev/null; GNU cat reads 128 KiB at a time, as the loader does. "
        "Both were run twice before timing (warm page cache), "
        "then alternately, one of each per round, the order swapped every "
        "round; wall time from spawn to reap. Ratios are per round "
        "(load / cat of the same round).",
        "",
        "| file | size | rounds | load median (min) | cat median (min) "
        "| load/cat median (min) | load GB/s | goal <= 2x |",
        "|---|---|---|---|---|---|---|---|",
    ]
    goals = []
    small_peak = None
    for size in read["sizes"]:
        ratios = [a / b for a, b in zip(size["driver_s"], size["cat_s"])]
        load_ms = [x * 1e3 for x in size["driver_s"]]
        cat_ms = [x * 1e3 for x in size["cat_s"]]
        rate = size["file_bytes"] / median(size["driver_s"]) / 1e9
        ratio = median(ratios)
        lines.append(
            "| %s | %d B | %d | %.2f ms (%.2f) | %.2f ms (%.2f) | %.2fx (%.2fx) "
            "| %s | %s |" % (
                size["label"], size["file_bytes"], size["rounds"],
                median(load_ms), min(load_ms), median(cat_ms), min(cat_ms),
                ratio, min(ratios),
                "-" if size["line_bytes"] is None else "%.2f" % rate,
                verdict(ratio, 2.0)))
        if size["line_bytes"] is None:
            small_peak = max(size["peak_kib"])
        else:
            goals.append(("load time / cat, %s" % size["label"],
                          "%.2fx (min %.2fx)" % (ratio, min(ratios)), "<= 2x",
                          verdict(ratio, 2.0)))
    lines += ["", "Peak RSS of the load driver (its own VmHWM at exit, "
              "max of %d runs):" % len(read["sizes"][0]["peak_kib"]), "",
              "| file | VmHWM | over the example file's | goal <= +4 MiB |",
              "|---|---|---|---|"]
    for size in read["sizes"]:
        peak = max(size["peak_kib"])
        over = peak - small_peak
        lines.append("| %s | %d KiB | %+d KiB | %s |" % (
            size["label"], peak, over, verdict(over, 4096)))
        if size["line_bytes"] is not None:
            goals.append(("load peak RSS over small file, %s" % size["label"],
                          "%+d KiB" % over, "<= +4096 KiB",
                          verdict(over, 4096)))
    generated = sum(s["generated_s"] for s in read["sizes"])
    lines += ["", "Generating the three files took %.1f s." % generated, ""]

    lines += ["### Reading core (Google Benchmark)", "",
              "`ItemReader` fed 1 MiB in memory, 128 KiB at a time as the "
              "loader reads: one long unquoted line, short lines "
              "(`John Smith` CR LF, one item each), one quoted item holding "
              "commas and CR LF pairs. `memchr` over the long line is a "
              "reference for a plain scan of memory. Repetitions as in the "
              "command; bytes per second of each repetition.", "",
              "| case | median | min | max | items per pass | ns per item |",
              "|---|---|---|---|---|---|"]
    by_name = {}
    items = {}
    per_item = {}
    for bench in reader["benchmarks"]:
        if bench.get("run_type") != "iteration":
            continue
        name = bench["run_name"] if "run_name" in bench else bench["name"]
        by_name.setdefault(name, []).append(bench["bytes_per_second"] / 1e9)
        if "items" in bench:
            items[name] = int(bench["items"])
            scale = {"ns": 1, "us": 1e3, "ms": 1e6}[bench["time_unit"]]
            per_item.setdefault(name, []).append(
                bench["real_time"] * scale / bench["items"])
    for name, rates in by_name.items():
        lines.append("| %s | %.2f GB/s | %.2f GB/s | %.2f GB/s | %s | %s |" % (
            name, median(rates), min(rates), max(rates),
            items.get(name, ""),
            "%.1f" % median(per_item[name])
            if items.get(name, 0) > 1 else ""))
    context = reader.get("context", {})
    if context.get("library_build_type") == "debug":
        lines += ["", "Debian's libbenchmark is built as a debug library "
                  "(it warns so); that affects its timing loop, not the "
                  "code measured."]
    lines.append("")
    return lines, goals


# ---- the terminal --------------------------------------------------------

ORDER = ["editor", "editor-kp", "floor-cells", "floor-erase", "dialog",
         "editor-static"]

SEQUENCE_MEANINGS = {
    "\x1b[m": "SGR 0: the terminal's own colours",
    "\x1b[0 q": "cursor shape back to the terminal's default",
    "\x1b[?25h": "cursor shown",
    "\x1b[?1003;1006;2004;1036l": "mouse motion reports, SGR mouse form, "
                                  "bracketed paste, Alt as ESC: off",
    "\x1b[<u": "pop of the progressive keyboard protocol",
    "\x1b[=0;1u": "progressive keyboard flags set to 0",
    "\x1b[>4m": "xterm modifyOtherKeys reset",
    "\x1b[H": "cursor home",
    "\x1b[J": "erase to the end of the screen",
}
KEY_REPORTING_RESETS = ("\x1b[<u", "\x1b[=0;1u", "\x1b[>4m")


def figure(runs, path):
    values = []
    for run in runs:
        value = run
        for key in path:
            value = value[key]
        values.append(value)
    return values


def per_round(runs_a, runs_b, path):
    b_by_round = {r["round"]: r for r in runs_b}
    ratios = []
    for run in runs_a:
        other = b_by_round.get(run["round"])
        if other is None:
            continue
        a, b = figure([run], path)[0], figure([other], path)[0]
        if a is not None and b:
            ratios.append(a / b)
    return ratios


def sequences(text):
    """The quit's bytes as (sequence, length), in order."""
    data = text.encode("latin-1")
    return [(data[s:e].decode("latin-1"), e - s)
            for s, e, _, _ in pty_bench.tokenize(data)]


def show(sequence):
    return "`" + sequence.replace("\x1b", "ESC").replace("`", "'") + "`"


def start_times(pty, name):
    """The first-frame times to judge by: the start-only rounds where there
    are any, else the full runs'; as [{"round", "ms"}]."""
    starts = pty.get("starts", {}).get(name) or []
    if starts:
        return [{"round": r["round"], "ms": r["ms"]} for r in starts]
    return [{"round": r["round"], "ms": r["start"]["ms"]}
            for r in pty["runs"][name]]


def first_frame_note(editor, kp):
    """What the editor's first-frame bytes are made of, and whether the
    capability query is among them."""
    to_done = editor["start"]["to_complete_by_category"]
    total = editor["start"]["total_by_category"]
    text = ("**The first frame's bytes.** The editor's bytes to complete are "
            "%d: %d of modes set before the frame and %d of the form itself "
            "(cells, colours, cursor position)." % (
                editor["start"]["bytes_to_complete"], to_done.get("mode", 0),
                to_done.get("draw", 0)))
    counted = to_done.get("query", 0)
    if counted:
        text += (" %d bytes of the capability query come before the "
                 "completing byte and **are** counted." % counted)
    else:
        text += (" The capability query (%d bytes) comes after the "
                 "completing byte, so it is **not** counted in the first "
                 "frame; neither are %d bytes of modes after it (the "
                 "cursor's visibility and shape)." % (
                     total.get("query", 0),
                     total.get("mode", 0) - to_done.get("mode", 0)))
    text += (" All start-up output before the first key: %d bytes "
             "(editor-kp: %d, the difference being what it switches on "
             "once the terminal has answered)." % (
                 editor["start"]["bytes_total"], kp["start"]["bytes_total"]))
    return text


def start_and_paint(pty):
    runs = pty["runs"]
    names = [n for n in ORDER if n in runs]
    start_rounds = pty.get("start_rounds", 0)
    lines = ["## 2. Start and paint", ""]
    lines += [
        "An 80x25 pseudo-terminal driven by bench/pty_bench.py, pyte as the "
        "emulator, TERM=xterm-256color, LANG=C.UTF-8, the example "
        "CALLBACK.CFG in a scratch directory. The driver answers the "
        "capability query at once with DA1 `ESC[?1;2c` (editor-kp also "
        "gets `ESC[?0u` for the keyboard flags query, so the editor pushes "
        "the progressive protocol and Escape is sent as `ESC[27u`). Steps: "
        "start; type `x` (replaces the selected value of Text1); Tab "
        "(dialog: Down, its way to the next field; Tab there goes to the "
        "buttons); VmHWM from /proc/<pid>/status; Escape; exit.",
        "",
        "A step is complete at the first byte after which the emulator shows "
        "exactly what it should: for the editor and the floor every cell's "
        "glyph and colours as in tests/unit/editor_fixture.h (a blank by "
        "its background only) and the cursor at the caret; for dialog all "
        "twelve labels with their values, both buttons and the cursor at "
        "the first value (after `x`: `xJohn Smith`, the cursor after the "
        "x; after Down: the cursor at the second value). Bytes to complete "
        "count everything written up to and including that byte; times "
        "end when the read that brought it returned (pyte's own time is "
        "not in them) and start when the program is spawned (posix_spawn, "
        "so no forked copy of the driver has to be torn down first) or at "
        "the key's write. %d interleaved rounds, each running every variant "
        "once in a rotating order; ratios are medians (min) of per-round "
        "ratios. The first frame's time varies most from run to run (how "
        "soon the scheduler runs each side), so %d more rounds ran only the "
        "start (spawn, first frame, SIGKILL), and its time is judged on "
        "those. "
        "dialog's Escape waits for ncurses' ESCDELAY (1000 ms unless set) "
        "and then cancels."
        % (pty["rounds"], start_rounds),
        "",
        "Variants: **editor** (the terminal answers DA1 only, as tmux 3.3 "
        "or xterm do: legacy keys, a lone Escape confirmed by a DA1 round "
        "trip, which the driver answers at once), "
        "**editor-kp** (progressive keyboard protocol), **floor-cells** "
        "and **floor-erase** (bench/floor.c: every cell written / blank "
        "runs erased with ED, EL, ECH in the current background), "
        "**dialog** (`dialog --form` with the same labels and values)"
        + (", and **editor-static**, the same program linked with "
           "`-static-libstdc++ -static-libgcc`: a what-if for the "
           "suggestions below, not a goal figure." if "editor-static" in runs
           else "."),
        "",
    ]

    rows = [
        ("first complete frame, ms, full runs", ("start", "ms"), "%.3f"),
        ("first-frame bytes to complete", ("start", "bytes_to_complete"), "%d"),
        ("of which cells, colours, cursor moves",
         ("start", "to_complete_by_category", "draw"), "%d"),
        ("start-up bytes before the first key", ("start", "bytes_total"), "%d"),
        ("typed character: bytes", ("type", "bytes_total"), "%d"),
        ("typed character: echo latency, ms", ("type", "ms"), "%.3f"),
        ("focus move: bytes", ("focus", "bytes_total"), "%d"),
        ("focus move: latency, ms", ("focus", "ms"), "%.3f"),
        ("Escape to exit, ms", ("quit_ms",), "%.2f"),
        ("bytes written while quitting", ("quit_bytes",), "%d"),
        ("peak RSS (VmHWM before Escape), KiB", ("vmhwm_kib",), "%d"),
    ]
    lines += ["Medians (min) over the rounds:", "",
              "| figure | " + " | ".join(names) + " |",
              "|---|" + "---|" * len(names)]
    if start_rounds:
        cells = []
        for name in names:
            values = [r["ms"] for r in start_times(pty, name)
                      if r["ms"] is not None]
            cells.append("%.3f (%.3f)" % (median(values), min(values))
                         if values else "n/a")
        lines.append("| first complete frame, ms, %d start-only rounds | %s |"
                     % (start_rounds, " | ".join(cells)))
        for title, key, fmt in (
                ("CPU time to the wait for a key, ms (start-only rounds)",
                 "cpu_ms", "%.3f"),
                ("minor page faults by then (start-only rounds)",
                 "minor_faults", "%d")):
            cells = []
            for name in names:
                values = [r[key] for r in pty["starts"].get(name, [])
                          if r.get(key) is not None]
                cells.append(fmt % median(values) if values else "n/a")
            lines.append("| %s | %s |" % (title, " | ".join(cells)))
    for title, path, fmt in rows:
        cells = []
        for name in names:
            values = [v for v in figure(runs[name], path) if v is not None]
            if not values:
                cells.append("n/a")
            elif min(values) == max(values):
                cells.append(fmt % values[0])
            else:
                cells.append((fmt + " (" + fmt + ")") % (median(values),
                                                         min(values)))
        lines.append("| %s | %s |" % (title, " | ".join(cells)))

    failures = []
    for name in names:
        for run in runs[name]:
            for step in ("start", "type", "focus"):
                if not run[step]["complete"]:
                    failures.append("%s round %d: %s never complete" % (
                        name, run["round"], step))
            if run.get("saved_as_expected") is False:
                failures.append("%s round %d: saved file differs" % (
                    name, run["round"]))
            expected_exit = 255 if name == "dialog" else 0
            if run["exit_code"] != expected_exit:
                failures.append("%s round %d: exit code %d" % (
                    name, run["round"], run["exit_code"]))
    lines += ["", "Checks: every step of every run complete, the editor's "
              "and the floor's saved CALLBACK.CFG byte for byte as expected, "
              "exit codes 0 (dialog: 255, its Escape cancels): " +
              ("all passed." if not failures else
               "**%d failed**: %s." % (len(failures), "; ".join(failures[:8])))]

    editor = runs["editor"][0]
    kp = runs["editor-kp"][0]
    to_done = editor["start"]["to_complete_by_category"]
    lines += ["", first_frame_note(editor, kp)]

    # Goals.
    goals = []

    def ratio_goal(title, name, other, path, limit):
        ratios = per_round(runs[name], runs[other], path)
        if not ratios:
            return
        goals.append((title, "%.2fx (min %.2fx)" % (median(ratios),
                                                    min(ratios)),
                      "<= %.2fx" % limit, verdict(median(ratios), limit)))

    for floor in ("floor-erase", "floor-cells"):
        ratios = per_round(start_times(pty, "editor"), start_times(pty, floor),
                           ("ms",))
        goals.append(("first complete frame time / " + floor,
                      "%.2fx (min %.2fx)" % (median(ratios), min(ratios)),
                      "<= 1.30x", verdict(median(ratios), 1.3)))
    ratio_goal("first-frame bytes / floor-cells", "editor", "floor-cells",
               ("start", "bytes_to_complete"), 1.05)
    ratio_goal("first-frame bytes / floor-erase", "editor", "floor-erase",
               ("start", "bytes_to_complete"), 1.2)
    form_only = (to_done.get("draw", 0) /
                 runs["floor-erase"][0]["start"]["bytes_to_complete"])
    goals.append(("(form bytes alone, without the modes) / floor-erase",
                  "%.2fx" % form_only, "(<= 1.2x)", verdict(form_only, 1.2)))
    for title, path, limit in (("typed character bytes", ("type", "bytes_total"), 32),
                               ("focus move bytes", ("focus", "bytes_total"), 28),
                               ("bytes while quitting", ("quit_bytes",), 22)):
        value = median(figure(runs["editor"], path))
        goals.append((title, "%d" % value, "<= %d" % limit,
                      bytes_verdict(value, limit)))
    # A lone Escape in the legacy form, confirmed by a round trip, against
    # the floor, which takes a lone ESC at once.
    ratio_goal("Escape to exit (legacy) / floor-erase", "editor",
               "floor-erase", ("quit_ms",), 2.0)
    ratio_goal("peak RSS / floor-erase", "editor", "floor-erase",
               ("vmhwm_kib",), 1.6)
    ratio_goal("peak RSS / floor-cells", "editor", "floor-cells",
               ("vmhwm_kib",), 1.6)

    if "dialog" in runs:
        dialog = runs["dialog"]
        comparisons = [
            ("first complete frame time", "editor", ("start", "ms"), "ms"),
            ("first-frame bytes to complete", "editor",
             ("start", "bytes_to_complete"), "B"),
            ("typed character bytes", "editor", ("type", "bytes_total"), "B"),
            ("typed character echo latency", "editor", ("type", "ms"), "ms"),
            ("focus move bytes", "editor", ("focus", "bytes_total"), "B"),
            ("focus move latency", "editor", ("focus", "ms"), "ms"),
            ("Escape to exit (legacy, round trip)", "editor", ("quit_ms",),
             "ms"),
            ("Escape to exit (progressive)", "editor-kp", ("quit_ms",), "ms"),
            ("bytes while quitting", "editor", ("quit_bytes",), "B"),
            ("peak RSS", "editor", ("vmhwm_kib",), "KiB"),
        ]
        for title, name, path, unit in comparisons:
            ours_runs, theirs_runs = runs[name], dialog
            if path == ("start", "ms"):
                ours_runs = start_times(pty, name)
                theirs_runs = start_times(pty, "dialog")
                path = ("ms",)
            ratios = per_round(ours_runs, theirs_runs, path)
            value = median(ratios)
            ours = median(figure(ours_runs, path))
            theirs = median(figure(theirs_runs, path))
            goals.append(("vs dialog: " + title,
                          "%s against %s: %.3fx" % (
                              _num(ours, unit), _num(theirs, unit), value),
                          "< 1x", better(value, 1.0)))

    # What the quit costs, sequence by sequence.
    quit_text = editor["log"][editor["step_begins"][3]:]
    lines += ["", "**Bytes while quitting** (editor, %d):" % len(quit_text),
              "", "| sequence | bytes | does |", "|---|---|---|"]
    for sequence, length in sequences(quit_text):
        lines.append("| %s | %d | %s |" % (
            show(sequence), length, SEQUENCE_MEANINGS.get(sequence, "")))
    floor_quit = runs["floor-erase"][0]["log"][
        runs["floor-erase"][0]["step_begins"][3]:]
    lines += ["", "The floor sends %s (%d bytes): it set no mode and no "
              "cursor shape, so it has nothing else to undo." % (
                  show(floor_quit), len(floor_quit))]
    lines.append("")
    return lines, goals


def shared_libraries(binary):
    """The shared libraries a binary needs, by name, besides libc and the
    loader."""
    names = []
    for line in output(["ldd", binary]).split("\n"):
        name = line.strip().split(" ")[0]
        if name.startswith("lib") and not name.startswith("libc.so"):
            names.append(name)
    return names


def start_time_note(pty, binaries):
    """The start's cost against the floor, from what this run measured."""
    starts = pty.get("starts", {})

    def med(name, key):
        values = [r[key] for r in starts.get(name, [])
                  if r.get(key) is not None]
        return median(values) if values else float("nan")

    ratio = median(per_round(start_times(pty, "editor"),
                             start_times(pty, "floor-erase"), ("ms",)))
    text = ("- **First complete frame (%.2fx of floor-erase).** Until it "
            "waits for a key, the editor uses %.3f ms of CPU (the exec's "
            "kernel work included) and takes %d minor page faults; the "
            "floor %.3f ms and %d. Its binary is %.2f MB against %.3f MB "
            "(shared libraries besides libc: %s; floor: %s), which the exec "
            "maps and faults in." % (
                ratio, med("editor", "cpu_ms"), med("editor", "minor_faults"),
                med("floor-erase", "cpu_ms"),
                med("floor-erase", "minor_faults"),
                os.path.getsize(binaries["editor"]) / 1e6,
                os.path.getsize(binaries["floor-erase"]) / 1e6,
                ", ".join(shared_libraries(binaries["editor"])) or "none",
                ", ".join(shared_libraries(binaries["floor-erase"])) or
                "none"))
    traces = pty.get("traces", {})
    if "editor" in traces and "floor-erase" in traces:
        ours, theirs = traces["editor"], traces["floor-erase"]
        extra = []
        for name in sorted(set(ours["calls"]) | set(theirs["calls"])):
            a, b = ours["calls"].get(name, 0), theirs["calls"].get(name, 0)
            if a != b:
                extra.append("%s %d/%d" % (name, a, b))
        more_files = [f for f in ours["opened"] if f not in theirs["opened"]]
        text += (" Up to its frame's write it makes %d system calls, the "
                 "floor %d (editor/floor where they differ: %s); the files "
                 "it opens that the floor does not: %s." % (
                     sum(ours["calls"].values()),
                     sum(theirs["calls"].values()), ", ".join(extra),
                     ", ".join("`%s`" % f for f in more_files) or "none"))
    return text


def suggestions(goals, pty):
    """Notes on the goals missed: what costs the bytes or the time."""
    missed = {title for title, _, _, result in goals if "missed" in result
              or "not better" in result}
    runs = pty["runs"]
    notes = []
    editor = runs["editor"][0]
    if "bytes while quitting" in missed or (
            "vs dialog: bytes while quitting" in missed):
        quit_text = editor["log"][editor["step_begins"][3]:]
        before_quit = editor["log"][:editor["step_begins"][3]]
        parts = dict(sequences(quit_text))
        # Undone without having been done in this run: key reporting that
        # was never switched on (the terminal answered DA1 alone), and the
        # cursor shown although nothing hid it.
        switched_on = ("\x1b[>1u" in before_quit or
                       "\x1b[>4;2m" in before_quit)
        resets = 0 if switched_on else sum(
            parts.get(s, 0) for s in KEY_REPORTING_RESETS)
        shown = 0 if "\x1b[?25l" in before_quit else parts.get("\x1b[?25h", 0)
        modes = [text for text, _ in sequences(quit_text)
                 if text.startswith("\x1b[?") and text.endswith("l")]
        text = ("- **Bytes while quitting (%d; the goal is 22, dialog sends "
                "%d).**" % (len(quit_text),
                            median(figure(runs["dialog"], ("quit_bytes",)))))
        if resets:
            text += (" %d of them reset key reporting (`ESC[<u ESC[=0;1u "
                     "ESC[>4m`), though the terminal answered DA1 alone and "
                     "no protocol was switched on." % resets)
        if shown:
            text += (" %d show the cursor, which nothing had hidden." % shown)
        if resets or shown:
            text += (" Undoing only what the run did would leave %d bytes."
                     % (len(quit_text) - resets - shown))
        if modes:
            text += (" Each mode set at start costs its number again at "
                     "the end (%s, %d bytes): fewer modes (1036 is xterm's "
                     "Alt-as-ESC; 1006 matters only with mouse reports) "
                     "would save at both ends." % (
                         ", ".join(show(m) for m in modes),
                         sum(len(m) for m in modes)))
        notes.append(text + " (Suggestion only; product code unchanged.)")
    static = runs.get("editor-static")
    time_missed = any(t.startswith("first complete frame time /")
                      for t in missed)
    rss_missed = any(t.startswith("peak RSS /") for t in missed)
    floor_rss = median(figure(runs["floor-erase"], ("vmhwm_kib",)))
    editor_rss = median(figure(runs["editor"], ("vmhwm_kib",)))
    binaries = {name: runs[name][0]["argv"][0]
                for name in ("editor", "floor-erase")}
    if (time_missed or rss_missed) and static:
        static_time = median(per_round(start_times(pty, "editor-static"),
                                       start_times(pty, "floor-erase"),
                                       ("ms",)))
        static_rss = median(per_round(static, runs["floor-erase"],
                                      ("vmhwm_kib",)))
        frame = editor["start"]["to_complete_by_category"].get("draw", 0)
        notes.append(
            "- **Start-up time and peak RSS.** What the editor does before "
            "its first write is small (read a %d-byte file, termios, one "
            "%d-byte frame); against the floor it also maps and relocates "
            "the C++ runtime as shared libraries (%s) at every exec, and "
            "their touched pages count in VmHWM (%d KiB against the floor's "
            "%d). The same program linked with `-static-libstdc++ "
            "-static-libgcc` (editor-static, measured in the same rounds) "
            "comes to %.2fx of the floor's first-frame time and %.2fx of "
            "its peak RSS. Suggestion: add those two flags to the program's "
            "link; the binary grows from %.2f MB to %.2f MB." % (
                os.path.getsize(pty_bench.EXAMPLE), frame,
                ", ".join(shared_libraries(binaries["editor"])),
                editor_rss, floor_rss, static_time, static_rss,
                os.path.getsize(binaries["editor"]) / 1e6,
                os.path.getsize(static[0]["argv"][0]) / 1e6))
    elif time_missed:
        notes.append(start_time_note(pty, binaries))
    if rss_missed and not static:
        notes.append(
            "- **Peak RSS (%d KiB against the floor's %d).** The editor "
            "links %s; the floor %s." % (
                editor_rss, floor_rss,
                ", ".join(shared_libraries(binaries["editor"])) or
                "no shared library but libc",
                ", ".join(shared_libraries(binaries["floor-erase"])) or
                "no shared library but libc"))
    if "vs dialog: peak RSS" in missed:
        notes.append(
            "- **Peak RSS against dialog.** dialog (ncurses, dynamically "
            "linked C) peaks at about the same VmHWM as the editor; the "
            "static libstdc++ link above is what would put the editor "
            "clearly below it.")
    return notes


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--results", required=True)
    parser.add_argument("--commands", required=True)
    parser.add_argument("--installed", required=True)
    parser.add_argument("--elapsed", type=float, default=0)
    parser.add_argument("--load-at-start", default="unknown",
                        help="/proc/loadavg when the run began")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    def load(name):
        with open(os.path.join(args.results, name)) as f:
            return json.load(f)

    read, reader, pty = load("read.json"), load("reader.json"), load("pty.json")
    with open(args.commands) as f:
        commands = f.read().rstrip("\n")
    with open(args.installed) as f:
        installed = f.read().strip() or "none (all were already installed)"

    read_lines, read_goals = reading(read, reader)
    pty_lines, pty_goals = start_and_paint(pty)
    goals = read_goals + pty_goals

    lines = [
        "# Benchmark results",
        "",
        "Written by `make bench` (`bash bench/run.sh`) on %s; every run "
        "rewrites this file. The run took %.0f s." % (
            datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), args.elapsed),
        "",
        "## Machine",
        "",
        "| | |",
        "|---|---|",
    ]
    lines += ["| %s | %s |" % (k, v) for k, v in machine(
        " ".join(args.load_at_start.split()[:3]))]
    lines += ["", "Other work may share the machine (its load average is "
              "above); the interleaved rounds and per-round ratios are what "
              "keeps that from favouring one side."]
    lines += [
        "",
        "Debian packages installed by this run (bench/run.sh installs "
        "`python3-pyte` and `dialog` with `apt-get install -y` only when "
        "they are missing): %s." % installed,
        "",
        "## Commands",
        "",
        "As run by bench/run.sh, from the repository root:",
        "",
        "```sh",
        commands,
        "```",
        "",
        "## Goals",
        "",
        "| figure | measured | goal | result |",
        "|---|---|---|---|",
    ]
    lines += ["| %s | %s | %s | %s |" % g for g in goals]
    notes = suggestions(goals, pty)
    if notes:
        lines += ["", "### What the missed goals cost", ""] + notes
    lines.append("")
    lines += read_lines + pty_lines
    with open(args.out, "w") as f:
        f.write("\n".join(lines).rstrip("\n") + "\n")


if __name__ == "__main__":
    main()
