"""The settings from the command line: --print, --print --json, --get,
--set and --init, run as the real program with standard input and output
redirected and on a terminal of its own. What they write, where, with which
exit status; what lands on disk, and what a refusal leaves alone."""

import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import PaneTest, EXAMPLE_VALUES, cfg_bytes  # noqa: E402

NAMES = ["sysop-name", "area-code", "allow-long-distance", "send-welcome",
         "send-sysop-message", "new-user-level", "sysop-level",
         "days-to-expire", "upgraded-level", "call-attempts",
         "minutes-to-add", "add-area-code-local-ld"]
LATIN1_LOCALE = "en_US.ISO-8859-1"
NOBODY = 65534
REPORT = "%s in module FORM1    at address %s"
LOAD_OPEN = "0F3C:0047"
SAVE_OPEN = "0F3C:01E2"
SAVE_CREATE = "0F3C:01F0"
SAVE_RESERVE = "0F3C:020C"


def load_read(item):
    """The report's place for a failed read of item 1 to 12."""
    return "0F3C:%04X" % (0x0062 + 0x1C * (item - 1))

EXAMPLE_SHOWN = ["John Smith", "813", "Y", "Y", "Y", "10", "99", "30", "20",
                 "3", "30", "N"]

# Files as other tools leave them, each with what the form shows of it,
# glyph by glyph, less the blanks that pad it.
FIXTURES = [
    ("a quoted comma, quotes, control and high bytes, over-long values",
     [b'"Smith, John" ', b"81345", b"Yes", b"Y", b"n",
      b'say "hi" \\ back and more than thirty', b"a\x01\x1b[2J\x14\x7f",
      b"30", b"\x82\xb3\xe1\xff", b"3", b"12345", b"N"],
     ["Smith, John", "813", "Y", "Y", "n", 'say "hi" \\ back and more than',
      "a\u263a\u2190[2J\u00b6\u2302", "30", "\u00e9\u2502\u00df\u00a0",
      "3", "123", "N"]),
    # The verifier splits a bare comma: every later line shifts by one.
    ("a bare comma", [b"Smith, John", b"813", b"Y", b"Y", b"Y", b"10", b"99",
                      b"30", b"20", b"3", b"30", b"N"],
     ["Smith", "Joh", "8", "Y", "Y", "Y", "10", "99", "30", "2", "3", "3"]),
]


def raw_cfg(lines):
    return b"".join(line + b"\r\n" for line in lines)


def lacking(text, encoding):
    """The first character of text that a set has no character for, C1
    controls included (None where it has them all)."""
    for c in text:
        try:
            c.encode(encoding)
        except UnicodeEncodeError:
            return c
        if 0x7f <= ord(c) <= 0x9f:
            return c
    return None


def left_out(path, name, glyph, codeset):
    """The line that names a setting --print or --get leaves out."""
    return ("callback-config: '%s': %s is left out: the locale's character "
            "set '%s' has no U+%04X; --print --json shows every value\n"
            % (path, name, codeset, ord(glyph))).encode()


def printed(shown):
    return "".join("%s=%s\n" % pair for pair in zip(NAMES, shown))


def snapshot(path):
    """What a refusal must leave alone: the bytes, the inode and the times
    of the file, or of a link the link itself."""
    info = os.lstat(path)
    content = os.readlink(path) if stat.S_ISLNK(info.st_mode) else None
    if content is None:
        with open(path, "rb") as f:
            content = f.read()
    return (content, info.st_ino, info.st_mode, info.st_mtime_ns,
            info.st_ctime_ns)


def environment(extra=None):
    env = {"LANG": "C.UTF-8", "TERM": "xterm-256color",
           "PATH": os.environ.get("PATH", "/usr/bin:/bin")}
    env.update(extra or {})
    return env


def run(arguments, cwd, env=None, prefix=(), umask=None):
    """The program with no terminal at all: standard input /dev/null,
    standard output and error to pipes, in a session of its own."""
    return subprocess.run(
        ["setsid", "-w"] + list(prefix) + [os.path.abspath(harness.PROGRAM)]
        + arguments, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
        timeout=10, env=environment(env),
        preexec_fn=None if umask is None else lambda: os.umask(umask))


