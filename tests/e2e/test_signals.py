"""Signals sent to the program while the form is shown: the terminal is
given back on every way out, CALLBACK.CFG is never written, a stop and a
continue hand the terminal over and back, and a resize redraws."""

import os
import signal
import subprocess
import sys
import termios
import textwrap
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import link  # noqa: E402
from harness import PaneTest, EXPECTED_ROWS, cfg_bytes  # noqa: E402
from test_lifecycle import NOTICE_KEYS  # noqa: E402

# The terminal modes tmux tracks for a pane; the program sets some of them
# (mouse reporting, the cursor's visibility) while it runs.
MODE_FLAGS = ["mouse_any_flag", "mouse_all_flag", "mouse_button_flag",
              "mouse_standard_flag", "mouse_sgr_flag", "mouse_utf8_flag",
              "cursor_flag", "insert_flag", "keypad_flag",
              "keypad_cursor_flag", "wrap_flag", "origin_flag",
              "alternate_on"]

# The program as its own process, its pid in .pid.
WITH_PID = 'sh -c \'echo $$ > .pid; exec "$P"\''

# Around the program: the line settings before and after it, a pause until
# the test has read the terminal's modes, no core file, and two lines
# printed after it on the terminal it gave back.
AROUND = ("stty -g > .before; : > .ready; "
          "while [ ! -e .go ]; do sleep 0.02; done; ulimit -c 0; "
          "%s; rc=$?; stty -g > .after; printf 'one\\ntwo\\n'; (exit $rc)")

ANN_VALUES = ["Ann", "813", "Y", "Y", "Y", "10", "99", "30 ", "20", "3",
              "30 ", "N"]


