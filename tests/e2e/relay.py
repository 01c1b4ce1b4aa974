"""Runs a program on a pseudo-terminal of its own inside a real terminal and
logs every byte that passes, so that a test sees what the terminal sent and
what it was sent.

    relay.py LOG -- PROGRAM [ARGS...]

The relay's own terminal (standard input) is put in raw mode and its size
handed on. LOG gets records of (kind, monotonic time, bytes):

    i  the terminal sent it to the program
    o  the program wrote it to the terminal
    p  the relay's and the program's process ids, as text
    c  where the terminal's cursor stood when the relay was sent SIGUSR1:
       the terminal's cursor position report, which the program never sees
    x  the program ended (the data is its exit status as text)
    l  what the program left unread in its input queue (the shell's share)
    a  what the terminal sent after the program ended

After the program ends the relay writes PROMPT, as a shell would, and
stays on as a raw-mode byte logger (kind a) until it is killed, so a test
can check what the terminal sends once the program is gone: arrows in their
normal form, no mouse reports, no paste markers.
"""

import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import tty

HEADER = struct.Struct("<cdI")
# Text on the screen once the program is gone, for a selection to paste.
PROMPT = b"shell$ paste-me"
# Where is the cursor (DSR), and the terminal's answer (CPR).
WHERE = b"\x1b[6n"
POSITION = re.compile(rb"\x1b\[\d+;\d+R")


class Log:
    def __init__(self, path):
        self.fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o644)

    def write(self, kind, data):
        os.write(self.fd, HEADER.pack(kind, time.monotonic(), len(data))
                 + data)


def read_log(path):
    """The records of a log, as (kind, time, data) with kind a str."""
    with open(path, "rb") as f:
        blob = f.read()
    records, at = [], 0
    while at + HEADER.size <= len(blob):
        kind, stamp, length = HEADER.unpack_from(blob, at)
        at += HEADER.size
        if at + length > len(blob):
            break
        records.append((kind.decode(), stamp, blob[at:at + length]))
        at += length
    return records


def spawn(command, slave, **options):
    """Starts command in a session of its own whose controlling terminal is
    the pseudo-terminal slave, also its standard input and output, and its
    standard error unless options name another."""
    options.setdefault("stderr", slave)
    return subprocess.Popen(command, stdin=slave, stdout=slave,
                            start_new_session=True,
                            preexec_fn=_take_controlling_terminal, **options)


def _take_controlling_terminal():
    # The child is a session leader with the pseudo-terminal as its stdin:
    # make it the controlling terminal, which the program opens as /dev/tty.
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def copy_size(source, target):
    size = fcntl.ioctl(source, termios.TIOCGWINSZ, b"\0" * 8)
    fcntl.ioctl(target, termios.TIOCSWINSZ, size)


def main():
    split = sys.argv.index("--")
    log = Log(sys.argv[1])
    command = sys.argv[split + 1:]
    outer = 0
    tty.setraw(outer)
    master, slave = os.openpty()
    copy_size(outer, master)
    program = spawn(command, slave)
    # The relay keeps its own hold on the slave, so what the program leaves
    # unread can be read back once it has ended.
    log.write(b"p", b"%d %d" % (os.getpid(), program.pid))
    signal.signal(signal.SIGWINCH, lambda *_: copy_size(outer, master))
    # Asked between two writes of the program's, never inside one.
    asked = {"now": False, "waiting": False}
    signal.signal(signal.SIGUSR1, lambda *_: asked.update(now=True))
    while True:
        if asked["now"]:
            asked.update(now=False, waiting=True)
            os.write(1, WHERE)
        try:
            ready, _, _ = select.select([outer, master], [], [], 0.02)
        except InterruptedError:
            continue
        if master in ready:
            data = os.read(master, 65536)
            log.write(b"o", data)
            os.write(1, data)
        if outer in ready:
            data = os.read(outer, 65536)
            found = POSITION.search(data) if asked["waiting"] else None
            if found:
                asked["waiting"] = False
                log.write(b"c", found.group())
                data = data[:found.start()] + data[found.end():]
            if data:
                log.write(b"i", data)
                os.write(master, data)
        if not ready and program.poll() is not None:
            break
    # Whatever the program wrote last is still in the master.
    while select.select([master], [], [], 0)[0]:
        data = os.read(master, 65536)
        log.write(b"o", data)
        os.write(1, data)
    log.write(b"x", str(program.returncode).encode())
    tty.setraw(slave)
    os.set_blocking(slave, False)
    try:
        left = os.read(slave, 65536)
    except BlockingIOError:
        left = b""
    log.write(b"l", left)
    os.write(1, PROMPT)
    while True:
        data = os.read(outer, 65536)
        if not data:
            return
        log.write(b"a", data)


if __name__ == "__main__":
    main()
