"""The start-up exchange with the terminal and the modes the program leaves
behind, seen from a fake terminal on a pseudo-terminal: it answers the
program's capability query as a given terminal would, reads every byte the
program writes, and types keys in the form that terminal would send."""

import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import (EXAMPLE, FIELD_COLUMN, FIELD_ROWS,  # noqa: E402
                     FIELD_WIDTHS, WIDTHS, cfg_bytes)

QUERY = b"\x1b[?u\x1b[?4m\x1b[?2026$p\x1b[>0q\x1b[>c\x1b[c"
# The primary device attributes request alone: the round trip that confirms
# a lone Escape.
ROUND_TRIP = b"\x1b[c"
DA1_ANSWER = b"\x1b[?1;2c"
# xterm-256color's keypad transmit mode, every mouse mode, bracketed paste.
ENTER_MODES = b"\x1b[?1h\x1b=\x1b[?1000;1002;1003;1006;2004h"
# Both key reportings reset whatever was chosen, those modes undone, the
# cursor shown, its shape and the colours the terminal's own.
LEAVE_MODES = (b"\x1b[>4m\x1b[<u\x1b[=0u\x1b[?2004;1000;1002;1003;1006l"
               b"\x1b[?1l\x1b>\x1b[?25h\x1b[ q\x1b[m")
# Only xterm is asked for Alt as an ESC prefix.
XTERM_ALT_ON = b"\x1b[?1036h"
PROTOCOL_ON = b"\x1b[>1u"
MODIFY_OTHER_KEYS_ON = b"\x1b[>4;2m"
SYNC_BEGIN = b"\x1b[?2026h"
SYNC_END = b"\x1b[?2026l"
HINT = "Hit ESC to - Exit and Save"

# Escape as the keyboard protocol reports it, and Shift+Tab likewise.
PROTOCOL_ESCAPE = b"\x1b[27u"
PROTOCOL_SHIFT_TAB = b"\x1b[9;2u"

# What the example file becomes when saved unchanged: the digits fields keep
# the blank that pads them to their record width.
SAVED_VALUES = ["John Smith", "813", "Y", "Y", "Y", "10", "99", "30 ", "20",
                "3", "30 ", "N"]
SAVED_EXAMPLE = cfg_bytes(SAVED_VALUES)

WAIT = 10.0  # generous: only a program that hangs runs into it


