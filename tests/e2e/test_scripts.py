"""The command line as scripts use it, from cron and shell loops: what one
board prints another takes back whole in every locale; a batch of settings
is all or nothing; a dry run says what the real run then changes; a file
whose lines shift is refused unless forced; writers started together wait
for each other; several boards in one call; a new board directory. Run as
the real program with no terminal, its streams piped."""

import json
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import EXAMPLE_VALUES, cause_line, cfg_bytes  # noqa: E402
from test_settings import (  # noqa: E402
    NAMES, REPORT, LOAD_OPEN, SettingsTest, environment, lacking, snapshot)

LATIN1 = "en_US.ISO-8859-1"
BIG5 = "zh_TW.BIG5"
GB18030 = "zh_CN.GB18030"
GBK = "zh_CN.GBK"
LOCALES = {LATIN1: ("ISO-8859-1", "en_US"), BIG5: ("BIG5", "zh_TW"),
           GB18030: ("GB18030", "zh_CN"), GBK: ("GBK", "zh_CN")}

# Board A: every setting other than the example's, some beyond ASCII.
# Its lines in code page 437 (as cfg_bytes writes them), which are also
# what the form saves when the values are typed into another board; and
# the values as --print shows them.
A_LINES = ["Zo\x89 Smith", "555", "N", "N", "N", "\xf110", "\xc499\xc4",
           "45", '"Level, 20"', "7", "060", "Y"]
A_SHOWN = ["Zo\u00eb Smith", "555", "N", "N", "N", "\u00b110",
           "\u250099\u2500", "45", "Level, 20", "7", "060", "Y"]
# What a save writes of the example's values as loaded: padded.
B_SAVED = harness.saved_values(EXAMPLE_VALUES)
NOTHING_WRITTEN = "callback-config: nothing written to '%s': %s\n"
REFUSED_SHIFT = ("the lines above are not read as they look; --force writes "
                 "the settings as the verifier reads them today, plus the "
                 "change")


def run(arguments, env=None, input=b"", cwd="/"):
    """The program with no terminal, standard input given, in a session
    of its own."""
    return subprocess.run(
        ["setsid", "-w", os.path.abspath(harness.PROGRAM)] + arguments,
        cwd=cwd, input=input, capture_output=True, timeout=20,
        env=environment(env))


def settings(path):
    """The twelve settings as the load reads them, by name."""
    result = run(["--print", "--json", path])
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout)


class ScriptTest(SettingsTest):
    """A scratch board a test, and a command's outcome compared whole."""


class RoundTripTest(ScriptTest):
    @classmethod
    def setUpClass(cls):
        cls.locales = harness.make_locales(cls, LOCALES)

    def env(self, locale):
        return {"LOCPATH": self.locales, "LANG": locale}

    def test_print_then_set_from_clones_a_board_in_every_locale(self):
        # locale, the codec of its set, its name as the program says it
        cases = [("C", "ascii", "ANSI_X3.4-1968"),
                 ("C.UTF-8", "utf-8", "UTF-8"),
                 (LATIN1, "latin-1", "ISO-8859-1"),
                 (BIG5, "big5", "BIG5")]
        source = self.board(cfg_bytes(A_LINES))
        for locale, codec, codeset in cases:
            env = self.env(locale)
            for json_format in (False, True):
                with self.subTest(locale=locale, json=json_format):
                    target = self.board(cfg_bytes(EXAMPLE_VALUES))
                    printed = run(["--print"] + ["--json"] * json_format
                                  + [source.dir], env)
                    # JSON is ASCII: every value goes across. Text takes
                    # those the set has; the others are named and left out.
                    missing = [None if json_format else lacking(v, codec)
                               for v in A_SHOWN]
                    self.assertEqual(printed.returncode,
                                     1 if any(missing) else 0)
                    self.assertEqual(printed.stderr, b"".join(
                        ("callback-config: '%s': %s is left out: the "
                         "locale's character set '%s' has no U+%04X; "
                         "--print --json shows every value\n"
                         % (source.path, name, codeset, ord(glyph))).encode()
                        for name, glyph in zip(NAMES, missing) if glyph))
                    self.expect(run(["--set-from", "-", target.dir], env,
                                    input=printed.stdout), 0)
                    # Byte for byte as the form saves the values typed in.
                    self.assertEqual(target.read(), cfg_bytes(
                        [a if m is None else b
                         for a, b, m in zip(A_LINES, B_SAVED, missing)]))
                    expected = dict(zip(NAMES, EXAMPLE_VALUES))
                    expected.update((n, v) for n, v, m in
                                    zip(NAMES, A_SHOWN, missing) if m is None)
                    self.assertEqual(settings(target.path), expected)

    def test_set_takes_what_the_form_takes_in_multibyte_sets(self):
        # ± and é where the set has them (Big5 lacks é); 許 is no glyph of
        # code page 437 and is refused whole.
        for locale, typed, saved in ((GB18030, "\u00b1\u00e9", b"\xf1\x82"),
                                     (GBK, "\u00b1\u00e9", b"\xf1\x82"),
                                     (BIG5, "\u00b1", b"\xf1")):
            codec = LOCALES[locale][0].lower()
            with self.subTest(locale):
                board = self.board(cfg_bytes(EXAMPLE_VALUES))
                value = typed.encode(codec)
                self.expect(run([b"--set=sysop-name=" + value, board.dir],
                                self.env(locale)), 0)
                self.assertEqual(board.read().split(b"\r\n")[0], saved)
                foreign = "\u8a31".encode(codec)
                self.assertEqual(
                    run([b"--set=sysop-name=" + foreign, board.dir],
                        self.env(locale)).returncode, 2)


