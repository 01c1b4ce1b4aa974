"""Where a screen reader reads: it follows the terminal's cursor, so after
every frame the cursor stands on the caret of the focused field, or on the
first line of the key panel or of the small-terminal notice while one is
shown; and it speaks what is written, so a frame writes only cells that
changed. In a tmux pane, the cursor as tmux has it."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import FIELD_COLUMN, FIELD_ROWS, PaneTest, WIDTHS  # noqa: E402
from test_key_help import ESCAPE_ROW, VIEW_ESCAPE_ROW  # noqa: E402
from test_view import VIEW  # noqa: E402


def caret(field, at):
    return FIELD_ROWS[field - 1], FIELD_COLUMN + at


class CursorTest(PaneTest):
    def start(self, shell_line=None):
        pane = self.current = self.pane()
        pane.start_and_wait_form(shell_line=shell_line)
        return pane

    def cursor_shown(self, pane):
        return pane.tmux("display", "-p", "-t", "0",
                         "#{cursor_flag}").stdout.strip() == "1"

    def expect_cursor(self, pane, where, what):
        self.expect(pane.cursor, where, what)
        self.assertTrue(self.cursor_shown(pane), what + ": cursor hidden")

    def check_every_frame(self, pane, view, first_row):
        self.expect_cursor(pane, caret(1, WIDTHS[0]), "the first frame")
        pane.type("Zed")
        self.expect_cursor(pane, caret(1, WIDTHS[0] if view else 3),
                           "typing")
        pane.keys("Home")
        self.expect_cursor(pane, caret(1, 0), "Home")
        pane.keys("Tab")
        self.expect_cursor(pane, caret(2, WIDTHS[1]), "Tab")
        pane.keys("Enter")
        self.expect_cursor(pane, caret(3, WIDTHS[2]), "Enter")
        pane.keys("BTab")
        self.expect_cursor(pane, caret(2, WIDTHS[1]), "Shift+Tab")
        # The key panel: on its first line.
        pane.keys("F1")
        pane.wait_for(lambda: first_row in pane.text(), "the key panel")
        row = next(r for r, line in enumerate(pane.lines())
                   if first_row in line)
        self.expect_cursor(pane, (row, pane.lines()[row].index(first_row)),
                           "the key panel")
        pane.keys("Left")  # closes it and does nothing else
        self.expect_cursor(pane, caret(2, WIDTHS[1]), "the panel closed")
        # The notice of a terminal too small: on its first line.
        pane.tmux("resize-window", "-t", "0", "-x", "60", "-y", "12")
        pane.columns, pane.rows = 60, 12
        pane.wait_for(lambda: pane.lines()[0].startswith("The form needs"),
                      "the notice")
        self.expect_cursor(pane, (0, 0), "the notice")
        pane.tmux("resize-window", "-t", "0", "-x", "80", "-y", "25")
        pane.columns, pane.rows = 80, 25
        self.expect_cursor(pane, caret(2, WIDTHS[1]), "the form again")

    def test_the_cursor_after_every_kind_of_frame(self):
        pane = self.start()
        self.check_every_frame(pane, False, ESCAPE_ROW)
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)

    def test_the_same_read_only(self):
        pane = self.start(VIEW)
        self.check_every_frame(pane, True, VIEW_ESCAPE_ROW)
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)


if __name__ == "__main__":
    harness.main()
