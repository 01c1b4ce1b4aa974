"""Runs the real program in a private tmux server and reads what a user sees.

Each Pane is its own tmux server (own socket, own config) in a fresh scratch
directory, 80x25 unless asked otherwise, with escape-time 0 so tmux hands a
lone Escape on at once and the program's own wait is what is measured.
"""

import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# Debian's own modules (python3-pyte) also for a python3 that is not
# Debian's, such as a pyenv one ahead of /usr/bin on PATH: its folder goes
# last on the path, so it adds what is missing and shadows nothing. Where
# the module is not there either, the test that needs it names its package.
DEBIAN_MODULES = "/usr/lib/python3/dist-packages"
if importlib.util.find_spec("pyte") is None and \
        os.path.isdir(DEBIAN_MODULES) and DEBIAN_MODULES not in sys.path:
    sys.path.append(DEBIAN_MODULES)

# Absolute, since the program runs in scratch directories.
PROGRAM = os.path.abspath(os.environ.get(
    "CALLBACK_CONFIG_BIN",
    os.path.join(os.path.dirname(__file__), "..", "..", "build",
                 "callback-config")))
EXAMPLE = os.path.join(os.path.dirname(__file__), "..", "..", "examples",
                       "CALLBACK.CFG")
TMUX = shutil.which("tmux")


def missing_tool(command, package):
    """The failure for a tool that is not there: a test that cannot do its
    work fails and says what to install, never passes unrun."""
    return AssertionError(
        "%s not found on PATH; install the Debian package %s "
        "(apt-get install -y --no-install-recommends %s, or run "
        "tools/need-packages)" % (command, package, package))


def tool(command, package):
    """The path of command, or the failure that names its package."""
    path = shutil.which(command)
    if path is None:
        raise missing_tool(command, package)
    return path


def make_locales(test_class, locales):
    """Each locale of locales, {name: (charmap, source)}, made with
    localedef in a scratch directory that goes once test_class's tests have
    run (also when its set-up fails); returns the directory, for LOCPATH."""
    localedef = tool("localedef", "locales")
    directory = tempfile.mkdtemp(prefix="cbcfg-locale-")
    test_class.addClassCleanup(shutil.rmtree, directory, ignore_errors=True)
    for name, (charmap, source) in locales.items():
        if not os.path.exists("/usr/share/i18n/charmaps/%s.gz" % charmap):
            raise AssertionError("no %s charmap: apt-get install locales"
                                 % charmap)
        subprocess.run([localedef, "-f", charmap, "-i", source,
                        os.path.join(directory, name)],
                       check=True, capture_output=True)
    return directory


def small_disk(size):
    """Shell text ending in a call of small_disk, to be given its FOLDER:
    small_disk mounts a tmpfs of size there, seen only in the mount
    namespace it runs in (`unshare -m --propagation unchanged`). unshare's
    own way, making every mount of the namespace private from / down, fails
    where / is no mount point (a chroot); so only the mount that holds the
    folder is made private, or, where that mount lies outside the root, the
    folder bound onto itself first. Binding first everywhere would hand the
    bind to the mount's peers outside the namespace when it is shared, and
    leave it mounted there."""
    return ('small_disk() { '
            'mount --make-private "$(stat -c %m "$1")" 2>/dev/null || '
            '{ mount --bind "$1" "$1" && mount --make-private "$1"; } && '
            'mount -t tmpfs -o size=' + size + ' tmpfs "$1"; }; small_disk')


EXAMPLE_VALUES = ["John Smith", "813", "Y", "Y", "Y", "10", "99", "30", "20",
                  "3", "30", "N"]