class Screen:
    """The few sequences the program draws with, applied to a grid of
    characters: cursor moves, erases and glyphs; colours and modes are
    skipped. BEL rings are counted."""

    def __init__(self, rows=25, columns=80):
        self.rows, self.columns = rows, columns
        self.cells = [[" "] * columns for _ in range(rows)]
        self.row = self.column = 0
        self.pending_wrap = False
        self.bells = 0
        self._tail = b""

    def feed(self, data):
        data = self._tail + data
        i = 0
        while i < len(data):
            byte = data[i]
            if byte == 0x1b:
                end = _sequence_end(data, i)
                if end is None:
                    break
                self._escape(data[i:end])
                i = end
            elif byte < 0x20 or byte == 0x7f:
                self._control(byte)
                i += 1
            else:
                length = (1 if byte < 0xc0 else 2 if byte < 0xe0
                          else 3 if byte < 0xf0 else 4)
                if i + length > len(data):
                    break
                self._put(data[i:i + length].decode("utf-8", "replace"))
                i += length
        self._tail = data[i:]

    def lines(self):
        return ["".join(row) for row in self.cells]

    def text(self):
        return "\n".join(self.lines())

    def field_text(self, n):
        row = self.lines()[FIELD_ROWS[n - 1]]
        return row[FIELD_COLUMN:FIELD_COLUMN + FIELD_WIDTHS[n - 1]].rstrip()

    def cursor(self):
        return self.row, self.column

    # -- sequences ---------------------------------------------------------
    def _escape(self, sequence):
        if len(sequence) < 3 or sequence[1:2] != b"[":
            return
        body, final = sequence[2:-1], chr(sequence[-1])
        if body[:1] in (b"?", b">", b"<", b"=") or \
                any(0x20 <= b <= 0x2f for b in body):
            return
        params = [int(p) if p else 0 for p in body.split(b";")] if body \
            else []

        def param(index, default):
            value = params[index] if index < len(params) else 0
            return value if value > 0 else default

        moves = {
            "H": lambda: (param(0, 1) - 1, param(1, 1) - 1),
            "f": lambda: (param(0, 1) - 1, param(1, 1) - 1),
            "A": lambda: (self.row - param(0, 1), self.column),
            "B": lambda: (self.row + param(0, 1), self.column),
            "C": lambda: (self.row, self.column + param(0, 1)),
            "D": lambda: (self.row, self.column - param(0, 1)),
            "G": lambda: (self.row, param(0, 1) - 1),
            "d": lambda: (param(0, 1) - 1, self.column),
        }
        if final in moves:
            row, column = moves[final]()
            self.row = min(max(row, 0), self.rows - 1)
            self.column = min(max(column, 0), self.columns - 1)
            self.pending_wrap = False
        elif final == "X":
            self._erase(self.row, self.column,
                        min(self.column + param(0, 1), self.columns))
        elif final == "K":
            how = params[0] if params else 0
            start = 0 if how in (1, 2) else self.column
            end = self.column + 1 if how == 1 else self.columns
            self._erase(self.row, start, end)
        elif final == "J":
            how = params[0] if params else 0
            for row in range(self.rows):
                if how == 2 or (how == 0 and row > self.row) or \
                        (how == 1 and row < self.row):
                    self._erase(row, 0, self.columns)
            if how == 0:
                self._erase(self.row, self.column, self.columns)
            elif how == 1:
                self._erase(self.row, 0, self.column + 1)

    def _erase(self, row, start, end):
        for column in range(start, end):
            self.cells[row][column] = " "

    def _control(self, byte):
        if byte == 0x07:
            self.bells += 1
        elif byte == 0x08:
            self.column = max(self.column - 1, 0)
        elif byte == 0x0d:
            self.column = 0
        elif byte == 0x0a:
            self._line_feed()
        if byte != 0x07:
            self.pending_wrap = False

    def _line_feed(self):
        if self.row == self.rows - 1:
            self.cells.pop(0)
            self.cells.append([" "] * self.columns)
        else:
            self.row += 1

    def _put(self, char):
        if self.pending_wrap:
            self.column = 0
            self._line_feed()
            self.pending_wrap = False
        self.cells[self.row][self.column] = char
        if self.column == self.columns - 1:
            self.pending_wrap = True
        else:
            self.column += 1


def _sequence_end(data, start):
    """Where the escape sequence at start ends, None if it is not all
    there yet."""
    if start + 1 >= len(data):
        return None
    kind = data[start + 1:start + 2]
    if kind == b"[":
        for i in range(start + 2, len(data)):
            if 0x40 <= data[i] <= 0x7e:
                return i + 1
        return None
    if kind in (b"P", b"]", b"_", b"^", b"X"):
        for i in range(start + 2, len(data)):
            if data[i] == 0x07:
                return i + 1
            if data[i:i + 2] == b"\x1b\\":
                return i + 2
        return None
    return start + 2


def caret_after_entry(n):
    """Where the cursor stands once field n was entered with the example
    values: after the whole value, padded to its record width."""
    return FIELD_ROWS[n - 1], FIELD_COLUMN + WIDTHS[n - 1]