def unprivileged():
    """The command prefix that runs as an unprivileged user: nobody when
    the tests run as root, nothing when they do not."""
    if os.geteuid() != 0:
        return []
    return [harness.tool("setpriv", "util-linux"), "--reuid=%d" % NOBODY,
            "--regid=%d" % NOBODY, "--clear-groups"]


class Board:
    """A scratch board directory holding CALLBACK.CFG, or nothing."""

    def __init__(self, data=None):
        self.dir = tempfile.mkdtemp(prefix="cbcfg-settings-")
        self.path = os.path.join(self.dir, "CALLBACK.CFG")
        if data is not None:
            with open(self.path, "wb") as f:
                f.write(data)

    def read(self):
        with open(self.path, "rb") as f:
            return f.read()

    def hand_to_nobody(self):
        """Only the file's own mode bits refuse nobody anything."""
        if os.geteuid() == 0:
            os.chown(self.dir, NOBODY, NOBODY)
            if os.path.exists(self.path):
                os.chown(self.path, NOBODY, NOBODY)

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class SettingsTest(unittest.TestCase):
    def board(self, data=None):
        board = Board(data)
        self.addCleanup(board.close)
        return board

    def expect(self, result, status, stdout=b"", stderr=b""):
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (status, stdout, stderr))


class PrintTest(SettingsTest):
    @classmethod
    def setUpClass(cls):
        cls.locales = harness.make_locales(
            cls, {LATIN1_LOCALE: ("ISO-8859-1", "en_US")})

    def test_print_and_get_show_what_the_form_shows_in_each_set(self):
        # A value the set cannot show is left out, named on standard error,
        # never written as a '?' that would read back as one.
        latin1 = {"LOCPATH": self.locales, "LANG": LATIN1_LOCALE}
        for what, lines, shown in FIXTURES:
            board = self.board(raw_cfg(lines))
            before = snapshot(board.path)
            for locale, env, encoding, codeset in (
                    ("UTF-8", {}, "utf-8", "UTF-8"),
                    ("ISO-8859-1", latin1, "latin-1", "ISO-8859-1"),
                    ("C", {"LANG": "C"}, "ascii", "ANSI_X3.4-1968")):
                with self.subTest(what, locale=locale):
                    missing = [lacking(value, encoding) for value in shown]
                    out = "".join("%s=%s\n" % (name, value) for name, value,
                                  glyph in zip(NAMES, shown, missing)
                                  if glyph is None).encode(encoding)
                    err = b"".join(left_out(board.path, name, glyph, codeset)
                                   for name, glyph in zip(NAMES, missing)
                                   if glyph is not None)
                    self.expect(run(["--print", board.dir], "/", env),
                                1 if err else 0, out, err)
                    for n, name in enumerate(NAMES):
                        glyph = missing[n]
                        for spelt in (name, name.upper(), str(n + 1)):
                            self.expect(
                                run(["--get", spelt, board.path], "/", env),
                                *((1, b"", left_out(board.path, name, glyph,
                                                    codeset))
                                  if glyph else
                                  (0, (shown[n] + "\n").encode(encoding))))
            self.assertEqual(snapshot(board.path), before)

    def test_json_is_ascii_with_the_names_and_glyphs(self):
        for what, lines, shown in FIXTURES:
            with self.subTest(what):
                board = self.board(raw_cfg(lines))
                result = run(["--print", "--json"], board.dir)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                text = result.stdout.decode("ascii")
                pairs = json.loads(text, object_pairs_hook=list)
                self.assertEqual(pairs, list(zip(NAMES, shown)))

    def test_a_file_that_does_not_load_gets_the_report_on_stderr(self):
        # Standard output carries data only: a script's $(...) or jq gets
        # nothing, and the report and its cause go with the diagnostics.
        cases = [
            ("missing", None, "File not found", LOAD_OPEN,
             "No such file or directory"),
            ("eleven lines", cfg_bytes(EXAMPLE_VALUES[:11]),
             "Input past end of file", load_read(12),
             "the file holds 11 lines; it needs 12"),
        ]
        for what, data, text, address, cause in cases:
            board = self.board(data)
            for arguments in (["--print"], ["--print", "--json"],
                              ["--get", "area-code"]):
                with self.subTest(what, arguments=arguments):
                    self.expect(run(arguments + [board.dir], "/"), 255, b"",
                                (REPORT % (text, address) + "\n").encode()
                                + harness.cause_line(
                                    cause, board.path.encode()))

    def test_an_unknown_name_reads_nothing(self):
        # No file: a name looked up only after the load would report it.
        board = self.board()
        for name, offered in (
                ("nosuch", "--help lists the names"),
                ("0", "--help lists the names"),
                ("13", "--help lists the names"),
                ("aera-code", "did you mean area-code?"),
                ("sysop", "did you mean sysop-name, send-sysop-message or "
                          "sysop-level?"),
                ("x\x1b[2J", "--help lists the names")):
            with self.subTest(name=name):
                self.expect(
                    run(["--get", name, board.dir], "/"), 2, b"",
                    b"callback-config: no setting is called '%s'; %s\n"
                    % (name.replace("\x1b", "\\x1B").encode(),
                       offered.encode()))

    def test_a_failed_write_of_the_output_is_an_error(self):
        board = self.board(cfg_bytes(EXAMPLE_VALUES))
        for arguments in (["--print"], ["--print", "--json"],
                          ["--get", "1"]):
            with self.subTest(arguments=arguments), \
                    open("/dev/full", "wb") as full:
                result = subprocess.run(
                    [os.path.abspath(harness.PROGRAM)] + arguments
                    + [board.dir], stdout=full, stderr=subprocess.PIPE,
                    stdin=subprocess.DEVNULL, timeout=10, env=environment())
                self.assertEqual(result.returncode, 255)
                self.assertEqual(result.stderr,
                                 b"callback-config: write error: "
                                 b"No space left on device\n")

    def test_a_file_nobody_may_write_is_printed(self):
        board = self.board(cfg_bytes(EXAMPLE_VALUES))
        os.chmod(board.path, 0o444)
        board.hand_to_nobody()
        self.expect(run(["--print", board.dir], "/",
                        prefix=unprivileged()), 0,
                    printed(EXAMPLE_SHOWN).encode())

    def test_the_help_lists_the_names_in_file_order(self):
        result = run(["--help"], "/")
        listed = [line.split()[:2] for line in
                  result.stdout.decode().split("\n\n")[2].splitlines()[2:]]
        self.assertEqual(listed,
                         [[str(n + 1), name] for n, name in enumerate(NAMES)])


