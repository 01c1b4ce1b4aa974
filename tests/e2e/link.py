"""The program on a pseudo-terminal whose other side is the test, acting as
a terminal at the far end of a link.

The test writes what the terminal would send; the link delivers it in
order, each piece when it is due, so a sequence can be split, delayed or
stalled anywhere. The terminal answers the program's queries as a given
terminal does, and its answers travel the same link behind everything sent
before them, as a real terminal's answers do. Every byte either way is
logged with its time, and what the program draws is read through a screen
model.
"""

import codecs
import fcntl
import os
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import threading
import time

import harness
import relay
from harness import (EXAMPLE, FIELD_COLUMN, FIELD_ROWS, FIELD_WIDTHS,
                     WIDTHS, cfg_bytes)

try:
    import pyte
except ImportError:  # a clear failure, raised where a screen is made
    pyte = None

WAIT = 10.0  # generous: only a program that hangs or ended runs into it

DA1 = b"\x1b[c"
# What the example file becomes when saved unchanged: the digits fields keep
# the blank that pads them to their record width.
SAVED_VALUES = ["John Smith", "813", "Y", "Y", "Y", "10", "99", "30 ", "20",
                "3", "30 ", "N"]


def saved_with(**fields):
    """The example file saved with some fields changed: Text1="Zed"."""
    values = list(SAVED_VALUES)
    for name, value in fields.items():
        values[int(name[4:]) - 1] = value
    return cfg_bytes(values)


def require_pyte():
    if pyte is None:
        raise AssertionError("python3-pyte is not installed: the screen "
                             "model of these tests needs Debian's "
                             "python3-pyte")


class Profile:
    """How one terminal answers. Each reply is bytes, or None for a query
    that terminal leaves unanswered."""

    def __init__(self, name, da1=b"\x1b[?62;22c", da2=None, xtversion=None,
                 kitty=False, kitty_acts=None, decrqm=None, modkeys=None):
        self.name = name
        self.da1, self.da2, self.xtversion = da1, da2, xtversion
        self.kitty = kitty  # answers CSI ? u
        self.kitty_acts = kitty if kitty_acts is None else kitty_acts
        self.decrqm = decrqm or {}
        self.modkeys = modkeys


XTERM = Profile("xterm 379", da1=b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
                da2=b"\x1b[>41;379;0c",
                xtversion=b"\x1bP>|XTerm(379)\x1b\\", decrqm={2026: 0},
                modkeys=b"\x1b[>4;0m")
# SyncTERM, the usual client of bulletin boards: "CTerm" in decimal, then
# its revision.
SYNCTERM = Profile("SyncTERM", da1=b"\x1b[=67;84;101;114;109;1;316c")
KITTY = Profile("keyboard protocol", kitty=True)
# A multiplexer or proxy that hands the query on to a terminal with the
# protocol, but keeps the keys in their classic form itself.
KITTY_IGNORES_PUSH = Profile("answers CSI ? u, ignores the push", kitty=True,
                             kitty_acts=False)
SILENT = Profile("answers nothing", da1=None)


def _sequence_end(data, start):
    """Where the escape sequence at start ends; None if not all there."""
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


class ScreenModel:
    """What the program drew, read through pyte, and the bells it rang. Only
    sequences that draw reach it: queries and private modes would be taken
    for others. encoding: the terminal's character set."""

    def __init__(self, rows=25, columns=80, encoding="utf-8"):
        require_pyte()
        self.bells = 0
        self.screen = pyte.Screen(columns, rows)
        self.screen.bell = self._ring  # pyte leaves the bell to its user
        self.stream = pyte.ByteStream(self.screen)
        # The terminal's own character set: what the bytes it is sent show.
        self.stream.utf8_decoder = codecs.getincrementaldecoder(encoding)(
            "replace")
        self.columns = columns
        self.tail = b""

    def feed(self, data):
        data = self.tail + data
        at = 0
        while at < len(data):
            start = data.find(b"\x1b", at)
            if start < 0:
                self.stream.feed(data[at:])
                at = len(data)
                break
            self.stream.feed(data[at:start])
            end = _sequence_end(data, start)
            if end is None:
                at = start
                break
            seq = data[start:end]
            if seq.startswith(b"\x1b[") and not (
                    seq[2:3] in (b">", b"<", b"=") or
                    (seq[2:3] == b"?" and seq[-1:] not in (b"h", b"l")) or
                    any(0x20 <= b <= 0x2f for b in seq[2:-1])):
                self.stream.feed(seq)
            at = end
        self.tail = data[at:]

    def _ring(self, *args):
        self.bells += 1

    def lines(self):
        return [line.ljust(self.columns) for line in self.screen.display]

    def text(self):
        return "\n".join(self.lines())

    def field_text(self, n):
        row = self.lines()[FIELD_ROWS[n - 1]]
        return row[FIELD_COLUMN:FIELD_COLUMN + FIELD_WIDTHS[n - 1]].rstrip()

    def cursor(self):
        return self.screen.cursor.y, self.screen.cursor.x


