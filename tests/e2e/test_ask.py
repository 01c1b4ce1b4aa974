"""--ask, the form's questions line by line, run as the real program: typed
line by line on a pseudo-terminal of its own (as a line terminal, a speech
synthesizer's or a braille display's console runs it) and fed through a
pipe with no terminal at all. What it says, that it says nothing but
printable text and line ends, what lands on disk next to what the form's
Escape saves, and what it refuses as the form refuses it."""

import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import relay  # noqa: E402
from harness import (DIGITS, EXAMPLE_VALUES, FREE_TEXT, KEY_CLASSES,  # noqa
                     LABELS, WIDTHS, cfg_bytes, saved_values)
from test_settings import Board, snapshot  # noqa: E402

WAIT = 10.0  # only a program that hangs or ended runs into it
PROGRAM = os.path.abspath(harness.PROGRAM)

GREETING = ("The 12 settings of 'CALLBACK.CFG', one at a time. Enter keeps "
            "a value; ? lists the keys.\n")
KEYS = ("Enter alone keeps the value shown; a value typed replaces it.\n"
        "< alone goes back one question; . alone ends the questions.\n"
        "A line that begins with \\ gives the rest of it as the value: \\. "
        "is a dot, \\ alone an empty value.\n"
        "? alone shows these lines; Ctrl+C leaves without saving.\n")
SAVE_KEYS = ("y saves the values listed; n leaves and writes nothing; < goes "
             "back to the questions.\n")
SAVE = "Save? [y/n] "
NOTHING_WRITTEN = "Nothing was written.\n"
SAVED = "Saved.\n"
UNCHANGED = "The file holds these values already; nothing was written.\n"
REPORT = "\r\n%s in module FORM1    at address %s\r\n"


def rule(n):
    """The rule of setting n (0 to 11) in words."""
    if KEY_CLASSES[n] == FREE_TEXT:
        return "text, up to %d characters" % WIDTHS[n]
    if KEY_CLASSES[n] == DIGITS:
        return "one digit" if WIDTHS[n] == 1 else "digits, up to %d" % WIDTHS[n]
    return "Y or N"


def asked(n, shown):
    """The question of setting n with the value shown, and its prompt."""
    return "%d of 12. %s '%s' (%s)\n> " % (n + 1, LABELS[n + 1][2], shown,
                                           rule(n))


def changed(n, old, new):
    return "%s '%s' -> '%s'\n" % (LABELS[n + 1][2], old, new)


def not_taken(why):
    return "Not taken: it %s.\n" % why


def plain_text_faults(data, encoding="utf-8"):
    """What in data is not printable text and line ends in the encoding:
    every C0 control byte but CR and LF, DEL, the C1 controls, and bytes
    that are no text of the set."""
    try:
        text = data.decode(encoding)
    except UnicodeDecodeError as error:
        return ["not %s: %r" % (encoding, error)]
    return ["%r at %d" % (c, i) for i, c in enumerate(text)
            if (ord(c) < 0x20 and c not in "\r\n") or 0x7f <= ord(c) <= 0x9f]


