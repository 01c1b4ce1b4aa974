"""Typing, the key filters, focus movement, the clipboard and the length
limit, seen on a real terminal and in the bytes saved by Escape."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import (PaneTest, EXAMPLE_VALUES, FIELD_ROWS,  # noqa: E402
                     FIELD_WIDTHS, FIELD_COLUMN, cfg_bytes)

SELECTED = 0x17  # light grey on blue
NORMAL = 0x71  # blue on light grey
MAX_TEXT = 32767

# Every value fills its record width, so a whole selection shows in colour
# (tmux's capture drops the blanks that end a row, and with them their
# colours).
FULL_VALUES = ["Sysop-Name-Filling-All-Thirty!", "813", "Y", "N", "Y",
               "New-User-Level-Filling-Thirty!",
               "Sysop-Level-Filling-Thirty-Chs",
               "365", "Upgraded-Level-Fills-Thirty-Ch", "5", "120", "N"]

# tmux key names a digits or yes/no field must discard without a sound.
# S-DC and C-DC are Delete with Shift and Ctrl; C-h is Backspace's other
# byte; C-a and C-j would beep in a free-text field.
DISCARDED_KEYS = ["a", "Z", "Space", "-", ".", "BSpace", "DC", "S-DC", "C-DC",
                  "C-h", "C-a", "C-j", "C-c", "C-v", "C-x"]


def with_values(**changes):
    """The example values with some fields replaced: text2="81"."""
    values = list(EXAMPLE_VALUES)
    for name, value in changes.items():
        values[int(name[4:]) - 1] = value
    return values


def field_attrs(pane, n):
    """Attributes of the cells of field n up to its last shown character."""
    shown = pane.field_text(n)
    row = pane.capture()[FIELD_ROWS[n - 1]]
    return [c.attr() for c in row[FIELD_COLUMN:FIELD_COLUMN + len(shown)]]


def entry_caret(values, n):
    """Where the caret stands after entering field n: after its loaded
    value, padded to the record width."""
    return len(values[n - 1].ljust(harness.WIDTHS[n - 1]))


def scroll_after_typing(count, width):
    """How far a field of this width has scrolled after count characters
    were typed one by one into it from empty: each time the caret would
    leave on the right, it goes to the last column and j columns further
    in."""
    extra = min((width - 1) // 2, 8) if width > 4 else 0
    scroll = 0
    for caret in range(1, count + 1):
        if caret - scroll >= width:
            scroll = caret - (width - 1 - extra)
    return scroll


def mouse(pane, row, column, final, button=0):
    """An SGR mouse report at a 0-based screen cell."""
    pane.send_bytes(b"\x1b[<%d;%d;%d%s" % (button, column + 1, row + 1,
                                            final))


def park_pointer(pane):
    # The mouse pointer inverts the colours of its cell; a blank row end is
    # a cell that no check reads.
    mouse(pane, 2, 79, b"M", button=35)


def click(pane, row, column):
    mouse(pane, row, column, b"M")
    mouse(pane, row, column, b"m")
    park_pointer(pane)


class EditingTest(PaneTest):
    def start(self, config=None, **kwargs):
        self.current = self.pane(config=config, **kwargs)
        self.current.start_and_wait_form()
        self.current.watch_bells()
        self.current.settle(0.1)
        return self.current

    def expect_focus(self, pane, n, caret, selected):
        """Field n, not scrolled, has the caret at index caret and shows the
        characters of range selected in the selection colours, the others
        in the field's own; an int k stands for the first k."""
        if isinstance(selected, int):
            selected = (0, selected)
        self.expect(pane.cursor, (FIELD_ROWS[n - 1], FIELD_COLUMN + caret),
                    "caret of Text%d" % n)
        shown = pane.field_text(n)
        want = []
        for i, ch in enumerate(shown):
            attr = SELECTED if selected[0] <= i < selected[1] else NORMAL
            want.append(attr if ch != " " else attr & 0xF0)  # blank: bg only
        self.assertEqual(field_attrs(pane, n), want, "colours of Text%d" % n)