class Link:
    """What the terminal sends, delivered in order, each piece when due."""

    def __init__(self, fd, log):
        self.fd, self.log = fd, log
        self.queue = []  # (due, bytes)
        self.busy = False
        self.cond = threading.Condition()
        self.stopping = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def put(self, data, at):
        with self.cond:
            due = max([at] + [d for d, _ in self.queue[-1:]])
            self.queue.append((due, data))
            self.cond.notify_all()

    def tail(self):
        with self.cond:
            return self.queue[-1][0] if self.queue else 0.0

    def idle(self):
        with self.cond:
            return not self.queue and not self.busy

    def _run(self):
        while True:
            with self.cond:
                while not self.queue and not self.stopping:
                    self.cond.wait()
                if self.stopping:
                    return
                due, data = self.queue[0]
                now = time.monotonic()
                if due > now:
                    self.cond.wait(due - now)
                    continue
                self.queue.pop(0)
                self.busy = True
            # Logged as it goes out: once written, the program may answer,
            # and its answer be logged, before this thread runs again.
            self.log("i", data)
            self._write(data)
            with self.cond:
                self.busy = False
                self.cond.notify_all()

    def _write(self, data):
        # Non-blocking, so that a program that stopped reading cannot hold
        # the link forever.
        view = memoryview(data)
        while view and not self.stopping:
            if not select.select([], [self.fd], [], 0.05)[1]:
                continue
            try:
                view = view[os.write(self.fd, view[:65536]):]
            except BlockingIOError:
                continue
            except OSError:
                return

    def stop(self):
        with self.cond:
            self.stopping = True
            self.cond.notify_all()
        self.thread.join()


class Later(Link):
    """Calls action with each piece when it is due, in order."""

    def __init__(self, action):
        self.action = action
        super().__init__(None, lambda kind, data: None)

    def _write(self, data):
        self.action(data)


