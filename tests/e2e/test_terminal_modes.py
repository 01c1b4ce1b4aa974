"""The start-up exchange with the terminal and the modes the program leaves
behind, seen from the terminal's side of the pseudo-terminal (see link.py,
here a link with no delay): it answers the program's capability query as a
given terminal would, reads every byte the program writes, and types keys
in the form that terminal would send."""

import os
import re
import sys
import termios
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import link  # noqa: E402
from harness import FIELD_COLUMN, FIELD_ROWS, cfg_bytes  # noqa: E402
from link import (HINT, SAVED_VALUES, Profile, ScreenModel,  # noqa: E402
                  caret_after_entry)

QUERY = b"\x1b[?u\x1b[?4m\x1b[?2026$p\x1b[>0q\x1b[>c\x1b[c"
# The primary device attributes request alone: the round trip that confirms
# a lone Escape.
ROUND_TRIP = b"\x1b[c"
# xterm-256color's keypad transmit mode, every mouse mode, bracketed paste.
ENTER_MODES = b"\x1b[?1h\x1b=\x1b[?1000;1002;1003;1006;2004h"
# Both key reportings reset whatever was chosen, those modes undone, the
# cursor shown, its shape and the colours the terminal's own.
LEAVE_MODES = (b"\x1b[>4m\x1b[<u\x1b[=0u\x1b[?2004;1000;1002;1003;1006l"
               b"\x1b[?1l\x1b>\x1b[?25h\x1b[ q\x1b[m")
# Only xterm is asked for Alt as an ESC prefix.
XTERM_ALT_ON = b"\x1b[?1036h"
PROTOCOL_ON = b"\x1b[>1u"
MODIFY_OTHER_KEYS_ON = b"\x1b[>4;2m"
SYNC_BEGIN = b"\x1b[?2026h"
SYNC_END = b"\x1b[?2026l"

# Escape as the keyboard protocol reports it, and Shift+Tab likewise.
PROTOCOL_ESCAPE = b"\x1b[27u"
PROTOCOL_SHIFT_TAB = b"\x1b[9;2u"

SAVED_EXAMPLE = cfg_bytes(SAVED_VALUES)

# Terminals by their answers to the query, each in the order asked.
PROTOCOL = Profile("offers the keyboard protocol", da1=b"\x1b[?62;c",
                   kitty=True)
TMUX_VERSION = b"\x1bP>|tmux 3.3a\x1b\\"
TMUX = Profile("tmux 3.3a", xtversion=TMUX_VERSION, da1=b"\x1b[?1;2c")
LINUX = Profile("the Linux console", da1=b"\x1b[?6c")
VT100 = Profile("a VT100", da1=b"\x1b[?1;2c")
SILENT = Profile("answers nothing at all", da1=None)


# How terminals answer the query, what the program must then switch on, how
# Escape reaches it there, and whether its frames come wrapped in mode 2026.
TERMINALS = [
    {"terminal": PROTOCOL,
     "reporting": PROTOCOL_ON, "escape": PROTOCOL_ESCAPE, "wrapped": False},
    # Known by its version string alone: no secondary attributes.
    {"terminal": Profile("xterm 379", modkeys=b"\x1b[>4;0m",
                         decrqm={2026: 0},
                         xtversion=b"\x1bP>|XTerm(379)\x1b\\",
                         da1=b"\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"),
     "reporting": MODIFY_OTHER_KEYS_ON, "escape": b"\x1b", "wrapped": False,
     "xterm": True},
    {"terminal": TMUX,
     "reporting": MODIFY_OTHER_KEYS_ON, "escape": b"\x1b", "wrapped": False},
    {"terminal": LINUX,
     "reporting": None, "escape": b"\x1b", "wrapped": False},
    {"terminal": SILENT,
     "reporting": None, "escape": b"\x1b", "wrapped": False},
    {"terminal": Profile("synchronized output, reset", decrqm={2026: 2},
                         da1=b"\x1b[?1;2c"),
     "reporting": None, "escape": b"\x1b", "wrapped": True},
    {"terminal": Profile("synchronized output, set, and the protocol",
                         kitty=True, decrqm={2026: 1}, da1=b"\x1b[?62;c"),
     "reporting": PROTOCOL_ON, "escape": PROTOCOL_ESCAPE, "wrapped": True},
]


SYNCTERM = link.SYNCTERM
PRIVATE_MODE_SET = re.compile(rb"\x1b\[\?([0-9;]+)h")


