"""F1 lays the list of keys over the form; whatever closes it gives the
form back cell for cell as it was and does nothing else."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import PaneTest, EXAMPLE_VALUES, cfg_bytes  # noqa: E402
from test_editing import mouse  # noqa: E402
from test_faults import ANN_VALUES  # noqa: E402
from test_lifecycle import NOTICE_KEYS  # noqa: E402
from test_view import VIEW, VIEW_HINT  # noqa: E402

PANEL = 0x1F
# The first line of each panel: the keys in a column as wide as the widest
# ("Left, Right, Up, Down"), then two spaces.
ESCAPE_ROW = "Escape".ljust(23) + "save all twelve values and leave"
VIEW_ESCAPE_ROW = "Escape".ljust(23) + "leave; nothing is written"


def grid(pane):
    """The screen as (character, colours) cells, and the cursor. tmux's
    capture keeps the colours of the blanks that end a row or drops them,
    as they happened to be drawn (written or erased), so those blanks count
    by their character alone."""
    rows = []
    for row in pane.capture():
        last = max((i for i, cell in enumerate(row) if cell.char != " "),
                   default=-1)
        rows.append([(cell.char, cell.attr() if i <= last else None)
                     for i, cell in enumerate(row)])
    return rows, pane.cursor()


def differences(shown, wanted):
    """The cells that differ, as a readable list for a failure."""
    cells = [(r, c, got, want)
             for r, (row, wanted_row) in enumerate(zip(shown[0], wanted[0]))
             for c, (got, want) in enumerate(zip(row, wanted_row))
             if got != want]
    return "%d cells differ, first %r; cursor %r, wanted %r" % (
        len(cells), cells[:8], shown[1], wanted[1])


def cursor_shown(pane):
    return pane.tmux("display", "-p", "-t", "0",
                     "#{cursor_flag}").stdout.strip() == "1"


class KeyHelpTest(PaneTest):
    def start(self, shell_line=None, hint="Hit ESC to - Exit and Save"):
        pane = self.current = self.pane()
        pane.start(shell_line=shell_line)
        pane.wait_for(lambda: hint in pane.text(), "the form")
        pane.watch_bells()
        return pane

    def expect_grid(self, pane, wanted):
        try:
            pane.wait_for(lambda: grid(pane) == wanted, "the form as it was")
        except AssertionError:
            self.fail(differences(grid(pane), wanted))

    def show_help(self, pane, first_row):
        pane.keys("F1")
        pane.wait_for(lambda: first_row in pane.text(), "the help")
        row = next(r for r, line in enumerate(pane.lines())
                   if first_row in line)
        column = pane.lines()[row].index(first_row)
        # The cursor on the panel's first line, where a screen reader,
        # which follows it, begins to read.
        self.assertTrue(cursor_shown(pane))
        self.assertEqual(pane.cursor(), (row, column))
        cells = pane.capture()
        self.assertEqual(cells[row][column].attr(), PANEL)
        # The margin before the lines is the panel's too.
        self.assertEqual(cells[row][column - 1].attr(), PANEL & 0xF0)

    def test_f1_and_back_with_the_grid_compared(self):
        # Each closing key would act on the form if it got through: save,
        # leave, type, move the focus, or place the caret.
        closers = [
            ("Escape", lambda pane: pane.keys("Escape")),
            ("F10", lambda pane: pane.keys("F10")),
            ("F1", lambda pane: pane.keys("F1")),
            ("a digit", lambda pane: pane.type("7")),
            ("Tab", lambda pane: pane.keys("Tab")),
            ("Enter", lambda pane: pane.keys("Enter")),
            ("a press on another field",
             lambda pane: (mouse(pane, 11, 40, b"M"),
                           mouse(pane, 11, 40, b"m"))),
        ]
        for what, close in closers:
            with self.subTest(what):
                pane = self.start()
                # A state F1 must not lose: a typed name, the focus in
                # Text2 with part of it selected, the pointer on Text6.
                pane.type("Ann")
                pane.keys("Tab", "S-Left")
                mouse(pane, 11, 40, b"M", button=35)
                pane.wait_for(lambda: pane.cursor() == (3, 39), "the caret")
                pane.settle()
                before, saved = grid(pane), pane.read_config()
                self.show_help(pane, ESCAPE_ROW)
                self.assertNotEqual(grid(pane), before)
                close(pane)
                self.expect_grid(pane, before)
                self.assertTrue(cursor_shown(pane))
                self.assertTrue(pane.running())
                self.assertEqual(pane.read_config(), saved)
                self.expect_no_bell(pane)
                # The form takes keys again, and the next Escape saves.
                pane.keys("Escape")
                self.assertEqual(pane.exit_code(), 0)
                self.assertEqual(pane.read_config(), cfg_bytes(ANN_VALUES))

    def test_in_view_the_help_says_what_the_keys_do_there(self):
        pane = self.start(VIEW, VIEW_HINT)
        before = grid(pane)
        self.show_help(pane, VIEW_ESCAPE_ROW)
        help_text = pane.text()
        self.assertIn("refused with a beep: the form is read only", help_text)
        self.assertNotIn("Backspace", help_text)
        pane.keys("Escape")
        self.expect_grid(pane, before)
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)

    def test_a_paste_leaves_the_help_up_and_types_nothing(self):
        pane = self.start()
        before = grid(pane)
        self.show_help(pane, ESCAPE_ROW)
        shown = grid(pane)
        pane.paste("Zed")
        pane.settle(0.3)
        self.assertEqual(grid(pane), shown)
        pane.keys("x")
        self.expect_grid(pane, before)
        self.expect_no_bell(pane)
        self.assertEqual(pane.field_text(1), EXAMPLE_VALUES[0])

    def test_a_terminal_made_too_small_takes_the_help_away(self):
        # The notice says that Escape saves: no help hidden under it may
        # take that Escape.
        pane = self.start()
        pane.type("Ann")
        self.show_help(pane, ESCAPE_ROW)
        pane.tmux("resize-window", "-t", "0", "-x", "60", "-y", "12")
        pane.columns, pane.rows = 60, 12
        pane.wait_for(lambda: pane.lines()[1].rstrip() == NOTICE_KEYS[0],
                      "the notice")
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(pane.read_config(), cfg_bytes(ANN_VALUES))


if __name__ == "__main__":
    harness.main()
