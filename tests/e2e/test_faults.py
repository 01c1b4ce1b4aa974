"""File faults on a real terminal: loads and saves that fail leave
CALLBACK.CFG as it was and say why, in the report line and then on standard
error; a file that cannot be saved is refused before the form; the save
writes only the file that was loaded, or a new one where its name is gone;
one editor per file, and none beside another program's record lock."""

import ctypes
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import (  # noqa: E402
    PaneTest, EXAMPLE_VALUES, cfg_bytes, cause_line)

NOBODY = 65534
REPORT = "%s in module FORM1    at address %s"
LOAD_OPEN = "0F3C:0047"
LOAD_LOCK = "0F3C:0054"
SAVE_OPEN = "0F3C:01E2"
SAVE_LOOKUP = "0F3C:01D4"
SAVE_CREATE = "0F3C:01F0"
SAVE_RESERVE = "0F3C:020C"

# What Escape saves from the example file once "Ann" has replaced the name.
ANN_VALUES = ["Ann", "813", "Y", "Y", "Y", "10", "99", "30 ", "20", "3",
              "30 ", "N"]

# The program's own pid, for signals and limits sent from outside.
WITH_PID = 'sh -c \'echo $$ > .pid; exec "$P"\''

# The tracer's exit status when this system refuses ptrace.
NO_TRACE = 97


SMALL_DISK = harness.small_disk("64k")


def save_write_address(line):
    """The report's place for a failed write of line 1 to 12."""
    return "0F3C:%04X" % (0x0236 + 0x1C * (line - 1))


def unprivileged(command):
    """command run as an unprivileged user: nobody when the tests run as
    root, else the user running them, who is unprivileged already."""
    if os.geteuid() != 0:
        return command
    if shutil.which("setpriv"):
        return "setpriv --reuid=%d --regid=%d --clear-groups %s" % (
            NOBODY, NOBODY, command)
    return "runuser -u nobody -- " + command


def hand_to_nobody(pane):
    """Lets nobody into the scratch directory and gives it the board
    directory and CALLBACK.CFG, so that only the file's own mode bits
    refuse it anything."""
    if os.geteuid() != 0:
        return
    os.chmod(pane.dir, 0o711)
    os.chown(pane.work, NOBODY, NOBODY)
    os.chown(pane.cfg_path, NOBODY, NOBODY)


def snapshot(path):
    """What a failure must leave alone: the kind of the file, its inode and
    its bytes, or for a directory what it holds; None where there is
    nothing."""
    try:
        info = os.lstat(path)
    except FileNotFoundError:
        return None
    if stat.S_ISREG(info.st_mode):
        with open(path, "rb") as f:
            content = f.read()
    elif stat.S_ISDIR(info.st_mode):
        content = sorted(os.listdir(path))
    else:
        content = None
    return stat.S_IFMT(info.st_mode), info.st_ino, content


def shows_only(pane, n, char):
    """Whether field n shows nothing but char, its whole width but the
    caret's column: a long value scrolled in."""
    shown = pane.field_text(n)
    return shown == char * len(shown) and len(shown) >= 30


def lowest_free_descriptor(pid):
    held = {int(fd) for fd in os.listdir("/proc/%d/fd" % pid)}
    fd = 0
    while fd in held:
        fd += 1
    return fd


# -- the open-file limit at the load ---------------------------------------
# The dynamic loader needs a free descriptor to start the program, and the
# load needs just the same one, so no limit set before the start can let the
# one succeed and the other fail. The tracer below runs the program and,
# as it enters the open of CALLBACK.CFG, lowers its limit to the
# descriptors it holds; the open then meets the limit for real.

PTRACE_TRACEME = 0
PTRACE_DETACH = 17
PTRACE_SYSCALL = 24
PTRACE_SETOPTIONS = 0x4200
PTRACE_O_TRACESYSGOOD = 1
PTRACE_O_EXITKILL = 0x100000
SYSCALL_STOP = signal.SIGTRAP | 0x80
FILE_NAME = b"CALLBACK.CFG\0"


def names_the_config_file(pid):
    """Whether the system call pid is entering has CALLBACK.CFG as its
    first or second argument (open or openat)."""
    with open("/proc/%d/syscall" % pid) as f:
        fields = f.read().split()
    with open("/proc/%d/mem" % pid, "rb", buffering=0) as mem:
        for argument in fields[1:3]:
            try:
                mem.seek(int(argument, 16))
                if mem.read(len(FILE_NAME)) == FILE_NAME:
                    return True
            except (OSError, OverflowError, ValueError):
                pass
    return False