def private_modes_set(out):
    """The DEC private modes out switches on, but for the cursor's
    visibility (25), which frames set."""
    return {int(number) for found in PRIVATE_MODE_SET.findall(out)
            for number in found.split(b";")} - {25}


class CornerWatch(ScreenModel):
    """What the program drew, in code page 437, and how many glyphs went
    to the bottom-right cell of the 80x25 screen (pyte wraps as xterm does,
    later, so the count is of glyphs meant for that cell, whatever a
    terminal then does)."""

    def __init__(self):
        super().__init__(encoding="cp437")
        watch = self

        class Screen(link.pyte.Screen):
            def draw(self, data):
                for character in data:
                    if (self.cursor.y, self.cursor.x) == (24, 79):
                        watch.writes += 1
                    super().draw(character)

        self.writes = 0
        decoder = self.stream.utf8_decoder
        self.screen = Screen(80, 25)
        self.stream = link.pyte.ByteStream(self.screen)
        self.stream.utf8_decoder = decoder


class TerminalModesTest(unittest.TestCase):
    def terminal(self, profile, **kwargs):
        terminal = link.Terminal(profile, **kwargs)
        self.addCleanup(terminal.close)
        return terminal

    def expect_exit(self, terminal, code=0):
        self.assertEqual(terminal.wait_for_exit(), code,
                         terminal.error_output())

    def test_each_terminal_gets_its_modes_and_every_mode_is_undone(self):
        for case in TERMINALS:
            with self.subTest(case["terminal"].name):
                self.check_whole_run(case)

    def check_whole_run(self, case):
        terminal = self.terminal(case["terminal"])
        terminal.wait_for_form()
        # Any key that draws: the program has seen the whole answer by the
        # time it handles the Tab.
        terminal.send(b"\t")
        terminal.wait_for(terminal.cursor, caret_after_entry(2),
                          "Text2's caret after Tab")
        terminal.send(case["escape"])
        self.expect_exit(terminal)
        self.assertEqual(terminal.saved(), SAVED_EXAMPLE)
        self.assertEqual(termios.tcgetattr(terminal.slave),
                         terminal.modes_before, "the terminal's modes")

        out = terminal.bytes_written()
        query_at = out.find(QUERY)
        self.assertGreaterEqual(query_at, 0, "the query was never sent")
        self.assertEqual(out.count(QUERY), 1)
        # The first frame goes out before the query, so a terminal that
        # answers nothing delays nothing the user sees.
        first = ScreenModel()
        first.feed(out[:query_at])
        self.assertIn(HINT, first.text())
        self.assertIn(ENTER_MODES, out[:query_at])

        after = out[query_at + len(QUERY):]
        leave = LEAVE_MODES
        undone = [b"2026"] if case["wrapped"] else []
        if case.get("xterm"):
            undone.append(b"1036")
        if undone:
            leave = b"\x1b[?" + b";".join(undone) + b"l" + leave
        leave_at = after.rfind(leave)
        self.assertGreaterEqual(leave_at, 0, "the modes were never reset")
        # After the reset only the blanking of the screen may follow.
        self.assertEqual(after[leave_at + len(leave):], b"\x1b[H\x1b[J")
        running = after[:leave_at]
        self.assertEqual(running.count(XTERM_ALT_ON),
                         1 if case.get("xterm") else 0)
        running = running.replace(XTERM_ALT_ON, b"", 1)
        for on in (PROTOCOL_ON, MODIFY_OTHER_KEYS_ON):
            self.assertEqual(running.count(on),
                             1 if on == case["reporting"] else 0,
                             "%r sent" % on)
        if case["reporting"]:
            running = running.replace(case["reporting"], b"", 1)
        # A lone ESC goes out confirmed by one round trip where the terminal
        # answers; the keyboard protocol's Escape needs none.
        self.assertEqual(running.count(ROUND_TRIP),
                         1 if case["escape"] == b"\x1b" and
                         case["terminal"].da1 is not None else 0)
        running = running.replace(ROUND_TRIP, b"")
        # What is left is what the Tab drew: in wrapped frames only, where
        # the terminal knows the mode.
        self.assertIn(b"\x1b[", running)
        if case["wrapped"]:
            frame = (re.escape(SYNC_BEGIN) + b"(?:(?!\x1b\\[\\?2026).)+"
                     + re.escape(SYNC_END))
            self.assertTrue(re.fullmatch(b"(?:" + frame + b")+", running,
                                         re.S), running)
        else:
            self.assertNotIn(SYNC_BEGIN, out)

    def test_protocol_keys_the_classic_bytes_cannot_tell_apart(self):
        terminal = self.terminal(PROTOCOL)
        terminal.wait_for_form()
        terminal.wait_for(lambda: PROTOCOL_ON in terminal.bytes_written(),
                          True, "the keyboard protocol switched on")
        text1 = terminal.field_text(1)
        self.assertEqual(text1, "John Smith")
        # Key, what it sends, and the bells it rings. Each is followed by a
        # Tab, which must then move the focus from Text1 to Text2 with
        # Text1's selected value unchanged, and Shift+Tab goes back.
        cases = [
            ("Ctrl+I", b"\x1b[105;5u", 0),      # code 9: does nothing
            ("Ctrl+Enter", b"\x1b[13;5u", 1),   # code 10: refused
            ("Ctrl+Backspace", b"\x1b[127;5u", 0),
        ]
        for name, key, bells in cases:
            with self.subTest(name):
                rung = terminal.bells()
                terminal.send(key + b"\t")
                terminal.wait_for(terminal.cursor, caret_after_entry(2),
                                  "Text2's caret after %s and Tab" % name)
                self.assertEqual(terminal.bells() - rung, bells)
                self.assertEqual(terminal.field_text(1), text1)
                terminal.send(PROTOCOL_SHIFT_TAB)
                terminal.wait_for(terminal.cursor, caret_after_entry(1),
                                  "Text1's caret after Shift+Tab")
        # Escape and a key right behind it, in one write: the program ends
        # at the Escape and leaves the key to whoever reads next.
        terminal.send(PROTOCOL_ESCAPE + b"x")
        self.expect_exit(terminal)
        self.assertEqual(terminal.saved(), SAVED_EXAMPLE)
        self.assertEqual(terminal.left_in_input(), b"x")
        self.assertEqual(termios.tcgetattr(terminal.slave),
                         terminal.modes_before)

    def test_a_key_typed_during_the_exchange_is_handled_after_it(self):
        # The Tab comes between two replies; it still moves the focus, and
        # the reply after it still counts.
        terminal = self.terminal(Profile("tmux 3.3a, a Tab typed amid its "
                                         "answers", xtversion=TMUX_VERSION
                                         + b"\t", da1=TMUX.da1))
        terminal.wait_for(terminal.cursor, caret_after_entry(2),
                          "Text2's caret after the Tab")
        self.assertIn(MODIFY_OTHER_KEYS_ON, terminal.bytes_written())
        # Back to the free-text Text1, where tmux's report of Ctrl+Enter
        # under modifyOtherKeys is refused and moves nothing.
        terminal.send(b"\x1b[Z")
        terminal.wait_for(terminal.cursor, caret_after_entry(1),
                          "Text1's caret after Shift+Tab")
        terminal.send(b"\x1b[13;5u\t")
        terminal.wait_for(terminal.cursor, caret_after_entry(2),
                          "Text2's caret after Ctrl+Enter and Tab")
        self.assertEqual(terminal.bells(), 1)
        terminal.send(b"\x1b")
        self.expect_exit(terminal)

    def test_a_paste_is_refused_with_one_beep_however_it_arrives(self):
        # Two characters code page 437 lacks, in a paste that comes in two
        # parts: the first part is drawn before the second is sent.
        euro = "\u20ac".encode("utf-8")
        terminal = self.terminal(VT100)
        terminal.wait_for_form()
        terminal.send(b"\x1b[200~A" + euro)
        terminal.wait_for(lambda: terminal.field_text(1), "A",
                          "the paste's first part")
        terminal.send(b"b" + euro + b"\x1b[27u\r\x1b[201~")
        terminal.wait_for(lambda: terminal.field_text(1), "Ab[27u",
                          "the whole paste")
        self.assertEqual(terminal.cursor(),
                         (FIELD_ROWS[0], FIELD_COLUMN + 6))
        self.assertEqual(terminal.bells(), 1)
        terminal.send(b"\x1b")
        self.expect_exit(terminal)
        self.assertEqual(terminal.saved(),
                         cfg_bytes(["Ab[27u"] + SAVED_VALUES[1:]))

    def test_gnu_screen_gets_no_mouse_reporting_unless_it_is_tmux(self):
        # GNU screen holds a lone ESC while any mouse mode is on, so Escape
        # would never end the run; tmux, also under TERM=screen, is fine.
        mouse = b"1000;1002;1003;1006"
        screen = Profile("GNU screen", da2=b"\x1b[>83;40900;0c",
                         da1=b"\x1b[?1;2c")
        for profile, wanted in [(screen, False), (TMUX, True)]:
            with self.subTest(profile.name):
                terminal = self.terminal(profile,
                                         env={"TERM": "screen-256color"})
                terminal.wait_for_form()
                terminal.send(b"\t")
                terminal.wait_for(terminal.cursor, caret_after_entry(2),
                                  "Text2's caret after Tab")
                terminal.send(b"\x1b")
                self.expect_exit(terminal)
                out = terminal.bytes_written()
                self.assertEqual(mouse in out, wanted)
                # Whatever was switched on is undone on the way out.
                self.assertEqual(out.count(mouse), 2 if wanted else 0)

    def test_each_entry_gets_only_the_private_modes_it_names(self):
        # TERM=ansi is what telnet daemons and bulletin-board front ends
        # set for ANSI-BBS clients, which may print a private mode they do
        # not know as text. xterm's mouse only where the entry has kmous,
        # bracketed paste where it has BE; SyncTERM's answer shows its
        # mouse, switched on once the answer is in.
        mouse = {1000, 1002, 1003, 1006}
        cases = [
            # TERM, answers, modes of the first frame, modes added after
            ("ansi", VT100, set(), set()),
            ("vt100", VT100, {1}, set()),
            ("linux", LINUX, mouse, set()),
            ("syncterm", VT100, set(), set()),
            ("syncterm", SYNCTERM, set(), mouse),
            ("ansi", SYNCTERM, set(), mouse),
            ("xterm-256color", SYNCTERM, {1, 2004} | mouse, set()),
        ]
        for term, profile, first_modes, added in cases:
            with self.subTest(term=term, answers=profile.name):
                terminal = self.terminal(profile, env={"TERM": term})
                terminal.wait_for_form()
                # Keys that draw: the panel opened and closed, a value
                # typed, the focus moved.
                terminal.send(b"\x1bOP")
                terminal.wait_for(lambda: "F10" in terminal.text(), True,
                                  "the key panel")
                terminal.send(b"x")
                terminal.wait_for(lambda: "F10" in terminal.text(), False,
                                  "the panel closed")
                terminal.send(b"Zed\t")
                terminal.wait_for(terminal.cursor, caret_after_entry(2),
                                  "Text2's caret after Tab")
                terminal.send(b"\x1b")
                self.expect_exit(terminal)
                self.assertEqual(terminal.saved(),
                                 cfg_bytes(["Zed"] + SAVED_VALUES[1:]))
                out = terminal.bytes_written()
                query_at = out.index(QUERY)
                self.assertEqual(private_modes_set(out[:query_at]),
                                 first_modes)
                self.assertEqual(private_modes_set(out[query_at:]), added)
                # Whatever was switched on is off again at the end.
                self.assertEqual(terminal.modes - {25}, set())

    def test_no_frame_writes_the_last_cell_where_it_would_scroll(self):
        # ANSI-BBS clients and SyncTERM wrap as soon as a glyph fills the
        # last column: one in the bottom-right cell scrolls the screen.
        # Without colour the hint row's reverse video is drawn to its end
        # in spaces, which no erase can leave.
        cases = [("ansi", VT100, {}), ("ansi", VT100, {"NO_COLOR": "1"}),
                 ("syncterm", VT100, {"NO_COLOR": "1"}),
                 ("xterm-256color", SYNCTERM, {})]
        for term, profile, env in cases:
            with self.subTest(term=term, answers=profile.name, env=env):
                terminal = self.terminal(profile, env=dict(env, TERM=term))
                terminal.wait_for_form()
                terminal.send(b"\x1bOP")
                terminal.wait_for(lambda: "F10" in terminal.text(), True,
                                  "the key panel")
                terminal.send(b"x", b"Zed\t", gap=0.1)
                terminal.wait_for(terminal.cursor, caret_after_entry(2),
                                  "Text2's caret after Tab")
                terminal.send(b"\x1b")
                self.expect_exit(terminal)
                corner = CornerWatch()
                corner.feed(terminal.bytes_written())
                self.assertEqual(corner.writes, 0,
                                 "glyphs in the bottom-right cell")

    def test_escape_typed_before_the_answer_is_kept(self):
        # The user pressed Escape before the program had started: the ESC
        # waits in the input queue, and the replies come right behind it.
        for profile in (PROTOCOL, LINUX, SILENT):
            with self.subTest(profile.name):
                terminal = self.terminal(profile, typed_ahead=b"\x1b")
                self.expect_exit(terminal)
                self.assertEqual(terminal.saved(), SAVED_EXAMPLE)
                self.assertEqual(termios.tcgetattr(terminal.slave),
                                 terminal.modes_before)


if __name__ == "__main__":
    harness.main(needs_tmux=False)
