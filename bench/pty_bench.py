#!/usr/bin/python3
"""Start, paint, two keys and the quit, in an 80x25 pseudo-terminal.

Each run execs one program in a scratch directory that holds the example
CALLBACK.CFG, plays the terminal's part (it answers the capability query,
and every later request for the primary device attributes, at once, as a
local terminal would), and goes through the same steps:

  start   wait until the output has been quiet for a while
  type    send "x": it replaces the selected value of Text1
  focus   send Tab (dialog: Down) to go to the next field
  quit    read VmHWM from /proc, send Escape, wait for the exit

Only raw bytes and the time each read returned are kept while the program
runs. Afterwards the bytes are replayed, one character or control sequence
at a time, into pyte, and the first byte after which the emulator shows what
the step should show (cells, colours and the cursor) is the step's
completing byte: its bytes are everything up to it, its time is when the
read that brought it returned. That keeps pyte's own slowness out of every
figure.

Before those, --start-rounds more rounds run only the start (exec, first
frame, SIGKILL): the start's time varies from run to run with scheduling,
and these give it many samples cheaply; they also take the program's CPU
time and page faults once it waits for a key.

Variants, run in interleaved rounds (each round runs every variant once, in
an order that rotates):

  editor        the program; the terminal answers only DA1 (like tmux or
                xterm), so a lone Escape is confirmed by a DA1 round trip
  editor-kp     the program; the terminal also answers the keyboard flags
                query with ESC[?0u, so the program pushes the progressive
                protocol and Escape is sent as ESC[27u
  floor-cells   bench/floor.c writing every cell of the first frame
  floor-erase   bench/floor.c erasing runs of blanks
  dialog        dialog --form with the same twelve labels and values

Writes a JSON file with every run's figures for report.py.
"""

import argparse
import fcntl
import json
import os
import select
import shutil
import signal
import struct
import sys
import termios
import time

import pyte

ROWS, COLUMNS = 25, 80
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
EXAMPLE = os.path.join(ROOT, "examples", "CALLBACK.CFG")

# The form's layout as the end-to-end tests state it, so that the checks
# here follow the form as those tests do.
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import (FIELD_COLUMN, FIELD_ROWS, FIELD_WIDTHS,  # noqa: E402
                     HINT, LABELS, TITLE, WIDTHS, saved_values)

FIELD_LABELS = [caption for row, _, caption in LABELS if row in FIELD_ROWS]

# The terminal's answers: primary device attributes as tmux gives them, and
# the keyboard flags of a terminal that has the progressive protocol.
DA1_REPLY = b"\x1b[?1;2c"
FLAGS_REPLY = b"\x1b[?0u"
QUERIES = [(b"\x1b[?u", "flags"), (b"\x1b[c", "da1"), (b"\x1b[0c", "da1")]

# How long the output must stay quiet before the next step, and the longest
# a step may take.
QUIET_S = 0.05
STEP_LIMIT_S = 3.0
EXIT_LIMIT_S = 5.0

COLOUR_LETTERS = {"g": 0x70, "B": 0x1F, "f": 0x71, "s": 0x17}


# ---- what the screen should show --------------------------------------

def start_screen(values):
    """The expected start screen, rows of text and rows of colour letters
    (g the form and its labels, B the title and hint rows, f a field, s the
    selected text of the focused one), for the values as the file holds
    them: each is cut or padded to the characters the file keeps, and
    Text1's is selected."""
    text = [[" "] * COLUMNS for _ in range(ROWS)]
    colours = [["B" if row in (0, ROWS - 1) else "g"] * COLUMNS
               for row in range(ROWS)]
    for row, column, caption in LABELS:
        text[row][column:column + len(caption)] = caption
    for n, (row, columns, width) in enumerate(zip(FIELD_ROWS, FIELD_WIDTHS,
                                                  WIDTHS)):
        value = values[n][:width].ljust(width)[:columns]
        text[row][FIELD_COLUMN:FIELD_COLUMN + len(value)] = value
        colours[row][FIELD_COLUMN:FIELD_COLUMN + columns] = (
            ("s" if n == 0 else "f") * len(value) +
            "f" * (columns - len(value)))
    return (["".join(row) for row in text], ["".join(row) for row in colours])


def example_values():
    with open(EXAMPLE, "rb") as f:
        lines = f.read().split(b"\r\n")
    return [lines[i].decode("latin-1") for i in range(12)]