class FakeTerminal:
    """The program on a pseudo-terminal whose other side is this object.
    answer: the replies to the capability query, each written on its own
    once the query has arrived. A terminal whose answer holds the primary
    device attributes answers each later request for them too, as soon as
    it arrives."""

    def __init__(self, answer, typed_ahead=b"", env=None):
        self.dir = tempfile.mkdtemp(prefix="cbcfg-pty-")
        shutil.copy(EXAMPLE, os.path.join(self.dir, "CALLBACK.CFG"))
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", 25, 80, 0, 0))
        self.modes_before = termios.tcgetattr(self.slave)
        self.answer = list(answer)
        self.output = bytearray()
        self.query_at = None  # where the query begins in the output
        self.answers_da1 = any(reply.startswith(b"\x1b[?") and
                               reply.endswith(b"c") for reply in answer)
        self.scanned = 0  # the output is searched for requests from here
        self.lock = threading.Lock()
        self.stopping = False
        self.screen = Screen()
        self.fed = 0
        if typed_ahead:
            os.write(self.master, typed_ahead)
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                       "TERM": "xterm-256color", "LANG": "C.UTF-8",
                       "LC_ALL": "C.UTF-8"}
        environment.update(env or {})
        self.errors = tempfile.TemporaryFile()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.process = subprocess.Popen(
            [os.path.abspath(harness.PROGRAM)], cwd=self.dir,
            env=environment, stdin=self.slave, stdout=self.slave,
            stderr=self.errors, start_new_session=True,
            preexec_fn=_take_controlling_terminal)

    @property
    def cfg_path(self):
        return os.path.join(self.dir, "CALLBACK.CFG")

    def _read(self):
        while not self.stopping:
            ready, _, _ = select.select([self.master], [], [], 0.02)
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            with self.lock:
                self.output += data
                if self.query_at is None:
                    at = self.output.find(QUERY)
                    if at >= 0:
                        self.query_at = at
                        self.scanned = at + len(QUERY)
                        # Answered at once, from this thread, as a
                        # terminal answers.
                        for reply in self.answer:
                            os.write(self.master, reply)
                if self.query_at is not None and self.answers_da1:
                    while True:
                        at = self.output.find(ROUND_TRIP, self.scanned)
                        if at < 0:
                            break
                        os.write(self.master, DA1_ANSWER)
                        self.scanned = at + len(ROUND_TRIP)

    def send(self, data):
        os.write(self.master, data)

    def bytes_written(self):
        with self.lock:
            return bytes(self.output)

    def update(self):
        with self.lock:
            new = bytes(self.output[self.fed:])
            self.fed = len(self.output)
        self.screen.feed(new)
        return self.screen

    def wait_for(self, probe, expected, what):
        """Waits until probe() gives expected; fails with what it gave."""
        deadline = time.monotonic() + WAIT
        while True:
            self.update()
            got = probe()
            if got == expected:
                return
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.update()
                got = probe()
                if got == expected:
                    return
                raise AssertionError(
                    "waiting for %s: wanted %r, got %r; program %s; "
                    "screen:\n%s" % (what, expected, got,
                                     "running" if self.process.poll() is None
                                     else "ended %r" % self.process.returncode,
                                     self.screen.text()))
            time.sleep(0.01)

    def wait_for_form(self):
        self.wait_for(lambda: HINT in self.screen.text(), True, "the form")

    def wait_for_exit(self):
        try:
            code = self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.update()
            raise AssertionError("the program did not end; screen:\n%s"
                                 % self.screen.text())
        self._drain()
        self.update()
        return code

    def _drain(self):
        # Everything the program wrote is in the master's buffer by now;
        # wait until the reader has taken it all.
        while True:
            ready, _, _ = select.select([self.master], [], [], 0)
            if not ready:
                time.sleep(0.1)
                ready, _, _ = select.select([self.master], [], [], 0)
                if not ready:
                    return
            time.sleep(0.02)

    def left_in_input(self):
        """What the program left unread in the terminal's input queue."""
        flags = fcntl.fcntl(self.slave, fcntl.F_GETFL)
        fcntl.fcntl(self.slave, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        try:
            return os.read(self.slave, 1024)
        except BlockingIOError:
            return b""
        finally:
            fcntl.fcntl(self.slave, fcntl.F_SETFL, flags)

    def error_output(self):
        self.errors.seek(0)
        return self.errors.read().decode("utf-8", "replace")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stopping = True
        self.reader.join()
        os.close(self.master)
        os.close(self.slave)
        self.errors.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def _take_controlling_terminal():
    # The child is a session leader with the pseudo-terminal as its stdin:
    # make it the controlling terminal, which the program opens as /dev/tty.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


# How terminals answer the query, what the program must then switch on, how
# Escape reaches it there, and whether its frames come wrapped in mode 2026.
TERMINALS = [
    {"name": "offers the keyboard protocol",
     "answer": [b"\x1b[?0u", b"\x1b[?62;c"],
     "reporting": PROTOCOL_ON, "escape": PROTOCOL_ESCAPE, "wrapped": False},
    {"name": "xterm 379",
     "answer": [b"\x1b[>4;0m", b"\x1b[?2026;0$y",
                b"\x1bP>|XTerm(379)\x1b\\",
                b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"],
     "reporting": MODIFY_OTHER_KEYS_ON, "escape": b"\x1b", "wrapped": False,
     "xterm": True},
    {"name": "tmux 3.3a",
     "answer": [b"\x1bP>|tmux 3.3a\x1b\\", b"\x1b[?1;2c"],
     "reporting": MODIFY_OTHER_KEYS_ON, "escape": b"\x1b", "wrapped": False},
    {"name": "the Linux console", "answer": [b"\x1b[?6c"],
     "reporting": None, "escape": b"\x1b", "wrapped": False},
    {"name": "answers nothing at all", "answer": [],
     "reporting": None, "escape": b"\x1b", "wrapped": False},
    {"name": "synchronized output, reset",
     "answer": [b"\x1b[?2026;2$y", b"\x1b[?1;2c"],
     "reporting": None, "escape": b"\x1b", "wrapped": True},
    {"name": "synchronized output, set, and the protocol",
     "answer": [b"\x1b[?0u", b"\x1b[?2026;1$y", b"\x1b[?62;c"],
     "reporting": PROTOCOL_ON, "escape": PROTOCOL_ESCAPE, "wrapped": True},
]


class TerminalModesTest(unittest.TestCase):
    def terminal(self, answer, **kwargs):
        terminal = FakeTerminal(answer, **kwargs)
        self.addCleanup(terminal.close)
        return terminal

    def expect_exit(self, terminal, code=0):
        self.assertEqual(terminal.wait_for_exit(), code,
                         terminal.error_output())

    def test_each_terminal_gets_its_modes_and_every_mode_is_undone(self):
        for case in TERMINALS:
            with self.subTest(case["name"]):
                self.check_whole_run(case)

    def check_whole_run(self, case):
        terminal = self.terminal(case["answer"])
        terminal.wait_for_form()
        # Any key that draws: the program has seen the whole answer by the
        # time it handles the Tab.
        terminal.send(b"\t")
        terminal.wait_for(terminal.screen.cursor, caret_after_entry(2),
                          "Text2's caret after Tab")
        terminal.send(case["escape"])
        self.expect_exit(terminal)
        self.assertEqual(open(terminal.cfg_path, "rb").read(), SAVED_EXAMPLE)
        self.assertEqual(termios.tcgetattr(terminal.slave),
                         terminal.modes_before, "the terminal's modes")

        out = terminal.bytes_written()
        query_at = out.find(QUERY)
        self.assertGreaterEqual(query_at, 0, "the query was never sent")
        self.assertEqual(out.count(QUERY), 1)
        # The first frame goes out before the query, so a terminal that
        # answers nothing delays nothing the user sees.
        first = Screen()
        first.feed(out[:query_at])
        self.assertIn(HINT, first.text())
        self.assertIn(ENTER_MODES, out[:query_at])

        after = out[query_at + len(QUERY):]
        leave = LEAVE_MODES
        undone = [b"2026"] if case["wrapped"] else []
        if case.get("xterm"):
            undone.append(b"1036")
        if undone:
            leave = b"\x1b[?" + b";".join(undone) + b"l" + leave
        leave_at = after.rfind(leave)
        self.assertGreaterEqual(leave_at, 0, "the modes were never reset")
        # After the reset only the blanking of the screen may follow.
        self.assertEqual(after[leave_at + len(leave):], b"\x1b[H\x1b[J")
        running = after[:leave_at]
        self.assertEqual(running.count(XTERM_ALT_ON),
                         1 if case.get("xterm") else 0)
        running = running.replace(XTERM_ALT_ON, b"", 1)
        for on in (PROTOCOL_ON, MODIFY_OTHER_KEYS_ON):
            self.assertEqual(running.count(on),
                             1 if on == case["reporting"] else 0,
                             "%r sent" % on)
        if case["reporting"]:
            running = running.replace(case["reporting"], b"", 1)
        # A lone ESC goes out confirmed by one round trip where the terminal
        # answers; the keyboard protocol's Escape needs none.
        self.assertEqual(running.count(ROUND_TRIP),
                         1 if case["escape"] == b"\x1b" and
                         any(r.endswith(b"c") for r in case["answer"]) else 0)
        running = running.replace(ROUND_TRIP, b"")
        # What is left is what the Tab drew: in wrapped frames only, where
        # the terminal knows the mode.
        self.assertIn(b"\x1b[", running)
        if case["wrapped"]:
            frame = (re.escape(SYNC_BEGIN) + b"(?:(?!\x1b\\[\\?2026).)+"
                     + re.escape(SYNC_END))
            self.assertTrue(re.fullmatch(b"(?:" + frame + b")+", running,
                                         re.S), running)
        else:
            self.assertNotIn(SYNC_BEGIN, out)

    def test_protocol_keys_the_classic_bytes_cannot_tell_apart(self):
        terminal = self.terminal([b"\x1b[?0u", b"\x1b[?62;c"])
        terminal.wait_for_form()
        terminal.wait_for(lambda: PROTOCOL_ON in terminal.bytes_written(),
                          True, "the keyboard protocol switched on")
        text1 = terminal.screen.field_text(1)
        self.assertEqual(text1, "John Smith")
        # Key, what it sends, and the bells it rings. Each is followed by a
        # Tab, which must then move the focus from Text1 to Text2 with
        # Text1's selected value unchanged, and Shift+Tab goes back.
        cases = [
            ("Ctrl+I", b"\x1b[105;5u", 0),      # code 9: does nothing
            ("Ctrl+Enter", b"\x1b[13;5u", 1),   # code 10: refused
            ("Ctrl+Backspace", b"\x1b[127;5u", 0),
        ]
        for name, key, bells in cases:
            with self.subTest(name):
                rung = terminal.update().bells
                terminal.send(key + b"\t")
                terminal.wait_for(terminal.screen.cursor,
                                  caret_after_entry(2),
                                  "Text2's caret after %s and Tab" % name)
                self.assertEqual(terminal.screen.bells - rung, bells)
                self.assertEqual(terminal.screen.field_text(1), text1)
                terminal.send(PROTOCOL_SHIFT_TAB)
                terminal.wait_for(terminal.screen.cursor,
                                  caret_after_entry(1),
                                  "Text1's caret after Shift+Tab")
        # Escape and a key right behind it, in one write: the program ends
        # at the Escape and leaves the key to whoever reads next.
        terminal.send(PROTOCOL_ESCAPE + b"x")
        self.expect_exit(terminal)
        self.assertEqual(open(terminal.cfg_path, "rb").read(), SAVED_EXAMPLE)
        self.assertEqual(terminal.left_in_input(), b"x")
        self.assertEqual(termios.tcgetattr(terminal.slave),
                         terminal.modes_before)

    def test_a_key_typed_during_the_exchange_is_handled_after_it(self):
        # The Tab comes between two replies; it still moves the focus, and
        # the reply after it still counts.
        terminal = self.terminal([b"\x1bP>|tmux 3.3a\x1b\\", b"\t",
                                  b"\x1b[?1;2c"])
        terminal.wait_for(terminal.screen.cursor, caret_after_entry(2),
                          "Text2's caret after the Tab")
        self.assertIn(MODIFY_OTHER_KEYS_ON, terminal.bytes_written())
        # Back to the free-text Text1, where tmux's report of Ctrl+Enter
        # under modifyOtherKeys is refused and moves nothing.
        terminal.send(b"\x1b[Z")
        terminal.wait_for(terminal.screen.cursor, caret_after_entry(1),
                          "Text1's caret after Shift+Tab")
        terminal.send(b"\x1b[13;5u\t")
        terminal.wait_for(terminal.screen.cursor, caret_after_entry(2),
                          "Text2's caret after Ctrl+Enter and Tab")
        self.assertEqual(terminal.screen.bells, 1)
        terminal.send(b"\x1b")
        self.expect_exit(terminal)

    def test_a_paste_is_refused_with_one_beep_however_it_arrives(self):
        # Two characters code page 437 lacks, in a paste that comes in two
        # parts: the first part is drawn before the second is sent.
        euro = "\u20ac".encode("utf-8")
        terminal = self.terminal([b"\x1b[?1;2c"])
        terminal.wait_for_form()
        terminal.send(b"\x1b[200~A" + euro)
        terminal.wait_for(lambda: terminal.screen.field_text(1), "A",
                          "the paste's first part")
        terminal.send(b"b" + euro + b"\x1b[27u\r\x1b[201~")
        terminal.wait_for(lambda: terminal.screen.field_text(1), "Ab[27u",
                          "the whole paste")
        self.assertEqual(terminal.screen.cursor(),
                         (FIELD_ROWS[0], FIELD_COLUMN + 6))
        self.assertEqual(terminal.screen.bells, 1)
        terminal.send(b"\x1b")
        self.expect_exit(terminal)
        self.assertEqual(open(terminal.cfg_path, "rb").read(),
                         cfg_bytes(["Ab[27u"] + SAVED_VALUES[1:]))

    def test_gnu_screen_gets_no_mouse_reporting_unless_it_is_tmux(self):
        # GNU screen holds a lone ESC while any mouse mode is on, so Escape
        # would never end the run; tmux, also under TERM=screen, is fine.
        mouse = b"1000;1002;1003;1006"
        for name, answer, wanted in [
                ("GNU screen", [b"\x1b[>83;40900;0c", b"\x1b[?1;2c"], False),
                ("tmux", [b"\x1bP>|tmux 3.3a\x1b\\", b"\x1b[?1;2c"], True)]:
            with self.subTest(name):
                terminal = self.terminal(answer,
                                         env={"TERM": "screen-256color"})
                terminal.wait_for_form()
                terminal.send(b"\t")
                terminal.wait_for(terminal.screen.cursor, caret_after_entry(2),
                                  "Text2's caret after Tab")
                terminal.send(b"\x1b")
                self.expect_exit(terminal)
                out = terminal.bytes_written()
                self.assertEqual(mouse in out, wanted)
                # Whatever was switched on is undone on the way out.
                self.assertEqual(out.count(mouse), 2 if wanted else 0)

    def test_escape_typed_before_the_answer_is_kept(self):
        # The user pressed Escape before the program had started: the ESC
        # waits in the input queue, and the replies come right behind it.
        for name, answer in [
                ("offers the keyboard protocol",
                 [b"\x1b[?0u", b"\x1b[?62;c"]),
                ("the Linux console", [b"\x1b[?6c"]),
                ("answers nothing at all", [])]:
            with self.subTest(name):
                terminal = self.terminal(answer, typed_ahead=b"\x1b")
                self.expect_exit(terminal)
                self.assertEqual(open(terminal.cfg_path, "rb").read(),
                                 SAVED_EXAMPLE)
                self.assertEqual(termios.tcgetattr(terminal.slave),
                                 terminal.modes_before)


if __name__ == "__main__":
    harness.main(needs_tmux=False)
