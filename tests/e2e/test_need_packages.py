"""tools/need-packages on a busy or broken machine: it waits while another
apt holds the package manager's lock and says so, and it names the package
of a program that dpkg calls installed but that cannot run. The busy apt is
a stand-in on PATH, so that no test touches the machine's packages."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from test_missing_tools import path_without  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
NEED_PACKAGES = os.path.join(ROOT, "tools", "need-packages")
LISTS_LOCK = ("/var/lib/apt/lists/lock. It is held by process 4242 "
              "(apt-get)")
FRONTEND_LOCK = ("/var/lib/dpkg/lock-frontend. It is held by process 4343 "
                 "(unattended-upgr)")

# Stands in for apt-get: each subcommand fails on a held lock as often as
# FAKE_APT_<SUBCOMMAND> says, then answers as FAKE_APT_THEN says.
FAKE_APT = r"""#!/bin/bash
echo "$*" >>"$FAKE_APT_DIR/log"
sub=$1
count=$FAKE_APT_DIR/$sub
n=$(cat "$count" 2>/dev/null || echo 0)
limit=FAKE_APT_${sub^^}
if ((n < ${!limit:-0})); then
  echo $((n + 1)) >"$count"
  lock=LOCK_$sub
  echo "E: Could not get lock ${!lock}" >&2
  echo "E: Unable to lock the administration directory" >&2
  exit 100
fi
[[ -z ${FAKE_APT_THEN:-} ]] && exit 0
echo "$FAKE_APT_THEN" >&2
exit 100
"""


def write_program(path, text, mode=0o755):
    with open(path, "w" if isinstance(text, str) else "wb") as f:
        f.write(text)
    os.chmod(path, mode)


class NeedPackagesTest(unittest.TestCase):
    def scratch(self):
        path = tempfile.mkdtemp(prefix="cbcfg-need-")
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def test_waits_for_the_lock_and_says_so(self):
        scratch = self.scratch()
        # A copy of the script beside a list of one package no machine has,
        # as root (a stand-in id), with the stand-in apt-get.
        tools = os.path.join(scratch, "tools")
        os.mkdir(tools)
        shutil.copy(NEED_PACKAGES, tools)
        with open(os.path.join(tools, "packages.txt"), "w") as f:
            f.write("cbcfg-no-such-package  build  -  a package to install\n")
        bin_dir = os.path.join(scratch, "bin")
        os.mkdir(bin_dir)
        write_program(os.path.join(bin_dir, "apt-get"), FAKE_APT)
        write_program(os.path.join(bin_dir, "id"), "#!/bin/sh\necho 0\n")
        env = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"],
                   FAKE_APT_DIR=scratch, LOCK_update=LISTS_LOCK,
                   LOCK_install=FRONTEND_LOCK)

        def run(**fake):
            for name in ("log", "update", "install"):
                path = os.path.join(scratch, name)
                if os.path.exists(path):
                    os.remove(path)
            ran = subprocess.run(
                [os.path.join(tools, "need-packages"), "build"],
                env=dict(env, **fake), capture_output=True, text=True,
                timeout=120)
            with open(os.path.join(scratch, "log")) as f:
                return ran, [line.split()[0] for line in f]

        ran, calls = run(FAKE_APT_UPDATE="2", FAKE_APT_INSTALL="1")
        self.assertEqual(ran.returncode, 0, ran.stderr)
        self.assertEqual(calls, ["update"] * 3 + ["install"] * 2)
        waiting = "need-packages: waiting for the package manager's lock " \
                  "(up to 10 minutes): "
        # Once for each holder, however often it was tried.
        self.assertEqual(ran.stderr.count(waiting + LISTS_LOCK), 1,
                         ran.stderr)
        self.assertEqual(ran.stderr.count(waiting + FRONTEND_LOCK), 1,
                         ran.stderr)
        self.assertNotIn("E: Could not get lock", ran.stderr)

        # Any other failure is apt's to report, at once.
        refusal = "E: Unable to locate package cbcfg-no-such-package"
        ran, calls = run(FAKE_APT_THEN=refusal)
        self.assertEqual(ran.returncode, 100)
        self.assertEqual(calls, ["update"])
        self.assertIn(refusal, ran.stderr)
        self.assertNotIn("waiting", ran.stderr)

    def test_names_the_package_of_a_program_that_cannot_run(self):
        cmake = shutil.which("cmake")
        if cmake is None:
            raise harness.missing_tool("cmake", "cmake")
        with open(cmake, "rb") as f:
            elf_head = f.read(300)
        cases = [
            ("not executable", elf_head, 0o644,
             "{path} is not executable"),
            ("cut short", elf_head, 0o755,
             "{path} cannot run: cannot execute binary file: "
             "Exec format error"),
            ("its interpreter gone", "#!/nonexistent/cmake-interpreter\n",
             0o755, "{path} cannot run: cannot execute: required file not "
             "found"),
            ("crashing", "#!/bin/sh\nkill -SEGV $$\n", 0o755,
             "{path} died of SIGSEGV"),
            ("gone", None, 0, "not on PATH"),
        ]
        for name, content, mode, why in cases:
            with self.subTest(name):
                bin_dir = path_without(("cmake",), self.scratch())
                path = os.path.join(bin_dir, "cmake")
                if content is not None:
                    write_program(path, content, mode)
                ran = subprocess.run(
                    [NEED_PACKAGES, "build"], capture_output=True, text=True,
                    env=dict(os.environ, PATH=bin_dir), timeout=120)
                self.assertEqual(ran.returncode, 1, ran.stderr)
                self.assertEqual(ran.stderr, (
                    "need-packages: cmake, of the Debian package cmake "
                    "(installed, says dpkg): %s\n"
                    "Reinstall as root with:\n"
                    "  apt-get install --reinstall -y cmake\n"
                    % why.format(path=path)))


if __name__ == "__main__":
    harness.main(needs_tmux=False)