def pc_colour(ansi):
    # The PC palette swaps the red and blue bits of the ANSI one; the swap
    # is its own inverse.
    return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2) | (ansi & 8)


class FormScreen:
    """Rows of text, rows of colour letters and the cursor (row, column)."""

    def __init__(self, text, colours, cursor):
        self.text, self.colours, self.cursor = list(text), list(colours), cursor

    def changed(self, row, column, text=None, colours=None, cursor=None):
        new = FormScreen(self.text, self.colours, cursor or self.cursor)
        if text is not None:
            line = new.text[row]
            new.text[row] = line[:column] + text + line[column + len(text):]
        if colours is not None:
            line = new.colours[row]
            new.colours[row] = (line[:column] + colours +
                                line[column + len(colours):])
        return new


def form_steps():
    """What the editor and the floor show after each step."""
    values = example_values()
    text, colours = start_screen(values)
    # Text1 holds its full-width value, all of it selected; the caret is at
    # its end.
    row1, columns1 = FIELD_ROWS[0], FIELD_WIDTHS[0]
    start = FormScreen(text, colours, (row1, FIELD_COLUMN + WIDTHS[0]))
    typed = start.changed(row1, FIELD_COLUMN,
                          text="x" + " " * (columns1 - 1),
                          colours="f" * columns1,
                          cursor=(row1, FIELD_COLUMN + 1))
    value2 = values[1].ljust(WIDTHS[1])
    focused = typed.changed(FIELD_ROWS[1], FIELD_COLUMN,
                            colours="s" * len(value2),
                            cursor=(FIELD_ROWS[1], FIELD_COLUMN + len(value2)))
    return start, typed, focused


# ---- the emulator ------------------------------------------------------

class PcScreen(pyte.Screen):
    """Two fixes to pyte for this use. It keeps no bright colours apart (it
    folds SGR 90-97 into bold), so colours are kept here as ANSI indexes 0
    to 15. Its ED fills in only the cells its sparse rows already hold, so
    a cell never written before kept the default colours."""

    def erase_in_display(self, how=0, *args, **kwargs):
        if how == 0:
            self.erase_in_line(0)
            rows = range(self.cursor.y + 1, self.lines)
        elif how == 1:
            self.erase_in_line(1)
            rows = range(self.cursor.y)
        elif how in (2, 3):
            rows = range(self.lines)
        else:
            return
        self.dirty.update(rows)
        for y in rows:
            line = self.buffer[y]
            for x in range(self.columns):
                line[x] = self.cursor.attrs

    def select_graphic_rendition(self, *attrs, private=False):
        if private:
            return
        attrs = list(attrs) or [0]
        replace = {}
        i = 0
        while i < len(attrs):
            a = attrs[i]
            i += 1
            if a == 0:
                replace = dict(fg="default", bg="default", bold=False,
                               italics=False, underscore=False,
                               strikethrough=False, reverse=False)
            elif a == 1:
                replace["bold"] = True
            elif a == 22:
                replace["bold"] = False
            elif a == 7:
                replace["reverse"] = True
            elif a == 27:
                replace["reverse"] = False
            elif a == 4:
                replace["underscore"] = True
            elif a == 24:
                replace["underscore"] = False
            elif 30 <= a <= 37:
                replace["fg"] = a - 30
            elif a == 39:
                replace["fg"] = "default"
            elif 40 <= a <= 47:
                replace["bg"] = a - 40
            elif a == 49:
                replace["bg"] = "default"
            elif 90 <= a <= 97:
                replace["fg"] = a - 90 + 8
            elif 100 <= a <= 107:
                replace["bg"] = a - 100 + 8
            elif a in (38, 48) and i < len(attrs):
                key = "fg" if a == 38 else "bg"
                if attrs[i] == 5 and i + 1 < len(attrs):
                    replace[key] = attrs[i + 1] if attrs[i + 1] < 16 else "x"
                    i += 2
                elif attrs[i] == 2:
                    replace[key] = "x"
                    i += 4
        self.cursor.attrs = self.cursor.attrs._replace(**replace)


def shown_colours(cell):
    """PC foreground and background as seen; None for the default."""
    fg = pc_colour(cell.fg) if isinstance(cell.fg, int) else None
    bg = pc_colour(cell.bg) if isinstance(cell.bg, int) else None
    return (bg, fg) if cell.reverse else (fg, bg)


TEXT, FEED, DROP = "text", "feed", "drop"
DRAW_FINALS = set("@ABCDEFGHJKLMPXdefmr`a")
FED_PRIVATE_MODES = {6, 7, 25}  # origin, autowrap, cursor visibility
FED_MODES = {4, 20}  # insert, new line