# What the form and --set are both given: a name with a comma (written
# quoted) and a letter outside ASCII, digits, a folded answer, an emptied
# field; the other fields keep their loaded values, blanks included.
LOADED = ["Ann", "81", "Y", "Y", "Y", "10", "99", "30", "20", "3", "30", "N"]
ASSIGNED = [("sysop-name", "Zo\u00eb, Jr"), ("area-code", "555"),
            ("allow-long-distance", "n"), ("new-user-level", ""),
            ("call-attempts", "7"), ("minutes-to-add", "5")]


def assignments():
    return ["--set=%s=%s" % pair for pair in ASSIGNED]


class SetTest(SettingsTest):
    def test_set_writes_what_the_form_writes_with_the_same_values_typed(self):
        pane = harness.Pane(config=LOADED)
        self.addCleanup(pane.close)
        pane.start_and_wait_form()
        field = 1
        for name, value in ASSIGNED:
            while field < NAMES.index(name) + 1:
                pane.keys("Tab")
                field += 1
            if value:
                pane.type(value)
            else:
                pane.keys("BSpace")
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)
        by_the_form = pane.read_config()

        board = self.board(cfg_bytes(LOADED))
        inode = os.stat(board.path).st_ino
        self.expect(run(assignments() + [board.dir], "/"), 0)
        self.assertEqual(board.read(), by_the_form)
        # A file of one link, the process's own: replaced whole.
        self.assertNotEqual(os.stat(board.path).st_ino, inode, "in place")
        self.assertEqual(by_the_form, cfg_bytes(
            ['"Zo\x89, Jr"', "555", "N", "Y", "Y", "", "99", "30 ", "20",
             "7", "5", "N"]))

    def test_names_in_any_case_and_line_numbers(self):
        board = self.board(cfg_bytes(EXAMPLE_VALUES))
        self.expect(run(["--set", "SYSOP-Name=Bob", "--set", "12=y",
                         board.path], "/"), 0)
        self.assertEqual(board.read(), cfg_bytes(
            ["Bob", "813", "Y", "Y", "Y", "10", "99", "30 ", "20", "3",
             "30 ", "Y"]))

    def test_each_refusal_leaves_the_file_alone(self):
        long_name = "x" * 31
        cases = [
            ("an unknown name", ["nosuch=1"],
             "no setting is called 'nosuch'; --help lists the names"),
            ("a name near one", ["minutes=1"],
             "no setting is called 'minutes'; did you mean "
             "minutes-to-add?"),
            ("no value", ["area-code"],
             "--set takes NAME=VALUE, not 'area-code'"),
            ("a letter in a digits field", ["area-code=8a1"],
             "area-code takes digits only: '8a1'"),
            ("a word in a yes/no field", ["3=yes"],
             "allow-long-distance takes Y or N (or y or n): 'yes'"),
            ("a control byte in a free-text field", ["1=Bo\x02b"],
             "sysop-name takes only printable characters of code page 437: "
             "'Bo\\x02b'"),
            ("a character code page 437 lacks", ["1=5 \u20ac"],
             "sysop-name takes only printable characters of code page 437: "
             "'5 \u20ac'"),
            ("too long for the field", ["sysop-name=" + long_name],
             "sysop-name takes at most 30 characters: '%s'" % long_name),
            ("too many digits", ["days-to-expire=1234"],
             "days-to-expire takes at most 3 digits: '1234'"),
            ("an emptied digits field", ["days-to-expire="],
             "days-to-expire takes at least one digit: ''"),
            ("one setting twice", ["2=555", "area-code=556"],
             "area-code is given twice, first by --set"),
            ("a good value, then a bad one", ["1=Bob", "area-code=8a1"],
             "area-code takes digits only: '8a1'"),
        ]
        board = self.board(cfg_bytes(EXAMPLE_VALUES))
        before = snapshot(board.path)
        for what, given, line in cases:
            arguments = [a for g in given for a in ("--set", g)]
            with self.subTest(what):
                # The file, the setting and the rule.
                self.expect(run(arguments + [board.dir], "/"), 2, b"",
                            ("callback-config: nothing written to '%s': %s\n"
                             % (board.path, line)).encode())
                self.assertEqual(snapshot(board.path), before)
                # Checked before any file is looked at: a missing one is
                # never reported.
                missing = board.dir + "/none"
                self.expect(run(arguments + [missing], "/"), 2,
                            b"", ("callback-config: nothing written to '%s': "
                                  "%s\n" % (missing, line)).encode())

    def test_beside_a_running_editor_set_is_refused_and_print_reads(self):
        pane = harness.Pane(config=EXAMPLE_VALUES)
        self.addCleanup(pane.close)
        pane.start_and_wait_form()
        before = snapshot(pane.cfg_path)
        result = run(["--set", "area-code=555", pane.cfg_path], "/")
        self.assertEqual(result.returncode, 255)
        self.assertIn(("'%s'" % pane.cfg_path).encode(), result.stderr)
        self.assertEqual(snapshot(pane.cfg_path), before)
        # Reading takes no lock.
        self.expect(run(["--print", pane.cfg_path], "/"), 0,
                    printed(EXAMPLE_SHOWN).encode())
        pane.keys("F10")
        self.assertEqual(pane.exit_code(), 1)

    def test_a_file_the_user_may_not_write_is_refused_with_the_report(self):
        board = self.board(cfg_bytes(EXAMPLE_VALUES))
        os.chmod(board.path, 0o444)
        board.hand_to_nobody()
        before = snapshot(board.path)
        cause = "you may read the file but not write it"
        self.expect(run(["--set", "area-code=555", board.dir], "/",
                        prefix=unprivileged()), 255, b"",
                    (REPORT % ("Path/File access error", SAVE_OPEN)
                     + "\n").encode()
                    + harness.cause_line(cause + "; --view shows it read only",
                                         board.path.encode()))
        self.assertEqual(snapshot(board.path), before)

    def test_a_missing_file_is_reported_and_not_made(self):
        board = self.board()
        self.expect(run(["--set", "area-code=555", board.dir], "/"), 255,
                    b"", (REPORT % ("File not found", LOAD_OPEN)
                          + "\n").encode() + harness.cause_line(
                        "No such file or directory", board.path.encode()))
        self.assertFalse(os.path.lexists(board.path))


