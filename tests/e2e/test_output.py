"""What the program draws where terminals differ: a terminal that cannot
place the cursor, one without colour, and character sets other than
UTF-8."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import (PaneTest, EXAMPLE_VALUES, FIELD_COLUMN,  # noqa: E402
                     FIELD_ROWS, cfg_bytes)

LATIN1_LOCALE = "en_US.ISO-8859-1"


class RefusalTest(unittest.TestCase):
    def test_a_terminal_without_cursor_addressing_is_refused(self):
        # dumb has no cup at all; glasstty is a found entry without it.
        for term in ("dumb", "glasstty"):
            with self.subTest(term=term), \
                    tempfile.TemporaryDirectory() as board:
                path = os.path.join(board, "CALLBACK.CFG")
                with open(path, "wb") as f:
                    f.write(cfg_bytes(EXAMPLE_VALUES))
                before = os.stat(path)
                run = subprocess.run(
                    [harness.PROGRAM], cwd=board, capture_output=True,
                    stdin=subprocess.DEVNULL, timeout=10,
                    env=dict(os.environ, TERM=term, LANG="C.UTF-8"))
                self.assertEqual(run.returncode, 255)
                self.assertEqual(run.stdout, b"")
                self.assertEqual(
                    run.stderr.decode(),
                    "callback-config: the terminal '%s' cannot show the "
                    "form, which needs cursor addressing; --ask asks the "
                    "same questions line by line\n" % term)
                after = os.stat(path)
                self.assertEqual((after.st_mtime_ns, after.st_atime_ns),
                                 (before.st_mtime_ns, before.st_atime_ns))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), cfg_bytes(EXAMPLE_VALUES))


    def test_the_refusal_spells_out_control_bytes_in_term(self):
        # An entry without cup, found under a name that would retitle the
        # window and clear the screen if it were written raw.
        term = "\x1b]0;owned\x07\x1b[2J"
        with tempfile.TemporaryDirectory() as board:
            entries = os.path.join(board, "terminfo", term[0])
            os.makedirs(entries)
            shutil.copy(need_entry("glasstty"), os.path.join(entries, term))
            with open(os.path.join(board, "CALLBACK.CFG"), "wb") as f:
                f.write(cfg_bytes(EXAMPLE_VALUES))
            run = subprocess.run(
                [harness.PROGRAM], cwd=board, capture_output=True,
                stdin=subprocess.DEVNULL, timeout=10,
                env=dict(os.environ, TERM=term, LANG="C.UTF-8",
                         TERMINFO=os.path.join(board, "terminfo")))
        self.assertEqual(run.returncode, 255)
        self.assertEqual(
            run.stderr,
            b"callback-config: the terminal '\\x1B]0;owned\\x07\\x1B[2J' "
            b"cannot show the form, which needs cursor addressing; --ask "
            b"asks the same questions line by line\n")


def need_entry(name):
    """The compiled terminfo entry of that name, from ncurses-base or
    ncurses-term."""
    for directory in ("/usr/share/terminfo", "/lib/terminfo"):
        path = os.path.join(directory, name[0], name)
        if os.path.exists(path):
            return path
    raise AssertionError("the terminfo entry %s is missing: apt-get install "
                         "ncurses-term" % name)


SGR = re.compile(r"\x1b\[([0-9;]*)m")


class NoColourTest(PaneTest):
    def check_no_colour(self, env):
        pane = self.pane()
        pane.start_and_wait_form(env=env)
        pane.settle()
        rows = pane.tmux("capture-pane", "-p", "-e", "-t", "0").stdout \
            .split("\n")
        for number, row in enumerate(rows):
            for parameters in SGR.findall(row):
                for parameter in parameters.split(";"):
                    # tmux writes its resets with the default colours.
                    self.assertIn(parameter, ("", "0", "1", "4", "7", "22",
                                              "24", "27", "39", "49"),
                                  "row %d: %r" % (number, row))
        # The distinctions the colours made: the title in bold reverse
        # video, a field's text underlined, the selection in reverse video,
        # the labels plain.
        cells = harness.parse_capture("\n".join(rows).rstrip("\n"), 80)
        self.assertIn("\x1b[", rows[0])
        title = rows[0][:rows[0].index("Q")]
        self.assertRegex(title, r"\x1b\[[0-9;]*1[;m]")
        self.assertRegex(title, r"\x1b\[[0-9;]*7[;m]")
        text2 = rows[FIELD_ROWS[1]]
        self.assertRegex(text2[:text2.index("813")], r"\x1b\[[0-9;]*4[;m]")
        self.assertTrue(all(c.fg is None and c.bg is None
                            for row in cells for c in row))
        label = rows[FIELD_ROWS[1]]
        self.assertNotRegex(label[:label.index("Your")],
                            r"\x1b\[[0-9;]*[147][;m]")
        self.assertEqual(self.save(pane), cfg_bytes(
            EXAMPLE_VALUES[:7] + ["30 "] + EXAMPLE_VALUES[8:10] + ["30 ", "N"]))

    def save(self, pane):
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)
        return pane.read_config()

    def test_no_color_draws_no_colour(self):
        self.check_no_colour({"NO_COLOR": "1"})

    def test_a_terminal_of_two_colours_gets_none(self):
        self.check_no_colour({"TERM": "vt100"})


# Every byte from 0x80 on, over the wide fields and three short ones.
HIGH = [chr(b) for b in range(0x80, 0xFF)]
VALUES = list(EXAMPLE_VALUES)
FIELDS = {1: HIGH[0:30], 6: HIGH[30:60], 7: HIGH[60:90], 9: HIGH[90:120],
          2: HIGH[120:123], 8: HIGH[123:126], 11: HIGH[126:]}
for field, chars in FIELDS.items():
    VALUES[field - 1] = "".join(chars)


def shown_in_latin1(char):
    """What an ISO-8859-1 terminal shows for a code page 437 byte: its
    glyph where Latin-1 has it, else '?'."""
    glyph = char.encode("latin-1").decode("cp437")
    try:
        code = glyph.encode("latin-1")[0]
    except UnicodeEncodeError:
        return "?"
    return glyph if code >= 0xA0 else "?"


class CharsetTest(PaneTest):
    @classmethod
    def setUpClass(cls):
        # A real ISO-8859-1 locale, made in a scratch directory.
        cls.luit = harness.tool("luit", "x11-utils")
        cls.locales = harness.make_locales(
            cls, {LATIN1_LOCALE: ("ISO-8859-1", "en_US")})
        # luit slowed, as a busy machine may slow it (slow_tcsetattr.cpp).
        built = tempfile.mkdtemp(prefix="cbcfg-slow-")
        cls.addClassCleanup(shutil.rmtree, built, ignore_errors=True)
        cls.slow_luit = os.path.join(built, "slow_tcsetattr.so")
        subprocess.run([harness.tool("g++", "g++"), "-shared", "-fPIC",
                        "-o", cls.slow_luit,
                        os.path.join(os.path.dirname(__file__),
                                     "slow_tcsetattr.cpp"), "-ldl"],
                       check=True, capture_output=True)

    def run_in(self, env, shell_line=None):
        pane = self.pane(config=VALUES)
        pane.start(env=env, shell_line=shell_line)
        pane.wait_for(lambda: "Hit ESC to - Exit and Save" in pane.text(),
                      "the form")
        return pane

    def expect_fields(self, pane, show):
        for field, chars in FIELDS.items():
            want = "".join(show(c) for c in chars)
            pane.wait_for(lambda: pane.field_text(field) == want,
                          "Text%d: %r, not %r" % (field, want,
                                                 pane.field_text(field)))

    def type_and_save(self, pane):
        # Typed characters go back to their code page 437 bytes; one the
        # terminal's set has but code page 437 has not is refused.
        pane.type("\u00e9\u00a3\u00a4\u00f1")
        row = pane.lines()[FIELD_ROWS[0]]
        pane.wait_for(lambda: pane.field_text(1).startswith("\u00e9\u00a3"),
                      "the typed text, not %r" % row)
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)
        values = list(VALUES)
        values[0] = "\x82\x9c\xa4"
        values[10] += "  "  # a digits field keeps the blanks that pad it
        self.assertEqual(pane.read_config(), cfg_bytes(values))

    def test_utf8_shows_every_glyph(self):
        pane = self.run_in({})
        self.expect_fields(pane, lambda c: c.encode("latin-1").decode("cp437"))
        self.type_and_save(pane)

    def test_iso_8859_1_shows_the_glyphs_it_has(self):
        # luit turns the program's ISO-8859-1 into the pane's UTF-8 and the
        # keys back, as it does in a terminal. Once it has started the
        # program, it copies the pane's modes onto the program's terminal:
        # a program already in raw mode is put back in cooked mode with
        # echo, and the terminal's replies to the start-up query are echoed
        # over the form. -p holds the program back until luit has done so;
        # luit is slowed so that without it the program would come first.
        env = {"LOCPATH": self.locales, "LANG": LATIN1_LOCALE,
               "LC_ALL": LATIN1_LOCALE, "L": self.luit,
               "SLOW": self.slow_luit}
        pane = self.run_in(env,
                           shell_line='LD_PRELOAD="$SLOW" "$L" -p -- "$P"')
        self.expect_fields(pane, shown_in_latin1)
        self.assertEqual(pane.lines()[FIELD_ROWS[0]][FIELD_COLUMN:][:4],
                         "\u00c7\u00fc\u00e9\u00e2")
        self.type_and_save(pane)


if __name__ == "__main__":
    harness.main()