class Terminal:
    """The program on a pseudo-terminal; this object is the terminal.

    profile: how it answers the program's queries. latency: how long an
    answer takes to reach the program; what is sent after the query travels
    behind it. round_trip: the link's round trip as the program sees it:
    the terminal answers a query this long after the program wrote it, so
    what the user types meanwhile reaches the program before the answer.
    reply_gap: when set, answers travel one byte per reply_gap seconds (a
    slow link at start-up). typed_ahead: what waits in the input queue
    before the program starts. encoding: the character set the terminal
    shows the program's bytes in."""

    def __init__(self, profile, latency=0.0, round_trip=0.0, reply_gap=0.0,
                 typed_ahead=b"", env=None, config=None, encoding="utf-8"):
        require_pyte()
        self.profile = profile
        self.latency, self.reply_gap = latency, reply_gap
        self.round_trip = round_trip
        self.dir = tempfile.mkdtemp(prefix="cbcfg-link-")
        if config is None:
            shutil.copy(EXAMPLE, self.cfg_path)
        else:
            with open(self.cfg_path, "wb") as f:
                f.write(config)
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", 25, 80, 0, 0))
        self.modes_before = termios.tcgetattr(self.slave)
        self.lock = threading.Lock()
        # Held while what the program wrote is taken in and its queries
        # answered, so that a wait for the link never finds it idle with
        # a query seen on the screen but not yet answered.
        self.taking = threading.Lock()
        self.records = []  # (kind, time, bytes): i sent, o drawn
        self.output = bytearray()
        self.scanned = 0
        self.kitty_flags = [0]
        self.modes = set()  # DEC private modes on
        self.keypad = False
        self.model = ScreenModel(encoding=encoding)
        self.fed = 0
        if typed_ahead:
            os.write(self.master, typed_ahead)
            self._log("i", typed_ahead)
        os.set_blocking(self.master, False)
        self.link = Link(self.master, self._log)
        self.answering = Later(self._send_answer)
        self.stopping = False
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"),
                       "TERM": "xterm-256color", "LANG": "C.UTF-8",
                       "LC_ALL": "C.UTF-8"}
        environment.update(env or {})
        self.errors = tempfile.TemporaryFile()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.process = relay.spawn([os.path.abspath(harness.PROGRAM)],
                                   self.slave, cwd=self.dir, env=environment,
                                   stderr=self.errors)
        self.ended_at = None

    @property
    def cfg_path(self):
        return os.path.join(self.dir, "CALLBACK.CFG")

    def saved(self):
        with open(self.cfg_path, "rb") as f:
            return f.read()

    # -- the wire -------------------------------------------------------
    def _log(self, kind, data):
        with self.lock:
            self.records.append((kind, time.monotonic(), bytes(data)))

    def _read(self):
        while not self.stopping:
            ready, _, _ = select.select([self.master], [], [], 0.02)
            if not ready:
                continue
            try:
                data = os.read(self.master, 1 << 20)
            except BlockingIOError:
                continue
            except OSError:
                return
            self._take(data)

    def _take(self, data):
        with self.taking:
            with self.lock:
                self.output += data
            self._scan()
            self._log("o", data)

    def _stop_reading(self):
        self.stopping = True
        self.reader.join()

    def _scan(self):
        """Answers the queries and follows the modes in what the program
        wrote, as the terminal would on reading it."""
        with self.lock:
            data = bytes(self.output[self.scanned:])
        at = 0
        while True:
            start = data.find(b"\x1b", at)
            if start < 0:
                at = len(data)
                break
            end = _sequence_end(data, start)
            if end is None:
                at = start
                break
            self._sequence(data[start:end])
            at = end
        self.scanned += at

    def _sequence(self, seq):
        p = self.profile
        if seq == b"\x1b=":
            self.keypad = True
        elif seq == b"\x1b>":
            self.keypad = False
        if not seq.startswith(b"\x1b["):
            return
        body, final = seq[2:-1], seq[-1:]
        reply = None
        if final == b"c" and body in (b"", b"0"):
            reply = p.da1
        elif final == b"c" and body in (b">", b">0"):
            reply = p.da2
        elif final == b"q" and body in (b">", b">0"):
            reply = p.xtversion
        elif final == b"u" and body == b"?":
            if p.kitty:
                reply = b"\x1b[?%du" % self.kitty_flags[-1]
        elif final == b"u" and body.startswith(b">") and p.kitty_acts:
            self.kitty_flags.append(int(body[1:] or b"0"))
        elif final == b"u" and body.startswith(b"<") and p.kitty_acts:
            for _ in range(int(body[1:] or b"1")):
                if len(self.kitty_flags) > 1:
                    self.kitty_flags.pop()
                else:
                    self.kitty_flags[0] = 0
        elif final == b"u" and body.startswith(b"=") and p.kitty_acts:
            flags = int(body[1:].split(b";")[0] or b"0")
            self.kitty_flags[-1] = flags
        elif final == b"p" and body.startswith(b"?") and body.endswith(b"$"):
            mode = int(body[1:-1] or b"0")
            if mode in p.decrqm:
                reply = b"\x1b[?%d;%d$y" % (mode, p.decrqm[mode])
        elif final == b"m" and body == b"?4":
            reply = p.modkeys
        elif final in (b"h", b"l") and body.startswith(b"?"):
            for mode in body[1:].split(b";"):
                if mode.isdigit():
                    if final == b"h":
                        self.modes.add(int(mode))
                    else:
                        self.modes.discard(int(mode))
        if reply is not None:
            self._answer(reply)

    def _answer(self, reply):
        if self.round_trip:
            self.answering.put(reply, time.monotonic() + self.round_trip)
        else:
            self._send_answer(reply)

    def _send_answer(self, reply):
        now = time.monotonic() + self.latency
        if self.reply_gap:
            for i, byte in enumerate(reply):
                self.link.put(bytes([byte]), now + i * self.reply_gap)
        else:
            self.link.put(reply, now)

    # -- what the terminal sends ----------------------------------------
    def send(self, *pieces, gap=0.0):
        """Sends the pieces behind everything sent so far, gap seconds
        apart, as one key cut where a link cut it."""
        at = max(time.monotonic(), self.link.tail())
        for i, piece in enumerate(pieces):
            self.link.put(piece, at + i * gap)

    def escape(self):
        """The Escape key as this terminal sends it now."""
        if self.profile.kitty_acts and self.kitty_flags[-1] & 1:
            return b"\x1b[27u"
        return b"\x1b"

    # -- what the program drew ------------------------------------------
    def bytes_written(self):
        with self.lock:
            return bytes(self.output)

    def update(self):
        with self.lock:
            data = bytes(self.output[self.fed:])
            self.fed = len(self.output)
        self.model.feed(data)

    def lines(self):
        self.update()
        return self.model.lines()

    def field_text(self, n):
        self.update()
        return self.model.field_text(n)

    def cursor(self):
        self.update()
        return self.model.cursor()

    def text(self):
        return "\n".join(self.lines())

    def bells(self):
        self.update()
        return self.model.bells

    # -- waiting --------------------------------------------------------
    def wait_for(self, probe, expected, what, timeout=WAIT):
        """Waits until probe() gives expected; fails with what it gave."""
        deadline = time.monotonic() + timeout
        while True:
            got = probe()
            if got == expected:
                return
            ended = self.process.poll() is not None
            if ended or time.monotonic() > deadline:
                time.sleep(0.05)
                got = probe()
                if got == expected:
                    return
                raise AssertionError(
                    "waiting for %s: wanted %r, got %r; program %s; "
                    "screen:\n%s" % (what, expected, got,
                                     "ended %r" % self.process.returncode
                                     if ended else "running", self.text()))
            time.sleep(0.01)

    def wait_for_form(self):
        watch = harness.FormWatch()
        self.wait_for(lambda: watch(self.cursor(), self.text()), True,
                      harness.FormWatch.WHAT)

    def wait_until_delivered(self):
        """Waits until the link has delivered everything sent so far, the
        answers still on their way out included."""
        with self.taking:
            pass
        deadline = max(time.monotonic(), self.link.tail()) + WAIT + \
            self.round_trip
        while not (self.answering.idle() and self.link.idle()):
            if time.monotonic() > deadline:
                raise AssertionError("the link never emptied")
            time.sleep(0.01)

    def settle(self, quiet=0.3):
        """Waits until everything sent is delivered and the program has
        drawn nothing for quiet seconds."""
        self.wait_until_delivered()
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            with self.lock:
                last = self.records[-1][1] if self.records else 0.0
            if (time.monotonic() - last >= quiet and self.link.idle() and
                    self.answering.idle()):
                return
            time.sleep(0.02)

    def wait_for_exit(self):
        try:
            code = self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end; screen:\n%s"
                                 % self.text())
        self.ended_at = time.monotonic()
        # All it wrote stands in the master by now: once the reader has
        # stopped, the rest is taken here, to the last byte.
        self._stop_reading()
        while select.select([self.master], [], [], 0)[0]:
            self._take(os.read(self.master, 1 << 20))
        return code

    def running_after(self, quiet=0.3):
        """Whether the program still runs once all sent was handled."""
        self.settle(quiet)
        return self.process.poll() is None

    # -- the log --------------------------------------------------------
    def log(self):
        with self.lock:
            return list(self.records)

    def left_in_input(self):
        """What the program left unread in the terminal's input queue:
        what the shell would read next. Taken once the link is empty."""
        self.wait_until_delivered()
        time.sleep(0.05)
        attributes = termios.tcgetattr(self.slave)
        raw = list(attributes)
        raw[3] &= ~(termios.ICANON | termios.ECHO)
        raw[6] = list(raw[6])
        raw[6][termios.VMIN], raw[6][termios.VTIME] = 0, 0
        termios.tcsetattr(self.slave, termios.TCSANOW, raw)
        try:
            return os.read(self.slave, 1 << 16)
        except BlockingIOError:
            return b""
        finally:
            termios.tcsetattr(self.slave, termios.TCSANOW, attributes)

    def error_output(self):
        self.errors.seek(0)
        return self.errors.read().decode("utf-8", "replace")

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.answering.stop()
        self.link.stop()
        self._stop_reading()
        os.close(self.master)
        os.close(self.slave)
        self.errors.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def caret_after_entry(n):
    """Where the cursor stands once field n was entered with the example
    values: after the whole value, padded to its record width."""
    return FIELD_ROWS[n - 1], FIELD_COLUMN + WIDTHS[n - 1]
