"""Start, the form as shown, Escape saving, and the fatal error report."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import (PaneTest, EXAMPLE_VALUES, EXPECTED_ROWS,  # noqa: E402
                     cfg_bytes)

# What a terminal too small for the form says besides its size: the keys
# that still work there.
NOTICE_KEYS = ["Escape: save all twelve values and leave",
               "F10: leave at once without saving"]


class FormTest(PaneTest):
    def test_form_as_the_user_sees_it(self):
        pane = self.pane()
        pane.start_and_wait_form()
        pane.settle()
        lines = pane.lines()
        for row in range(25):
            self.assertEqual(lines[row].rstrip(),
                             EXPECTED_ROWS.get(row, "").rstrip(), row)
        cells = pane.capture()
        # tmux's capture leaves out the blanks that end a row, so only the
        # cells up to the last character are checked here; the headless
        # screen tests check every cell. A blank shows only its background.
        self.assertEqual(cells[0][0].attr(), 0x10)
        self.assertEqual(cells[0][27].attr(), 0x1F)  # "Q"
        self.assertEqual(cells[24][0].attr(), 0x10)
        self.assertEqual(cells[24][27].attr(), 0x1F)  # "H"
        self.assertEqual(cells[1][0].attr(), 0x70)
        self.assertEqual(cells[1][23].attr(), 0x70)  # "S" black on grey
        self.assertEqual(cells[1][36].attr(), 0x70)
        # Text1's value is selected; the other fields' are not.
        for column in range(37, 47):
            self.assertEqual(cells[1][column].attr(),
                             0x10 if column == 41 else 0x17, column)
        self.assertEqual(cells[3][37].attr(), 0x71)  # "8"
        self.assertEqual(cells[15][37].attr(), 0x71)  # "3"
        self.assertEqual(cells[15][36].attr(), 0x70)
        self.assertEqual(pane.cursor(), (1, 67))

    def test_escape_writes_the_file_and_blanks_the_screen(self):
        pane = self.pane(config=[
            "  Jane Doe  ", "81", "Yes", "Y", "N", "10", "99", "30", "20",
            "3", "30", "N", "line 13 is ignored"])
        pane.start_and_wait_form()
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(pane.read_config(), cfg_bytes([
            "Jane Doe", "81 ", "Y", "Y", "N", "10", "99", "30 ", "20",
            "3", "30 ", "N"]))
        pane.settle()
        self.assertEqual(pane.text().strip(), "")
        cells = pane.capture()
        self.assertTrue(all(c.bg is None for row in cells for c in row))
        self.assertEqual(pane.cursor(), (0, 0))

    def test_f10_leaves_without_saving_and_releases_the_screen(self):
        pane = self.pane()
        info = os.stat(pane.cfg_path)
        before = (pane.read_config(), info.st_ino, info.st_mtime_ns)
        pane.start_and_wait_form()
        pane.type("Somebody Else")
        pane.keys("Tab")
        pane.type("999")
        pane.wait_for(lambda: pane.field_text(2) == "999", "the typing")
        pane.keys("F10")
        self.assertEqual(pane.exit_code(), 1)
        info = os.stat(pane.cfg_path)
        self.assertEqual((pane.read_config(), info.st_ino, info.st_mtime_ns),
                         before)
        pane.settle()
        self.assertEqual(pane.text().strip(), "")
        cells = pane.capture()
        self.assertTrue(all(c.bg is None for row in cells for c in row))
        self.assertEqual(pane.cursor(), (0, 0))

    def test_path_names_a_board_directory_or_the_file_itself(self):
        # The file is edited where the argument says, whatever the current
        # directory holds; the three-column values keep their loaded pad.
        saved = cfg_bytes(["New Name", "813", "Y", "Y", "Y", "10", "99",
                           "30 ", "20", "3", "30 ", "N"])
        for argument, file_name in (("board", "board/CALLBACK.CFG"),
                                    ("board/CALLBACK.CFG", "board/CALLBACK.CFG"),
                                    ("board/other.cfg", "board/other.cfg")):
            with self.subTest(argument=argument):
                pane = self.pane()
                os.mkdir(os.path.join(pane.work, "board"))
                target = os.path.join(pane.work, file_name)
                with open(target, "wb") as f:
                    f.write(cfg_bytes(["Board Sysop"] + EXAMPLE_VALUES[1:]))
                here = pane.read_config()
                pane.start_and_wait_form(shell_line='"$P" ' + argument)
                self.assertIn("Board Sysop", pane.lines()[1])
                pane.type("New Name")
                pane.keys("Escape")
                self.assertEqual(pane.exit_code(), 0)
                with open(target, "rb") as f:
                    self.assertEqual(f.read(), saved)
                self.assertEqual(pane.read_config(), here)

    def test_smaller_and_larger_terminals(self):
        small = self.pane(columns=60, rows=12)
        small.start()
        notice = "The form needs 80x25; this terminal is 60x12."
        small.wait_for(lambda: small.lines()[0].rstrip() == notice,
                       "the notice")
        self.assertEqual([l.rstrip() for l in small.lines()[1:3]],
                         NOTICE_KEYS)
        self.assertTrue(all(l.strip() == "" for l in small.lines()[3:]))
        # Nothing is typed blind, and Escape still saves.
        small.type("Zed")
        small.keys("Tab", "BSpace")
        small.keys("Escape")
        self.assertEqual(small.exit_code(), 0)
        saved = list(EXAMPLE_VALUES)
        saved[7] = saved[10] = "30 "  # the digits fields keep their width
        self.assertEqual(small.read_config(), cfg_bytes(saved))

        large = self.pane(columns=100, rows=30)
        large.start_and_wait_form()
        large.settle()
        self.assertEqual(large.lines()[5].rstrip(), EXPECTED_ROWS[5])
        cells = large.capture()
        self.assertEqual(cells[5][37].attr(), 0x71)
        self.assertEqual(cells[24][27].attr(), 0x1F)
        # Beyond the form the terminal keeps its own colours.
        self.assertTrue(all(c.bg is None for row in cells[25:] for c in row))
        self.assertEqual(large.cursor(), (1, 67))


class StartFailureTest(PaneTest):
    def check_report(self, config, text, place, cause):
        """The report on the screen as it was, the prompt, and only once a
        key has answered it, the cause on standard error."""
        pane = self.pane(config=config)
        if config is None:
            os.remove(pane.cfg_path)
        before = None if config is None else pane.read_config()
        stderr = os.path.join(pane.dir, "stderr")
        pane.start(stderr_to=stderr)
        pane.wait_for(lambda: "Press any key" in pane.text(), "the prompt")
        screen = pane.text()
        self.assertIn("%s in module FORM1    at address %s" % (text, place),
                      screen)
        self.assertFalse(pane.form_painted(), "the form was drawn")
        with open(stderr, "rb") as f:
            self.assertEqual(f.read(), b"")
        pane.keys("F1")
        self.assertEqual(pane.exit_code(), 255)
        with open(stderr, "rb") as f:
            self.assertEqual(f.read(), harness.cause_line(cause))
        if before is not None:
            self.assertEqual(pane.read_config(), before)

    def test_missing_empty_and_short_files(self):
        self.check_report(None, "File not found", "0F3C:0047",
                          "No such file or directory")
        self.check_report(b"", "Input past end of file", "0F3C:0062",
                          "the file holds no lines; it needs 12")
        self.check_report(cfg_bytes(EXAMPLE_VALUES[:11]),
                          "Input past end of file", "0F3C:0196",
                          "the file holds 11 lines; it needs 12")
        # Written on a system whose lines end in LF alone: the first item
        # runs on to the end, and the second finds nothing.
        self.check_report(b"".join(v.encode() + b"\n"
                                   for v in EXAMPLE_VALUES),
                          "Input past end of file", "0F3C:007E",
                          "line 1 ends in LF alone: the file needs CR LF "
                          "line ends")

    def test_redirected_output_gets_the_exact_report_and_nothing_waits(self):
        pane = self.pane()
        os.remove(pane.cfg_path)
        pane.start(stdout_to="report.txt", stderr_to="stderr.txt")
        self.assertEqual(pane.exit_code(), 255)
        with open(os.path.join(pane.work, "report.txt"), "rb") as f:
            self.assertEqual(
                f.read(),
                b"\r\nFile not found in module FORM1    at address "
                b"0F3C:0047\r\n")
        with open(os.path.join(pane.work, "stderr.txt"), "rb") as f:
            self.assertEqual(f.read(),
                             harness.cause_line("No such file or directory"))

    def test_no_terminal_at_all(self):
        pane = self.pane()
        before = pane.read_config()
        result = subprocess.run(["setsid", "-w", os.path.abspath(
            harness.PROGRAM)], cwd=pane.work, stdin=subprocess.DEVNULL,
            capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 255)
        self.assertEqual(result.stderr.count(b"\n"), 1)
        self.assertIn(b"terminal", result.stderr)
        self.assertEqual(pane.read_config(), before)


class SaveFailureTest(PaneTest):
    def test_failed_save_keeps_the_old_file(self):
        pane = self.pane()
        before = pane.read_config()
        # A file size limit below the new size: the save must fail whole.
        pane.start('prlimit --fsize=20 "$P"')
        pane.wait_for_form()
        pane.type("A much longer sysop name")
        pane.keys("Escape")
        pane.wait_for(lambda: "Press any key" in pane.text(), "the prompt")
        self.assertIn("Disk full in module FORM1    at address 0F3C:0236",
                      pane.text())
        self.assertTrue(pane.form_painted(), "the form went")
        pane.keys("x")
        self.assertEqual(pane.exit_code(), 255)
        self.assertEqual(pane.read_config(), before)


if __name__ == "__main__":
    harness.main()
