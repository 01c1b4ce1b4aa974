"""Keys and replies over a link that delays, splits and stalls what the
terminal sends. The test is the terminal (see link.py): a key cut by the
link must still be that key, a reply must never become typed text, and
Escape must save and leave only when Escape was pressed."""

import os
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import link  # noqa: E402
from harness import cfg_bytes  # noqa: E402
from link import (DA1, KITTY, KITTY_IGNORES_PUSH,  # noqa: E402
                  SAVED_VALUES, SILENT, SYNCTERM, XTERM, Profile,
                  caret_after_entry, saved_with)

SAVED_EXAMPLE = cfg_bytes(SAVED_VALUES)
with open(harness.EXAMPLE, "rb") as example:
    EXAMPLE_BYTES = example.read()
SPLIT = 0.06  # where a packet ended: the rest of the key comes this late
STARTUP_QUERY = b"\x1b[?u\x1b[?4m\x1b[?2026$p\x1b[>0q\x1b[>c\x1b[c"


def da1_queries(records, since=0.0):
    return sum(data.count(DA1) + data.count(b"\x1b[0c")
               for kind, stamp, data in records
               if kind == "o" and stamp >= since)


class LinkTest(unittest.TestCase):
    def terminal(self, profile, **kwargs):
        terminal = link.Terminal(profile, **kwargs)
        self.addCleanup(terminal.close)
        return terminal

    def started(self, profile=XTERM, **kwargs):
        """A terminal showing the form, its start-up replies all handled."""
        terminal = self.terminal(profile, **kwargs)
        terminal.wait_for_form()
        terminal.settle()
        return terminal

    def expect_exit(self, terminal, saved):
        """Ends with saved on disk and every mode the program switched on
        in the terminal switched off again."""
        self.assertEqual(terminal.wait_for_exit(), 0,
                         terminal.error_output())
        self.assertEqual(terminal.saved(), saved)
        terminal.settle(quiet=0.05)
        self.assertEqual(terminal.modes & {1, 1000, 1002, 1003, 1006, 2004},
                         set(), "modes left on")
        self.assertFalse(terminal.keypad, "keypad left in transmit mode")
        self.assertEqual(terminal.kitty_flags[-1], 0, "protocol left on")

    def expect_still_editing(self, terminal, focus):
        """The program runs, has saved nothing, and Tab's caret shows the
        keys before it were handled with the focus as expected."""
        self.assertTrue(terminal.running_after(),
                        "the program ended; screen:\n" + terminal.text())
        self.assertEqual(terminal.saved(), EXAMPLE_BYTES, "a save")
        terminal.send(b"\t")
        terminal.wait_for(terminal.cursor, caret_after_entry(focus + 1),
                          "the caret of field %d after Tab" % (focus + 1))

    def test_a_mouse_report_cut_after_its_escape_is_no_escape(self):
        # Motion reports stream whenever the mouse moves; over a network a
        # packet may end right after a report's ESC.
        terminal = self.started()
        terminal.send(b"Zed")
        terminal.wait_for(lambda: terminal.field_text(1), "Zed", "Zed typed")
        terminal.send(b"\x1b", b"[<35;10;5M", gap=SPLIT)
        self.expect_still_editing(terminal, focus=1)
        self.assertEqual(terminal.field_text(1), "Zed")
        terminal.send(terminal.escape())
        self.expect_exit(terminal, saved_with(Text1="Zed"))

    def test_a_key_cut_in_its_middle_types_nothing_of_itself(self):
        # The link cuts each at the mark; none may leave text behind, and
        # a key cut so still does what it does: Home, then A typed.
        cases = [
            ("a mouse report, in its numbers", b"\x1b[<35;1", b"0;5M",
             "John Smith"),
            ("a mouse report, after ESC [", b"\x1b[", b"<35;10;5M",
             "John Smith"),
            ("Home, before its final", b"\x1b[1", b"~A", "AJohn Smith"),
        ]
        for name, head, rest, text1 in cases:
            with self.subTest(name):
                terminal = self.started()
                terminal.send(head, rest, gap=SPLIT)
                self.expect_still_editing(terminal, focus=1)
                self.assertEqual(terminal.field_text(1), text1)
                terminal.send(terminal.escape())
                self.expect_exit(terminal, saved_with(Text1=text1))

    def test_start_up_replies_that_trickle_in_are_never_keys(self):
        # Each byte of the replies 60 ms behind the one before: no part of
        # them is typed, and none of their ESCs is the Escape key.
        profile = Profile("keyboard protocol, slow link", kitty=True)
        terminal = self.terminal(profile, reply_gap=SPLIT)
        terminal.wait_for_form()
        terminal.wait_until_delivered()
        terminal.reply_gap = 0.0
        self.expect_still_editing(terminal, focus=1)
        self.assertEqual(terminal.field_text(1), "John Smith")
        terminal.send(terminal.escape())
        self.expect_exit(terminal, SAVED_EXAMPLE)

    def test_a_lone_escape_saves_whatever_reporting_was_asked_for(self):
        # A terminal that answers the protocol's query but never acts on
        # the push still sends Escape as a lone ESC.
        for profile in (KITTY_IGNORES_PUSH, KITTY, XTERM):
            with self.subTest(profile.name):
                terminal = self.started(profile)
                terminal.send(terminal.escape())
                self.expect_exit(terminal, SAVED_EXAMPLE)

    def test_a_paste_is_all_text_however_it_stalls(self):
        # The CR inside is no Enter: the focus stays, Text2 keeps its value.
        terminal = self.started()
        terminal.send(b"\x1b[200~12", b"\r34\x1b[201~", gap=0.7)
        terminal.settle()
        self.assertEqual(terminal.cursor()[0], caret_after_entry(1)[0],
                         "the focus left Text1")
        self.assertEqual((terminal.field_text(1), terminal.field_text(2)),
                         ("1234", "813"))
        terminal.send(terminal.escape())
        self.expect_exit(terminal, saved_with(Text1="1234"))

    def test_a_paste_past_the_size_cap_is_dropped_to_its_end(self):
        # 16 MiB and more: what lies past the cap is no keys either.
        terminal = self.started()
        body = b"x" * (16 * 1024 * 1024 + 4096)
        terminal.send(b"\x1b[200~" + body + b"\r99\ty\x1b[201~")
        terminal.settle(quiet=0.5)
        self.assertEqual(terminal.cursor()[0], caret_after_entry(1)[0],
                         "the focus left Text1")
        self.assertEqual(terminal.field_text(2), "813")
        terminal.send(terminal.escape())
        self.assertEqual(terminal.wait_for_exit(), 0)
        values = terminal.saved().split(b"\r\n")
        self.assertEqual(set(values[0]), {ord("x")})
        self.assertEqual(values[1:], [v.encode() for v in SAVED_VALUES[1:]]
                         + [b""])

    def test_escape_is_confirmed_by_a_round_trip(self):
        # The answers take a while over this link; the program asks after
        # the ESC and leaves on the answer, with nothing left in the queue.
        terminal = self.started(latency=0.2)
        terminal.send(b"\x1b")
        terminal.wait_until_delivered()
        escape_at = [stamp for kind, stamp, data in terminal.log()
                     if kind == "i" and data == b"\x1b"][-1]
        self.expect_exit(terminal, SAVED_EXAMPLE)
        self.assertGreaterEqual(da1_queries(terminal.log(), escape_at), 1,
                                "no query after the ESC")
        self.assertEqual(terminal.left_in_input(), b"")

    def answer_delivered_after(self, terminal, since):
        """Waits until an answer to the primary device attributes request
        reached the program after since."""
        answer = terminal.profile.da1
        terminal.wait_for(
            lambda: any(kind == "i" and stamp >= since and answer in data
                        for kind, stamp, data in terminal.log()),
            True, "the answer after the Escape")

    def test_keys_typed_after_escape_before_its_answer_reach_no_field(self):
        # The user presses Escape and types on at once; over a slow link the
        # next keys arrive before the answer that confirms the Escape. They
        # are keys after the Escape: the run ends, saving what was shown,
        # and what is typed once the answer is in stays for the shell.
        cases = [
            ("150 ms link, ls 50 ms after Zed and Escape", 0.3, b"Zed",
             [b"l", b"s"], 0.05, saved_with(Text1="Zed")),
            ("300 ms link, j 100 ms after", 0.6, b"", [b"j"], 0.1,
             SAVED_EXAMPLE),
            ("100 ms link, a space 30 ms after", 0.2, b"", [b" "], 0.03,
             SAVED_EXAMPLE),
        ]
        for name, round_trip, typed, after, gap, saved in cases:
            with self.subTest(name):
                terminal = self.started(round_trip=round_trip)
                if typed:
                    terminal.send(typed)
                    terminal.wait_for(lambda: terminal.field_text(1),
                                      typed.decode(), "the value typed")
                escape_at = time.monotonic()
                terminal.send(b"\x1b")
                # Once the ESC has gone out for its round trip (on a busy
                # machine the program might read it late, together with
                # the next key), the keys come the gap after it.
                terminal.wait_for(lambda: da1_queries(terminal.log(),
                                                      escape_at) > 0,
                                  True, "the query after the ESC")
                for n, key in enumerate(after, 1):
                    time.sleep(max(0.0, escape_at + n * gap -
                                   time.monotonic()))
                    terminal.send(key)
                self.answer_delivered_after(terminal, escape_at)
                terminal.send(b"exit")
                self.expect_exit(terminal, saved)
                self.assertEqual(terminal.left_in_input(), b"exit")

    def test_alt_keys_and_cut_reports_never_end_the_run_over_a_slow_link(self):
        cases = [("Alt+x, written at once", [b"\x1bx"]),
                 ("a mouse report cut after its ESC",
                  [b"\x1b", b"[<35;10;5M"])]
        for name, pieces in cases:
            with self.subTest(name):
                terminal = self.started(round_trip=0.3)
                terminal.send(*pieces, gap=SPLIT)
                self.expect_still_editing(terminal, focus=1)
                self.assertEqual(terminal.field_text(1), "John Smith")
                terminal.send(b"\x1b")
                self.expect_exit(terminal, SAVED_EXAMPLE)

    def test_key_strings_that_begin_a_reply_take_none(self):
        # att4418's Enter is ESC [, at's F1 and h19's F6 are ESC P: the
        # first bytes of xterm's answers. Under such a TERM the start-up
        # answers type nothing, and the answer after Escape confirms it:
        # what is typed once it is in stays for the shell.
        shown = [value.rstrip() for value in SAVED_VALUES]
        for term in ("att4418", "h19", "at"):
            with self.subTest(term):
                terminal = self.started(env={"TERM": term})
                self.assertEqual([terminal.field_text(n)
                                  for n in range(1, 13)], shown)
                escape_at = time.monotonic()
                terminal.send(b"\x1b")
                self.answer_delivered_after(terminal, escape_at)
                terminal.send(b"x")
                self.expect_exit(terminal, SAVED_EXAMPLE)
                self.assertEqual(terminal.left_in_input(), b"x")

    def test_syncterm_is_known_by_its_answer_whatever_term_says(self):
        # SyncTERM answers the primary device attributes request in a form
        # of its own. Under TERM=xterm-256color in a UTF-8 locale the first
        # frame goes out in UTF-8; once the answer names CTerm the form is
        # drawn again, whole, in code page 437, typed bytes are read in it,
        # and the answer confirms Escape.
        config = EXAMPLE_BYTES.replace(b"John", b"J\x81rgen")
        terminal = self.started(SYNCTERM, config=config)
        written = terminal.bytes_written()
        probe_end = written.index(STARTUP_QUERY) + len(STARTUP_QUERY)
        first, after = written[:probe_end], written[probe_end:]
        self.assertIn("Jürgen Smith".encode(), first)
        redrawn = link.ScreenModel(encoding="cp437")
        redrawn.feed(after)
        self.assertEqual(after.count(b"J\x81rgen Smith"), 1, "drawn once")
        self.assertEqual(redrawn.cursor(), harness.FORM_CARET)
        self.assertNotEqual(redrawn.lines()[24].strip(), "", "the hint row")
        self.assertEqual([redrawn.field_text(n) for n in range(1, 13)],
                         ["Jürgen Smith"] + [value.rstrip()
                                             for value in SAVED_VALUES[1:]])
        escape_at = time.monotonic()
        terminal.send(b"\x81")
        terminal.send(b"\x1b")
        self.expect_exit(terminal, saved_with(Text1="\x81"))
        self.assertGreaterEqual(da1_queries(terminal.log(), escape_at), 1,
                                "no round trip after the ESC")

    def test_a_stop_while_an_answer_is_owed_keeps_what_came_with_it(self):
        # The stop arrives while the program waits for the answer that tells
        # the ESC before it was the Escape key. The terminal is handed back
        # only once that answer is in, and the Escape it confirmed is still
        # handled when the run goes on. (Started in a session of its own,
        # the program's process group is orphaned, so its own stop is
        # discarded and it goes on at once.)
        terminal = self.started(latency=0.4)
        terminal.send(b"\x1b")
        # The ESC is delivered at once, its answer 0.4 s later.
        time.sleep(0.15)
        terminal.process.send_signal(signal.SIGTSTP)
        self.expect_exit(terminal, SAVED_EXAMPLE)
        self.assertEqual(terminal.left_in_input(), b"")

    def test_no_query_is_left_unanswered_at_exit(self):
        # Escape pressed before the start-up answers came back, or while
        # the form is up: the program ends only once every query it sent
        # was answered, so no answer reaches the shell as text.
        for name, ahead in (("Escape before the answers", b"\x1b"),
                            ("Escape on the form", b"")):
            with self.subTest(name):
                terminal = self.terminal(XTERM, latency=0.25,
                                         typed_ahead=ahead)
                if not ahead:
                    terminal.wait_for_form()
                    terminal.send(b"\x1b")
                self.expect_exit(terminal, SAVED_EXAMPLE)
                log = terminal.log()
                answers = sum(data.count(XTERM.da1) for kind, stamp, data
                              in log if kind == "i"
                              and stamp <= terminal.ended_at)
                self.assertEqual(answers, da1_queries(log))
                self.assertEqual(terminal.left_in_input(), b"")

    def test_escape_leaves_where_no_answer_comes(self):
        # Never answered: the timed wait. Answered at start, then silent:
        # the bounded wait for the answer.
        cases = [("a terminal that answers nothing", SILENT, None),
                 ("answers at start only", XTERM, SILENT)]
        for name, profile, later in cases:
            with self.subTest(name):
                terminal = self.started(profile)
                if later:
                    terminal.profile = later
                terminal.send(b"\x1b")
                self.expect_exit(terminal, SAVED_EXAMPLE)
                self.assertEqual(terminal.left_in_input(), b"")


if __name__ == "__main__":
    harness.main()
