"""The program inside GNU screen 4.9, itself in a tmux pane. Screen holds a
lone ESC while its window has any mouse reporting on, until the next key
comes: Escape must still end the run there."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import emulators  # noqa: E402
import harness  # noqa: E402
from link import saved_with  # noqa: E402


class ScreenTest(unittest.TestCase):
    def session(self):
        session = emulators.ScreenSession()
        self.addCleanup(session.close)
        session.wait_for_form()
        return session

    def test_escape_saves_and_ends_the_run_and_the_shell_is_clean(self):
        session = self.session()
        session.type("Zed")
        session.wait_for(lambda: session.pane.field_text(1) == "Zed",
                         "Zed typed")
        session.keys("Escape")
        self.assertEqual(session.wait_for_exit(timeout=5.0), 0)
        self.assertEqual(session.saved(), saved_with(Text1="Zed"))
        self.assertEqual(session.mouse_modes(), "0000",
                         "mouse reporting left on")
        emulators.check_shell_clean(self, session,
                                    lambda: session.keys("Up", "Left"))


if __name__ == "__main__":
    harness.main()
