"""The program in real terminal emulators under a private X server: xterm,
st, rxvt-unicode and PuTTY's pterm, keys and the mouse sent with xdotool.
Each checks what the user sees, what lands on disk, and that the terminal
is left as a shell needs it."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import emulators  # noqa: E402
import harness  # noqa: E402
from emulators import EMULATORS  # noqa: E402
from harness import FIELD_COLUMN, FIELD_ROWS  # noqa: E402
from link import caret_after_entry, saved_with  # noqa: E402

XSERVER = None


def setUpModule():
    global XSERVER
    XSERVER = emulators.XServer()


def tearDownModule():
    if XSERVER is not None:
        XSERVER.close()


class EmulatorCases:
    """What holds in every emulator; each test class names its own."""

    emulator = None

    def run_program(self):
        run = emulators.Run(XSERVER, EMULATORS[self.emulator])
        self.addCleanup(run.close)
        run.wait_for_form()
        return run

    def shows(self, run, n, text):
        """Field n shows text, in what the program drew and, where the
        emulator prints its screen, in what the user sees."""
        run.wait_for(lambda: run.screen().field_text(n) == text,
                     "field %d to show %r" % (n, text))
        seen = run.dump()
        if seen is not None:
            row = seen[FIELD_ROWS[n - 1]]
            self.assertEqual(row[FIELD_COLUMN:FIELD_COLUMN + len(text) + 1],
                             text + " ", "on the screen:\n" + "\n".join(seen))
        return seen

    def save(self, run, saved):
        run.key("Escape")
        self.assertEqual(run.wait_for_exit(), 0)
        self.assertEqual(run.saved(), saved)

    def test_an_edited_field_is_saved_and_the_shell_is_clean(self):
        # From the first frame on the caret stands after the Sysop Name's
        # value, also where the start-up query moved the cursor (st takes
        # CSI ? u for "restore the cursor").
        run = self.run_program()
        self.assertEqual(run.cursor(), caret_after_entry(1))
        run.type("Zed Sysop")
        run.key("Tab")
        run.type("555")
        self.shows(run, 1, "Zed Sysop")
        self.shows(run, 2, "555")
        self.save(run, saved_with(Text1="Zed Sysop", Text2="555"))
        emulators.check_shell_clean(self, run, lambda: run.key("Up", "Left"))


class XtermTest(EmulatorCases, unittest.TestCase):
    emulator = "xterm"

    def test_ctrl_backspace_does_nothing(self):
        # Under modifyOtherKeys xterm sends Ctrl+Backspace as a bare 0x08
        # (Ctrl+H comes in its own form); Backspace still deletes.
        run = self.run_program()
        run.key("Home", "Right", "Right", "Right", "Right", "ctrl+BackSpace",
                "BackSpace")
        self.shows(run, 1, "Joh Smith")
        self.save(run, saved_with(Text1="Joh Smith"))


class StTest(EmulatorCases, unittest.TestCase):
    emulator = "st"

    def test_delete_insert_and_end_work_and_leave_row_0_alone(self):
        # st sends these keys in the forms of its keypad's transmit mode
        # only once asked to, and it takes the protocol query for "restore
        # the cursor": End must not draw Text1 over the title row.
        run = self.run_program()
        title = run.dump()[0]
        self.assertIn("QAV Callback Configuration", title)
        run.key("Home", *["Right"] * 5)
        run.key("Delete")        # John mith
        run.key("Insert")        # overwrite
        run.type("K")            # John Kith
        run.key("End")
        seen = self.shows(run, 1, "John Kith")
        self.assertEqual(seen[0], title, "row 0 after End")
        run.type("!")
        run.key("Escape")
        self.assertEqual(run.wait_for_exit(), 0)
        values = run.saved().split(b"\r\n")
        self.assertTrue(values[0].startswith(b"John Kith")
                        and values[0].endswith(b"!"), values[0])
        self.assertEqual(values[1:], saved_with().split(b"\r\n")[1:])


class UrxvtTest(EmulatorCases, unittest.TestCase):
    emulator = "urxvt"


class PtermTest(EmulatorCases, unittest.TestCase):
    emulator = "pterm"

    def test_a_click_moves_the_focus(self):
        # pterm has no any-motion mode, only press and drag reports. The
        # field that takes the focus selects its value, which the 5
        # replaces.
        run = self.run_program()
        run.click(FIELD_ROWS[5], FIELD_COLUMN + 20)
        run.type("5")
        self.shows(run, 6, "5")
        self.shows(run, 1, "John Smith")
        self.save(run, saved_with(Text6="5"))

    def test_ctrl_arrows_move_by_word(self):
        # pterm marks Ctrl on an arrow by sending the other cursor-key
        # form; Shift+arrows it sends unmodified.
        run = self.run_program()
        run.key("Home", "ctrl+Right")
        run.type("X")
        run.key("ctrl+Left")
        run.type("Y")
        self.shows(run, 1, "John YXSmith")
        self.save(run, saved_with(Text1="John YXSmith"))


if __name__ == "__main__":
    harness.main()