class TypingAndFiltersTest(EditingTest):
    def test_typing_replaces_the_whole_selected_value(self):
        pane = self.start()
        # "John Smith" and its 20 blanks are selected; the caret ends them.
        self.expect_focus(pane, 1, 30, 30)
        pane.type("Bob")
        self.expect(lambda: pane.field_text(1), "Bob")
        self.expect_focus(pane, 1, 3, 0)
        self.assertEqual(self.save(pane), cfg_bytes(
            ["Bob", "813", "Y", "Y", "Y", "10", "99", "30 ", "20", "3",
             "30 ", "N"]))

    def test_digits_field_discards_other_keys_silently(self):
        pane = self.start(with_values(text2="81"))
        pane.keys("C-c")  # a clipboard that a wrong paste would show
        pane.keys("Tab")
        self.expect_focus(pane, 2, 3, 3)  # "81 " selected
        for key in DISCARDED_KEYS:
            pane.keys(key)
        pane.keys("End")  # deselects; a lost key would now show
        self.expect_focus(pane, 2, 3, 0)
        self.assertEqual(pane.field_text(2), "81")
        self.expect_no_bell(pane)
        pane.type("5")  # appended after the loaded blank
        self.expect(lambda: pane.field_text(2), "1 5")  # scrolled by one
        self.assertEqual(pane.cursor(), (3, 40))
        pane.keys("Tab", "Tab", "Tab", "Tab", "Tab", "Tab")  # to Text8
        self.expect_focus(pane, 8, 3, 2)  # "30 " selected
        pane.type("7")
        self.expect(lambda: pane.field_text(8), "7")
        self.expect_no_bell(pane)
        # The bell is heard in this pane: Ctrl+A in a free-text field.
        pane.keys("BTab", "BTab")
        self.expect(pane.cursor, (FIELD_ROWS[5], FIELD_COLUMN + 30))
        pane.keys("C-a")
        self.expect_bell(pane, 0)
        self.assertEqual(self.save(pane), cfg_bytes(
            ["John Smith", "81 5", "Y", "Y", "Y", "10", "99", "7", "20", "3",
             "30 ", "N"]))

    def test_yes_no_fields_fold_to_capitals_and_discard_the_rest(self):
        pane = self.start(with_values(text3="N", text4="Y", text5="N",
                                      text12="Y"))
        pane.keys("C-c", "Tab", "Tab")
        self.expect_focus(pane, 3, 1, 1)
        for key in DISCARDED_KEYS + ["1", "0", "x"]:
            pane.keys(key)
        pane.keys("Home")
        self.expect_focus(pane, 3, 0, 0)
        self.assertEqual(pane.field_text(3), "N")
        self.expect_no_bell(pane)
        pane.keys("BTab", "Tab")  # select the whole value again
        # Field, keys typed over its selection, what it then holds.
        cases = [(3, "y", "Y"), (4, "n", "N"), (5, "yn", "YN"),
                 (12, "NnyY", "NNYY")]
        at = 3
        for field, typed, held in cases:
            while at != field:
                pane.keys("Tab")
                at += 1
            self.expect(pane.cursor, (FIELD_ROWS[field - 1], FIELD_COLUMN + 1))
            pane.type(typed)
            self.expect(lambda: pane.field_text(field), held[-3:] if
                        len(held) > 3 else held, "Text%d" % field)
        self.expect_no_bell(pane)
        self.assertEqual(self.save(pane), cfg_bytes(
            ["John Smith", "813", "Y", "N", "YN", "10", "99", "30 ", "20",
             "3", "30 ", "NNYY"]))

    def test_free_text_takes_every_character_and_beeps_at_control_keys(self):
        pane = self.start()
        pane.type("yn7-.x")
        self.expect(lambda: pane.field_text(1), "yn7-.x")
        pane.keys("C-h")  # Backspace's other byte
        self.expect(lambda: pane.field_text(1), "yn7-.")
        self.expect_no_bell(pane)
        before = 0
        for key in ["C-a", "C-j"]:
            pane.keys(key)
            self.expect_bell(pane, before)
            before = pane.bells()
            self.assertEqual(pane.field_text(1), "yn7-.")
            self.assertEqual(pane.cursor(), (1, FIELD_COLUMN + 5))
        self.assertEqual(self.save(pane).split(b"\r\n")[0], b"yn7-.")