# Form1 as the sysop sees it on the 80x25 screen: these tests' own statement
# of its layout, written apart from the program's table so that a slip in
# either shows as a failure. Each label as (row, column of its caption as
# shown, caption), in screen order from the title to the hint; then, for
# Text1 to Text12 (the tab order too), the characters the file's value
# keeps (WIDTHS), the field's row, the columns it takes on screen from
# FIELD_COLUMN, and the keys it takes.
LABELS = [
    (0, 27, "QAV Callback Configuration"),
    (1, 23, "Sysop Name :"),
    (3, 19, "Your Area Code :"),
    (5, 6, "Do You Allow Long Distance? :"),
    (7, 2, "Send a WELCOME message to user? :"),
    (9, 8, "Send a MESSGAGE to Sysop? :"),
    (11, 7, "Security Level of New User :"),
    (13, 4, "Security Level given to SySop :"),
    (15, 8, "# of days until expiration :"),
    (17, 6, "New upgraded Security Level :"),
    (19, 7, "# of attemps to call user? :"),
    (21, 5, "Minutes to add to users time :"),
    (23, 1, "Add Area Code for local Area LD? :"),
    (24, 27, "Hit ESC to - Exit and Save"),
]
WIDTHS = [30, 3, 1, 1, 1, 30, 30, 3, 30, 1, 3, 1]
FIELD_ROWS = [1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23]
FIELD_WIDTHS = [37, 4, 4, 4, 4, 37, 37, 5, 37, 4, 5, 4]
FIELD_COLUMN = 37
FREE_TEXT, DIGITS, YES_NO = "free text", "digits", "yes/no"
KEY_CLASSES = [FREE_TEXT, DIGITS, YES_NO, YES_NO, YES_NO, FREE_TEXT,
               FREE_TEXT, DIGITS, FREE_TEXT, DIGITS, DIGITS, YES_NO]


def form_rows(values):
    """The text of each row the form fills, by row, with these values in
    the fields, each cut to the columns its field shows; the blanks that
    end a row left out."""
    rows = {}

    def put(row, column, text):
        line = rows.get(row, "").ljust(column)
        rows[row] = line[:column] + text + line[column + len(text):]

    for row, column, caption in LABELS:
        put(row, column, caption)
    for row, columns, value in zip(FIELD_ROWS, FIELD_WIDTHS, values):
        put(row, FIELD_COLUMN, value[:columns])
    return {row: line.rstrip() for row, line in rows.items()}


# The form as it first shows the example file.
EXPECTED_ROWS = form_rows(EXAMPLE_VALUES)
TITLE, HINT = LABELS[0][2], LABELS[-1][2]

# Where showing the form leaves the cursor, whatever the values: in Text1,
# entered with its whole value selected, the caret after the record's width
# of it. The cursor goes there last in a frame, so every driver (a tmux
# pane here, the link's and the emulators' screen models) takes it standing
# there for "the form is up"; no label or hint is read, and a changed text
# fails only the tests that check that text.
FORM_CARET = (FIELD_ROWS[0], FIELD_COLUMN + WIDTHS[0])


class FormWatch:
    """Called with one look after another at a screen, (cursor, screen),
    the cursor None where it is hidden and the screen anything that
    compares as what was drawn: true once the cursor stands at caret
    (FORM_CARET, or where the test has put it since) on two looks in a row
    with nothing drawn between them. A frame goes out in one write, but may
    reach the terminal in pieces, and a piece can end with the cursor at
    the caret mid-frame (after Text1's selection, say); the second look
    lets the rest come first."""

    WHAT = "the form: the cursor at Text1's caret, row %d column %d" % \
        FORM_CARET

    def __init__(self, caret=FORM_CARET):
        self.caret = tuple(caret)
        self.what = "the form: the cursor at row %d column %d" % self.caret \
            if self.caret != FORM_CARET else self.WHAT
        self.last = None

    def __call__(self, cursor, screen):
        look = (cursor and tuple(cursor), screen)
        up = look[0] == self.caret and look == self.last
        self.last = look
        return up


def cfg_bytes(values):
    return b"".join(v.encode("latin-1") + b"\r\n" for v in values)


def saved_values(values):
    """What a save writes of these texts of Text1 to Text12: a free-text
    value without the blanks around it, any other padded to its width."""
    return [v.strip(" ") if keys == FREE_TEXT else v.ljust(width)
            for v, width, keys in zip(values, WIDTHS, KEY_CLASSES)]


