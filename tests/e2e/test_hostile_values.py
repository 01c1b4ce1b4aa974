"""Values that hold terminal control bytes are shown as the PC's pictures
for those bytes and never reach the terminal as commands; they are saved
back unchanged."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import (PaneTest, EXPECTED_ROWS, FIELD_ROWS,  # noqa: E402
                     FIELD_COLUMN, WIDTHS)

# Each value fits its field's width and holds no byte that ends an item
# (comma, CR) or is dropped on load (LF, NUL), so it loads as it stands.
HOSTILE = [
    b"\x1b[2J\x1b]2;pwned\x07",  # clear the screen, set the title, bell
    b"\xc3\xff(",  # a UTF-8 lead byte without its continuation
    b"\x1b",
    b"\x07",
    b"\x9b",  # the 8-bit CSI
    b"\x1b]52;c;cHduZWQ=\x07",  # put "pwned" on the clipboard
    b"\x9b2J\x9b?1049h\xe2\x80",  # 8-bit CSIs, a cut-off UTF-8 sequence
    b"\x1bc\x7f",  # reset the terminal, DEL
    # Ask for the cursor position and the attributes (the replies would come
    # in as keys), paint red, ENQ, shift out.
    b"\x1b[6n\x1b[c\x1b[41m\x05\x0e",
    b"\x0e",
    b"\x1b[A",  # cursor up
    b"\x9c",  # the 8-bit string terminator
]

# The pictures the PC font has for the control bytes used above; the upper
# half is code page 437 as Python knows it.
CONTROL_PICTURES = {0x05: "\u2663", 0x07: "\u2022", 0x0E: "\u266b",
                    0x1B: "\u2190", 0x7F: "\u2302"}

NORMAL = 0x71  # blue on light grey
LABEL = 0x70  # black on light grey


def pictures(value):
    return "".join(CONTROL_PICTURES.get(b) or bytes([b]).decode("cp437")
                   for b in value)


class HostileValuesTest(PaneTest):
    def title_and_buffers(self, pane):
        title = pane.tmux("display", "-p", "-t", "0", "#{pane_title}").stdout
        return title, pane.tmux("list-buffers").stdout

    def test_the_terminal_honours_these_values_when_they_are_written_raw(
            self):
        # Without this, the test below could not tell a raw write from a
        # terminal that ignores the sequences.
        pane = self.pane(config=b"".join(v + b"\r\n" for v in HOSTILE),
                         extra_conf="set -g set-clipboard on\n")
        pane.start(shell_line="cat CALLBACK.CFG")
        pane.exit_code()
        pane.wait_for(lambda: self.title_and_buffers(pane)
                      == ("pwned\n", 'buffer0: 5 bytes: "pwned"\n'),
                      "the title and the clipboard")

    def test_control_bytes_show_as_pictures_and_stay_off_the_terminal(self):
        pane = self.pane(config=b"".join(v + b"\r\n" for v in HOSTILE),
                         extra_conf="set -g set-clipboard on\n")
        pane.start(shell_line='while [ ! -e .go ]; do sleep 0.02; done; '
                   '"$P"; IFS= read -r line; printf "after:%s\\n" "$line"')
        before = self.title_and_buffers(pane)
        self.assertEqual(before[1], "")
        open(os.path.join(pane.work, ".go"), "w").close()
        pane.wait_for_form()
        pane.settle(0.3)  # time for any reply the terminal would send

        lines = pane.lines()
        for row in range(25):
            if row in FIELD_ROWS:
                self.assertEqual(lines[row][:FIELD_COLUMN],
                                 EXPECTED_ROWS[row][:FIELD_COLUMN], row)
            else:
                self.assertEqual(lines[row].rstrip(),
                                 EXPECTED_ROWS.get(row, "").rstrip(), row)
        for n, value in enumerate(HOSTILE, 1):
            self.assertEqual(pane.field_text(n), pictures(value), n)
        cells = pane.capture()
        for n in range(2, 13):  # Text1 shows its selection
            row = cells[FIELD_ROWS[n - 1]]
            self.assertEqual(
                [c.attr() for c in row[FIELD_COLUMN:FIELD_COLUMN
                                       + len(HOSTILE[n - 1])]],
                [NORMAL] * len(HOSTILE[n - 1]), n)
            self.assertEqual(row[FIELD_COLUMN - 2].attr(), LABEL, n)
        self.assertEqual(pane.cursor(), (1, FIELD_COLUMN + WIDTHS[0]))
        self.assertEqual(self.title_and_buffers(pane), before)

        # Escape saves every byte as it was loaded, and the terminal sent
        # nothing back for the shell to read.
        pane.keys("Escape")
        pane.wait_for(lambda: pane.text().strip() == "", "the blank screen")
        pane.type("end")
        pane.keys("Enter")
        pane.wait_for(lambda: "after:end" in pane.text(), "the shell's line")
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(pane.read_config(),
                         b"".join(v + b"\r\n" for v in HOSTILE))
        self.assertEqual(self.title_and_buffers(pane), before)


if __name__ == "__main__":
    harness.main()
