"""--check end to end: it lists, one PATH:LINE: message a line on standard
output, what the load (and the verifier, which reads the file the same way)
would take otherwise than the file seems to say, and exits 0 when there is
nothing to say and 1 when it said something; a file that does not load gets
its findings listed all the same, the form's report line and its cause on
standard error, and exit 255. It takes no lock, writes nothing and needs no
terminal: run with its streams redirected, and on a terminal of its own.
What a message quotes of the file is shown as the verifier shows it, in the
locale's character set."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import (  # noqa: E402
    EXAMPLE_VALUES, PaneTest, cause_line, cfg_bytes)

CLEAN = cfg_bytes(EXAMPLE_VALUES)
LATIN1_LOCALE = "en_US.ISO-8859-1"
REPORT = b"\r\n%s in module FORM1    at address %s\r\n"


def with_lines(replacements):
    """The example file with line n (1 on) replaced by raw bytes, its line
    end included, for each n: raw of replacements."""
    lines = [v.encode() + b"\r\n" for v in EXAMPLE_VALUES]
    for n, raw in replacements.items():
        lines[n - 1] = raw
    return b"".join(lines)


# what, the file, exit status, what follows "CALLBACK.CFG:" on each line
LISTINGS = [
    ("a clean file", CLEAN, 0, []),
    ("a comma in the name", with_lines({1: b"Smith, John\r\n"}), 1,
     [b"1: a comma outside quotes ends sysop-name: the rest of the line is "
      b"read as area-code and the settings after it shift",
      b"12: text past the twelfth setting: nothing from here on is read"]),
    ("one of each kind of value, in line order",
     with_lines({2: b" 8a1\r\n", 3: b"Yes\r\n", 4: b"y\r\n", 12: b"N\n"}),
     1,
     [b"2: area-code begins with blanks that the load drops: it is read as "
      b"'8a1'",
      b"2: area-code is read as '8a1', which is not digits",
      b"3: allow-long-distance holds 3 characters where 1 fits: it is read "
      b"as 'Y'",
      b"4: send-welcome is read as 'y', which is neither Y nor N",
      b"12: ends in LF alone: the file needs CR LF line ends"]),
    ("a quote that closes a line later",
     with_lines({6: b'"10\r\n20"\r\n'}), 1,
     [b"6: opens a quote in new-user-level that closes only on line 7: the "
      b"lines between are read as part of its value"]),
    ("control bytes in a value",
     with_lines({1: b"\x1b[2J" + b"x" * 40 + b"\r\n"}), 1,
     [b"1: sysop-name holds 44 characters where 30 fit: it is read as "
      b"'\\x1B[2J" + b"x" * 26 + b"'"]),
    ("an end-of-file byte with more after it", CLEAN + b"\x1ajunk\r\n", 1,
     [b"13: holds an end-of-file byte (0x1A): nothing after it is read"]),
    ("an end-of-file byte in the last line, text after it",
     with_lines({12: b"N\x1ajunk\r\n"}), 1,
     [b"12: holds an end-of-file byte (0x1A): nothing after it is read"]),
    ("a name saved in UTF-8", with_lines({1: "Zoë\r\n".encode()}), 1,
     ["1: sysop-name holds 'Zoë' in UTF-8, which the verifier shows as "
      "'Zo├½'".encode()]),
    ("a byte-order mark", b"\xef\xbb\xbf" + CLEAN, 1,
     ["1: the file begins with a UTF-8 byte-order mark (EF BB BF), which "
      "the verifier reads as the start of sysop-name: "
      "'∩╗┐John Smith'".encode()]),
    ("a NUL that hides a quote", with_lines({6: b'\0"2"0\r\n'}), 1,
     [b"6: new-user-level begins with a NUL byte (0x00), which hides its "
      b"opening quote from the load: it is read as '2'"]),
]

# what, the file (None: there is none), what follows "CALLBACK.CFG:" on
# each line of the listing, report, address, cause
FAILURES = [
    ("no file", None, [], b"File not found", b"0F3C:0047",
     "No such file or directory"),
    ("eleven lines", cfg_bytes(EXAMPLE_VALUES[:11]), [],
     b"Input past end of file", b"0F3C:0196",
     "the file holds 11 lines; it needs 12"),
    ("a quote that never closes", with_lines({1: b'"John\r\n'}),
     [b"1: opens a quote in sysop-name that never closes: the rest of the "
      b"file is read as its value",
      b"1: sysop-name holds 46 characters where 30 fit: it is read as "
      b"'John\\x0D\\x0A813\\x0D\\x0AY\\x0D\\x0AY\\x0D\\x0AY\\x0D\\x0A10"
      b"\\x0D\\x0A99\\x0D\\x0A30'"],
     b"Input past end of file", b"0F3C:007E",
     "line 1 opens a quote in sysop-name that never closes: the rest of the "
     "file is read as its value"),
    ("LF line ends", b"".join(v.encode() + b"\n" for v in EXAMPLE_VALUES),
     [b"%d: ends in LF alone: the file needs CR LF line ends" % n
      for n in range(1, 13)],
     b"Input past end of file", b"0F3C:007E",
     "line 1 ends in LF alone: the file needs CR LF line ends"),
]


def listing(lines, path=b"CALLBACK.CFG"):
    return b"".join(path + b":" + line + b"\n" for line in lines)


def check(cwd, *arguments, env=None):
    """--check with no terminal: standard input from /dev/null, standard
    output and error to pipes, in a session without a controlling
    terminal; in C.UTF-8 unless env says otherwise."""
    return subprocess.run(
        ["setsid", "-w", os.path.abspath(harness.PROGRAM), "--check"]
        + list(arguments), cwd=cwd, stdin=subprocess.DEVNULL,
        capture_output=True, timeout=10,
        env=dict(os.environ, **dict({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8"},
                                    **(env or {}))))


def state(path):
    """What --check must leave as it is: the bytes and the times."""
    info = os.stat(path)
    with open(path, "rb") as f:
        return f.read(), info.st_mtime_ns, info.st_ctime_ns


class RedirectedTest(PaneTest):
    @classmethod
    def setUpClass(cls):
        cls.locales = harness.make_locales(
            cls, {LATIN1_LOCALE: ("ISO-8859-1", "en_US")})

    def board(self, data):
        pane = self.pane(config=[])
        if data is None:
            os.remove(pane.cfg_path)
        else:
            pane.write_config(data)
        return pane

    def test_each_finding_and_a_clean_file(self):
        for what, data, status, lines in LISTINGS:
            with self.subTest(what):
                pane = self.board(data)
                before = state(pane.cfg_path)
                result = check(pane.work)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr),
                                 (status, listing(lines), b""))
                self.assertEqual(state(pane.cfg_path), before)

    def test_a_file_that_does_not_load(self):
        for what, data, lines, report, address, cause in FAILURES:
            with self.subTest(what):
                pane = self.board(data)
                result = check(pane.work)
                self.assertEqual((result.returncode, result.stdout,
                                  result.stderr),
                                 (255, listing(lines),
                                  REPORT % (report, address)
                                  + cause_line(cause)))

    def test_what_the_verifier_shows_in_each_locales_set(self):
        pane = self.board(with_lines({1: "Zoë\r\n".encode()}))
        finding = "1: sysop-name holds '%s' in UTF-8, which the verifier " \
            "shows as '%s'"
        for locale, env, saved, shown in [
                ("ISO-8859-1", {"LOCPATH": self.locales,
                                "LC_ALL": LATIN1_LOCALE},
                 "Zoë".encode("latin-1"), "Zo\\u251C½".encode("latin-1")),
                ("C", {"LC_ALL": "C"}, b"Zo\\u00EB", b"Zo\\u251C\\u00BD")]:
            with self.subTest(locale):
                result = check(pane.work, env=env)
                self.assertEqual(
                    (result.returncode, result.stdout, result.stderr),
                    (1, listing([finding.encode() % (saved, shown)]), b""))

    def test_path_names_the_board_or_the_file_and_is_spelt_out(self):
        pane = self.board(with_lines({3: b"Yes\r\n"}))
        finding = b"3: allow-long-distance holds 3 characters where 1 fits: " \
            b"it is read as 'Y'"
        for argument, shown in [("board", b"board/CALLBACK.CFG"),
                                ("board/", b"board/CALLBACK.CFG"),
                                ("board/CALLBACK.CFG", b"board/CALLBACK.CFG")]:
            with self.subTest(argument):
                result = check(pane.dir, argument)
                self.assertEqual((result.returncode, result.stdout),
                                 (1, listing([finding], shown)))
        hostile = os.path.join(pane.dir, "b\x1b]0;owned\x07")
        os.rename(pane.work, hostile)
        result = check(pane.dir, os.path.basename(hostile))
        self.assertEqual(result.stdout, listing(
            [finding], b"b\\x1B]0;owned\\x07/CALLBACK.CFG"))

    def test_beside_an_editor_and_on_a_file_no_one_may_write(self):
        editor = self.pane(config=with_lines({4: b"y\r\n"}))
        editor.start_and_wait_form()
        os.chmod(editor.cfg_path, 0o444)
        before = state(editor.cfg_path)
        result = check(editor.work)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (1, listing([b"4: send-welcome is read as 'y', "
                                      b"which is neither Y nor N"]), b""))
        self.assertEqual(state(editor.cfg_path), before)
        self.assertTrue(editor.running())


class OnATerminalTest(PaneTest):
    def run_on_pane(self, data):
        pane = self.pane(config=[], columns=160)
        pane.write_config(data)
        stderr = os.path.join(pane.dir, "stderr")
        pane.start(shell_line='"$P" --check', stderr_to=stderr)
        return pane, stderr

    def test_the_listing_and_its_exit_status(self):
        for what, data, status, lines in LISTINGS[:3]:
            with self.subTest(what):
                pane, stderr = self.run_on_pane(data)
                self.assertEqual(pane.exit_code(), status)
                shown = [line.rstrip() for line in pane.lines()]
                expected = listing(lines).decode().splitlines()
                self.assertEqual(shown[:len(expected) + 1], expected + [""])
                with open(stderr, "rb") as f:
                    self.assertEqual(f.read(), b"")

    def test_a_file_that_does_not_load_lists_and_waits_for_no_key(self):
        _, data, lines, report, address, cause = FAILURES[2]
        pane, stderr = self.run_on_pane(data)
        self.assertEqual(pane.exit_code(), 255)
        shown = [line.rstrip() for line in pane.lines()]
        expected = listing(lines).decode().splitlines()
        self.assertEqual(shown[:len(expected) + 1], expected + [""])
        self.assertNotIn("Press any key", pane.text())
        with open(stderr, "rb") as f:
            self.assertEqual(f.read(),
                             REPORT % (report, address) + cause_line(cause))


if __name__ == "__main__":
    harness.main()
