"""Keys that only tmux's extended keys tell apart, pastes that hold control
bytes and characters the file cannot hold, and the form on the Linux
console's TERM and in a locale without UTF-8, all in a tmux pane."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import (PaneTest, EXAMPLE_VALUES, FIELD_COLUMN,  # noqa: E402
                     FIELD_ROWS, WIDTHS, cfg_bytes)

EXTENDED_KEYS = "set -s extended-keys on\n"


def entry_caret(n):
    """The cursor once field n was entered with the example values: after
    its value padded to the record width."""
    return FIELD_ROWS[n - 1], FIELD_COLUMN + WIDTHS[n - 1]


def with_values(**changes):
    values = list(EXAMPLE_VALUES)
    for name, value in changes.items():
        values[int(name[4:]) - 1] = value
    return values


def saved(**changes):
    """The bytes a save writes for the example values with some fields
    changed: the digits fields keep the blanks that pad them."""
    return cfg_bytes(with_values(**dict({"text8": "30 ", "text11": "30 "},
                                        **changes)))


class TmuxTest(PaneTest):
    def start(self, config=None, env=None, **kwargs):
        pane = self.pane(config=config, **kwargs)
        pane.start_and_wait_form(env=env)
        pane.watch_bells()
        self.current = pane
        return pane



class ExtendedKeysTest(TmuxTest):
    def test_ctrl_enter_tab_and_backspace_in_a_free_text_field(self):
        # With extended keys on and modifyOtherKeys asked for, tmux 3.3a
        # sends these three as CSI 13;5u, CSI 9;5u and CSI 127;5u, where the
        # classic bytes have nothing for them.
        pane = self.start(extra_conf=EXTENDED_KEYS)
        # The program handles Home only once the start-up exchange is over,
        # and tmux reads the request for modifyOtherKeys before the frame
        # that shows the moved caret: from then on tmux reports the keys.
        pane.keys("Home")
        self.expect(pane.cursor, (FIELD_ROWS[0], FIELD_COLUMN), "Home")
        # The caret after "John", nothing selected: a deletion would show.
        pane.keys("Right", "Right", "Right", "Right")
        self.expect(pane.cursor, (FIELD_ROWS[0], FIELD_COLUMN + 4), "Right")
        # Ctrl+Tab does nothing in a field and moves no focus;
        # Ctrl+Backspace does nothing at all.
        pane.keys("C-Tab", "C-BSpace", "C-Tab", "Right")
        self.expect(pane.cursor, (FIELD_ROWS[0], FIELD_COLUMN + 5),
                    "Text1's caret after Ctrl+Tab, Ctrl+Backspace and Right")
        self.assertEqual(pane.field_text(1), "John Smith")
        self.expect_no_bell(pane)
        # Ctrl+Enter is code 10, which the free-text field refuses with the
        # beep: it is not Enter, and the focus stays.
        pane.keys("C-Enter")
        self.expect_bell(pane, 0)
        pane.keys("End")
        self.expect(pane.cursor, entry_caret(1), "Text1's caret after End")
        self.assertEqual(pane.field_text(1), "John Smith")
        self.assertEqual(self.save(pane), saved())

    def test_ctrl_enter_in_a_digits_field_is_discarded_silently(self):
        # Code 10 never reaches the editing there: the field's procedure
        # discards it, so it is not refused with the beep either.
        pane = self.start(extra_conf=EXTENDED_KEYS)
        pane.keys("Tab")
        self.expect(pane.cursor, entry_caret(2), "Text2's caret")
        pane.keys("C-Enter", "C-BSpace", "C-Tab", "End")
        pane.type("5")
        self.expect(lambda: pane.field_text(2), "135", "Text2, scrolled")
        self.assertEqual(pane.cursor(), (FIELD_ROWS[1], FIELD_COLUMN + 3))
        self.expect_no_bell(pane)
        self.assertEqual(self.save(pane), saved(text2="8135"))


class PasteTest(TmuxTest):
    def test_pastes_go_through_each_fields_filter_and_never_leave(self):
        pane = self.start()
        # A digits field keeps the digits: the ESC, CR and LF are dropped
        # (tmux sends the LF as CR), and the rest of what would be Escape
        # in the keyboard protocol's form is printable text.
        pane.keys("Tab")
        self.expect(pane.cursor, entry_caret(2), "Text2's caret")
        pane.paste("4\x1b5\r6\n7\x1b[27u8\x1b")
        digits = "4567278"
        self.expect(lambda: pane.field_text(2), digits[-3:], "Text2")
        self.assertEqual(pane.cursor()[0], FIELD_ROWS[1])
        self.assertTrue(pane.running())
        # A yes/no field folds y and n to capitals and drops the rest.
        pane.keys("Tab")
        self.expect(pane.cursor, entry_caret(3), "Text3's caret")
        pane.paste("yes\rno\n\x1b")
        self.expect(lambda: pane.field_text(3), "YN", "Text3")
        self.assertEqual(pane.cursor()[0], FIELD_ROWS[2])
        self.expect_no_bell(pane)
        # A character code page 437 does not hold is refused with the
        # beep; the rest of the paste goes in. (The text is given to the
        # harness as the UTF-8 bytes of "€", one Latin-1 character each.)
        pane.keys("BTab", "BTab")
        self.expect(pane.cursor, entry_caret(1), "Text1's caret")
        euro = "\u20ac".encode("utf-8").decode("latin-1")
        pane.paste("Ann" + euro + "e")
        self.expect(lambda: pane.field_text(1), "Anne", "Text1")
        self.expect_bell(pane, 0)
        self.assertTrue(pane.running())
        self.assertEqual(self.save(pane), saved(text1="Anne", text2=digits,
                                                text3="YN"))


class TerminalTypeTest(TmuxTest):
    def test_the_linux_console_gets_the_same_form(self):
        usual = self.start()
        usual.settle()
        expected = usual.lines(), usual.cursor()
        console = self.start(env={"TERM": "linux"})
        console.settle()
        self.assertEqual((console.lines(), console.cursor()), expected)
        console.keys("Tab")
        self.expect(console.cursor, entry_caret(2), "Text2's caret")
        self.assertEqual(self.save(console), saved())

    def test_esc_tab_is_shift_tab_on_the_linux_console_only(self):
        # The Linux console's terminfo entry names ESC TAB as its Shift+Tab;
        # elsewhere in tmux ESC TAB at once is Escape pressed quickly before
        # Tab, which tmux sends together: the Tab goes with the Escape.
        console = self.start(env={"TERM": "linux"})
        console.send_bytes(b"\x1b\t")
        self.expect(console.cursor, entry_caret(12), "Text12's caret")
        usual = self.start()
        usual.send_bytes(b"\x1b\t")
        self.assertEqual(usual.exit_code(), 0)
        self.assertEqual(usual.read_config(), saved())

    def test_a_locale_without_utf8_shows_a_question_mark(self):
        # 0x82 is "é" in code page 437.
        config = with_values(text1="Ren\x82")
        utf8 = self.start(config=config)
        self.expect(lambda: utf8.field_text(1), "Ren\u00e9", "Text1 in UTF-8")
        plain = self.start(config=config, env={"LANG": "C", "LC_ALL": "C"})
        self.expect(lambda: plain.field_text(1), "Ren?", "Text1 in C")
        # Everything else on the form reads the same.
        row = FIELD_ROWS[0]
        self.assertEqual(plain.lines()[:row] + plain.lines()[row + 1:],
                         utf8.lines()[:row] + utf8.lines()[row + 1:])
        self.assertEqual(self.save(plain), saved(text1="Ren\x82"))


if __name__ == "__main__":
    harness.main()