def _numbers(params):
    try:
        return [int(p or 0) for p in params.split(";")]
    except ValueError:
        return None


def classify_csi(params, intermediates, final):
    """(what pyte gets, category) for CSI params intermediates final.
    Categories: draw (cells, colours, cursor), mode (terminal modes,
    cursor shape, key reporting), query (asks the terminal for a reply),
    other."""
    p = params.decode("latin-1")
    if intermediates:
        if intermediates == b" " and final == "q":
            return DROP, "mode"  # cursor shape
        if intermediates == b"$" and final == "p":
            return DROP, "query"  # mode report request
        return DROP, "other"
    if p.startswith("?"):
        if final in "hl":
            numbers = _numbers(p[1:])
            fed = numbers is not None and set(numbers) <= FED_PRIVATE_MODES
            return (FEED if fed else DROP), "mode"
        if final in "um":
            return DROP, "query"  # keyboard flags, modifyOtherKeys
        return DROP, "other"
    if p.startswith(">"):
        if final in "qc":
            return DROP, "query"  # name, secondary attributes
        return DROP, "mode"  # pushes flags, sets modifyOtherKeys
    if p.startswith("<") or p.startswith("="):
        return DROP, "mode"
    if final in "cn":
        return DROP, "query"
    if final in "hl":
        numbers = _numbers(p)
        fed = numbers is not None and set(numbers) <= FED_MODES
        return (FEED if fed else DROP), "mode"
    if final in DRAW_FINALS and ":" not in p:
        return FEED, "draw"
    return DROP, "other"


def tokenize(data):
    """Units of the output: (start, end, how pyte gets it, category). A text
    unit is one UTF-8 character."""
    units = []
    i, n = 0, len(data)
    while i < n:
        b = data[i]
        if b == 0x1B:
            end, how, category = _escape(data, i)
        elif b < 0x20 or b == 0x7F:
            end = i + 1
            if b in (8, 9, 10, 11, 12, 13):
                how, category = FEED, "draw"
            else:
                how, category = DROP, "other"
        else:
            length = 1 if b < 0xC0 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
            end, how, category = min(n, i + length), TEXT, "draw"
        units.append((i, end, how, category))
        i = end
    return units


def _escape(data, i):
    n = len(data)
    if i + 1 >= n:
        return n, DROP, "other"
    c = data[i + 1]
    if c == 0x5B:  # [
        j = i + 2
        while j < n and 0x30 <= data[j] <= 0x3F:
            j += 1
        k = j
        while k < n and 0x20 <= data[k] <= 0x2F:
            k += 1
        if k >= n:
            return n, DROP, "other"
        how, category = classify_csi(data[i + 2:j], data[j:k], chr(data[k]))
        return k + 1, how, category
    if c in b"]P_^X":  # strings end with BEL (OSC) or ST
        j = i + 2
        while j < n:
            if data[j] == 0x07 and c == 0x5D:
                return j + 1, DROP, "other"
            if data[j] == 0x1B and j + 1 < n and data[j + 1] == 0x5C:
                return j + 2, DROP, "other"
            j += 1
        return n, DROP, "other"
    if c in b"()*+":
        return min(n, i + 3), DROP, "other"
    if c in b"78DEMc":
        return i + 2, FEED, "draw"
    return i + 2, DROP, "other"


class Emulator:
    def __init__(self):
        self.screen = PcScreen(COLUMNS, ROWS)
        self.stream = pyte.ByteStream(self.screen)

    def apply(self, data, how):
        if how == TEXT:
            self.screen.draw(data.decode("utf-8", "replace"))
        elif how == FEED:
            self.stream.feed(data)


class FormCheck:
    """Complete when every cell and the cursor are as expected. Rows are
    checked again only when pyte marks them dirty."""

    def __init__(self, expected):
        self.expected = expected
        self.row_ok = None

    def _row(self, screen, y):
        line = screen.buffer[y]
        text, colours = self.expected.text[y], self.expected.colours[y]
        for x in range(COLUMNS):
            cell = line[x]
            if cell.data != text[x]:
                return False
            attr = COLOUR_LETTERS[colours[x]]
            fg, bg = shown_colours(cell)
            if bg != attr >> 4:
                return False
            # A blank shows only its background.
            if text[x] != " " and fg != attr & 0x0F:
                return False
        return True

    def complete(self, screen):
        if self.row_ok is None:
            self.row_ok = [self._row(screen, y) for y in range(ROWS)]
        else:
            for y in screen.dirty:
                if 0 <= y < ROWS:
                    self.row_ok[y] = self._row(screen, y)
        screen.dirty.clear()
        return (all(self.row_ok) and
                (screen.cursor.y, screen.cursor.x) == self.expected.cursor)


