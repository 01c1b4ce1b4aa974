"""What a save does to CALLBACK.CFG on disk, seen from outside as the
verifier, a backup or the sysop would: a new file takes the name whole
where it keeps all they could tell apart, else the file is rewritten in
place; a save killed at any moment leaves the old file or the new one; a
save of the bytes already there touches nothing."""

import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import PaneTest, EXAMPLE_VALUES, cfg_bytes  # noqa: E402

NOBODY = 65534

# What --set sysop-name=Ann writes over the example file.
ANN_VALUES = ["Ann"] + EXAMPLE_VALUES[1:7] + ["30 "] + EXAMPLE_VALUES[8:10] \
    + ["30 ", "N"]


def run(arguments, cwd, as_nobody=False):
    """The program with no terminal, as nobody where asked (the tests run
    as root for that)."""
    prefix = []
    if as_nobody:
        prefix = [harness.tool("setpriv", "util-linux"), "--reuid=%d" % NOBODY,
                  "--regid=%d" % NOBODY, "--clear-groups"]
    return subprocess.run(
        prefix + [os.path.abspath(harness.PROGRAM)] + arguments, cwd=cwd,
        stdin=subprocess.DEVNULL, capture_output=True, timeout=20,
        env={"LANG": "C.UTF-8", "PATH": os.environ.get("PATH", "/bin")})


def identity(path):
    """What a reader can tell of a file apart from its bytes."""
    info = os.lstat(path)
    return (info.st_ino, info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode),
            info.st_nlink)


class Board:
    """A scratch board directory with the example file in it."""

    def __init__(self, test):
        self.top = tempfile.mkdtemp(prefix="cbcfg-save-")
        test.addCleanup(shutil.rmtree, self.top, ignore_errors=True)
        # Nobody may pass through to the board, and nothing more.
        os.chmod(self.top, 0o711)
        self.dir = os.path.join(self.top, "board")
        os.mkdir(self.dir)
        self.path = os.path.join(self.dir, "CALLBACK.CFG")
        with open(self.path, "wb") as f:
            f.write(cfg_bytes(EXAMPLE_VALUES))

    def read(self):
        with open(self.path, "rb") as f:
            return f.read()

    def names(self):
        return sorted(os.listdir(self.dir))


class SaveWayTest(unittest.TestCase):
    def need_root(self, what):
        if os.geteuid() != 0:
            self.fail("%s needs the tests run as root, to hand files to "
                      "uid %d" % (what, NOBODY))

    def set_name(self, board, as_nobody=False):
        result = run(["--set", "sysop-name=Ann", board.dir], "/", as_nobody)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (0, b"", b""))
        self.assertEqual(board.read(), cfg_bytes(ANN_VALUES))

    def test_a_new_file_takes_the_name_with_owner_and_mode(self):
        def own_file(board):
            os.chmod(board.path, 0o640)
            return False

        def nobodys_file_saved_by_root(board):
            self.need_root("a file of another owner")
            os.chown(board.path, NOBODY, NOBODY)
            os.chmod(board.path, 0o604)
            return False

        def nobodys_own_file(board):
            self.need_root("a run as nobody")
            os.chown(board.dir, NOBODY, NOBODY)
            os.chown(board.path, NOBODY, NOBODY)
            os.chmod(board.path, 0o2660)
            return True

        def a_directory_it_may_write_but_not_read(board):
            nobodys_own_file(board)
            os.chmod(board.dir, 0o300)
            return True

        for prepare in (own_file, nobodys_file_saved_by_root,
                        nobodys_own_file,
                        a_directory_it_may_write_but_not_read):
            with self.subTest(prepare.__name__):
                board = Board(self)
                as_nobody = prepare(board)
                before = identity(board.path)
                self.set_name(board, as_nobody)
                after = identity(board.path)
                self.assertNotEqual(after[0], before[0], "saved in place")
                self.assertEqual(after[1:], before[1:])
                self.assertEqual(board.names(), ["CALLBACK.CFG"])

    def test_what_a_new_file_would_not_keep_is_saved_in_place(self):
        """Each case leaves something a new file would lose; the save is
        then made in place, keeping it, as before."""
        def two_links(board):
            os.link(board.path, os.path.join(board.dir, "NODE2.CFG"))
            return False, lambda: None

        def another_owner(board):
            self.need_root("a file of another owner")
            os.chown(board.dir, NOBODY, NOBODY)
            os.chmod(board.path, 0o666)
            return True, lambda: None

        def an_acl(board):
            setfacl = harness.tool("setfacl", "acl")
            getfacl = harness.tool("getfacl", "acl")
            subprocess.run([setfacl, "-m", "u:%d:rw" % NOBODY, board.path],
                           check=True)
            return False, lambda: subprocess.run(
                [getfacl, "--absolute-names", board.path], check=True,
                capture_output=True).stdout

        def an_extended_attribute(board):
            setfattr = harness.tool("setfattr", "attr")
            getfattr = harness.tool("getfattr", "attr")
            subprocess.run([setfattr, "-n", "user.board", "-v", "node 1",
                            board.path], check=True)
            return False, lambda: subprocess.run(
                [getfattr, "--absolute-names", "-d", board.path],
                check=True, capture_output=True).stdout

        def a_directory_it_may_not_write(board):
            self.need_root("a run as nobody")
            os.chown(board.dir, NOBODY, NOBODY)
            os.chown(board.path, NOBODY, NOBODY)
            os.chmod(board.dir, 0o555)
            return True, lambda: None

        for prepare in (two_links, another_owner, an_acl,
                        an_extended_attribute, a_directory_it_may_not_write):
            with self.subTest(prepare.__name__):
                board = Board(self)
                as_nobody, kept = prepare(board)
                before = (identity(board.path), kept(), board.names())
                self.set_name(board, as_nobody)
                self.assertEqual((identity(board.path), kept(),
                                  board.names()), before)
                if prepare is two_links:
                    with open(os.path.join(board.dir, "NODE2.CFG"),
                              "rb") as f:
                        self.assertEqual(f.read(), cfg_bytes(ANN_VALUES))

    def test_a_symbolic_link_stays_and_the_file_it_leads_to_is_replaced(
            self):
        board = Board(self)
        shared = os.path.join(board.top, "shared")
        os.mkdir(shared)
        target = os.path.join(shared, "CALLBACK.CFG")
        os.replace(board.path, target)
        os.symlink("../shared/CALLBACK.CFG", board.path)
        before = identity(target)
        self.set_name(board)
        self.assertEqual(os.readlink(board.path), "../shared/CALLBACK.CFG")
        self.assertNotEqual(identity(target)[0], before[0])
        self.assertEqual(identity(target)[1:], before[1:])
        self.assertEqual(sorted(os.listdir(shared)), ["CALLBACK.CFG"])