def cause_line(cause, path=b"CALLBACK.CFG"):
    """The line on standard error after a report: the program, the file
    and the cause."""
    return b"callback-config: '" + path + b"': " + cause.encode() + b"\n"


def pc_colour(ansi):
    # The PC palette swaps the red and blue bits of the ANSI one; the swap is
    # its own inverse.
    return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2) | (ansi & 8)


class Cell:
    __slots__ = ("char", "fg", "bg")

    def __init__(self, char, fg, bg):
        self.char, self.fg, self.bg = char, fg, bg

    def attr(self):
        """PC attribute as seen, None where the terminal's defaults show. A
        blank shows no foreground, so only its background counts."""
        if self.bg is None:
            return None
        if self.char == " ":
            return self.bg * 16
        return None if self.fg is None else self.bg * 16 + self.fg

    def __repr__(self):
        return "Cell(%r, %r, %r)" % (self.char, self.fg, self.bg)


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_capture(text, columns):
    """capture-pane -p -e output to rows of Cells (fg/bg None = default)."""
    rows = []
    # tmux carries the colours over from one line to the next.
    fg = bg = None
    reverse = False
    for line in text.split("\n"):
        cells = []
        pos = 0
        while pos < len(line):
            m = _SGR.match(line, pos)
            if m:
                params = [int(p) if p else 0 for p in
                          re.split("[;:]", m.group(1))] if m.group(1) else [0]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg = bg = None
                        reverse = False
                    elif p == 7:
                        reverse = True
                    elif p == 27:
                        reverse = False
                    elif 30 <= p <= 37:
                        fg = pc_colour(p - 30)
                    elif 90 <= p <= 97:
                        fg = pc_colour(p - 90 + 8)
                    elif p == 39:
                        fg = None
                    elif 40 <= p <= 47:
                        bg = pc_colour(p - 40)
                    elif 100 <= p <= 107:
                        bg = pc_colour(p - 100 + 8)
                    elif p == 49:
                        bg = None
                    elif p in (38, 48) and i + 2 < len(params) and \
                            params[i + 1] == 5:
                        value = pc_colour(params[i + 2]) \
                            if params[i + 2] < 16 else None
                        if p == 38:
                            fg = value
                        else:
                            bg = value
                        i += 2
                    i += 1
                pos = m.end()
                continue
            if line[pos] == "\x1b":  # other sequences carry no cell
                end = re.match(r"\x1b\[[0-9;?]*[A-Za-z]", line[pos:])
                pos += end.end() if end else 1
                continue
            cells.append(Cell(line[pos], bg, fg) if reverse
                         else Cell(line[pos], fg, bg))
            pos += 1
        # capture-pane drops trailing default blanks; they stay default.
        while len(cells) < columns:
            cells.append(Cell(" ", None, None))
        rows.append(cells)
    return rows