def environment(extra=None):
    env = {"LANG": "C.UTF-8", "TERM": "xterm-256color",
           "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    env.update(extra or {})
    return env


def piped(arguments, answers, cwd, env=None):
    """The program with no terminal at all, in a session of its own: the
    answers through a pipe on standard input, standard output and error to
    pipes."""
    return subprocess.run(
        ["setsid", "-w", PROGRAM] + arguments, cwd=cwd, input=answers,
        capture_output=True, timeout=WAIT, env=environment(env))


class Line:
    """--ask on a pseudo-terminal of its own, its controlling terminal, as
    the line discipline's defaults have it (echo, line editing, Ctrl+C).
    The test types a line once the program waits for one: once as many
    prompts are out as lines were typed, and one more."""

    PROMPTS = re.compile(rb"\n> |Save\? \[y/n\] ")

    def __init__(self, board, env=None, command=None):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", 25, 80, 0, 0))
        self.errors = tempfile.TemporaryFile()
        self.process = relay.spawn(
            command or [PROGRAM, "--ask"], slave, cwd=board,
            env=environment(env), stderr=self.errors)
        os.close(slave)
        self.output = b""
        self.typed = 0
        self.hung_up = False

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)
        self.errors.close()

    def _read(self, timeout):
        if self.hung_up:
            return
        ready, _, _ = select.select([self.master], [], [], timeout)
        if ready:
            try:
                self.output += os.read(self.master, 65536)
            except OSError:  # the program and its terminal are gone
                self.hung_up = True

    def wait_for(self, predicate, what):
        deadline = time.monotonic() + WAIT
        while not predicate():
            if time.monotonic() > deadline:
                raise AssertionError("timed out waiting for %s; said:\n%s"
                                     % (what, self.output.decode("utf-8",
                                                                 "replace")))
            self._read(0.02)

    def wait_for_prompt(self):
        self.wait_for(lambda: len(self.PROMPTS.findall(self.output))
                      > self.typed, "prompt %d" % (self.typed + 1))

    def type(self, line):
        """Types line (str or bytes) and Enter, which sends CR."""
        self.key((line.encode() if isinstance(line, str) else line) + b"\r")

    def key(self, data):
        self.wait_for_prompt()
        os.write(self.master, data)
        self.typed += 1

    def finish(self):
        """The exit status, what was said (its line ends as LF), and what
        went to standard error."""
        self.wait_for(lambda: self.process.poll() is not None,
                      "the program's end")
        while not self.hung_up:
            self._read(0.2)
        self.errors.seek(0)
        faults = plain_text_faults(self.output)
        if faults:
            raise AssertionError("not plain text: %s" % faults[:5])
        return (self.process.returncode,
                self.output.decode().replace("\r\n", "\n"),
                self.errors.read())


# One dialogue of every kind of answer: a refusal of each rule, a step
# back, the keys, the summary. Each answer with what it is seen as on a
# terminal that echoes it, and what the program says to it.
THIRTY_ONE = "x" * 31
DIALOGUE = [
    ("?", "?", KEYS + asked(0, "John Smith")),
    # Free text with a comma and quotes, and a glyph of code page 437 typed
    # in UTF-8.
    ('Zo\u00eb, "Jr"', None, asked(1, "813")),
    ("8a1", None, not_taken("takes digits only") + asked(1, "813")),
    ("555", None, asked(2, "Y")),
    ("yes", None, not_taken("takes Y or N (or y or n)") + asked(2, "Y")),
    ("n", None, asked(3, "Y")),
    ("<", None, asked(2, "N")),
    ("", None, asked(3, "Y")),
    ("", None, asked(4, "Y")),
    ("", None, asked(5, "10")),
    (THIRTY_ONE, None,
     not_taken("takes at most 30 characters") + asked(5, "10")),
    ("Bo\x01b", "Bo^Ab",
     not_taken("takes only printable characters of code page 437")
     + asked(5, "10")),
    ("\\.", None, asked(6, "99")),
    ("", None, asked(7, "30")),
    ("45", None, asked(8, "20")),
    (".", None, "5 settings changed:\n"
     + changed(0, "John Smith", 'Zo\u00eb, "Jr"')
     + changed(1, "813", "555")
     + changed(2, "Y", "N")
     + changed(5, "10", ".")
     + changed(7, "30", "45") + SAVE),
    ("?", None, SAVE_KEYS + SAVE),
    ("y", None, SAVED),
]
# What the form's Escape saves of the same values: the name with its comma
# and quotes as a quoted item, the glyph as its code page 437 byte, the
# minutes kept with the blank that pads them.
DIALOGUE_SAVED = cfg_bytes(['"Zo\x89, \'Jr\'"', "555", "N", "Y", "Y", ".",
                            "99", "45", "20", "3", "30 ", "N"])


def transcript(dialogue, echoed):
    """What is said to the dialogue's answers: on a terminal the answer's
    echo ends the prompt's line, elsewhere a line end said does."""
    text = GREETING + asked(0, "John Smith")
    for typed, seen, said in dialogue:
        text += (seen if seen is not None else typed) if echoed else ""
        text += "\n" + said
    return text


def answers(dialogue):
    return "".join(typed + "\n" for typed, _, _ in dialogue).encode()