class UnchangedTest(PaneTest):
    def times(self, path):
        info = os.stat(path)
        return info.st_ino, info.st_mtime_ns, info.st_ctime_ns

    def test_a_save_of_the_bytes_there_touches_nothing(self):
        pane = self.pane(config=ANN_VALUES)
        # Times in the past, so that a write would show in both.
        os.utime(pane.cfg_path, ns=(10**18, 10**18))
        before = self.times(pane.cfg_path)
        result = run(["--set", "sysop-name=Ann", "--set", "area-code=813",
                      pane.work], "/")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(self.times(pane.cfg_path), before, "--set")

        pane.start_and_wait_form()
        pane.keys("Escape")
        self.assertEqual(pane.exit_code(), 0)
        self.assertEqual(self.times(pane.cfg_path), before, "Escape")
        self.assertEqual(pane.read_config(), cfg_bytes(ANN_VALUES))

        # One value more, and the file is written.
        result = run(["--set", "area-code=814", pane.work], "/")
        self.assertEqual(result.returncode, 0)
        self.assertNotEqual(self.times(pane.cfg_path), before)


class KilledSaveTest(unittest.TestCase):
    # A short file and a long one, each differing from the other in every
    # line, so that a save between them grows or shrinks the file.
    VERSIONS = [
        ["Ann", "1", "Y", "N", "Y", "1", "2", "3", "4", "5", "6", "Y"],
        ["A sysop name of thirty chars!!", "812", "N", "Y", "N",
         "New user level at full width 1", "Sysop level at full width 2345",
         "365", "Upgraded level at full width 3", "3", "120", "N"],
    ]
    NAMES = ["sysop-name", "area-code", "allow-long-distance",
             "send-welcome", "send-sysop-message", "new-user-level",
             "sysop-level", "days-to-expire", "upgraded-level",
             "call-attempts", "minutes-to-add", "add-area-code-local-ld"]
    ROUNDS = 400

    def command(self, values, board):
        return [os.path.abspath(harness.PROGRAM)] + [
            "--set=%s=%s" % pair for pair in zip(self.NAMES, values)] + [
            board.dir]

    def test_a_save_killed_at_any_moment_leaves_the_old_or_the_new(self):
        board = Board(self)
        images = [cfg_bytes(values) for values in self.VERSIONS]
        self.assertNotEqual(len(images[0]), len(images[1]))
        with open(board.path, "wb") as f:
            f.write(images[0])
        # How long a whole run takes here, so that the kills fall all over
        # it: before the save, inside it, and after it.
        spans = []
        for n in range(6):
            started = time.monotonic()
            subprocess.run(self.command(self.VERSIONS[(n + 1) % 2], board),
                           check=True, stdin=subprocess.DEVNULL)
            spans.append(time.monotonic() - started)
        span = sorted(spans)[len(spans) // 2]
        self.assertEqual(board.read(), images[0])
        kept_old = saved_new = left = 0
        rng = random.Random(19)
        for n in range(self.ROUNDS):
            old = board.read()
            new = images[1] if old == images[0] else images[0]
            run_ = subprocess.Popen(
                self.command(self.VERSIONS[images.index(new)], board),
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0, span * 1.2))
            run_.kill()
            run_.wait()
            now = board.read()
            self.assertIn(now, (old, new), "round %d" % n)
            kept_old += now == old
            saved_new += now == new
            # A run killed inside its save may leave its new file under
            # the file's own hidden name beside it, whole or not; nothing
            # else.
            for name in board.names():
                if name != "CALLBACK.CFG":
                    self.assertTrue(name.startswith(".CALLBACK.CFG."), name)
                    os.remove(os.path.join(board.dir, name))
                    left += 1
        self.assertGreater(kept_old, 0)
        self.assertGreater(saved_new, 0)
        printed = run(["--print", board.dir], "/")
        self.assertEqual((printed.returncode, printed.stderr), (0, b""))
        print("%d kills: %d kept the old file, %d the new; %d left a new "
              "file beside it" % (self.ROUNDS, kept_old, saved_new, left),
              file=sys.stderr)


if __name__ == "__main__":
    harness.main()