class InitTest(SettingsTest):
    def example(self):
        with open(harness.EXAMPLE, "rb") as f:
            return f.read()

    def test_init_makes_the_example_file_that_loads_as_it_and_checks_clean(
            self):
        for where in ("the directory", "a file named", "no PATH"):
            with self.subTest(where):
                board = self.board()
                arguments, path = {
                    "the directory": ([board.dir], board.path),
                    "a file named": ([board.dir + "/NEW.CFG"],
                                     board.dir + "/NEW.CFG"),
                    "no PATH": ([], board.path)}[where]
                self.expect(run(["--init"] + arguments, board.dir,
                                umask=0o027), 0)
                self.assertEqual(sorted(os.listdir(board.dir)),
                                 [os.path.basename(path)])
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), self.example())
                self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o640)
                self.expect(run(["--print", path], "/"), 0,
                            printed(EXAMPLE_SHOWN).encode())
                # Nothing in it that the verifier would read otherwise.
                self.expect(run(["--check", path], "/"), 0)

    def test_init_writes_over_nothing_and_through_no_link(self):
        def a_file(board):
            with open(board.path, "wb") as f:
                f.write(b"mine\r\n")
            return "exists already; --init never overwrites a file"

        def a_dangling_link(board):
            os.symlink("elsewhere.cfg", board.path)
            return "is a symbolic link; --init never writes through one"

        def a_link_to_a_file(board):
            with open(os.path.join(board.dir, "real.cfg"), "wb") as f:
                f.write(b"mine\r\n")
            os.symlink("real.cfg", board.path)
            return "is a symbolic link; --init never writes through one"

        for prepare in (a_file, a_dangling_link, a_link_to_a_file):
            with self.subTest(prepare.__name__):
                board = self.board()
                why = prepare(board)
                before = sorted((name, snapshot(os.path.join(board.dir, name)))
                                for name in os.listdir(board.dir))
                self.expect(run(["--init", board.dir], "/"), 1, b"",
                            ("callback-config: '%s' %s\n"
                             % (board.path, why)).encode())
                self.assertEqual(
                    sorted((name, snapshot(os.path.join(board.dir, name)))
                           for name in os.listdir(board.dir)), before)

    def test_a_file_that_cannot_be_made_is_reported_and_not_left(self):
        # Reported as the save's create of a missing file is.
        board = self.board()
        missing = os.path.join(board.dir, "no-such-dir", "CALLBACK.CFG")
        self.expect(run(["--init", missing], "/"), 255, b"",
                    (REPORT % ("Too many files", SAVE_CREATE) + "\n"
                     "callback-config: '%s': No such file or directory\n"
                     % missing).encode())
        os.chmod(board.dir, 0o555)
        board.hand_to_nobody()
        self.expect(run(["--init", board.dir], "/", prefix=unprivileged()),
                    255, b"", (REPORT % ("Path/File access error",
                                         SAVE_CREATE) + "\n"
                               "callback-config: '%s': you may not create a "
                               "file in its directory\n"
                               % board.path).encode())
        self.assertEqual(os.listdir(board.dir), [])

    def test_a_full_disk_leaves_no_file(self):
        board = self.board()
        # A tiny tmpfs in a private mount namespace, filled to the last
        # block; the directory listing is copied out before it goes.
        script = (harness.small_disk("16k") + ' "$1" || exit 90; '
                  'dd if=/dev/zero of="$1/fill" bs=4096 2>/dev/null; '
                  '"$2" --init "$1"; rc=$?; ls -A "$1" > "$3"; exit $rc')
        disk = os.path.join(board.dir, "disk")
        os.mkdir(disk)
        listing = os.path.join(board.dir, "listing")
        result = subprocess.run(
            ["unshare", "-m", "--propagation", "unchanged", "sh", "-c",
             script, "sh", disk,
             os.path.abspath(harness.PROGRAM), listing],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=10,
            env=environment())
        if result.returncode == 90 or not os.path.exists(listing):
            self.fail("cannot mount a tmpfs in a private mount namespace "
                      "(unshare -m, as root), which the test needs for a "
                      "full disk: " + result.stderr.decode().strip())
        self.assertEqual((result.returncode, result.stdout.decode(),
                          result.stderr.decode()), (
            255, "", REPORT % ("Disk full", SAVE_RESERVE) + "\n"
            "callback-config: '%s/CALLBACK.CFG': No space left on device\n"
            % disk))
        with open(listing) as f:
            self.assertEqual(f.read(), "fill\n")