class SignalTest(PaneTest):
    def modes(self, pane):
        out = pane.tmux("display", "-p", "-t", "0",
                        " ".join("#{%s}" % f for f in MODE_FLAGS)).stdout
        return dict(zip(MODE_FLAGS, out.split()))

    def line_settings(self, pane):
        """stty -g of the pane's terminal, read from outside."""
        tty = pane.tmux("display", "-p", "-t", "0", "#{pane_tty}").stdout
        return subprocess.run(["stty", "-g", "-F", tty.strip()],
                              capture_output=True, text=True,
                              check=True).stdout.strip()

    def read(self, pane, name):
        with open(os.path.join(pane.work, name)) as f:
            return f.read().strip()

    def start(self, body=WITH_PID, **kwargs):
        """Starts body inside AROUND; returns the pane and the program's
        pid once the form is shown, and keeps the modes found before."""
        pane = self.pane(**kwargs)
        pane.start(shell_line=AROUND % body)
        pane.wait_for(lambda: os.path.exists(os.path.join(pane.work,
                                                          ".ready")),
                      "the shell")
        self.modes_before = self.modes(pane)
        open(os.path.join(pane.work, ".go"), "w").close()
        pane.wait_for_form()
        # A change the file must never see.
        pane.type("Ann")
        pane.wait_for(lambda: pane.field_text(1) == "Ann", "the typed name")
        self.assertNotEqual(self.modes(pane), self.modes_before)
        return pane, int(self.read(pane, ".pid"))

    def file_state(self, pane):
        info = os.stat(pane.cfg_path)
        return pane.read_config(), info.st_ino, info.st_mtime_ns

    def expect_terminal_given_back(self, pane):
        """After the program: the line settings and the modes as before it,
        and text printed next shows plainly, each line from the left in
        the terminal's own colours."""
        self.assertEqual(self.read(pane, ".after"), self.read(pane, ".before"))
        self.assertEqual(self.modes(pane), self.modes_before)
        pane.wait_for(lambda: any(l.startswith("two ")
                                  for l in pane.lines()), "the line 'two'")
        lines = pane.lines()
        row = next(r for r, l in enumerate(lines) if l.startswith("two "))
        self.assertTrue(lines[row - 1].rstrip().endswith("one"))
        cells = pane.capture()[row][:3]
        self.assertEqual([(c.fg, c.bg) for c in cells], [(None, None)] * 3)

    def expect_killed_cleanly(self, numbers):
        """Each signal ends the run by itself, the terminal given back and
        the file untouched."""
        for number in numbers:
            with self.subTest(signal.Signals(number).name):
                pane, pid = self.start()
                before = self.file_state(pane)
                os.kill(pid, number)
                self.assertEqual(pane.exit_code(), 128 + number)
                self.expect_terminal_given_back(pane)
                self.assertEqual(self.file_state(pane), before)

    def test_hangup_and_terminate_end_the_run_by_the_signal(self):
        self.expect_killed_cleanly((signal.SIGHUP, signal.SIGTERM))

    def test_crash_signals_give_the_terminal_back_and_write_nothing(self):
        self.expect_killed_cleanly((signal.SIGSEGV, signal.SIGBUS,
                                    signal.SIGFPE, signal.SIGILL,
                                    signal.SIGABRT))

    def test_stop_gives_the_terminal_back_and_continue_takes_it_again(self):
        # With job control on, the program is a job of its own, so the stop
        # is not discarded as it would be in an orphaned process group; the
        # shell's fg continues it. While it is stopped the screen is
        # cleared, so only a redraw brings the form back.
        pane, pid = self.start(
            "set -m; %s; echo $? > .stopped; printf '\\033[H\\033[2J'; "
            "read go; fg; rc=$?; IFS= read -r line; "
            "printf 'after:%%s\\n' \"$line\"; (exit $rc)" % WITH_PID)
        os.kill(pid, signal.SIGTSTP)
        pane.wait_for(lambda: os.path.exists(os.path.join(pane.work,
                                                          ".stopped")),
                      "the stop")
        self.assertEqual(self.read(pane, ".stopped"),
                         str(128 + signal.SIGTSTP))
        with open("/proc/%d/stat" % pid) as f:
            self.assertEqual(f.read().rsplit(")", 1)[1].split()[0], "T")
        self.assertEqual(self.line_settings(pane), self.read(pane, ".before"))
        self.assertEqual(self.modes(pane), self.modes_before)
        pane.wait_for(lambda: pane.text().strip() == "", "the clear")

        pane.type("go")
        pane.keys("Enter")
        pane.wait_for_form(caret=(1, 40))
        self.assertEqual([l.rstrip() for l in pane.lines()],
                         [EXPECTED_ROWS.get(r, "").rstrip().replace(
                             "John Smith", "Ann") for r in range(25)],
                         "the form drawn again")
        self.assertNotEqual(self.line_settings(pane),
                            self.read(pane, ".before"))
        self.assertNotEqual(self.modes(pane), self.modes_before)
        pane.type(" Lee")
        pane.wait_for(lambda: pane.field_text(1) == "Ann Lee", "the typing")
        # Escape as CSI 27 u ends at once, with "ls" behind it in the same
        # burst: those keys must be left for the shell.
        pane.send_bytes(b"\x1b[27uls")
        pane.wait_for(lambda: pane.text().strip() == "", "the blank screen")
        pane.keys("Enter")
        pane.wait_for(lambda: "after:ls" in pane.text(), "the shell's line")
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(pane.read_config(),
                         cfg_bytes(["Ann Lee"] + ANN_VALUES[1:]))

    def test_a_resize_redraws_the_form_at_the_new_size(self):
        pane, _ = self.start()

        def resize(columns, rows):
            pane.tmux("resize-window", "-t", "0", "-x", str(columns),
                      "-y", str(rows))
            pane.columns, pane.rows = columns, rows

        def expect_form(columns, rows):
            resize(columns, rows)
            want = [EXPECTED_ROWS.get(r, "").replace("John Smith", "Ann")
                    .rstrip() for r in range(25)]
            pane.wait_for_form(caret=(1, 40))
            self.assertEqual([l.rstrip() for l in pane.lines()][:25], want,
                             "the form at %dx%d" % (columns, rows))
            self.assertTrue(all(l.strip() == "" for l in pane.lines()[25:]))

        def expect_notice(columns, rows):
            resize(columns, rows)
            # Wrapped at the terminal's width, cut at its last row.
            notice = [piece for line in
                      ["The form needs 80x25; this terminal is %dx%d."
                       % (columns, rows)] + NOTICE_KEYS
                      for piece in textwrap.wrap(line, columns)][:rows]
            pane.wait_for(lambda: [l.rstrip() for l in pane.lines()]
                          == notice + [""] * (rows - len(notice)),
                          "the notice at %dx%d" % (columns, rows))
            # Typed blind, none of it reaches the form.
            pane.type("xyz")
            pane.keys("Tab", "BSpace", "Home", "Delete")
            pane.send_bytes(b"\x1b[<0;40;6M\x1b[<0;40;6m")

        expect_notice(60, 12)
        expect_form(80, 25)
        expect_form(100, 30)
        expect_notice(79, 25)
        expect_notice(100, 24)
        expect_notice(20, 3)
        expect_form(80, 25)
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(pane.read_config(), cfg_bytes(ANN_VALUES))


