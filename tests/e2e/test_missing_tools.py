"""A test whose tool is missing fails and names the Debian package to
install; it never passes unrun. Each check runs a real test with the tool
hidden from PATH: a PATH of links to every other program there is."""

import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")


def path_without(hidden, into):
    """A directory of links to every program on PATH except those whose
    name starts with one of hidden."""
    for directory in os.environ.get("PATH", "/usr/bin:/bin").split(":"):
        if not os.path.isdir(directory):
            continue
        for name in os.listdir(directory):
            target = os.path.join(directory, name)
            link = os.path.join(into, name)
            if name.startswith(hidden) or os.path.exists(link):
                continue
            if os.access(target, os.X_OK) and not os.path.isdir(target):
                os.symlink(target, link)
    return into


class MissingToolTest(unittest.TestCase):
    def run_hiding(self, hidden, command):
        bin_dir = tempfile.mkdtemp(prefix="cbcfg-path-")
        self.addCleanup(subprocess.run, ["rm", "-rf", bin_dir])
        env = dict(os.environ, PATH=path_without(hidden, bin_dir))
        return subprocess.run(command, env=env, capture_output=True,
                              text=True, timeout=300)

    def test_an_end_to_end_script_without_tmux_fails_naming_it(self):
        result = self.run_hiding(("tmux",), [
            sys.executable, os.path.join(HERE, "test_lifecycle.py")])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("tmux not found on PATH; install the Debian package "
                      "tmux", result.stderr)
        self.assertNotIn("OK", result.stderr)

    def test_a_pane_without_tmux_is_a_failure_not_a_skip(self):
        saved, harness.TMUX = harness.TMUX, None
        try:
            with self.assertRaisesRegex(AssertionError,
                                        "Debian package tmux"):
                harness.Pane()
        finally:
            harness.TMUX = saved

    def test_a_skipped_test_fails_the_script(self):
        script = tempfile.NamedTemporaryFile("w", suffix=".py",
                                             delete=False)
        self.addCleanup(os.remove, script.name)
        script.write("import sys, unittest\n"
                     "sys.path.insert(0, %r)\n"
                     "import harness\n"
                     "class T(unittest.TestCase):\n"
                     "    def test_skips(self):\n"
                     "        self.skipTest('no such thing here')\n"
                     "    def test_passes(self):\n"
                     "        pass\n"
                     "harness.main(needs_tmux=False)\n" % HERE)
        script.close()
        result = subprocess.run([sys.executable, script.name],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertIn("SKIPPED, counted as failed", result.stderr)
        self.assertIn("no such thing here", result.stderr)

    def test_a_python3_without_debians_modules_still_finds_them(self):
        # -S leaves out the folders site adds, Debian's dist-packages among
        # them, as a python3 of pyenv's that comes first on PATH has none.
        result = subprocess.run(
            [sys.executable, "-S", "-c",
             "import sys; sys.path.insert(0, %r); import link; "
             "print(link.ScreenModel().cursor())" % HERE],
            capture_output=True, text=True, timeout=60)
        self.assertEqual((result.stdout, result.stderr), ("(0, 0)\n", ""))

    def test_the_fuzz_pass_without_clang_fails_naming_it(self):
        result = self.run_hiding(("clang",), [
            "bash", os.path.join(ROOT, "fuzz", "run.sh"), "--short"])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("'clang' not found", result.stderr)
        self.assertIn("clang libclang-rt-14-dev", result.stderr)

    def test_the_manual_test_without_man_fails_naming_it(self):
        result = self.run_hiding(("man",), [
            sys.executable, os.path.join(HERE, "test_manual.py")])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("install the Debian package man-db", result.stderr)


if __name__ == "__main__":
    harness.main(needs_tmux=False)