class FocusTest(EditingTest):
    def test_enter_cycles_forward_selecting_each_whole_value(self):
        pane = self.start(FULL_VALUES)
        for step in range(13):
            n = step % 12 + 1  # ends back in Text1 after Text12
            width = len(FULL_VALUES[n - 1])
            self.expect_focus(pane, n, width, width)
            left = (n - 2) % 12 + 1
            if step > 0:  # the field left behind shows no selection
                self.assertEqual(field_attrs(pane, left),
                                 [NORMAL] * len(FULL_VALUES[left - 1]))
            pane.keys("Enter")

    def test_tab_and_shift_tab_wrap_both_ways(self):
        pane = self.start(FULL_VALUES)
        # Keys sent from Text1, field then holding the focus.
        cases = [("BTab", 12), ("BTab", 11), ("Tab", 12), ("Tab", 1),
                 ("Tab", 2)]
        for key, n in cases:
            pane.keys(key)
            width = len(FULL_VALUES[n - 1])
            self.expect_focus(pane, n, width, width)

    def test_caret_keys_stay_in_the_field_and_reentry_selects_again(self):
        pane = self.start()
        pane.type("Bob")
        # Caret 2, 3, 0, 3, 0, 3, 3, 3, 2, 1, 2: Up and Down act as Left and
        # Right, Page Up and Page Down do nothing.
        pane.keys("Up", "Down", "Home", "End", "C-Left", "End", "PPage",
                  "NPage", "Left", "Up", "Down")
        self.expect_focus(pane, 1, 2, 0)
        pane.keys("S-Home")
        self.expect_focus(pane, 1, 0, 2)
        pane.keys("Tab")
        self.expect_focus(pane, 2, 3, 3)
        pane.keys("BTab")  # the whole "Bob" again, not the old selection
        self.expect_focus(pane, 1, 3, 3)


class OverwriteTest(EditingTest):
    def test_insert_switches_every_field_to_overwrite_until_pressed_again(
            self):
        pane = self.start()
        pane.keys("Home", "IC")
        pane.type("Ja")
        self.expect(lambda: pane.field_text(1), "Jahn Smith")
        # Field, keys, what it shows then. With nothing selected a typed
        # character replaces the one under the caret, or adds at the end.
        cases = [(2, ["Home", "9"], "913"), (3, ["Home", "n"], "N"),
                 (8, ["Home", "4"], "40"), (10, ["End", "5"], "35"),
                 (11, ["Home", "Right", "7", "7"], "377")]
        at = 1
        for field, keys, shown in cases:
            while at != field:
                pane.keys("Tab")
                at += 1
            self.expect(pane.cursor, (FIELD_ROWS[field - 1], FIELD_COLUMN +
                                      entry_caret(EXAMPLE_VALUES, field)))
            pane.keys(*keys)
            self.expect(lambda: pane.field_text(field), shown,
                        "Text%d" % field)
        # Insert again: Text12 is back in insert mode.
        pane.keys("Tab", "IC", "Home")
        self.expect(pane.cursor, (FIELD_ROWS[11], FIELD_COLUMN))
        pane.type("y")
        self.expect(lambda: pane.field_text(12), "YN")
        self.assertEqual(self.save(pane), cfg_bytes(
            ["Jahn Smith", "913", "N", "Y", "Y", "10", "99", "40 ", "20",
             "35", "377", "YN"]))