class TextCheck:
    """For dialog, whose form looks its own way: a predicate on the text
    rows and the cursor, rows re-read only when dirty."""

    def __init__(self, predicate):
        self.predicate = predicate
        self.rows = None

    def complete(self, screen):
        if self.rows is None:
            self.rows = [_row_text(screen, y) for y in range(ROWS)]
        else:
            for y in screen.dirty:
                if 0 <= y < ROWS:
                    self.rows[y] = _row_text(screen, y)
        screen.dirty.clear()
        return self.predicate(self.rows, (screen.cursor.y, screen.cursor.x))


def _row_text(screen, y):
    line = screen.buffer[y]
    return "".join(line[x].data for x in range(COLUMNS))


def dialog_checks(values):
    """Start: all labels with their values and both buttons, the cursor at
    the start of the first value. Type: "x" in front of it. Focus: the
    cursor at the start of the second value."""
    places = {}

    def find_fields(rows):
        found = []
        for label, value in zip(FIELD_LABELS, values):
            for y, row in enumerate(rows):
                at = row.find(label)
                if at >= 0:
                    column = row.find(value, at + len(label))
                    if column < 0:
                        return None
                    found.append((y, column))
                    break
            else:
                return None
        return found

    def start(rows, cursor):
        found = find_fields(rows)
        text = "\n".join(rows)
        if found is None or "<  OK  >" not in text or "<Cancel>" not in text:
            return False
        places["fields"] = found
        return cursor == found[0]

    def typed(rows, cursor):
        y, column = places["fields"][0]
        return (rows[y][column:].startswith("x" + values[0]) and
                cursor == (y, column + 1))

    def focused(rows, cursor):
        return cursor == places["fields"][1]

    return [TextCheck(start), TextCheck(typed), TextCheck(focused)]


def analyse(log, chunks, step_starts, checks):
    """For each step, (bytes to its completing byte or None, that byte's
    offset) and the bytes of each category up to it."""
    units = tokenize(bytes(log))
    emulator = Emulator()
    bounds = step_starts + [len(log)]
    results = []
    u = 0
    for step, check in enumerate(checks):
        begin, end = bounds[step], bounds[step + 1]
        done_at = begin if check is not None and check.complete(
            emulator.screen) else None
        to_done = {}
        while u < len(units) and units[u][0] < end:
            start, stop, how, category = units[u]
            emulator.apply(bytes(log[start:stop]), how)
            if check is not None and done_at is None:
                to_done[category] = to_done.get(category, 0) + stop - start
                if check.complete(emulator.screen):
                    done_at = stop
            u += 1
        results.append({"begin": begin, "end": end, "done_at": done_at,
                        "to_done": to_done})
    return results


def chunk_time(chunks, offset):
    """When the read that brought byte offset - 1 returned."""
    for when, chunk_end in chunks:
        if chunk_end >= offset:
            return when
    return None


# ---- running one program -----------------------------------------------