def run_out_of_descriptors_at_load(program):
    """Runs program, exhausting its descriptors as the load opens the file;
    exits with its exit status."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p,
                            ctypes.c_void_p]
    libc.ptrace.restype = ctypes.c_long
    pid = os.fork()
    if pid == 0:
        if libc.ptrace(PTRACE_TRACEME, 0, None, None) != 0:
            os._exit(NO_TRACE)
        os.execv(program, [program])
    _, status = os.waitpid(pid, 0)  # stopped at the exec
    if not os.WIFSTOPPED(status):
        sys.exit(os.waitstatus_to_exitcode(status))
    libc.ptrace(PTRACE_SETOPTIONS, pid, None,
                PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)
    entering = True
    deliver = 0
    while True:
        libc.ptrace(PTRACE_SYSCALL, pid, None, deliver)
        _, status = os.waitpid(pid, 0)
        if not os.WIFSTOPPED(status):
            sys.exit(os.waitstatus_to_exitcode(status))
        deliver = 0
        if os.WSTOPSIG(status) != SYSCALL_STOP:
            deliver = os.WSTOPSIG(status)
            continue
        if entering and names_the_config_file(pid):
            limit = lowest_free_descriptor(pid)
            resource.prlimit(pid, resource.RLIMIT_NOFILE, (limit, limit))
            libc.ptrace(PTRACE_DETACH, pid, None, None)
            break
        entering = not entering
    _, status = os.waitpid(pid, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


TRACED = ("%s -c 'import sys; sys.path.insert(0, sys.argv[1]); "
          "import test_faults; test_faults.run_out_of_descriptors_at_load("
          "sys.argv[2])' %s \"$P\"" % (
              harness.shlex_quote(sys.executable),
              harness.shlex_quote(os.path.dirname(os.path.abspath(
                  __file__)))))


def stderr_of(pane):
    with open(os.path.join(pane.dir, "stderr"), "rb") as f:
        return f.read()


class FaultTest(PaneTest):
    def start(self, pane, shell_line='"$P"'):
        """Starts shell_line in pane, its standard error kept apart."""
        pane.start(shell_line=shell_line,
                   stderr_to=os.path.join(pane.dir, "stderr"))

    def expect_report(self, pane, text, address, form_shown, cause):
        """The report line on the screen, the prompt after it, and once a
        key answers it, exit code 255 and the cause on standard error."""
        pane.wait_for(lambda: "Press any key" in pane.text()
                      or not pane.running(), "the report")
        screen = pane.text()
        self.assertIn(REPORT % (text, address), screen)
        self.assertIn("Press any key to return to system", screen)
        self.assertEqual(pane.form_painted(), form_shown, "the form shown")
        self.assertEqual(stderr_of(pane), b"")
        pane.keys("x")
        self.assertEqual(pane.exit_code(), 255)
        self.assertEqual(stderr_of(pane), cause_line(cause))


READ_ONLY = "; --view shows it read only"


class LoadFaultTest(FaultTest):
    def test_what_cannot_be_read_is_reported_before_the_form(self):
        def directory(pane):
            os.remove(pane.cfg_path)
            os.mkdir(pane.cfg_path)
            open(os.path.join(pane.cfg_path, "inside"), "w").close()
            return '"$P"'

        def fifo(pane):
            # A FIFO would block an open for reading until a writer came.
            os.remove(pane.cfg_path)
            os.mkfifo(pane.cfg_path)
            return '"$P"'

        def unreadable(pane):
            os.chmod(pane.cfg_path, 0o200)
            hand_to_nobody(pane)
            return unprivileged('"$P"')

        def descriptors_used_up(pane):
            return TRACED

        def read_only(pane):
            # Readable, but the save could not write it: refused before any
            # edit is made, with the error the save would give.
            os.chmod(pane.cfg_path, 0o444)
            hand_to_nobody(pane)
            return unprivileged('"$P"')

        def no_write_bit(pane):
            # The same, run by whoever runs the tests: root included, which
            # could open it for writing.
            os.chmod(pane.cfg_path, 0o444)
            return '"$P"'

        no_write_bit_cause = ("the file has no write permission"
                              if os.geteuid() == 0 else
                              "you may read the file but not write it")
        cases = [
            ("a directory of that name", directory, "Path/File access error",
             LOAD_OPEN, "Is a directory"),
            ("a FIFO of that name", fifo, "Path/File access error",
             LOAD_OPEN, "not a regular file"),
            ("a file the user may not read", unreadable,
             "Path/File access error", LOAD_OPEN,
             "you may not read the file"),
            ("no descriptor left", descriptors_used_up, "Too many files",
             LOAD_OPEN, "Too many open files"),
            ("a file the user may read but not write", read_only,
             "Path/File access error", SAVE_OPEN,
             "you may read the file but not write it" + READ_ONLY),
            ("a file without a write permission bit", no_write_bit,
             "Path/File access error", SAVE_OPEN,
             no_write_bit_cause + READ_ONLY),
        ]
        for what, prepare, text, address, cause in cases:
            with self.subTest(what):
                pane = self.pane()
                shell_line = prepare(pane)
                before = snapshot(pane.cfg_path)
                self.start(pane, shell_line)
                pane.wait_for(lambda: "Press any key" in pane.text()
                              or not pane.running(), "the report")
                if not pane.running() and pane.exit_code() == NO_TRACE:
                    self.fail("this system does not let a process trace "
                              "its child (ptrace), which the test needs to "
                              "lower the descriptor limit")
                self.expect_report(pane, text, address, form_shown=False,
                                   cause=cause)
                self.assertEqual(snapshot(pane.cfg_path), before)


class SaveFaultTest(FaultTest):
    def check_failed_save(self, pane, shell_line, meanwhile, text, address,
                          cause):
        """Starts shell_line, changes the name's value on the form, runs
        meanwhile(pane) while the form is shown, then presses Escape: the
        save must fail with text at address, over the form, give cause, and
        leave CALLBACK.CFG as it was just before Escape."""
        self.start(pane, shell_line)
        pane.wait_for_form()
        pane.type("Ann")
        meanwhile(pane)
        before = snapshot(pane.cfg_path)
        pane.wait_for(lambda: pane.field_text(1) == "Ann", "the typed name")
        pane.keys("Escape")
        self.expect_report(pane, text, address, form_shown=True, cause=cause)
        self.assertEqual(snapshot(pane.cfg_path), before)

    def test_refused_saves_leave_the_file_alone(self):
        def descriptors_used_up(pane):
            # The loaded file needs no new descriptor; a new one in place of
            # a removed file does.
            def limit(pane):
                with open(os.path.join(pane.work, ".pid")) as f:
                    pid = int(f.read())
                free = lowest_free_descriptor(pid)
                resource.prlimit(pid, resource.RLIMIT_NOFILE, (free, free))
                os.remove(pane.cfg_path)
            return WITH_PID, limit

        def replaced_by_directory(pane):
            def replace(pane):
                os.remove(pane.cfg_path)
                os.mkdir(pane.cfg_path)
            return '"$P"', replace

        def replaced_by_fifo(pane):
            def replace(pane):
                os.remove(pane.cfg_path)
                os.mkfifo(pane.cfg_path)
            return '"$P"', replace

        moved = "the name now leads to another file, which was not written"
        cases = [
            ("no descriptor left for a new file", descriptors_used_up,
             "Too many files", SAVE_CREATE, "Too many open files"),
            ("a directory put in its place", replaced_by_directory,
             "Path/File access error", SAVE_LOOKUP, moved),
            ("a FIFO put in its place", replaced_by_fifo,
             "Path/File access error", SAVE_LOOKUP, moved),
        ]
        for what, prepare, text, address, cause in cases:
            with self.subTest(what):
                pane = self.pane()
                shell_line, meanwhile = prepare(pane)
                self.check_failed_save(pane, shell_line, meanwhile, text,
                                       address, cause)

    def test_a_size_limit_met_past_the_old_end_puts_the_old_file_back(self):
        # The old file fits under the limit and the new one does not, so
        # the save overwrites the old bytes, grows the file to the limit,
        # and must then undo both.
        name = "N" * 60
        image = cfg_bytes([name] + EXAMPLE_VALUES[1:])
        limit = 80
        old = cfg_bytes(EXAMPLE_VALUES)
        self.assertLess(len(old), limit)
        self.assertGreater(len(image), limit)
        line = image[:limit].count(b"\r\n") + 1  # the line that hit it
        pane = self.pane()
        self.start(pane, 'prlimit --fsize=%d "$P"' % limit)
        pane.wait_for_form()
        before = snapshot(pane.cfg_path)
        pane.type(name)
        pane.wait_for(lambda: shows_only(pane, 1, "N"), "the name")
        pane.keys("Escape")
        self.expect_report(pane, "Disk full", save_write_address(line),
                           form_shown=True, cause="File too large")
        self.assertEqual(snapshot(pane.cfg_path), before)

    def test_a_full_file_system_keeps_the_old_file(self):
        pane = self.pane()
        disk = os.path.join(pane.work, "disk")
        os.mkdir(disk)
        probe = subprocess.run(
            ["unshare", "-m", "--propagation", "unchanged", "sh", "-c",
             SMALL_DISK + ' "$1"', "sh", disk],
            capture_output=True, text=True)
        if probe.returncode != 0:
            self.fail("cannot mount a tmpfs in a private mount namespace "
                      "(unshare -m, as root), which the test needs for a "
                      "full disk: " + probe.stderr.strip())
        # In a private namespace: a tiny tmpfs holding CALLBACK.CFG, filled
        # to the last block. When the program has ended, the file is copied
        # out where this test can read it.
        self.start(pane, "unshare -m --propagation unchanged sh -c '"
                   + SMALL_DISK + " disk || exit 90; "
                   "cp CALLBACK.CFG disk/ && cd disk || exit 91; "
                   "dd if=/dev/zero of=fill bs=4096 2>/dev/null; "
                   "\"$P\"; rc=$?; cp CALLBACK.CFG ../saved.cfg; exit $rc'")
        pane.wait_for_form()
        # One block more than the old file holds: a value of 5000
        # characters.
        pane.paste("x" * 5000)
        pane.wait_for(lambda: shows_only(pane, 1, "x"), "the paste")
        pane.keys("Escape")
        self.expect_report(pane, "Disk full", SAVE_RESERVE, form_shown=True,
                           cause="No space left on device")
        with open(os.path.join(pane.work, "saved.cfg"), "rb") as f:
            self.assertEqual(f.read(), cfg_bytes(EXAMPLE_VALUES))


class ChangedUnderTheFormTest(FaultTest):
    def start_and_change_name(self):
        pane = self.pane()
        self.start(pane)
        pane.wait_for_form()
        pane.type("Ann")
        pane.wait_for(lambda: pane.field_text(1) == "Ann", "the typed name")
        return pane

    def check_refused(self, pane, other):
        """Escape must report, write nothing into other (the file that now
        holds the name) and leave the loaded file, still reachable as
        OLD.CFG, as it was."""
        before = snapshot(other)
        pane.keys("Escape")
        self.expect_report(pane, "Path/File access error", SAVE_LOOKUP,
                           form_shown=True,
                           cause="the name now leads to another file, "
                           "which was not written")
        self.assertEqual(snapshot(other), before)
        with open(os.path.join(pane.work, "OLD.CFG"), "rb") as f:
            self.assertEqual(f.read(), cfg_bytes(EXAMPLE_VALUES))

    def test_a_file_renamed_over_it_is_left_alone(self):
        pane = self.start_and_change_name()
        os.link(pane.cfg_path, os.path.join(pane.work, "OLD.CFG"))
        newcomer = os.path.join(pane.work, "NEW.CFG")
        with open(newcomer, "wb") as f:
            f.write(cfg_bytes(["Someone Else"] + EXAMPLE_VALUES[1:]))
        os.replace(newcomer, pane.cfg_path)
        self.check_refused(pane, pane.cfg_path)

    def test_a_link_swapped_in_is_not_written_through(self):
        pane = self.start_and_change_name()
        os.link(pane.cfg_path, os.path.join(pane.work, "OLD.CFG"))
        other = os.path.join(pane.dir, "other")
        os.mkdir(other)
        notes = os.path.join(other, "notes.txt")
        with open(notes, "wb") as f:
            f.write(b"The sysop's notes, not a configuration.\n")
        os.remove(pane.cfg_path)
        os.symlink("../other/notes.txt", pane.cfg_path)
        self.check_refused(pane, notes)
        self.assertTrue(os.path.islink(pane.cfg_path))

    def test_a_removed_file_is_created_anew(self):
        pane = self.start_and_change_name()
        os.link(pane.cfg_path, os.path.join(pane.work, "OLD.CFG"))
        os.remove(pane.cfg_path)
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(pane.read_config(), cfg_bytes(ANN_VALUES))
        self.assertTrue(stat.S_ISREG(os.lstat(pane.cfg_path).st_mode))
        # The loaded file, which no name of CALLBACK.CFG leads to any more,
        # is not written.
        with open(os.path.join(pane.work, "OLD.CFG"), "rb") as f:
            self.assertEqual(f.read(), cfg_bytes(EXAMPLE_VALUES))

    def test_a_dangling_link_in_its_place_is_not_written_through(self):
        pane = self.start_and_change_name()
        os.remove(pane.cfg_path)
        target = os.path.join(pane.dir, "elsewhere.cfg")
        os.symlink(target, pane.cfg_path)
        pane.keys("Escape")
        self.expect_report(pane, "Path/File access error", SAVE_CREATE,
                           form_shown=True,
                           cause="the name is a symbolic link that leads "
                           "nowhere; nothing was written through it")
        self.assertFalse(os.path.lexists(target))
        self.assertTrue(os.path.islink(pane.cfg_path))


# A program that locks with lockf, as many scripts and tools do: it locks
# the file named by its argument, says so on standard output, and holds the
# lock until its standard input closes. With "try", it only asks for the
# lock and says whether it was given.
LOCKF_HOLDER = """
import fcntl, sys
with open(sys.argv[1], "r+b") as f:
    try:
        fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        print("refused", flush=True)
        sys.exit(0)
    print("locked", flush=True)
    if sys.argv[2:] != ["try"]:
        sys.stdin.read()
