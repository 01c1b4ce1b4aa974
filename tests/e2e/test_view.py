"""The form viewed read only (--view): focus and caret move as on the form,
every edit is refused with the bell, Escape and F10 leave with status 0 and
nothing is written; a file its user may read but not write is shown, also
while an editor holds it."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import (PaneTest, EXAMPLE_VALUES, FIELD_ROWS,  # noqa: E402
                     FIELD_COLUMN, cfg_bytes)
from test_editing import click  # noqa: E402
from test_faults import (ANN_VALUES, hand_to_nobody,  # noqa: E402
                         unprivileged)
from test_lifecycle import EXPECTED_ROWS  # noqa: E402

VIEW_HINT = "Read only - Hit ESC or F10 to Exit"
VIEW = '"$P" --view'

# Each edit in a field, with the tmux keys that make it. S-DC and C-DC are
# Delete with Shift (cut) and Ctrl; S-IC is Shift+Insert (paste).
REFUSED = [
    (1, ["x"]), (1, ["BSpace"]), (1, ["DC"]), (1, ["C-DC"]), (1, ["S-DC"]),
    (1, ["C-x"]), (1, ["C-v"]), (1, ["S-IC"]), (1, ["IC"]),
    (3, ["y"]),  # folded to Y by the field, then refused
    (8, ["5"]),
]
# What a field's own filter discards goes silently, as on the form.
DISCARDED = [(2, ["a"]), (2, ["BSpace"]), (3, ["x"])]


def file_state(path):
    """What viewing must leave alone: bytes, inode, and the times a write
    or a change of the file's inode would set."""
    info = os.stat(path)
    with open(path, "rb") as f:
        return f.read(), info.st_ino, info.st_mtime_ns, info.st_ctime_ns


class ViewTest(PaneTest):
    def start(self, pane, shell_line=VIEW):
        self.current = pane
        self.at = 1  # the field that has the focus
        pane.start(shell_line=shell_line)
        pane.wait_for_form()
        pane.watch_bells()
        pane.settle(0.1)

    def go(self, pane, n):
        """Moves the focus on to field n with Tab."""
        pane.keys(*["Tab"] * ((n - self.at) % 12))
        self.at = n
        self.expect(lambda: pane.cursor()[0], FIELD_ROWS[n - 1],
                    "the focus in Text%d" % n)

    def expect_left(self, pane, key, path, before):
        pane.keys(key)
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(pane.text().strip(), "", "the screen not released")
        self.assertEqual(file_state(path), before)

    def test_the_form_with_its_hint_row_saying_read_only(self):
        pane = self.pane()
        self.start(pane)
        lines = pane.lines()
        for row in range(24):
            self.assertEqual(lines[row].rstrip(),
                             EXPECTED_ROWS.get(row, "").rstrip(), row)
        self.assertEqual(lines[24], VIEW_HINT.center(80))
        hint = pane.capture()[24]
        self.assertEqual(hint[0].attr(), 0x10)
        self.assertEqual(hint[23].attr(), 0x1F)

    def test_edits_are_refused_with_the_bell_and_nothing_is_written(self):
        for key in ("Escape", "F10"):
            with self.subTest(key):
                pane = self.pane()
                before = file_state(pane.cfg_path)
                self.start(pane)
                for n, keys in REFUSED:
                    self.go(pane, n)
                    rung = pane.bells()
                    pane.keys(*keys)
                    self.expect_bell(pane, rung)
                self.go(pane, 1)
                rung = pane.bells()
                pane.paste("Ann Lee")  # one bell for the whole paste
                self.expect_bell(pane, rung)
                rung = pane.bells()
                for n, keys in DISCARDED:
                    self.go(pane, n)
                    pane.keys(*keys)
                self.expect_no_bell(pane, rung)
                for n, value in enumerate(EXAMPLE_VALUES, 1):
                    self.assertEqual(pane.field_text(n), value, n)
                self.expect_left(pane, key, pane.cfg_path, before)

    def test_focus_caret_and_selection_move_as_on_the_form(self):
        pane = self.pane()
        self.start(pane)
        # Entering Text1 selected its 30 characters; the caret is after them.
        self.expect(pane.cursor, (1, FIELD_COLUMN + 30))
        pane.keys("Home")
        self.expect(pane.cursor, (1, FIELD_COLUMN))
        pane.keys("C-Right", "S-Right")
        self.expect(pane.cursor, (1, FIELD_COLUMN + 6))
        cells = pane.capture()[1]
        self.assertEqual(cells[FIELD_COLUMN + 5].attr(), 0x17)  # selected
        self.assertEqual(cells[FIELD_COLUMN + 6].attr(), 0x71)
        pane.keys("Enter")
        self.expect(pane.cursor, (3, FIELD_COLUMN + 3))
        pane.keys("Tab", "BTab", "BTab")
        self.expect(pane.cursor, (1, FIELD_COLUMN + 30))
        click(pane, 11, 40)  # Text6, whose got-focus selects it all
        self.expect(pane.cursor, (11, FIELD_COLUMN + 30))
        click(pane, 11, 38)
        self.expect(pane.cursor, (11, FIELD_COLUMN + 1))
        self.expect_no_bell(pane)

    def test_a_file_its_user_may_read_but_not_write(self):
        pane = self.pane()
        os.chmod(pane.cfg_path, 0o444)
        hand_to_nobody(pane)
        before = file_state(pane.cfg_path)
        self.start(pane, unprivileged(VIEW))
        self.assertEqual(pane.field_text(1), "John Smith")
        pane.type("Ann")
        self.expect_bell(pane, 0)
        self.expect_left(pane, "Escape", pane.cfg_path, before)

    def test_beside_a_running_editor_of_the_same_file(self):
        editor = self.pane()
        editor.start_and_wait_form()
        editor.type("Ann")
        editor.wait_for(lambda: editor.field_text(1) == "Ann", "the name")
        before = file_state(editor.cfg_path)

        viewer = self.pane()
        self.start(viewer, '(cd %s && exec "$P" --view) 2> stderr'
                   % harness.shlex_quote(editor.work))
        self.assertEqual(viewer.field_text(1), "John Smith")  # the file's
        self.expect_left(viewer, "Escape", editor.cfg_path, before)
        with open(os.path.join(viewer.work, "stderr"), "rb") as f:
            self.assertEqual(f.read(), b"")

        self.assertTrue(editor.running())
        self.assertEqual(self.save(editor), cfg_bytes(ANN_VALUES))


if __name__ == "__main__":
    harness.main()