# Well inside the second the program gives an unanswered query: a run that
# ends later waited for the terminal, or for a key.
AT_ONCE = 0.5


class FirstMomentTest(unittest.TestCase):
    """A signal that ends the run, sent the moment the first frame is out:
    while the terminal's answers to the start-up queries are on their way,
    or already read, or never to come."""

    def signalled_after_first_frame(self, number, profile, **kwargs):
        terminal = link.Terminal(profile, **kwargs)
        self.addCleanup(terminal.close)
        # Polled closely: the signal must come while the answers are read.
        deadline = time.monotonic() + link.WAIT
        while link.DA1 not in terminal.bytes_written():
            self.assertLess(time.monotonic(), deadline, "no first frame")
            time.sleep(0.0005)
        sent = time.monotonic()
        os.kill(terminal.process.pid, number)
        self.assertEqual(terminal.wait_for_exit(), -number,
                         terminal.error_output())
        return terminal, terminal.ended_at - sent

    def expect_ended_at_once(self, number, profile, runs=1, **kwargs):
        for run in range(runs):
            terminal, took = self.signalled_after_first_frame(
                number, profile, **kwargs)
            self.assertLess(took, AT_ONCE, "run %d ended %.3f s after the "
                            "signal" % (run, took))
            with open(terminal.cfg_path, "rb") as f, \
                    open(harness.EXAMPLE, "rb") as example:
                self.assertEqual(f.read(), example.read())
            self.assertEqual(termios.tcgetattr(terminal.slave),
                             terminal.modes_before, "line settings")
            self.assertEqual(terminal.modes & {1000, 1002, 1003, 1006, 2004},
                             set(), "modes left on")
            self.assertFalse(terminal.keypad, "keypad left in transmit mode")

    def test_answered_at_once(self):
        # The answers are read and the probe concluded in the moment the
        # signal comes: the window is narrow, so it is tried a few times.
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal.Signals(number).name):
                self.expect_ended_at_once(number, link.XTERM, runs=8)

    def test_answered_late(self):
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1):
            with self.subTest(signal.Signals(number).name):
                self.expect_ended_at_once(number, link.XTERM, round_trip=3.0)

    def test_never_answered(self):
        for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGALRM):
            with self.subTest(signal.Signals(number).name):
                self.expect_ended_at_once(number, link.SILENT)

    def test_the_key_prompt_of_a_report_ends_by_the_signal(self):
        # A short file: the report and its prompt, which waits for a key in
        # a mode of its own; the signal ends the wait and gives the line
        # settings back.
        terminal = link.Terminal(link.XTERM, config=b"")
        self.addCleanup(terminal.close)
        terminal.wait_for(lambda: "Press any key" in terminal.text(), True,
                          "the key prompt")
        terminal.settle(quiet=0.1)
        os.kill(terminal.process.pid, signal.SIGTERM)
        self.assertEqual(terminal.wait_for_exit(), -signal.SIGTERM)
        self.assertEqual(termios.tcgetattr(terminal.slave),
                         terminal.modes_before, "line settings")
        self.assertIn("CALLBACK.CFG", terminal.error_output())


if __name__ == "__main__":
    harness.main()
