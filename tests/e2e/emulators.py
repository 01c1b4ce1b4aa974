"""Runs the real program in real terminal emulators under a private X
server, and GNU screen in a tmux pane, with keys and the mouse driven as a
user drives them.

The program runs under relay.py inside the terminal, so every byte between
terminal and program is logged with its time, and once the program is gone
the relay logs, as a raw-mode shell would see them, the bytes the terminal
sends for the mouse, arrows and a paste. Where the emulator can print its
own screen, that is what the user sees; elsewhere what the program drew is
read through a screen model.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import link  # noqa: E402
import relay  # noqa: E402
from harness import EXAMPLE  # noqa: E402

RELAY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "relay.py")
HINT = link.HINT
WAIT = 15.0  # emulators start slowly on a busy machine
FONT = "DejaVu Sans Mono"  # fonts-dejavu-core, through fontconfig


def require(tool, package):
    """A missing tool fails the test and names what to install."""
    if shutil.which(tool) is None:
        raise AssertionError("%s is not installed: install Debian's %s "
                             "(tools/packages.txt)" % (tool, package))


def wait_for(predicate, what, timeout=WAIT, show=lambda: ""):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s%s" % (what,
                                                                  show()))
        time.sleep(0.02)


class XServer:
    """A private Xvfb; -displayfd lets it pick a display no other run
    holds."""

    def __init__(self):
        require("Xvfb", "xvfb")
        require("xdotool", "xdotool")
        self.errors = tempfile.TemporaryFile()
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             "1024x768x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=self.errors,
            start_new_session=True)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + WAIT
        while not number.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([read_end], [], [], left)[0]:
                break
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.close()
            self.errors.seek(0)
            raise AssertionError("Xvfb did not start: %s"
                                 % self.errors.read().decode(errors="replace"))
        self.display = ":" + number.strip().decode()

    def env(self):
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("TERM", "TMUX", "STY", "COLUMNS",
                                    "LINES")}
        environment.update({"DISPLAY": self.display, "LANG": "C.UTF-8",
                            "LC_ALL": "C.UTF-8"})
        return environment

    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + [str(a) for a in args],
                              env=self.env(), check=True,
                              capture_output=True, text=True,
                              timeout=WAIT).stdout

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.errors.close()


class Emulator:
    """How one emulator is started and how it prints its own screen.

    dump: "iofile" (st's -o file, where Shift+Print writes the screen),
    "pipe" (the screen handed to a command that writes DUMP), or None."""

    def __init__(self, name, binary, package, argv, term, dump=None,
                 dump_key=None):
        self.name, self.binary, self.package = name, binary, package
        self.argv, self.term = argv, term
        self.dump, self.dump_key = dump, dump_key


def _pipe_to(path):
    return "cat > %s.part && mv %s.part %s" % (path, path, path)


EMULATORS = {
    "xterm": Emulator(
        "xterm", "xterm", "xterm",
        lambda title, dump: [
            "xterm", "-tn", "xterm-256color", "-geometry", "80x25",
            "-fa", FONT, "-fs", "9", "-b", "0", "+sb", "-T", title,
            "-xrm", "XTerm*VT100.translations: #override "
                    "Shift<Key>Print: print()",
            "-xrm", "XTerm*printerCommand: " + _pipe_to(dump),
            "-xrm", "XTerm*printAttributes: 0", "-e"],
        "xterm-256color", dump="pipe", dump_key="shift+Print"),
    "st": Emulator(
        "st", "st", "stterm",
        lambda title, dump: [
            "st", "-g", "80x25", "-f", FONT + ":pixelsize=12", "-t", title,
            "-o", dump, "-e"],
        "st-256color", dump="iofile", dump_key="shift+Print"),
    "urxvt": Emulator(
        "rxvt-unicode", "urxvt", "rxvt-unicode",
        lambda title, dump: [
            "urxvt", "-geometry", "80x25", "-fn",
            "xft:%s:pixelsize=12" % FONT, "-b", "0", "+sb", "-title", title,
            "-pe", "", "-xrm", "URxvt.print-pipe: " + _pipe_to(dump), "-e"],
        "rxvt-unicode-256color", dump="pipe", dump_key="Print"),
    "pterm": Emulator(
        "PuTTY's pterm", "pterm", "pterm",
        lambda title, dump: [
            "pterm", "+sb", "+ut", "-geometry", "80x25", "-fn",
            "client:%s 9" % FONT, "-T", title, "-e"],
        "xterm"),
}


class Log:
    """The relay's log, read afresh on each look."""

    def __init__(self, path):
        self.path = path

    def records(self):
        if not os.path.exists(self.path):
            return []
        return relay.read_log(self.path)

    def bytes(self, kind):
        return b"".join(d for k, _, d in self.records() if k == kind)

    def exit_status(self):
        for kind, _, data in self.records():
            if kind == "x":
                return int(data)
        return None

    def pids(self):
        for kind, _, data in self.records():
            if kind == "p":
                return [int(p) for p in data.split()]
        return []

    def screen(self):
        model = link.ScreenModel()
        model.feed(self.bytes("o"))
        return model

    def last_time(self):
        records = self.records()
        return records[-1][1] if records else 0.0


class Run:
    """The program in one emulator window, in a scratch board directory."""

    count = 0

    def __init__(self, xserver, emulator, config=None):
        require(emulator.binary, emulator.package)
        Run.count += 1
        self.x, self.emulator = xserver, emulator
        self.dir = tempfile.mkdtemp(prefix="cbcfg-emu-")
        self.board = os.path.join(self.dir, "board")
        os.mkdir(self.board)
        if config is None:
            shutil.copy(EXAMPLE, self.cfg_path)
        else:
            with open(self.cfg_path, "wb") as f:
                f.write(config)
        self.log = Log(os.path.join(self.dir, "relay.log"))
        self.dump_path = os.path.join(self.dir, "screen")
        self.title = "cbcfg-%s-%d-%d" % (emulator.binary, os.getpid(),
                                         Run.count)
        argv = emulator.argv(self.title, self.dump_path) + [
            sys.executable, RELAY, self.log.path, "--",
            os.path.abspath(harness.PROGRAM)]
        self.errors = open(os.path.join(self.dir, "emulator.err"), "wb")
        self.process = subprocess.Popen(
            argv, cwd=self.board, env=xserver.env(), stdin=subprocess.DEVNULL,
            stdout=self.errors, stderr=subprocess.STDOUT,
            start_new_session=True)
        try:
            self._find_window()
        except subprocess.TimeoutExpired:
            with open(self.errors.name, "rb") as f:
                said = f.read().decode("utf-8", "replace")
            self.close()
            raise AssertionError("%s showed no window: %s"
                                 % (emulator.name, said))
        except BaseException:
            self.close()
            raise

    def _find_window(self):
        xserver = self.x
        found = xserver.xdotool("search", "--sync", "--onlyvisible",
                                "--name", "^%s$" % self.title).split()
        self.window = found[0]
        geometry = xserver.xdotool("getwindowgeometry", "--shell",
                                   self.window)
        size = dict(line.split("=") for line in geometry.split())
        width, height = int(size["WIDTH"]), int(size["HEIGHT"])
        # Cells fill the window but for a border of a few pixels.
        self.cell = (width // 80, height // 25)
        self.border = ((width - 80 * self.cell[0]) // 2,
                       (height - 25 * self.cell[1]) // 2)
        xserver.xdotool("windowfocus", "--sync", self.window)

    @property
    def cfg_path(self):
        return os.path.join(self.board, "CALLBACK.CFG")

    def saved(self):
        with open(self.cfg_path, "rb") as f:
            return f.read()

    # -- input ----------------------------------------------------------
    def key(self, *names):
        self.x.xdotool("key", "--delay", "30", *names)

    def type(self, text):
        self.x.xdotool("type", "--delay", "30", text)

    def _pixel(self, row, column):
        return (self.border[0] + column * self.cell[0] + self.cell[0] // 2,
                self.border[1] + row * self.cell[1] + self.cell[1] // 2)

    def click(self, row, column, button=1):
        x, y = self._pixel(row, column)
        self.x.xdotool("mousemove", "--window", self.window, x, y,
                       "click", button)

    def move(self, row, column):
        x, y = self._pixel(row, column)
        self.x.xdotool("mousemove", "--window", self.window, x, y)

    def select_and_paste(self, row, first, last):
        """Selects the cells first..last of row with the left button, then
        pastes the selection with the middle one."""
        x0, y = self._pixel(row, first)
        x1, _ = self._pixel(row, last)
        # Paced as a hand moves: an emulator drops a drag it sees as one
        # instant.
        steps = ["mousemove", "--window", self.window, x0, y, "sleep", "0.05",
                 "mousedown", 1, "sleep", "0.05"]
        for x in range(x0, x1 + 1, self.cell[0]):
            steps += ["mousemove", "--window", self.window, x, y,
                      "sleep", "0.02"]
        self.x.xdotool(*steps, "mouseup", 1, "sleep", "0.05", "click", 2)

    # -- what happened --------------------------------------------------
    def screen(self):
        return self.log.screen()

    def show(self):
        return "; the program drew:\n" + self.screen().text()

    def wait_for(self, predicate, what, timeout=WAIT):
        wait_for(predicate, what, timeout, self.show)

    def wait_for_form(self):
        self.wait_for(lambda: HINT in self.screen().text(), "the form")
        self.settle()

    def settle(self, quiet=0.3):
        """Waits until nothing passed the relay for quiet seconds."""
        wait_for(lambda: time.monotonic() - self.log.last_time() >= quiet,
                 "a quiet moment")

    def wait_for_exit(self, timeout=WAIT):
        self.wait_for(lambda: self.log.exit_status() is not None,
                      "the program's end", timeout)
        return self.log.exit_status()

    def cursor(self):
        """Where the emulator's own cursor stands, (row, column) from 0, as
        it reports it to the relay."""
        before = len([r for r in self.log.records() if r[0] == "c"])
        os.kill(self.log.pids()[0], signal.SIGUSR1)
        self.wait_for(lambda: len([r for r in self.log.records()
                                   if r[0] == "c"]) > before,
                      "the emulator's cursor position report")
        report = [d for k, _, d in self.log.records() if k == "c"][-1]
        row, column = report[2:-1].split(b";")
        return int(row) - 1, int(column) - 1

    def dump(self):
        """The emulator's own screen as lines of text, None where the
        emulator cannot print it."""
        kind = self.emulator.dump
        if kind is None:
            return None
        self.settle()
        if kind == "iofile":
            before = os.path.getsize(self.dump_path)
            self.key(self.emulator.dump_key)

            def dumped():
                with open(self.dump_path, "rb") as f:
                    f.seek(before)
                    return f.read().count(b"\n") >= 25
            self.wait_for(dumped, "the emulator's screen print")
            with open(self.dump_path, "rb") as f:
                f.seek(before)
                text = f.read()
            lines = text.decode("utf-8", "replace").split("\n")[-26:-1]
        else:
            if os.path.exists(self.dump_path):
                os.unlink(self.dump_path)
            self.key(self.emulator.dump_key)
            self.wait_for(lambda: os.path.exists(self.dump_path),
                          "the emulator's screen print")
            with open(self.dump_path, "rb") as f:
                lines = f.read().decode("utf-8", "replace").split("\n")[:25]
        return [line.rstrip().ljust(80) for line in lines]

    def close(self):
        for pid in reversed(self.log.pids()):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.process.wait()
        self.errors.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def check_shell_clean(test, run, after_keys):
    """Once the program is gone, a paste comes without markers, the mouse
    reports nothing and arrows come in their normal form: what a shell
    would read. after_keys sends Up and Left as this terminal's user
    does."""
    run.wait_for(lambda: run.log.bytes("x"), "the program's end")
    if isinstance(run, Run):
        run.select_and_paste(0, 0, len(relay.PROMPT))
        run.wait_for(lambda: b"paste-me" in run.log.bytes("a"),
                     "the paste after the end")
        run.move(10, 10)
        run.click(12, 40)
        run.move(20, 60)
    after_keys()
    arrows = b"\x1b[A\x1b[D"
    run.wait_for(lambda: run.log.bytes("a").endswith(arrows[-3:]),
                 "the arrows after the end")
    after = run.log.bytes("a")
    test.assertTrue(after.endswith(arrows),
                    "the terminal sent %r once the program was gone" % after)
    test.assertNotIn(b"\x1b", after[:-len(arrows)],
                     "a mouse report or paste marker in %r" % after)
    test.assertEqual(run.log.bytes("l"), b"", "left for the shell")


def relayed(log, term):
    """The command line of the relay that runs the program and logs to
    log, under term where given."""
    return "%s%s %s %s -- \"$P\"" % ("env TERM=%s " % term if term else "",
                                      sys.executable, RELAY, log.path)


class ScreenSession:
    """The program inside GNU screen 4.9, which runs in a tmux pane: keys
    go in with tmux send-keys, the pane shows what the user sees. term:
    the program's TERM where it is not screen's own."""

    def __init__(self, term=None):
        require("screen", "screen")
        require("tmux", "tmux")
        with open(EXAMPLE, "rb") as f:
            self.pane = harness.Pane(config=f.read())
        self.log = Log(os.path.join(self.pane.dir, "relay.log"))
        self.sockets = os.path.join(self.pane.dir, "screens")
        os.mkdir(self.sockets, 0o700)
        rc = os.path.join(self.pane.dir, "screenrc")
        with open(rc, "w") as f:
            # Ends with its tmux pane instead of waiting detached.
            f.write("autodetach off\nstartup_message off\n")
        self.pane.start(
            shell_line="screen -T screen-256color -c %s %s"
            % (rc, relayed(self.log, term)),
            env={"SCREENDIR": self.sockets})

    @property
    def cfg_path(self):
        return self.pane.cfg_path

    def saved(self):
        return self.pane.read_config()

    def keys(self, *names):
        self.pane.keys(*names)

    def type(self, text):
        self.pane.type(text)

    def show(self):
        return "; the pane shows:\n" + self.pane.text()

    def wait_for(self, predicate, what, timeout=WAIT):
        wait_for(predicate, what, timeout, self.show)

    def wait_for_form(self):
        self.wait_for(lambda: HINT in self.pane.text(), "the form")
        wait_for(lambda: time.monotonic() - self.log.last_time() >= 0.3,
                 "a quiet moment")

    def wait_for_exit(self, timeout=WAIT):
        self.wait_for(lambda: self.log.exit_status() is not None,
                      "the program's end", timeout)
        return self.log.exit_status()

    def mouse_modes(self):
        """The mouse reporting screen left on in its tmux pane."""
        return self.pane.tmux(
            "display", "-p", "-t", "0",
            "#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}"
            "#{mouse_sgr_flag}").stdout.strip()

    def close(self):
        pids = self.log.pids()
        # The socket names the screen process: PID.tty.host.
        for name in os.listdir(self.sockets):
            if name.split(".")[0].isdigit():
                pids.append(int(name.split(".")[0]))
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.pane.close()


class TmuxSession(ScreenSession):
    """The program inside a tmux server of its own at tmux's defaults
    (escape-time 500 ms), whose client runs in a tmux pane: keys sent to
    that pane reach the inner tmux as a terminal's keys do, through its
    wait for the rest of a key. term: the program's TERM where it is not
    tmux's own."""

    def __init__(self, term=None):
        require("tmux", "tmux")
        with open(EXAMPLE, "rb") as f:
            self.pane = harness.Pane(config=f.read())
        self.log = Log(os.path.join(self.pane.dir, "relay.log"))
        self.socket = os.path.join(self.pane.dir, "inner-socket")
        conf = os.path.join(self.pane.dir, "inner.conf")
        with open(conf, "w") as f:
            f.write("set -g status off\n")
        self.pane.start(
            shell_line="env -u TMUX tmux -S %s -f %s new-session %s"
            % (self.socket, conf, relayed(self.log, term)))

    def close(self):
        subprocess.run([harness.TMUX, "-S", self.socket, "kill-server"],
                       capture_output=True)
        for pid in self.log.pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.pane.close()