class ClipboardTest(EditingTest):
    def test_copy_cut_and_paste_between_fields(self):
        pane = self.start(with_values(text1="Alpha", text6="Beta",
                                      text7="Gamma", text9="Delta"))
        # Text1: Ctrl+C copies the selected "Alpha".
        pane.keys("Home", "S-Right", "S-Right", "S-Right", "S-Right",
                  "S-Right", "C-c")
        self.expect_focus(pane, 1, 5, 5)
        # Text2: Ctrl+V and Ctrl+X are discarded in a digits field, but
        # Shift+Insert pastes whatever the clipboard holds.
        pane.keys("Tab", "C-v", "C-x", "End")
        self.expect_focus(pane, 2, 3, 0)
        self.assertEqual(pane.field_text(2), "813")
        pane.keys("S-IC")
        self.expect(lambda: pane.field_text(2), "pha")  # "813Alpha" shown
        self.assertEqual(pane.cursor(), (3, 40))
        # Text6: Ctrl+X cuts "Beta"; Text7 gets it by Ctrl+V.
        pane.keys("Tab", "Tab", "Tab", "Tab", "Home", "S-Right", "S-Right",
                  "S-Right", "S-Right", "C-x")
        self.expect(lambda: pane.field_text(6), "")
        self.assertEqual(pane.cursor(), (11, FIELD_COLUMN))
        pane.keys("Tab", "Home", "C-v")
        self.expect(lambda: pane.field_text(7), "BetaGamma")
        self.assertEqual(pane.cursor(), (13, FIELD_COLUMN + 4))
        # Text7: Shift+Delete cuts "Beta" again; Text9 gets it by
        # Shift+Insert.
        pane.keys("S-Home", "S-DC")
        self.expect(lambda: pane.field_text(7), "Gamma")
        pane.keys("Tab", "Tab", "Home", "S-IC")
        self.expect(lambda: pane.field_text(9), "BetaDelta")
        # Text9: Ctrl+Insert copies "Delta"; Text1 gets it by Ctrl+V.
        pane.keys("S-Right", "S-Right", "S-Right", "S-Right", "S-Right",
                  "C-IC")
        self.expect_focus(pane, 9, 9, (4, 9))
        pane.keys("Tab", "Tab", "Tab", "Tab", "Home", "C-v")
        self.expect(lambda: pane.field_text(1), "DeltaAlpha")
        self.expect_no_bell(pane)
        self.assertTrue(pane.running())
        self.assertEqual(self.save(pane), cfg_bytes(
            ["DeltaAlpha", "813Alpha", "Y", "Y", "Y", "", "Gamma", "30 ",
             "BetaDelta", "3", "30 ", "N"]))

    def test_ctrl_c_never_ends_the_program(self):
        pane = self.start()
        before = pane.text()
        pane.keys("C-c", "Tab", "C-c", "C-c", "BTab", "C-c")
        pane.settle(0.3)
        self.assertTrue(pane.running())
        self.assertEqual(pane.text(), before)
        self.expect_focus(pane, 1, 30, 30)
        pane.keys("End", "C-v")  # what the last Ctrl+C copied
        self.expect(lambda: pane.cursor(), (1, 65))
        self.assertEqual(self.save(pane).split(b"\r\n")[0],
                         b"John Smith" + b" " * 20 + b"John Smith")