class BatchTest(ScriptTest):
    def test_one_bad_line_of_each_kind_refuses_the_whole_batch(self):
        board = self.board(cfg_bytes(EXAMPLE_VALUES))
        before = snapshot(board.path)
        scratch = tempfile.mkdtemp(prefix="cbcfg-batch-")
        self.addCleanup(os.rmdir, scratch)
        listed = os.path.join(scratch, "new.txt")
        # what, extra arguments, the batch, the fault after "nothing
        # written to ..."
        cases = [
            ("a refused value", [], b"sysop-name=Bob\narea-code=8a1\n",
             "standard input, line 2: area-code takes digits only: '8a1'"),
            ("an unknown name", [], b"sysop-name=Bob\naera-code=555\n",
             "standard input, line 2: no setting is called 'aera-code'; "
             "did you mean area-code?"),
            ("a name given twice", [],
             b"area-code=555\nsysop-name=Bob\n2=556\n",
             "standard input, line 3: area-code is given twice, first on "
             "line 1"),
            ("a line that is not NAME=VALUE", [], b"sysop-name=Bob\nBob\n",
             "standard input, line 2: not NAME=VALUE: 'Bob'"),
            ("a line end of another system", [], b"area-code=555\r\n",
             "standard input, line 1: area-code takes digits only: "
             "'555\\x0D'"),
            ("a name --set gives too", ["--set", "area-code=555"],
             b"sysop-name=Bob\narea-code=556\n",
             "standard input, line 2: area-code is given twice, first by "
             "--set"),
            ("a refused JSON value", [],
             b'{\n  "sysop-name": "Bob",\n  "call-attempts": "12"\n}\n',
             "standard input, line 3: call-attempts takes at most 1 digit: "
             "'12'"),
            ("a JSON value that is no string", [], b'{"area-code": 555}',
             "standard input, line 1: not one JSON object of strings: a "
             "string in double quotes was expected"),
            ("a JSON name given twice", [],
             b'{"1": "Ann",\n "SYSOP-NAME": "Bob"}',
             "standard input, line 2: sysop-name is given twice, first on "
             "line 1"),
            ("a file that is not there", ["--set-from", listed], None,
             "cannot read '%s': No such file or directory" % listed),
        ]
        for what, extra, batch, fault in cases:
            with self.subTest(what):
                arguments = (extra if batch is None else
                             extra + ["--set-from", "-"])
                self.expect(run(arguments + [board.dir], input=batch or b""),
                            2, b"", (NOTHING_WRITTEN
                                     % (board.path, fault)).encode())
                self.assertEqual(snapshot(board.path), before)

    def test_a_good_batch_from_a_file_and_set_make_one_save(self):
        board = self.board(cfg_bytes(EXAMPLE_VALUES))
        with tempfile.NamedTemporaryFile(suffix=".txt") as listed:
            listed.write(b"sysop-name=Ann, Jr\n7=100\n")
            listed.flush()
            self.expect(run(["--set-from", listed.name, "--set",
                             "area-code=555", board.dir]), 0)
        self.assertEqual(board.read(), cfg_bytes(
            ['"Ann, Jr"', "555"] + B_SAVED[2:6] + ["100"] + B_SAVED[7:]))


# The change lines of a dry run: NAME: 'OLD' -> 'NEW'.
CHANGE = re.compile(r"^([a-z-]+): '(.*)' -> '(.*)'$")
BYTES_ONLY = ("rewritten without a change of setting: lines 8 and 11 "
              "(padding, quoting or line ends)")