class OnATerminalTest(PaneTest):
    """Each command in a terminal of its own: the pane shows what it wrote
    and nothing else, and a failed load prompts for a key as the form's
    report does."""

    def run_in_pane(self, arguments, config=EXAMPLE_VALUES):
        pane = self.pane(config=config)
        self.current = pane
        pane.start(shell_line='"$P" ' + " ".join(
            harness.shlex_quote(a) for a in arguments))
        return pane

    def shown(self, pane):
        return [line.rstrip(" ") for line in pane.lines() if line.strip(" ")]

    def test_print_get_and_json(self):
        lines, shown = FIXTURES[0][1:]
        for arguments, expected in (
                (["--print"], printed(shown).splitlines()),
                (["--get", "sysop-level"], [shown[6]]),
                (["--print", "--json"], None)):
            with self.subTest(arguments=arguments):
                pane = self.run_in_pane(arguments, config=raw_cfg(lines))
                self.assertEqual(pane.exit_code(), 0)
                if expected is None:
                    self.assertEqual(
                        json.loads("".join(self.shown(pane))),
                        dict(zip(NAMES, shown)))
                else:
                    self.assertEqual(self.shown(pane), expected)

    def test_set_and_init(self):
        pane = self.run_in_pane(assignments())
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(self.shown(pane), [])
        self.assertEqual(pane.read_config(), cfg_bytes(
            ['"Zo\x89, Jr"', "555", "N", "Y", "Y", "", "99", "30 ", "20",
             "7", "5", "N"]))
        pane = self.run_in_pane(["--init", "NEW.CFG"])
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(self.shown(pane), [])
        with open(os.path.join(pane.work, "NEW.CFG"), "rb") as f:
            self.assertEqual(f.read(), cfg_bytes(EXAMPLE_VALUES))

    def test_a_failed_load_is_reported_without_a_key_prompt(self):
        # Unlike the form's report, a script's: nothing waits for a key.
        for arguments in (["--print"], ["--get", "1"],
                          ["--set", "area-code=555"]):
            with self.subTest(arguments=arguments):
                pane = self.run_in_pane(arguments, config=b"")
                self.assertEqual(pane.exit_code(), 255)
                self.assertEqual(self.shown(pane), [
                    REPORT % ("Input past end of file", load_read(1)),
                    "callback-config: 'CALLBACK.CFG': the file holds no "
                    "lines; it needs 12"])
                self.assertEqual(pane.read_config(), b"")


if __name__ == "__main__":
    harness.main()