class LengthLimitTest(EditingTest):
    def test_a_paste_fills_a_field_to_the_limit_and_no_further(self):
        pane = self.start()
        # A terminal's paste comes as typed keys, over the selected value.
        pane.paste("x" * MAX_TEXT)
        shown = MAX_TEXT - scroll_after_typing(MAX_TEXT, FIELD_WIDTHS[0])
        self.expect(pane.cursor, (1, FIELD_COLUMN + shown), "the paste")
        self.assertEqual(pane.field_text(1), "x" * shown)
        self.expect_no_bell(pane)
        pane.type("y")
        self.expect_bell(pane, 0)
        self.assertEqual(pane.field_text(1), "x" * shown)
        self.assertEqual(pane.cursor(), (1, FIELD_COLUMN + shown))
        # Typed over a selection the text does not grow: no limit is met.
        before = pane.bells()
        pane.keys("S-Left")
        pane.type("z")
        self.expect(lambda: pane.field_text(1), "x" * (shown - 1) + "z")
        self.expect_no_bell(pane, before)
        # End from the start scrolls as leaving on the right does.
        pane.keys("Home", "End")
        self.expect(pane.cursor, (1, 65))
        self.assertEqual(pane.field_text(1), "x" * 27 + "z")
        self.assertEqual(self.save(pane),
                         b"x" * (MAX_TEXT - 1) + b"z\r\n" + cfg_bytes(
                             ["813", "Y", "Y", "Y", "10", "99", "30 ", "20",
                              "3", "30 ", "N"]))

    def test_typing_fills_a_digits_field_to_the_limit(self):
        pane = self.start()
        pane.keys("C-c", "Tab")  # the clipboard: "John Smith" and blanks
        pane.type_long("1" * MAX_TEXT)
        pane.type("2")
        self.expect_bell(pane, 0)  # and so every "1" has been handled
        before = pane.bells()
        pane.type("a")  # discarded by the field before the limit counts
        pane.keys("Home")
        self.expect(pane.cursor, (3, FIELD_COLUMN))
        self.expect_no_bell(pane, before)
        pane.keys("End", "S-IC")  # a paste that would pass the limit
        self.expect_bell(pane, before)
        self.assertEqual(pane.field_text(2), "111")
        self.assertEqual(pane.cursor(), (3, 40))
        data = self.save(pane)
        self.assertEqual(data.split(b"\r\n")[1], b"1" * MAX_TEXT)
        self.assertEqual(len(data), sum(map(len, [
            "John Smith", "1" * MAX_TEXT, "Y", "Y", "Y", "10", "99", "30 ",
            "20", "3", "30 ", "N"])) + 24)


class ScrollingTest(EditingTest):
    def test_narrow_fields_keep_the_caret_in_view(self):
        pane = self.start()
        # Field, typed over its selection, shown, caret column. Width 4
        # keeps no extra columns; width 5 keeps 2.
        cases = [(2, "1234", "234", 40), (3, "y" * 40, "YYY", 40),
                 (8, "1234", "1234", 41), (8, "12345", "45", 39)]
        at = 1
        for field, typed, shown, column in cases:
            while at != field:
                pane.keys("Tab")
                at += 1
            pane.keys("BTab", "Tab")  # select the whole value again
            pane.type(typed)
            self.expect(lambda: (pane.field_text(field), pane.cursor()),
                        (shown, (FIELD_ROWS[field - 1], column)),
                        "Text%d after %r" % (field, typed))
        self.assertEqual(self.save(pane).split(b"\r\n")[1:8],
                         [b"1234", b"Y" * 40, b"Y", b"Y", b"10", b"99",
                          b"12345"])

    def test_wide_field_scrolls_with_eight_columns_to_spare(self):
        pane = self.start()
        text = "".join(chr(ord("a") + i % 26) for i in range(46))
        # Characters typed so far, first one shown, caret column.
        steps = [(36, 0, 73), (37, 9, 65), (45, 9, 73), (46, 18, 65)]
        typed = 0
        for count, first, column in steps:
            pane.type(text[typed:count])
            typed = count
            self.expect(lambda: (pane.field_text(1), pane.cursor()),
                        (text[first:count], (1, column)),
                        "after %d characters" % count)
        # Home shows the start; End comes back as typing left it; going
        # left past the first column keeps 8 columns to the left.
        for keys, first, column in [(["Home"], 0, 37), (["End"], 18, 65),
                                    (["Left"] * 29, 9, 45)]:
            pane.keys(*keys)
            self.expect(lambda: (pane.field_text(1), pane.cursor()),
                        (text[first:first + 37], (1, column)), keys[0])