"""


def lockf_holder(path, *arguments):
    return subprocess.Popen([sys.executable, "-c", LOCKF_HOLDER, path]
                            + list(arguments), stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE)


def release(holder):
    holder.stdin.close()
    holder.stdout.close()
    holder.wait()


class OneEditorPerFileTest(FaultTest):
    HELD_BY_EDITOR = "another editor holds the file"

    def start_beside(self, first):
        """Starts the program in first's board directory, in a pane of its
        own, with its standard error kept apart."""
        pane = self.pane()
        self.start(pane, '(cd %s && exec "$P")'
                   % harness.shlex_quote(first.work))
        return pane

    def test_a_second_editor_is_refused_until_the_first_has_ended(self):
        first = self.pane()
        first.start_and_wait_form()
        first.type("Ann")
        first.wait_for(lambda: first.field_text(1) == "Ann", "the name")
        before = first.read_config()

        second = self.start_beside(first)
        self.expect_report(second, "Permission denied", LOAD_LOCK,
                           form_shown=False, cause=self.HELD_BY_EDITOR)
        self.assertEqual(first.read_config(), before)
        self.assertTrue(first.running())

        self.assertEqual(self.save(first), cfg_bytes(ANN_VALUES))
        third = self.start_beside(first)
        third.wait_for_form()
        self.assertEqual(third.field_text(1), "Ann")
        third.keys("Escape")
        self.assertEqual(third.exit_code(), 0)
        self.assertEqual(stderr_of(third), b"")

    def test_a_record_lock_of_another_program_counts_both_ways(self):
        pane = self.pane()
        holder = lockf_holder(pane.cfg_path)
        self.addCleanup(release, holder)
        self.assertEqual(holder.stdout.readline(), b"locked\n")
        before = snapshot(pane.cfg_path)
        self.start(pane)
        self.expect_report(pane, "Permission denied", LOAD_LOCK,
                           form_shown=False,
                           cause="another program holds a lock on the file")
        self.assertEqual(snapshot(pane.cfg_path), before)
        release(holder)

        # And while the editor holds the file, such a program is refused.
        editor = self.pane()
        editor.start_and_wait_form()
        asking = lockf_holder(editor.cfg_path, "try")
        self.assertEqual(asking.communicate(timeout=10)[0], b"refused\n")
        editor.keys("F10")
        self.assertEqual(editor.exit_code(), 1)
        asking = lockf_holder(editor.cfg_path, "try")
        self.assertEqual(asking.communicate(timeout=10)[0], b"locked\n")

    def test_the_refusal_spells_out_control_bytes_in_the_path(self):
        first = self.pane()
        first.start_and_wait_form()
        # A board directory whose name would retitle the window and clear
        # the screen if it were written raw.
        board = os.path.join(first.work, "b\x1b]0;owned\x07\x1b[2J")
        os.mkdir(board)
        os.symlink(first.cfg_path, os.path.join(board, "CALLBACK.CFG"))
        second = subprocess.run([harness.PROGRAM, board], capture_output=True,
                                stdin=subprocess.DEVNULL, timeout=10,
                                env=dict(os.environ, LANG="C.UTF-8"))
        self.assertEqual(second.returncode, 255)
        self.assertEqual(second.stdout, b"\r\n" + (
            REPORT % ("Permission denied", LOAD_LOCK)).encode() + b"\r\n")
        self.assertEqual(
            second.stderr,
            cause_line(self.HELD_BY_EDITOR, os.fsencode(first.work) +
                       b"/b\\x1B]0;owned\\x07\\x1B[2J/CALLBACK.CFG"))
        self.assertTrue(first.running())


if __name__ == "__main__":
    harness.main()