class DryRunTest(ScriptTest):
    def test_a_dry_run_says_what_the_real_run_then_changes(self):
        board = self.board(cfg_bytes(EXAMPLE_VALUES))
        batch = b"sysop-name=Zo\xc3\xab, Jr\nminutes-to-add=060\n3=y\n"
        before = snapshot(board.path)
        was = settings(board.path)
        dry = run(["--dry-run", "--set-from", "-", board.dir], input=batch)
        self.assertEqual((dry.returncode, dry.stderr), (1, b""))
        self.assertEqual(snapshot(board.path), before)
        lines = dry.stdout.decode().splitlines()
        # The example's days and minutes are not padded as a save pads
        # them: the save rewrites line 8 without a change of setting.
        self.assertEqual(lines[-1], BYTES_ONLY.replace("lines 8 and 11", "line 8"))
        said = {m.group(1): (m.group(2), m.group(3))
                for m in map(CHANGE.match, lines[:-1])}
        self.assertEqual(len(said), len(lines) - 1, lines)

        real = run(["--verbose", "--set-from", "-", board.dir], input=batch)
        self.assertEqual((real.returncode, real.stdout, real.stderr),
                         (0, dry.stdout, b""))
        now = settings(board.path)
        self.assertEqual(said, {name: (was[name], now[name]) for name in NAMES
                                if was[name] != now[name]})
        self.assertEqual(sorted(said), ["minutes-to-add", "sysop-name"])
        # Done: nothing more to write, nothing to say.
        self.expect(run(["--dry-run", "--set-from", "-", board.dir],
                        input=batch), 0)

    def test_a_dry_run_takes_no_lock_beside_an_open_editor(self):
        pane = harness.Pane(config=EXAMPLE_VALUES)
        self.addCleanup(pane.close)
        pane.start_and_wait_form()
        before = snapshot(pane.cfg_path)
        self.expect(run(["--dry-run", "--set", "area-code=555",
                         pane.cfg_path]), 1,
                    ("area-code: '813' -> '555'\n" + BYTES_ONLY
                     + "\n").encode())
        # The real run is still refused once its wait is over.
        refused = run(["--set", "area-code=555", "--wait=0.2",
                       pane.cfg_path])
        self.assertEqual((refused.returncode, refused.stdout), (255, b""))
        self.assertTrue(refused.stderr.endswith(cause_line(
            "another editor holds the file", pane.cfg_path.encode())))
        self.assertEqual(snapshot(pane.cfg_path), before)
        pane.keys("F10")
        self.assertEqual(pane.exit_code(), 1)


class ShiftedFileTest(ScriptTest):
    # One stray comma: every later line is read as the setting after its
    # own, and line 12 is never read.
    SHIFTED = cfg_bytes(["Smith, John"] + EXAMPLE_VALUES[1:])
    # What the verifier reads today, as a save writes it, with the change.
    FORCED = cfg_bytes(["Smith", "Joh", "8", "Y", "Y", "Y", "10", "99 ",
                        "30", "2", "060", "3"])

    def test_refused_with_the_findings_unless_forced(self):
        board = self.board(self.SHIFTED)
        before = snapshot(board.path)
        checked = run(["--check", board.path]).stdout.decode().splitlines()
        for extra in ([], ["--dry-run"], ["--verbose"]):
            with self.subTest(extra=extra):
                result = run(["--set", "minutes-to-add=060", board.path]
                             + extra)
                self.assertEqual((result.returncode, result.stdout),
                                 (1, b""))
                *findings, last = result.stderr.decode().splitlines()
                self.assertEqual(last + "\n", NOTHING_WRITTEN
                                 % (board.path, REFUSED_SHIFT))
                # The check's own findings, those that shift lines.
                self.assertIn("%s:1: a comma outside quotes" % board.path,
                              findings[0])
                self.assertTrue(set(findings) <= set(checked), findings)
                self.assertEqual(snapshot(board.path), before)
        self.expect(run(["--set", "minutes-to-add=060", "--force",
                         board.path]), 0)
        self.assertEqual(board.read(), self.FORCED)
        # Its lines now read as they look: the next --set needs no force.
        self.expect(run(["--set", "minutes-to-add=061", board.path]), 0)