class Pane:
    """One program run in its own tmux server, in a scratch directory."""

    def __init__(self, columns=80, rows=25, config=None, extra_conf=""):
        if TMUX is None:
            raise missing_tool("tmux", "tmux")
        self.dir = tempfile.mkdtemp(prefix="cbcfg-e2e-")
        self.columns, self.rows = columns, rows
        self.socket = os.path.join(self.dir, ".tmux-socket")
        self.conf = os.path.join(self.dir, ".tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -s escape-time 0\n"
                    "set -g status off\n"
                    "set -g history-limit 0\n" + extra_conf)
        self.work = os.path.join(self.dir, "board")
        os.mkdir(self.work)
        if config is not None:
            self.write_config(config)
        self.started = False

    # -- files -------------------------------------------------------------
    @property
    def cfg_path(self):
        return os.path.join(self.work, "CALLBACK.CFG")

    def write_config(self, data):
        if isinstance(data, list):
            data = cfg_bytes(data)
        with open(self.cfg_path, "wb") as f:
            f.write(data)

    def read_config(self):
        with open(self.cfg_path, "rb") as f:
            return f.read()

    # -- running -----------------------------------------------------------
    def tmux(self, *args, check=True):
        return subprocess.run([TMUX, "-S", self.socket, "-f", self.conf]
                              + list(args), check=check,
                              capture_output=True, text=True)

    def start(self, shell_line=None, env=None, stdout_to=None,
              stderr_to=None):
        """Starts the program (or shell_line, where the program is $P),
        its standard output or error to a file if asked."""
        environment = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                       "TERM": "tmux-256color", "P": os.path.abspath(PROGRAM)}
        environment.update(env or {})
        exports = " ".join("%s=%s" % (k, shlex_quote(v))
                           for k, v in environment.items())
        line = shell_line or '"$P"'
        if stdout_to:
            line += " > " + shlex_quote(stdout_to)
        if stderr_to:
            line += " 2> " + shlex_quote(stderr_to)
        command = "cd %s && env %s sh -c %s" % (
            shlex_quote(self.work), exports,
            shlex_quote(line + '; echo "rc=$?" > .rc; exec sleep 3600'))
        self.tmux("new-session", "-d", "-x", str(self.columns),
                  "-y", str(self.rows), command)
        self.started = True

    def start_and_wait_form(self, **kwargs):
        self.start(**kwargs)
        self.wait_for_form()

    def wait_for_form(self, timeout=5.0, caret=FORM_CARET):
        """Waits until the form is up (FormWatch), or drawn again with the
        cursor at caret; fails at once, with the screen, if the program
        ended first."""
        watch = FormWatch(caret)

        def up():
            # One tmux command: the cursor and the cells of one moment.
            out = self.tmux("display", "-p", "-t", "0",
                            "#{cursor_flag} #{cursor_y} #{cursor_x}", ";",
                            "capture-pane", "-p", "-e", "-t", "0").stdout
            place, _, screen = out.partition("\n")
            shown, row, column = (int(n) for n in place.split())
            if watch((row, column) if shown else None, screen):
                return True
            if not self.running():
                raise AssertionError(
                    "the program ended before %s came up (%s); screen:\n%s"
                    % (watch.what, self.ended_with(), self.text()))
            return False

        self.wait_for(up, watch.what, timeout)

    def close(self):
        if self.started:
            self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)

    # -- input -------------------------------------------------------------
    def keys(self, *names):
        self.tmux("send-keys", "-t", "0", *names)

    def type(self, text):
        self.tmux("send-keys", "-t", "0", "-l", text)

    def send_bytes(self, data):
        self.tmux("send-keys", "-t", "0", "-H",
                  *["%02x" % b for b in data])

    def paste(self, text):
        """Pastes text as a terminal does. The program asked for bracketed
        paste, so paste-buffer -p wraps the text in the paste markers."""
        path = os.path.join(self.dir, ".paste")
        with open(path, "wb") as f:
            f.write(text.encode("latin-1"))
        self.tmux("load-buffer", "-b", "e2e", path)
        self.tmux("paste-buffer", "-d", "-p", "-b", "e2e", "-t", "0")

    def type_long(self, text, chunk=4000):
        """Types text too long for one tmux command line, key by key."""
        for start in range(0, len(text), chunk):
            self.type(text[start:start + chunk])

    # -- the bell ----------------------------------------------------------
    def watch_bells(self):
        """Counts the bells rung in the pane from now on. tmux raises one
        alert for bells that arrive together, so the count tells whether
        the program rang since the last look, not how often."""
        self.bell_log = os.path.join(self.dir, "bells")
        open(self.bell_log, "w").close()
        self.tmux("set-hook", "-g", "alert-bell",
                  'run-shell "printf x >> %s"' % self.bell_log)

    def bells(self):
        with open(self.bell_log) as f:
            return len(f.read())

    # -- output ------------------------------------------------------------
    def capture(self):
        out = self.tmux("capture-pane", "-p", "-e", "-t", "0").stdout
        return parse_capture(out.rstrip("\n"), self.columns)[: self.rows]

    def text(self):
        return "\n".join(self.lines())

    def lines(self):
        out = self.tmux("capture-pane", "-p", "-t", "0").stdout
        lines = out.split("\n")[: self.rows]
        return [l.ljust(self.columns) for l in lines]

    def cursor(self):
        out = self.tmux("display", "-p", "-t", "0",
                        "#{cursor_y} #{cursor_x}").stdout.split()
        return int(out[0]), int(out[1])

    def form_painted(self):
        """Whether the form is on the screen, told by its colours whatever
        its texts say: the title row painted from its first column, which a
        report or a shell leaves in the terminal's own colours."""
        return self.capture()[0][0].attr() is not None

    def field_text(self, n):
        """What field n shows, its blanks on the right stripped."""
        row = self.lines()[FIELD_ROWS[n - 1]]
        return row[FIELD_COLUMN:FIELD_COLUMN + FIELD_WIDTHS[n - 1]].rstrip()

    def exit_code(self, timeout=5.0):
        rc_path = os.path.join(self.work, ".rc")

        def rc_line():
            if not os.path.exists(rc_path):
                return ""
            with open(rc_path) as f:
                return f.read().strip()

        self.wait_for(rc_line, "the program's end", timeout)
        return int(rc_line().split("=")[1])

    def running(self):
        return not os.path.exists(os.path.join(self.work, ".rc"))

    def ended_with(self):
        with open(os.path.join(self.work, ".rc")) as f:
            return f.read().strip()

    def wait_for(self, predicate, what, timeout=5.0):
        deadline = time.monotonic() + timeout
        while True:
            if predicate():
                return
            if time.monotonic() > deadline:
                raise AssertionError(
                    "timed out after %.1f s waiting for %s; the cursor at "
                    "%r; screen:\n%s"
                    % (timeout, what, self.cursor(), self.text()))
            time.sleep(0.02)

    def settle(self, seconds=0.15):
        """Gives the program time to handle what was sent."""
        time.sleep(seconds)


