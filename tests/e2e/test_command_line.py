"""The command line: each option and each usage error, run as the real
program with no terminal and on a terminal of its own. What it writes goes
to the stream it should, with the exit status it should, and it neither
draws, nor touches the terminal, nor opens the file."""

import fcntl
import os
import re
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import termios
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
TRY = b"Try 'callback-config --help' for more information.\n"


def project_version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
        return re.search(r"project\(callback-config VERSION ([0-9.]+)",
                         f.read()).group(1)


def usage(line):
    return b"callback-config: " + line + b"\n" + TRY


HELP = "help"  # stands for the help text, checked on its own below

# arguments, exit status, standard output, standard error
CASES = [
    (["--help"], 0, HELP, b""),
    (["-h"], 0, HELP, b""),
    (["board", "--help"], 0, HELP, b""),
    (["--help", "--bogus"], 0, HELP, b""),
    (["--version"], 0, None, b""),
    (["-V"], 0, None, b""),
    (["--vers"], 0, None, b""),
    (["--bogus"], 2, b"", usage(b"unrecognized option '--bogus'")),
    (["-x"], 2, b"", usage(b"invalid option -- 'x'")),
    (["--help=yes"], 2, b"",
     usage(b"option '--help' doesn't allow an argument")),
    (["board", "other"], 2, b"", usage(b"extra operand 'other'")),
    (["--", "board", "--help"], 2, b"", usage(b"extra operand '--help'")),
    (["--\x1b[2J"], 2, b"", usage(b"unrecognized option '--\\x1B[2J'")),
]


def snapshot(path):
    info = os.stat(path)
    with open(path, "rb") as f:
        return f.read(), info.st_ino, info.st_mtime_ns, info.st_ctime_ns


class Scratch:
    """A board directory with CALLBACK.CFG in it, in a working directory
    whose own CALLBACK.CFG is a FIFO: a program that opened that one for
    reading would wait for a writer and never end."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="cbcfg-cli-")
        os.mkfifo(os.path.join(self.dir, "CALLBACK.CFG"))
        os.mkdir(os.path.join(self.dir, "board"))
        self.board_cfg = os.path.join(self.dir, "board", "CALLBACK.CFG")
        shutil.copy(harness.EXAMPLE, self.board_cfg)
        self.before = snapshot(self.board_cfg)

    def untouched(self):
        return (snapshot(self.board_cfg) == self.before and stat.S_ISFIFO(
            os.stat(os.path.join(self.dir, "CALLBACK.CFG")).st_mode))

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


def _take_controlling_terminal():
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def run_on_terminal(arguments, cwd):
    """The program with a pseudo-terminal as its controlling terminal and
    standard input, standard output and error to pipes: whatever arrives on
    the terminal's other side was written to the terminal itself."""
    master, slave = os.openpty()
    try:
        modes_before = termios.tcgetattr(slave)
        result = subprocess.run(
            [os.path.abspath(harness.PROGRAM)] + arguments, cwd=cwd,
            stdin=slave, capture_output=True, timeout=10,
            start_new_session=True, preexec_fn=_take_controlling_terminal,
            env={"TERM": "xterm-256color", "LANG": "C.UTF-8",
                 "PATH": os.environ.get("PATH", "/usr/bin:/bin")})
        on_terminal = b""
        while select.select([master], [], [], 0.05)[0]:
            on_terminal += os.read(master, 65536)
        return result, on_terminal, termios.tcgetattr(slave) == modes_before
    finally:
        os.close(master)
        os.close(slave)


def run_without_terminal(arguments, cwd):
    return subprocess.run(
        ["setsid", "-w", os.path.abspath(harness.PROGRAM)] + arguments,
        cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=10)


class CommandLineTest(unittest.TestCase):
    def scratch(self):
        scratch = Scratch()
        self.addCleanup(scratch.close)
        return scratch

    def check(self, result, status, stdout, stderr):
        self.assertEqual(result.returncode, status, result.stderr)
        if stdout is HELP:
            self.assertTrue(result.stdout.startswith(
                b"Usage: callback-config [OPTION]... [PATH]\n"),
                result.stdout)
        elif stdout is None:
            self.assertEqual(result.stdout, b"callback-config %s\n"
                             % project_version().encode())
        else:
            self.assertEqual(result.stdout, stdout)
        self.assertEqual(result.stderr, stderr)

    def test_each_option_and_error_without_a_terminal(self):
        for arguments, status, stdout, stderr in CASES:
            with self.subTest(arguments=arguments):
                scratch = self.scratch()
                result = run_without_terminal(arguments, scratch.dir)
                self.check(result, status, stdout, stderr)
                self.assertTrue(scratch.untouched())

    def test_each_option_and_error_on_a_terminal_draws_nothing(self):
        for arguments, status, stdout, stderr in CASES:
            with self.subTest(arguments=arguments):
                scratch = self.scratch()
                result, on_terminal, modes_kept = run_on_terminal(
                    arguments, scratch.dir)
                self.check(result, status, stdout, stderr)
                self.assertEqual(on_terminal, b"")
                self.assertTrue(modes_kept, "the terminal's modes changed")
                self.assertTrue(scratch.untouched())

    def test_help_lists_the_options_keys_and_exit_statuses(self):
        result = run_without_terminal(["--help"], self.scratch().dir)
        help_text = result.stdout.decode()
        for expected in ["-h, --help", "-V, --version", "Escape", "F10",
                         "\n  0 ", "\n  1 ", "\n  2 ", "\n  255 "]:
            self.assertIn(expected, help_text)
        self.assertTrue(all(len(line) < 80
                            for line in help_text.splitlines()))

    def test_a_failed_write_of_the_help_is_an_error(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run(
                [os.path.abspath(harness.PROGRAM), "--help"], stdout=full,
                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=10)
        self.assertEqual(result.returncode, 255)
        self.assertEqual(result.stderr,
                         b"callback-config: write error: "
                         b"No space left on device\n")


if __name__ == "__main__":
    harness.main(needs_tmux=False)