class MouseTest(EditingTest):
    def test_a_press_on_a_field_moves_the_focus_there(self):
        pane = self.start(FULL_VALUES)
        click(pane, 11, 39)  # Text6, third column
        self.expect_focus(pane, 6, 30, 30)
        self.assertEqual(field_attrs(pane, 1), [NORMAL] * 30)
        text = pane.lines()
        # On a label, the title, the blank rows and right of a field:
        for row, column in [(11, 10), (0, 30), (2, 60), (1, 76), (24, 5),
                            (11, 36)]:
            click(pane, row, column)
            pane.settle(0.1)
            self.assertEqual(pane.lines(), text, (row, column))
            self.assertEqual(pane.cursor(), (11, FIELD_COLUMN + 30),
                             (row, column))
        self.expect_focus(pane, 6, 30, 30)

    def test_a_press_in_the_focused_field_places_the_caret(self):
        pane = self.start()
        pane.keys("Tab", "Tab", "Tab", "Tab", "Tab")  # Text6: "10"
        self.expect_focus(pane, 6, 30, 30)
        click(pane, 11, 38)  # between "1" and "0"
        self.expect_focus(pane, 6, 1, 0)
        pane.type("5")
        self.expect(lambda: pane.field_text(6), "150")
        # Dragging from the start to after "15" selects them.
        mouse(pane, 11, 37, b"M")
        mouse(pane, 11, 39, b"M", button=32)
        mouse(pane, 11, 39, b"m")
        park_pointer(pane)
        self.expect_focus(pane, 6, 2, 2)
        pane.type("7")
        self.expect(lambda: pane.field_text(6), "70")
        self.assertEqual(self.save(pane).split(b"\r\n")[5], b"70")


class EscapeTest(EditingTest):
    def test_escape_saves_what_the_screen_shows(self):
        pane = self.start(with_values(text1="  Jane Doe", text2="81",
                                      text6="Level 10"))
        pane.type("Ann ")  # a half-typed name, a blank after it
        pane.keys("Tab")
        pane.type("7")  # one digit of three
        pane.keys("Tab", "Tab", "Tab", "Tab")
        self.expect(pane.cursor, (11, FIELD_COLUMN + 30))
        pane.keys("Home")
        pane.type("  ")  # blanks in front of a free-text value
        pane.keys("Tab", "Tab", "Tab", "Tab", "Tab", "End")  # Text11, "30 "
        pane.type("5")
        shown = {1: "Ann", 2: "7", 6: "  Level 10", 8: "30", 11: "30 5"}
        self.expect(lambda: {n: pane.field_text(n) for n in shown}, shown)
        self.assertEqual(self.save(pane), b"".join([
            b"Ann\r\n", b"7\r\n", b"Y\r\n", b"Y\r\n", b"Y\r\n",
            b"Level 10\r\n", b"99\r\n", b"30 \r\n", b"20\r\n", b"3\r\n",
            b"30 5\r\n", b"N\r\n"]))

    def test_keys_typed_after_escape_stay_for_the_shell(self):
        pane = self.pane()
        pane.start(shell_line='"$P"; IFS= read -r line; '
                   'printf "after:%s\\n" "$line"')
        pane.wait_for_form()
        # A bare ESC with "ls" right behind it is Alt+L, and the Escape key
        # is told only by the pause after it. Escape as the keyboard
        # protocol's CSI 27 u ends at once, so "ls" reaches the terminal
        # together with it, and the program must leave it unread. (An Enter
        # in the same burst would come in raw, as CR, which the shell's
        # line discipline does not take for the end of the line.)
        pane.send_bytes(b"\x1b[27uls")
        pane.wait_for(lambda: pane.text().strip() == "", "the blank screen")
        pane.keys("Enter")
        pane.wait_for(lambda: "after:ls" in pane.text(), "the shell's line")
        self.assertEqual(pane.read_config(), cfg_bytes(
            ["John Smith", "813", "Y", "Y", "Y", "10", "99", "30 ", "20",
             "3", "30 ", "N"]))


if __name__ == "__main__":
    harness.main()