def shlex_quote(s):
    import shlex
    return shlex.quote(s)


class PaneTest(unittest.TestCase):
    """A test case with a fresh pane per test and the example file."""

    def pane(self, config=None, **kwargs):
        pane = Pane(config=EXAMPLE_VALUES if config is None else config,
                    **kwargs)
        self.addCleanup(pane.close)
        return pane

    def expect(self, probe, expected, what=""):
        """Waits for probe() to give expected, failing with what it gave."""
        try:
            self.current.wait_for(lambda: probe() == expected,
                                  what or repr(expected), timeout=3.0)
        except AssertionError:
            self.assertEqual(probe(), expected, what)

    def expect_no_bell(self, pane, before=0):
        # The hook that counts bells runs a moment after tmux sees one.
        pane.settle(0.3)
        self.assertEqual(pane.bells(), before, "the bell rang")

    def expect_bell(self, pane, before):
        self.expect(lambda: pane.bells() > before, True, "a bell")

    def save(self, pane):
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)
        return pane.read_config()


def main(needs_tmux=True):
    """Runs the tests of the calling script. A skipped test counts as a
    failure here: a skip would let ctest report work as passed that was
    never done."""
    if not os.path.exists(PROGRAM):
        raise SystemExit("program not built: %s" % PROGRAM)
    if needs_tmux and TMUX is None:
        print(missing_tool("tmux", "tmux"), file=sys.stderr)
        raise SystemExit(1)
    result = unittest.main(verbosity=2, exit=False).result
    if result.skipped:
        for test, reason in result.skipped:
            print("SKIPPED, counted as failed: %s: %s" % (test.id(), reason),
                  file=sys.stderr)
    if result.testsRun == 0:
        print("no test ran", file=sys.stderr)
    sys.exit(0 if result.wasSuccessful() and not result.skipped
             and result.testsRun > 0 else 1)