class WritersTest(ScriptTest):
    # Each writer a setting of its own; all of them must land.
    WRITES = [("area-code", "555"), ("allow-long-distance", "N"),
              ("send-welcome", "N"), ("send-sysop-message", "N"),
              ("days-to-expire", "45"), ("call-attempts", "7"),
              ("minutes-to-add", "060"), ("add-area-code-local-ld", "Y")]

    def test_writers_started_together_all_succeed(self):
        board = self.board(cfg_bytes(EXAMPLE_VALUES))
        writers = [subprocess.Popen(
            [os.path.abspath(harness.PROGRAM), "--set=%s=%s" % pair,
             board.path], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, env=environment())
            for pair in self.WRITES]
        outcomes = [(w.wait(timeout=20), w.stdout.read(), w.stderr.read())
                    for w in writers]
        for w in writers:
            w.stdout.close()
            w.stderr.close()
        self.assertEqual(outcomes, [(0, b"", b"")] * len(writers))
        expected = dict(zip(NAMES, EXAMPLE_VALUES))
        expected.update(self.WRITES)
        self.assertEqual(settings(board.path), expected)


class SeveralBoardsTest(ScriptTest):
    def test_each_line_after_its_path_and_the_worst_status(self):
        first = self.board(cfg_bytes(EXAMPLE_VALUES))
        missing = self.board()
        shifted = self.board(ShiftedFileTest.SHIFTED)
        paths = [first.path, missing.path, shifted.path]
        report = ((REPORT % ("File not found", LOAD_OPEN) + "\n").encode()
                  + cause_line("No such file or directory",
                               missing.path.encode()))
        shifted_values = ["Smith", "Joh", "8", "Y", "Y", "Y", "10", "99",
                          "30", "2", "3", "3"]
        printed = b"".join(
            ("%s:%s=%s\n" % (path, name, value)).encode()
            for path, values in ((first.path, EXAMPLE_VALUES),
                                 (shifted.path, shifted_values))
            for name, value in zip(NAMES, values))
        self.expect(run(["--print"] + paths), 255, printed, report)
        self.expect(run(["--get", "area-code", first.dir, missing.dir,
                         shifted.dir]), 255,
                    ("%s:813\n%s:Joh\n" % (first.path, shifted.path))
                    .encode(), report)
        # Without the missing one: the worst of 0 and 0.
        self.expect(run(["--get", "1", first.path, shifted.path]), 0,
                    ("%s:John Smith\n%s:Smith\n"
                     % (first.path, shifted.path)).encode())
        # --check's lines begin with their PATH already; the clean board
        # says nothing, the missing one is reported.
        checked = run(["--check"] + paths)
        self.assertEqual(checked.returncode, 255)
        alone = run(["--check", shifted.path])
        self.assertEqual(alone.returncode, 1)
        self.assertTrue(checked.stdout.endswith(alone.stdout))
        self.assertIn(b"File not found", checked.stdout + checked.stderr)
        self.assertNotIn(first.path.encode() + b":", checked.stdout)


class InitDirectoryTest(ScriptTest):
    def example(self):
        with open(harness.EXAMPLE, "rb") as f:
            return f.read()

    def test_init_makes_a_new_board_directory(self):
        parent = self.board()
        for name in ("new", "new-with-slash/", "new.cfg.d"):
            with self.subTest(name):
                path = os.path.join(parent.dir, name)
                self.expect(run(["--init", path], env=None,
                                cwd=parent.dir), 0)
                directory = path.rstrip("/")
                self.assertTrue(stat.S_ISDIR(os.stat(directory).st_mode))
                self.assertEqual(os.listdir(directory), ["CALLBACK.CFG"])
                with open(os.path.join(directory, "CALLBACK.CFG"),
                          "rb") as f:
                    self.assertEqual(f.read(), self.example())
                self.expect(run(["--check", directory]), 0)

    def test_the_umask_and_a_missing_parent(self):
        parent = self.board()
        board = os.path.join(parent.dir, "board")
        result = subprocess.run(
            ["sh", "-c", 'umask 027 && exec "$0" --init "$1"',
             os.path.abspath(harness.PROGRAM), board],
            capture_output=True, timeout=20, env=environment())
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(stat.S_IMODE(os.stat(board).st_mode), 0o750)
        self.assertEqual(
            stat.S_IMODE(os.stat(os.path.join(board, "CALLBACK.CFG"))
                         .st_mode), 0o640)
        orphan = os.path.join(parent.dir, "none", "board")
        self.expect(run(["--init", orphan]), 255, b"",
                    ("callback-config: cannot create the directory '%s': "
                     "No such file or directory\n" % orphan).encode())
        self.assertEqual(sorted(os.listdir(parent.dir)), ["board"])
        # A second --init finds the file there.
        self.expect(run(["--init", board]), 1, b"",
                    ("callback-config: '%s/CALLBACK.CFG' exists already; "
                     "--init never overwrites a file\n" % board).encode())


if __name__ == "__main__":
    harness.main()