class AskTest(unittest.TestCase):
    def board(self, data=None):
        board = Board(cfg_bytes(EXAMPLE_VALUES) if data is None else data)
        self.addCleanup(board.close)
        return board

    def line(self, board, **kwargs):
        line = Line(board.dir, **kwargs)
        self.addCleanup(line.close)
        return line

    def test_every_kind_of_answer_typed_on_a_terminal(self):
        # TERM=dumb: the form refuses it, the line mode needs nothing of it.
        board = self.board()
        line = self.line(board, env={"TERM": "dumb"})
        for typed, _, _ in DIALOGUE:
            line.type(typed)
        self.assertEqual(line.finish(),
                         (0, transcript(DIALOGUE, echoed=True), b""))
        self.assertEqual(board.read(), DIALOGUE_SAVED)

    def test_every_kind_of_answer_through_a_pipe(self):
        board = self.board()
        run = piped(["--ask"], answers(DIALOGUE), board.dir)
        self.assertEqual(plain_text_faults(run.stdout), [])
        self.assertEqual((run.returncode, run.stdout.decode(), run.stderr),
                         (0, transcript(DIALOGUE, echoed=False), b""))
        self.assertEqual(board.read(), DIALOGUE_SAVED)

    def test_saved_bytes_are_those_the_forms_escape_saves(self):
        pane = harness.Pane(config=EXAMPLE_VALUES)
        self.addCleanup(pane.close)
        pane.start_and_wait_form()
        for keys in ('Zo\u00eb, "Jr"', "555", "n", None, None, ".", None,
                     "45"):
            if keys:
                pane.type(keys)
            pane.keys("Tab")
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(pane.read_config(), DIALOGUE_SAVED)

    def test_keeping_every_value(self):
        # Values as wide as their fields: the save of them unchanged is the
        # file's own bytes.
        values = list(EXAMPLE_VALUES)
        values[7], values[10] = "300", "120"
        board = self.board(cfg_bytes(values))
        dialogue = [("", None, asked(n + 1, values[n + 1]))
                    for n in range(11)]
        dialogue += [("", None, "No setting changed.\n" + SAVE),
                     ("y", None, UNCHANGED)]
        run = piped(["--ask"], answers(dialogue), board.dir)
        self.assertEqual((run.returncode, run.stdout.decode(), run.stderr),
                         (0, transcript(dialogue, echoed=False), b""))
        self.assertEqual(board.read(), cfg_bytes(values))

    def test_a_save_of_nothing_changed_writes_nothing(self):
        # The form's Escape, and so y, writes nothing when the bytes would
        # be the file's own.
        values = list(EXAMPLE_VALUES)
        values[7], values[10] = "300", "120"
        board = self.board(cfg_bytes(values))
        before = snapshot(board.path)
        run = piped(["--ask"], b".\ny\n", board.dir)
        self.assertEqual(run.returncode, 0)
        self.assertTrue(run.stdout.decode().endswith(UNCHANGED))
        self.assertEqual(snapshot(board.path), before)

    def test_a_kept_padded_value_is_saved_as_the_form_saves_it(self):
        # The example's 30 is loaded as 30 and a blank, and saved so unless
        # retyped; retyped, the summary shows the blank that goes.
        board = self.board()
        run = piped(["--ask"], b"\n" * 7 + b"30\n.\ny\n", board.dir)
        self.assertEqual(run.returncode, 0)
        self.assertIn("1 setting changed:\n" + changed(7, "30 ", "30"),
                      run.stdout.decode())
        values = saved_values(EXAMPLE_VALUES)
        values[7] = "30"
        self.assertEqual(board.read(), cfg_bytes(values))

    def test_n_the_end_of_input_and_ctrl_c_write_nothing(self):
        summary = "1 setting changed:\n" + changed(0, "John Smith", "Ann")
        cases = [
            ("n at the prompt", b"Ann\n.\nn\n",
             asked(1, "813") + "\n" + summary + SAVE + "\n" + NOTHING_WRITTEN),
            ("the input ends in the questions, then at the prompt", b"Ann\n",
             asked(1, "813") + "\n" + summary + SAVE + "\n" + NOTHING_WRITTEN),
        ]
        for what, fed, said in cases:
            with self.subTest(what):
                board = self.board()
                before = snapshot(board.path)
                run = piped(["--ask"], fed, board.dir)
                self.assertEqual(
                    (run.returncode, run.stdout.decode(), run.stderr),
                    (1, GREETING + asked(0, "John Smith") + "\n" + said, b""))
                self.assertEqual(snapshot(board.path), before)

        # On a terminal: Ctrl+D ends the input, once in the questions and
        # once at the prompt; Ctrl+C leaves from a question or the prompt.
        start = GREETING + asked(0, "John Smith") + "Ann\n" + asked(1, "813")
        interrupted = "Interrupted. Nothing was written.\n"
        cases = [
            ("Ctrl+D twice", [b"\x04", b"\x04"],
             "\n" + summary + SAVE + "\n" + NOTHING_WRITTEN),
            ("Ctrl+C at a question", [b"\x03"], "^C\n" + interrupted),
            ("Ctrl+C at the prompt", [b".\r", b"\x03"],
             ".\n" + summary + SAVE + "^C\n" + interrupted),
        ]
        for what, keys, said in cases:
            with self.subTest(what):
                board = self.board()
                before = snapshot(board.path)
                line = self.line(board)
                line.type("Ann")
                for key in keys:
                    line.key(key)
                self.assertEqual(line.finish(), (1, start + said, b""))
                self.assertEqual(snapshot(board.path), before)

    def test_questions_that_cannot_be_written_save_nothing(self):
        board = self.board()
        before = snapshot(board.path)
        with open("/dev/full", "wb") as full:
            run = subprocess.run(
                ["setsid", "-w", PROGRAM, "--ask"], cwd=board.dir,
                input=b"Ann\n.\ny\n", stdout=full, stderr=subprocess.PIPE,
                timeout=WAIT, env=environment())
        self.assertEqual((run.returncode, run.stderr),
                         (255, b"callback-config: write error: No space left "
                               b"on device\n"))
        self.assertEqual(snapshot(board.path), before)

    def test_ctrl_c_during_the_save_is_held_off_until_it_is_done(self):
        # The save's step that gives the new file the name, held up for a
        # while under strace; a Ctrl+C that came then and ended the run
        # would leave the old file, the answer y lost.
        strace = harness.tool("strace", "strace")
        board = self.board()
        old = board.read()
        line = self.line(board, command=[
            strace, "-qq", "-o", os.devnull, "-e", "trace=renameat2",
            "-e", "inject=renameat2:delay_enter=2000000", PROGRAM, "--ask"])
        line.type("Ann")
        line.type(".")
        line.wait_for_prompt()
        program = self.traced_program(line.process.pid)
        new = cfg_bytes(["Ann"] + saved_values(EXAMPLE_VALUES)[1:])
        line.type("y")

        def in_the_save():
            # The new file is there beside the old only while a save runs.
            beside = [name for name in os.listdir(board.dir)
                      if name.startswith(".CALLBACK.CFG.")]
            return bool(beside) and self.stopped(program) and \
                board.read() == old
        line.wait_for(in_the_save, "the save, held up before its cut")
        os.kill(program, signal.SIGINT)
        status, said, errors = line.finish()
        self.assertEqual((status, errors), (0, b""))
        self.assertEqual(board.read(), new)

    def traced_program(self, tracer):
        with open("/proc/%d/task/%d/children" % (tracer, tracer)) as f:
            children = f.read().split()
        self.assertEqual(len(children), 1, "strace's one child")
        return int(children[0])

    def stopped(self, pid):
        """Whether pid is held in a tracer's stop."""
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "t"

    def test_a_file_that_cannot_be_edited_is_refused_as_the_form_does(self):
        missing = Board()
        self.addCleanup(missing.close)
        read_only = self.board()
        os.chmod(read_only.path, 0o444)
        cases = [
            ("missing", missing, REPORT % ("File not found", "0F3C:0047")),
            ("eleven lines", self.board(cfg_bytes(EXAMPLE_VALUES[:11])),
             REPORT % ("Input past end of file", "0F3C:0196")),
            ("read-only", read_only,
             REPORT % ("Path/File access error", "0F3C:01E2")),
        ]
        for what, board, report in cases:
            with self.subTest(what):
                exists = os.path.exists(board.path)
                before = snapshot(board.path) if exists else None
                form = piped([], b"", board.dir)
                run = piped(["--ask"], b"y\n", board.dir)
                self.assertEqual((run.returncode, run.stdout.decode()),
                                 (255, report))
                self.assertEqual((run.stdout, run.stderr),
                                 (form.stdout, form.stderr))
                if exists:
                    self.assertEqual(snapshot(board.path), before)
                else:
                    self.assertFalse(os.path.lexists(board.path))

    def test_a_second_editor_is_refused_either_way(self):
        # The form holds the file: --ask is turned away as a second form is.
        pane = harness.Pane(config=EXAMPLE_VALUES)
        self.addCleanup(pane.close)
        pane.start_and_wait_form()
        before = snapshot(pane.cfg_path)
        form = piped([], b"", pane.work)
        run = piped(["--ask"], b"y\n", pane.work)
        self.assertEqual(run.stdout.decode(),
                         REPORT % ("Permission denied", "0F3C:0054"))
        self.assertEqual((run.returncode, run.stdout, run.stderr),
                         (255, form.stdout, form.stderr))
        self.assertEqual(snapshot(pane.cfg_path), before)
        pane.keys("F10")
        self.assertEqual(pane.exit_code(), 1)

        # --ask holds it, from the load to its end: the form is turned away.
        board = self.board()
        line = self.line(board)
        line.wait_for_prompt()
        form = piped([], b"", board.dir)
        self.assertEqual((form.returncode, form.stdout.decode()),
                         (255, REPORT % ("Permission denied", "0F3C:0054")))
        line.type(".")
        line.type("n")
        self.assertEqual(line.finish()[0], 1)

    def test_only_printable_text_in_the_locales_set(self):
        # Values with control bytes, an escape sequence, a C1 control and
        # glyphs of the upper half: each shown as its glyph, or '?' where the
        # set has none.
        lines = [b"a\x1b[2J\x9b\x82", b"8\x01", b"\x7f", b"Y", b"Y",
                 b"\x07\x08", b"99", b"30", b"\x1b]0;x\x07", b"3", b"30",
                 b"N"]
        data = b"".join(line + b"\r\n" for line in lines)
        locales = harness.make_locales(
            self, {"en_US.ISO-8859-1": ("ISO-8859-1", "en_US")})
        for what, env, encoding in (
                ("UTF-8", {}, "utf-8"),
                ("ISO-8859-1", {"LOCPATH": locales,
                                "LANG": "en_US.ISO-8859-1"}, "latin-1"),
                ("C", {"LANG": "C"}, "ascii")):
            with self.subTest(what):
                board = self.board(data)
                run = piped(["--ask"], b"?\n" + b"\n" * 12 + b"?\nn\n",
                            board.dir, env)
                self.assertEqual(run.returncode, 1)
                self.assertEqual(plain_text_faults(run.stdout, encoding), [])
                self.assertEqual(run.stdout.count(b"\n> "), 13)
        shown = run.stdout.decode("ascii")
        self.assertIn(asked(0, "a?[2J??"), shown)
        self.assertIn(asked(1, "8?"), shown)


class RefusedTerminalTest(unittest.TestCase):
    def test_the_refusal_names_ask_and_the_form_never_asks_unasked(self):
        with tempfile.TemporaryDirectory() as board:
            path = os.path.join(board, "CALLBACK.CFG")
            with open(path, "wb") as f:
                f.write(cfg_bytes(EXAMPLE_VALUES))
            before = snapshot(path)
            run = piped([], b"Ann\n.\ny\n", board, {"TERM": "dumb"})
            self.assertEqual(snapshot(path), before)
        self.assertEqual(
            (run.returncode, run.stdout, run.stderr.decode()),
            (255, b"", "callback-config: the terminal 'dumb' cannot show the "
                       "form, which needs cursor addressing; --ask asks the "
                       "same questions line by line\n"))


if __name__ == "__main__":
    harness.main()
