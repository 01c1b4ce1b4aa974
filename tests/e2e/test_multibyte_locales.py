"""Locales whose character set takes several bytes a character (Big5 and
its Hong Kong extension), made with localedef in a scratch directory. The
test is a terminal of that set over a link (see link.py): it writes the
set's bytes as its keyboard sends them and reads the program's bytes as it
would show them."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import link  # noqa: E402
from harness import EXAMPLE_VALUES, FIELD_COLUMN, FIELD_ROWS  # noqa: E402
from link import XTERM, saved_with  # noqa: E402

SPLIT = 0.06  # the rest of a character comes this late, in a read of its own
LOCALES = {"zh_TW.BIG5": ("BIG5", "zh_TW", "big5"),
           "zh_HK.BIG5-HKSCS": ("BIG5-HKSCS", "zh_HK", "big5hkscs")}

# Text1 holds code page 437's é α ± ─, then AB.
GLYPHS = "\x82\xe0\xf1\xc4AB"
VALUES = [GLYPHS] + EXAMPLE_VALUES[1:]


class MultibyteLocaleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.locales = harness.make_locales(
            cls, {name: (charmap, source)
                  for name, (charmap, source, _) in LOCALES.items()})

    def started(self, locale=None, config=None):
        """The form on a terminal of the locale's set (UTF-8 without one),
        its start-up replies handled."""
        env, encoding = {}, "utf-8"
        if locale:
            env = {"LOCPATH": self.locales, "LANG": locale, "LC_ALL": locale}
            encoding = LOCALES[locale][2]
        terminal = link.Terminal(XTERM, env=env, encoding=encoding,
                                 config=config)
        self.addCleanup(terminal.close)
        terminal.wait_for_form()
        terminal.settle()
        return terminal

    def test_a_character_the_page_lacks_is_refused_whole(self):
        # 許 is B3 5C: its trail byte alone would be a backslash. Refused
        # with one bell, whole and split across reads; then ± and ─, which
        # the page has, typed over the selection, ─ split as well.
        terminal = self.started("zh_TW.BIG5")
        terminal.send(b"\xb3\x5c")
        terminal.wait_for(terminal.bells, 1, "the bell for 許")
        terminal.send(b"\xb3", b"\x5c", gap=SPLIT)
        terminal.wait_for(terminal.bells, 2, "the bell for 許 split")
        self.assertEqual(terminal.field_text(1), "John Smith")
        terminal.send(b"\xa1\xd3")
        terminal.send(b"\xa2", b"\x77", gap=SPLIT)
        # The locale gives both two cells: shown as '?', as Big5 shows
        # nothing of the page in one cell.
        terminal.wait_for(lambda: terminal.field_text(1), "??", "± and ─")
        terminal.send(terminal.escape())
        self.assertEqual(terminal.wait_for_exit(), 0, terminal.error_output())
        self.assertEqual(terminal.bells(), 2)
        self.assertEqual(terminal.saved(), saved_with(Text1="\xf1\xc4"))
        self.assertEqual(terminal.left_in_input(), b"")

    def test_a_value_shows_what_fits_one_cell_and_the_form_stays_aligned(self):
        # Big5 gives every glyph of the page it has two cells, so the value
        # is all '?' but AB; its Hong Kong extension gives é and α one cell
        # (α ends in 5C, a backslash on its own). Every other cell is as
        # in UTF-8.
        expected = {"zh_TW.BIG5": "????AB",
                    "zh_HK.BIG5-HKSCS": "\u00e9\u03b1??AB"}
        config = harness.cfg_bytes(VALUES)
        utf8 = self.started(config=config)
        self.assertEqual(utf8.field_text(1), "\u00e9\u03b1\u00b1\u2500AB")
        row = FIELD_ROWS[0]
        for locale, shown in expected.items():
            with self.subTest(locale):
                terminal = self.started(locale, config=config)
                lines = utf8.lines()
                lines[row] = (lines[row][:FIELD_COLUMN] + shown +
                              lines[row][FIELD_COLUMN + len(shown):])
                self.assertEqual(terminal.lines(), lines)
                # Whole characters of the set and nothing else.
                written = terminal.bytes_written()
                written.decode(LOCALES[locale][2])
                self.assertEqual(b"\x88\x6d\xa3\x5c" in written,
                                 locale == "zh_HK.BIG5-HKSCS")
                terminal.send(terminal.escape())
                self.assertEqual(terminal.wait_for_exit(), 0)
                self.assertEqual(terminal.saved(), saved_with(Text1=GLYPHS))

    def test_a_character_of_the_page_typed_in_the_hong_kong_set(self):
        # é in two reads, α whole.
        terminal = self.started("zh_HK.BIG5-HKSCS")
        terminal.send(b"\x88", b"\x6d\xa3\x5c", gap=SPLIT)
        terminal.wait_for(lambda: terminal.field_text(1), "\u00e9\u03b1",
                          "é and α")
        terminal.send(terminal.escape())
        self.assertEqual(terminal.wait_for_exit(), 0)
        self.assertEqual(terminal.bells(), 0)
        self.assertEqual(terminal.saved(), saved_with(Text1="\x82\xe0"))


if __name__ == "__main__":
    harness.main(needs_tmux=False)