class Run:
    def __init__(self, argv, cwd, env, progressive):
        self.progressive = progressive
        self.log = bytearray()
        self.chunks = []  # (perf_counter_ns when the read returned, end)
        self.scan_from = 0
        self.answers = []
        self.eof = False
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
        # posix_spawn rather than fork and exec: a forked copy of this
        # process would first have to be torn down by the exec, and that
        # would sit in every start's time. A session leader that opens a
        # terminal gets it as its controlling terminal, which the program's
        # open of /dev/tty needs. The parent's directory is where the child
        # starts.
        here = os.getcwd()
        os.chdir(cwd)
        try:
            self.exec_ns = time.perf_counter_ns()
            pid = os.posix_spawn(argv[0], argv, env, setsid=True, file_actions=[
                (os.POSIX_SPAWN_CLOSE, master),
                (os.POSIX_SPAWN_CLOSE, slave),
                (os.POSIX_SPAWN_OPEN, 0, os.ttyname(slave), os.O_RDWR, 0),
                (os.POSIX_SPAWN_DUP2, 0, 1),
                (os.POSIX_SPAWN_DUP2, 0, 2)])
        finally:
            os.chdir(here)
        os.close(slave)
        self.pid, self.master = pid, master

    def _answer(self):
        i = self.scan_from
        while True:
            hits = [(self.log.find(q, i), q, kind) for q, kind in QUERIES]
            hits = [h for h in hits if h[0] >= 0]
            if not hits:
                break
            at, query, kind = min(hits)
            if kind == "flags" and self.progressive:
                os.write(self.master, FLAGS_REPLY)
                self.answers.append("flags")
            elif kind == "da1":
                os.write(self.master, DA1_REPLY)
                self.answers.append("da1")
            i = at + len(query)
        self.scan_from = max(i, len(self.log) - 3)

    def pump(self, quiet_s=QUIET_S, limit_s=STEP_LIMIT_S):
        """Reads until the output has been quiet for quiet_s after at least
        one byte, the limit passes, or the terminal closes."""
        deadline = time.monotonic() + limit_s
        got_any = False
        while not self.eof:
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.master], [], [],
                                        min(quiet_s, left) if got_any else left)
            if not ready:
                if got_any:
                    return
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                data = b""
            when = time.perf_counter_ns()
            if not data:
                self.eof = True
                return
            self.log += data
            self.chunks.append((when, len(self.log)))
            got_any = True
            self._answer()

    def send(self, key):
        begin = len(self.log)
        sent = time.perf_counter_ns()
        os.write(self.master, key)
        return begin, sent

    def peak_rss_kib(self):
        try:
            with open("/proc/%d/status" % self.pid) as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        return int(line.split()[1])
        except OSError:
            pass
        return None

    def finish(self):
        """Waits for the exit; returns (status, when)."""
        deadline = time.monotonic() + EXIT_LIMIT_S
        while not self.eof and time.monotonic() < deadline:
            self.pump(quiet_s=EXIT_LIMIT_S, limit_s=deadline - time.monotonic())
        _, status = os.waitpid(self.pid, 0)
        exited = time.perf_counter_ns()
        os.close(self.master)
        return status, exited


def run_once(variant, scratch, env, expected_save):
    cwd = os.path.join(scratch, variant["name"])
    os.makedirs(cwd, exist_ok=True)
    shutil.copyfile(EXAMPLE, os.path.join(cwd, "CALLBACK.CFG"))
    run = Run(variant["argv"], cwd, env, variant.get("progressive", False))
    run.pump()
    starts = [0]
    sent = [run.exec_ns]
    for key in variant["keys"][:2]:
        begin, when = run.send(key)
        starts.append(begin)
        sent.append(when)
        run.pump()
    vmhwm = run.peak_rss_kib()
    begin, quit_sent = run.send(variant["keys"][2])
    starts.append(begin)
    status, exited = run.finish()

    checks = variant["checks"]() + [None]
    steps = analyse(run.log, run.chunks, starts, checks)
    result = {"step_begins": starts, "answers": run.answers,
              "vmhwm_kib": vmhwm,
              "exit_code": os.waitstatus_to_exitcode(status),
              "quit_ms": (exited - quit_sent) / 1e6,
              "quit_bytes": steps[3]["end"] - steps[3]["begin"],
              "log": bytes(run.log).decode("latin-1")}
    for name, step, at in zip(("start", "type", "focus"), steps, sent):
        done = step["done_at"]
        result[name] = {
            "complete": done is not None,
            "bytes_to_complete": None if done is None else done - step["begin"],
            "to_complete_by_category": step["to_done"],
            "bytes_total": step["end"] - step["begin"],
            "ms": (None if done is None else
                   (chunk_time(run.chunks, done) - at) / 1e6),
        }
    if expected_save is not None:
        with open(os.path.join(cwd, "CALLBACK.CFG"), "rb") as f:
            result["saved_as_expected"] = f.read() == expected_save
    return result


def cpu_and_faults(pid):
    """CPU time (ms, the exec's kernel work included) and minor page faults
    of a process so far; (None, None) once it is gone."""
    try:
        with open("/proc/%d/schedstat" % pid) as f:
            cpu_ms = int(f.read().split()[0]) / 1e6
        with open("/proc/%d/stat" % pid) as f:
            # Fields after the command name, from the state on: minflt is
            # the tenth field of the line.
            faults = int(f.read().rsplit(")", 1)[1].split()[7])
    except (OSError, ValueError, IndexError):
        return None, None
    return cpu_ms, faults


