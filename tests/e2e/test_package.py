"""The Debian package as `make deb` builds it: unpacked into a scratch root,
it holds the stripped static program and the gzipped manual, depends on
nothing, and the program runs from there. `make install` installs the
same two files, and `make uninstall` removes them."""

import gzip
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from test_manual import RELEASE_BUILD, MANUAL  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")


def tool(command, package):
    path = shutil.which(command)
    if path is None:
        raise harness.missing_tool(command, package)
    return path


def version():
    printed = subprocess.run([os.path.abspath(harness.PROGRAM), "--version"],
                             capture_output=True, text=True, check=True)
    return printed.stdout.split()[1]


class InstalledFilesTest(unittest.TestCase):
    def scratch(self):
        path = tempfile.mkdtemp(prefix="cbcfg-package-")
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def check_installed(self, root, prefix):
        """The program and the manual under root/prefix, and nothing else."""
        program = os.path.join(root, prefix, "bin", "callback-config")
        manual = os.path.join(root, prefix, "share", "man", "man1",
                              "callback-config.1.gz")
        files = sorted(os.path.relpath(os.path.join(d, f), root)
                       for d, _, names in os.walk(root) for f in names)
        self.assertEqual(files, sorted([os.path.relpath(program, root),
                                        os.path.relpath(manual, root)]))
        ran = subprocess.run([program, "--version"], capture_output=True,
                             text=True, timeout=10)
        self.assertEqual((ran.returncode, ran.stdout, ran.stderr),
                         (0, "callback-config %s\n" % version(), ""))
        sections = subprocess.run(
            [tool("readelf", "binutils"), "-S", "-l", "-d", program],
            capture_output=True, text=True, check=True).stdout
        self.assertNotIn(".symtab", sections, "the program is not stripped")
        self.assertNotIn("INTERP", sections, "the program is not static")
        self.assertIn("There is no dynamic section", sections)
        with gzip.open(manual, "rb") as packed, open(MANUAL, "rb") as plain:
            self.assertEqual(packed.read(), plain.read())

    def test_the_debian_package(self):
        out = self.scratch()
        subprocess.run(
            [tool("cpack", "cmake"), "-G", "DEB", "--config",
             os.path.join(RELEASE_BUILD, "CPackConfig.cmake"), "-B", out],
            check=True, capture_output=True)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        self.assertEqual(len(debs), 1, debs)
        deb = os.path.join(out, debs[0])
        dpkg_deb = tool("dpkg-deb", "dpkg")
        architecture = subprocess.run(
            [tool("dpkg", "dpkg"), "--print-architecture"],
            capture_output=True, text=True, check=True).stdout.strip()
        self.assertEqual(debs[0], "callback-config_%s_%s.deb"
                         % (version(), architecture))

        def field(name):
            return subprocess.run([dpkg_deb, "-f", deb, name],
                                  capture_output=True, text=True,
                                  check=True).stdout.strip()
        self.assertEqual(field("Package"), "callback-config")
        self.assertEqual(field("Version"), version())
        self.assertEqual(field("Architecture"), architecture)
        self.assertRegex(field("Maintainer"), r"^[^<>]+ <[^@<>]+@[^<>]+>$")
        self.assertRegex(field("Description"), r"CALLBACK\.CFG\n .+")
        self.assertEqual(field("Depends"), "")
        self.assertEqual(field("Pre-Depends"), "")

        root = os.path.join(self.scratch(), "root")
        subprocess.run([dpkg_deb, "-x", deb, root], check=True)
        self.check_installed(root, "usr")

    def test_make_install_strips_and_make_uninstall_removes(self):
        scratch = self.scratch()
        root = os.path.join(scratch, "root")
        # The record of this install only, so that a real one's stays.
        record = os.path.join(scratch, "installed.txt")
        env = {k: v for k, v in os.environ.items()
               if k not in ("MAKEFLAGS", "MAKELEVEL", "MFLAGS")}

        def make(target):
            return subprocess.run(
                [tool("make", "make"), "-C", ROOT, "--no-print-directory",
                 target, "DESTDIR=" + root, "INSTALLED=" + record],
                capture_output=True, text=True, env=env, timeout=300)
        installed = make("install")
        self.assertEqual(installed.returncode, 0, installed.stderr)
        self.check_installed(root, "usr/local")
        with open(record) as f:
            self.assertEqual(sorted(f.read().split()), sorted(
                os.path.join(root, "usr/local", path) for path in
                ["bin/callback-config",
                 "share/man/man1/callback-config.1.gz"]))
        removed = make("uninstall")
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertEqual([f for _, _, names in os.walk(root) for f in names],
                         [])
        self.assertFalse(os.path.exists(record))

if __name__ == "__main__":
    harness.main(needs_tmux=False)
