"""Escape inside tmux and GNU screen at their default waits. The
multiplexer holds a lone ESC for its own wait (tmux's escape-time, 500 ms;
screen's maptimeout, 300 ms) and, when the next key comes within it, hands
both on in one write: the bytes of Alt and that key. There they are the
Escape key, and the key behind it is taken with it; elsewhere the same
bytes stay Alt and that key, which does nothing."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import emulators  # noqa: E402
import harness  # noqa: E402
import link  # noqa: E402
from link import KITTY, Profile, caret_after_entry, saved_with  # noqa: E402

GAP = 0.07  # between the keys a user types on after Escape
ALT_L = b"\x1bl"
# Answers as each multiplexer gives them, the secondary device attributes
# and the terminal's name where it has one.
TMUX = Profile("tmux 3.3a", xtversion=b"\x1bP>|tmux 3.3a\x1b\\",
               da2=b"\x1b[>84;0;0c", da1=b"\x1b[?1;2c")
SCREEN = Profile("GNU screen 4.9", da2=b"\x1b[>83;40900;0c",
                 da1=b"\x1b[?1;2c")
PLAIN = Profile("answers the primary device attributes alone",
                da1=b"\x1b[?1;2c")


class InMultiplexerTest(unittest.TestCase):
    """The real multiplexers, in a tmux pane: Escape then l, s and Enter
    70 ms apart after AB typed into Sysop Name."""

    def session(self, kind, term):
        session = kind(term)
        self.addCleanup(session.close)
        session.wait_for_form()
        return session

    def check_escape_then_ls(self, kind):
        # Under the multiplexer's own TERM, and under another, where its
        # answer to the start-up query names it.
        for term in (None, "xterm-256color"):
            with self.subTest(term=term or "its own"):
                session = self.session(kind, term)
                session.type("AB")
                session.wait_for(lambda: session.pane.field_text(1) == "AB",
                                 "AB shown")
                for key in ("Escape", "l", "s", "Enter"):
                    session.keys(key)
                    time.sleep(GAP)
                self.assertEqual(session.wait_for_exit(), 0)
                self.assertEqual(session.saved(), saved_with(Text1="AB"))
                # The multiplexer did merge the two keys: the case at hand.
                typed = [data for kind, _, data in session.log.records()
                         if kind == "i"]
                self.assertIn(ALT_L, typed)
                # Enter reads as a line end if it comes in the moment the
                # modes are given back, before the relay reads raw again.
                shell = lambda: (session.log.bytes("l") +  # noqa: E731
                                 session.log.bytes("a"))
                session.wait_for(lambda: shell().endswith((b"\r", b"\n")),
                                 "the shell's Enter")
                self.assertIn(shell(), (b"s\r", b"s\n"))

    def test_tmux_at_its_default_escape_time(self):
        self.check_escape_then_ls(emulators.TmuxSession)

    def test_gnu_screen_at_its_default_maptimeout(self):
        self.check_escape_then_ls(emulators.ScreenSession)

    def test_escape_pressed_twice_in_tmux(self):
        # tmux sends the two as ESC ESC in one write: Alt+Escape's bytes.
        session = self.session(emulators.TmuxSession, None)
        session.keys("Escape")
        time.sleep(GAP)
        session.keys("Escape")
        self.assertEqual(session.wait_for_exit(), 0)
        self.assertEqual(session.saved(), saved_with())
        self.assertIn(b"\x1b\x1b", [data for kind, _, data
                                     in session.log.records() if kind == "i"])


class OnAPtyTest(unittest.TestCase):
    """The same bytes written at once on a plain pseudo-terminal, under
    each TERM and with each terminal's answers (see link.py)."""

    def started(self, profile, term):
        terminal = link.Terminal(profile, env={"TERM": term})
        self.addCleanup(terminal.close)
        terminal.wait_for_form()
        terminal.settle()
        terminal.send(b"AB")
        terminal.wait_for(lambda: terminal.field_text(1), "AB", "AB typed")
        return terminal

    def test_esc_and_a_key_at_once_are_escape_inside_a_multiplexer(self):
        # Escape pressed twice within tmux's wait comes as ESC ESC.
        cases = [(PLAIN, "tmux-256color", ALT_L), (PLAIN, "screen", ALT_L),
                 (PLAIN, "screen.xterm-256color", ALT_L),
                 (TMUX, "xterm-256color", ALT_L),
                 (SCREEN, "xterm-256color", ALT_L),
                 (PLAIN, "tmux-256color", b"\x1b\x1b")]
        for profile, term, escape in cases:
            with self.subTest(profile.name, term=term, escape=escape):
                terminal = self.started(profile, term)
                # The next keys a human gap later: behind the answer to
                # the query that ESC ESC, which may begin urxvt's Alt+Up,
                # sends out.
                terminal.send(escape)
                time.sleep(GAP)
                terminal.send(b"s", b"\r", gap=GAP)
                self.assertEqual(terminal.wait_for_exit(), 0,
                                 terminal.error_output())
                self.assertEqual(terminal.saved(), saved_with(Text1="AB"))
                # Enter reads as a line end once the modes are given back.
                self.assertIn(terminal.left_in_input(), (b"s\r", b"s\n"))

    def test_alt_keys_do_nothing_where_nothing_can_merge_them(self):
        # Directly, ESC l at once is Alt+l. Alt on a whole sequence
        # (urxvt's Alt+Up) and Alt in the keyboard protocol's own form
        # are Alt keys inside a multiplexer too.
        cases = [(PLAIN, "xterm-256color", ALT_L),
                 (PLAIN, "xterm-256color", b"\x1b\x1b"),
                 (PLAIN, "tmux-256color", b"\x1b\x1b[A"),
                 (PLAIN, "rxvt-unicode-256color", b"\x1b\x1b[A"),
                 (KITTY, "tmux-256color", b"\x1b[108;3u"),
                 (KITTY, "xterm-kitty", b"\x1b[108;3u")]
        for profile, term, alt in cases:
            with self.subTest(profile.name, term=term, alt=alt):
                terminal = self.started(profile, term)
                terminal.send(alt)
                self.assertTrue(terminal.running_after(),
                                "the program ended; screen:\n"
                                + terminal.text())
                self.assertEqual(terminal.field_text(1), "AB")
                terminal.send(b"\t")
                terminal.wait_for(terminal.cursor, caret_after_entry(2),
                                  "Text2's caret after Tab")
                terminal.send(terminal.escape())
                self.assertEqual(terminal.wait_for_exit(), 0)
                self.assertEqual(terminal.saved(), saved_with(Text1="AB"))


if __name__ == "__main__":
    harness.main()