def start_once(variant, scratch, env):
    """Only the start: exec, the first frame, then SIGKILL. Cheap enough to
    run many times, which the start's time needs: it varies with how soon
    the scheduler runs each side. Before the kill, once the program waits
    for a key, its CPU time and page faults so far are taken too."""
    cwd = os.path.join(scratch, variant["name"])
    os.makedirs(cwd, exist_ok=True)
    shutil.copyfile(EXAMPLE, os.path.join(cwd, "CALLBACK.CFG"))
    run = Run(variant["argv"], cwd, env, variant.get("progressive", False))
    run.pump()
    cpu_ms, faults = cpu_and_faults(run.pid)
    os.kill(run.pid, signal.SIGKILL)
    os.wait4(run.pid, 0)
    os.close(run.master)
    step = analyse(run.log, run.chunks, [0], variant["checks"]()[:1])[0]
    done = step["done_at"]
    return {"complete": done is not None, "cpu_ms": cpu_ms,
            "minor_faults": faults,
            "ms": (None if done is None else
                   (chunk_time(run.chunks, done) - run.exec_ns) / 1e6)}


def variants(args, values):
    start, typed, focused = form_steps()

    def form_checks():
        return [FormCheck(start), FormCheck(typed), FormCheck(focused)]

    dialog_args = [args.dialog, "--title", TITLE, "--form", HINT, "0", "0",
                   str(len(FIELD_LABELS))]
    for i, (label, value) in enumerate(zip(FIELD_LABELS, values)):
        dialog_args += [label, str(i + 1), "1", value.rstrip(), str(i + 1),
                        str(FIELD_COLUMN), str(FIELD_WIDTHS[i]),
                        str(WIDTHS[i])]
    return [
        {"name": "editor", "argv": [args.program],
         "keys": [b"x", b"\t", b"\x1b"], "checks": form_checks},
        {"name": "editor-kp", "argv": [args.program], "progressive": True,
         "keys": [b"x", b"\t", b"\x1b[27u"], "checks": form_checks},
        {"name": "floor-cells", "argv": [args.floor, "--cells"],
         "keys": [b"x", b"\t", b"\x1b"], "checks": form_checks},
        {"name": "floor-erase", "argv": [args.floor, "--erase"],
         "keys": [b"x", b"\t", b"\x1b"], "checks": form_checks},
        # dialog puts its terminal in application cursor mode: Down is SS3 B.
        {"name": "dialog", "argv": dialog_args, "keys": [b"x", b"\x1bOB", b"\x1b"],
         "checks": lambda: dialog_checks([v.rstrip() for v in values]),
         "no_save": True},
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--dialog", default=shutil.which("dialog"))
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--start-rounds", type=int, default=0,
                        help="more rounds of the start alone, first")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    # The programs run in their scratch directories.
    args.program, args.floor = (os.path.abspath(args.program),
                                os.path.abspath(args.floor))
    args.scratch = os.path.abspath(args.scratch)

    values = example_values()
    edited = saved_values(["x"] + values[1:])
    expected_save = "".join(v + "\r\n" for v in edited).encode("latin-1")

    env = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
           "PATH": "/usr/bin:/bin", "HOME": args.scratch}
    os.makedirs(args.scratch, exist_ok=True)
    chosen = variants(args, values)
    starts = {v["name"]: [] for v in chosen}
    for r in range(args.start_rounds):
        order = chosen[r % len(chosen):] + chosen[:r % len(chosen)]
        for variant in order:
            result = start_once(variant, args.scratch, env)
            result["round"] = r
            starts[variant["name"]].append(result)
        sys.stderr.write("\rpty start rounds: %d/%d" % (r + 1,
                                                        args.start_rounds))
        sys.stderr.flush()
    if args.start_rounds:
        sys.stderr.write("\n")
    runs = {v["name"]: [] for v in chosen}
    for r in range(args.rounds):
        order = chosen[r % len(chosen):] + chosen[:r % len(chosen)]
        for variant in order:
            result = run_once(variant, args.scratch, env,
                              None if variant.get("no_save") else expected_save)
            result["round"] = r
            runs[variant["name"]].append(result)
        sys.stderr.write("\rpty rounds: %d/%d" % (r + 1, args.rounds))
        sys.stderr.flush()
    sys.stderr.write("\n")
    with open(args.out, "w") as f:
        json.dump({"rounds": args.rounds, "start_rounds": args.start_rounds,
                   "runs": runs, "starts": starts}, f)


if __name__ == "__main__":
    main()
