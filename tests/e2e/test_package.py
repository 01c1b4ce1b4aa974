"""The package and the install as a packager and a sysop meet them, in a
copy of the source tree so that `make clean` there touches nothing else.

`make deb` builds a package that holds the stripped static program, the
gzipped manual, the shells' completions, the copyright made from LICENSE in
Debian's machine-readable format, the changelog made from NEWS and the example file; lintian finds
nothing in it but what its overrides explain. Its maintainer is decided in
one place and a placeholder address is refused. `make install`, `make
clean` and `make uninstall` leave a scratch root as it was."""

import datetime
import gzip
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DOC = "usr/share/doc/callback-config"
OVERRIDES = "usr/share/lintian/overrides/callback-config"
MAINTAINER = "Package Test <package-test@users.noreply.github.com>"
# Those the machine's own git identity and Debian variables would add.
IDENTITY = ("MAINTAINER", "DEBFULLNAME", "DEBEMAIL", "NAME", "EMAIL",
            "MAKEFLAGS", "MAKELEVEL", "MFLAGS")
# Each way a maintainer can be given, and who the package then names, or
# None where the package must be refused.
MAINTAINER_CASES = [
    ("MAINTAINER beats Debian's variables",
     {"MAINTAINER": MAINTAINER, "DEBEMAIL": "deb@users.noreply.github.com"},
     None, MAINTAINER),
    ("DEBFULLNAME and DEBEMAIL",
     {"DEBFULLNAME": "Deb Full", "DEBEMAIL": "deb@users.noreply.github.com"},
     None, "Deb Full <deb@users.noreply.github.com>"),
    ("DEBEMAIL holding the name",
     {"DEBEMAIL": "Deb Named <named@users.noreply.github.com>"},
     None, "Deb Named <named@users.noreply.github.com>"),
    ("git's identity", {}, ("Git User", "git-user@users.noreply.github.com"),
     "Git User <git-user@users.noreply.github.com>"),
    ("a git identity in a domain kept for examples", {},
     ("Seed maintainers", "maintainers@users.noreply.c-seed.example"), None),
    ("an address kept for documentation",
     {"MAINTAINER": "Ann Sysop <ann@mail.example.org>"}, None, None),
    ("a name without an address", {"MAINTAINER": "Package Test"}, None,
     None),
    ("nobody at all", {}, None, None),
]


def version():
    printed = subprocess.run([os.path.abspath(harness.PROGRAM), "--version"],
                             capture_output=True, text=True, check=True)
    return printed.stdout.split()[1]


def files_under(root):
    return sorted(os.path.relpath(os.path.join(d, f), root)
                  for d, _, names in os.walk(root) for f in names)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def expected_changelog(news):
    """NEWS as a Debian changelog, written here again from its rules: an
    entry per version, its items as bullets, signed by the maintainer NEWS
    records with it, at noon UTC of its day."""
    out = []
    for block in re.split(r"\n(?=callback-config )", news.strip()):
        heading, _, body = block.partition("\n\n")
        number, day = re.fullmatch(
            r"callback-config (\S+) \((\d{4}-\d\d-\d\d)\)", heading).groups()
        body, maintainer = re.fullmatch(r"(.*)\n\n -- ([^\n]+)",
                                        body.strip(), re.S).groups()
        date = datetime.datetime.strptime(day + " 12", "%Y-%m-%d %H")
        lines = ["  * " + line[2:] if line.startswith("- ")
                 else "  " + line for line in body.strip().splitlines()]
        out.append("callback-config (%s) unstable; urgency=medium\n\n%s\n\n"
                   " -- %s  %s +0000\n" % (
                       number, "\n".join(lines), maintainer,
                       date.strftime("%a, %d %b %Y %H:%M:%S")))
    return "\n".join(out)


def deb822(text):
    """A Debian control-style text to its paragraphs, each {field: value},
    a multi-line value with its lines unindented and "." as empty."""
    paragraphs = []
    for block in text.strip("\n").split("\n\n"):
        fields, name = {}, None
        for line in block.splitlines():
            if line.startswith(" "):
                fields[name] += "\n" + ("" if line == " ." else line[1:])
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def copy_sources(into):
    """The sources alone: no build folder, and no repository whose git
    identity would stand in for a maintainer."""
    shutil.copytree(ROOT, into, ignore=lambda d, names: [
        n for n in names if os.path.samefile(d, ROOT)
        and (n.startswith("build") or n == ".git")])


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="cbcfg-package-")
        cls.addClassCleanup(shutil.rmtree, cls.scratch, True)
        cls.tree = os.path.join(cls.scratch, "tree")
        copy_sources(cls.tree)
        cls.env = {k: v for k, v in os.environ.items() if k not in IDENTITY}
        cls.env.update(GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL=os.devnull,
                       GIT_CEILING_DIRECTORIES=cls.scratch)
        harness.tool("cpack", "cmake")
        cls.dpkg_deb = harness.tool("dpkg-deb", "dpkg")
        # One package for each way of naming the maintainer; the first is the
        # one looked into.
        cls.made = {}
        for name, env, git, _ in MAINTAINER_CASES:
            cls.made[name] = cls.make_deb(env, git)
        first = cls.made[MAINTAINER_CASES[0][0]]
        if "deb" not in first:
            raise AssertionError("make deb failed: " + first["run"].stderr)
        cls.deb = first["deb"]
        # Kept before the round trip's `make clean` takes the build away.
        cls.manual = read(os.path.join(cls.tree, "build", "callback-config.1"),
                          "rb")
        cls.unpacked = os.path.join(cls.scratch, "unpacked")
        subprocess.run([cls.dpkg_deb, "-x", cls.deb, cls.unpacked],
                       check=True)

    @classmethod
    def make(cls, *arguments, env=None, tree=None):
        return subprocess.run(
            [harness.tool("make", "make"), "-C", tree or cls.tree,
             "--no-print-directory"] + list(arguments),
            capture_output=True, text=True, env=env or cls.env, timeout=400)

    @classmethod
    def make_deb(cls, extra, git, tree=None):
        """One make deb; what it left in build/ is copied out, and stays
        there for the next, which must take it away, also when it fails."""
        env = dict(cls.env, **extra)
        if git:
            config = os.path.join(cls.scratch, "gitconfig")
            with open(config, "w") as f:
                f.write("[user]\n\tname = %s\n\temail = %s\n" % git)
            env["GIT_CONFIG_GLOBAL"] = config
        build = os.path.join(tree or cls.tree, "build")
        made = cls.make("deb", env=env, tree=tree)
        debs = [f for f in os.listdir(build) if f.endswith(".deb")] \
            if os.path.isdir(build) else []
        result = {"run": made, "debs": debs}
        if debs:
            kept = os.path.join(cls.scratch, "%d.deb" % len(cls.made))
            shutil.copy(os.path.join(build, debs[0]), kept)
            result["deb"] = kept
        return result

    def field(self, name, deb=None):
        return subprocess.run([self.dpkg_deb, "-f", deb or self.deb, name],
                              capture_output=True, text=True,
                              check=True).stdout.strip()

    def changelog(self, deb):
        root = os.path.join(self.scratch, "unpacked-" + os.path.basename(deb))
        subprocess.run([self.dpkg_deb, "-x", deb, root], check=True)
        return gzip.decompress(
            read(os.path.join(root, DOC, "changelog.gz"), "rb")).decode()

    def test_the_control_fields(self):
        architecture = subprocess.run(
            [harness.tool("dpkg", "dpkg"), "--print-architecture"],
            capture_output=True, text=True, check=True).stdout.strip()
        made = self.made[MAINTAINER_CASES[0][0]]
        self.assertEqual(made["debs"], ["callback-config_%s_%s.deb"
                                        % (version(), architecture)])
        self.assertEqual(
            [self.field(f) for f in ("Package", "Version", "Architecture",
                                     "Maintainer", "Depends",
                                     "Pre-Depends")],
            ["callback-config", version(), architecture, MAINTAINER, "", ""])
        self.assertRegex(self.field("Description"), r"CALLBACK\.CFG\n .+")

    def test_the_files_and_the_program(self):
        self.assertEqual(files_under(self.unpacked), sorted([
            "usr/bin/callback-config",
            "usr/share/man/man1/callback-config.1.gz",
            "usr/share/bash-completion/completions/callback-config",
            "usr/share/zsh/vendor-completions/_callback-config",
            DOC + "/copyright", DOC + "/changelog.gz",
            DOC + "/examples/CALLBACK.CFG", OVERRIDES]))
        program = os.path.join(self.unpacked, "usr/bin/callback-config")
        ran = subprocess.run([program, "--version"], capture_output=True,
                             text=True, timeout=10)
        self.assertEqual((ran.returncode, ran.stdout, ran.stderr),
                         (0, "callback-config %s\n" % version(), ""))
        sections = subprocess.run(
            [harness.tool("readelf", "binutils"), "-S", "-l", "-d", program],
            capture_output=True, text=True, check=True).stdout
        self.assertNotIn(".symtab", sections, "the program is not stripped")
        self.assertNotIn(".comment", sections)
        self.assertNotIn("INTERP", sections, "the program is not static")
        self.assertIn("There is no dynamic section", sections)
        with gzip.open(os.path.join(
                self.unpacked, "usr/share/man/man1/callback-config.1.gz"),
                "rb") as packed:
            self.assertEqual(packed.read(), self.manual)
        self.assertEqual(
            read(os.path.join(self.unpacked, DOC, "examples/CALLBACK.CFG"),
                 "rb"),
            read(os.path.join(ROOT, "examples/CALLBACK.CFG"), "rb"))

    def test_the_copyright_is_the_license_in_debians_format(self):
        header, files = deb822(
            read(os.path.join(self.unpacked, DOC, "copyright")))
        self.assertEqual(
            header["Format"],
            "https://www.debian.org/doc/packaging-manuals/copyright-format/"
            "1.0/")
        self.assertEqual(header["Upstream-Name"], "callback-config")
        license_file = read(os.path.join(ROOT, "LICENSE"))
        title, holders, terms = license_file.split("\n\n", 2)
        self.assertEqual(title, "MIT License")
        self.assertEqual(files["Files"], "*")
        self.assertEqual("Copyright (c) " + files["Copyright"], holders)
        self.assertEqual(files["License"], "Expat\n" + terms.strip())

    def test_the_changelog_is_news_signed_by_the_maintainer(self):
        packed = read(os.path.join(self.unpacked, DOC, "changelog.gz"), "rb")
        # gzip's header: no file name (flag 0x08), no time, best compression.
        self.assertEqual((packed[3] & 0x08, packed[4:8], packed[8]),
                         (0, b"\0\0\0\0", 2))
        news = read(os.path.join(ROOT, "NEWS"))
        self.assertTrue(news.startswith("callback-config %s (" % version()))
        self.assertEqual(gzip.decompress(packed).decode(),
                         expected_changelog(news))

    def test_where_the_maintainer_comes_from_and_a_placeholder_refused(self):
        for name, _, _, expected in MAINTAINER_CASES:
            with self.subTest(name):
                made = self.made[name]
                if expected is None:
                    self.assertNotEqual(made["run"].returncode, 0)
                    self.assertEqual(made["debs"], [])
                    self.assertIn('make deb MAINTAINER="Name <address>"',
                                  re.sub(r"\s+", " ", made["run"].stderr))
                    continue
                self.assertEqual(made["run"].returncode, 0,
                                 made["run"].stderr)
                self.assertEqual(self.field("Maintainer", made["deb"]),
                                 expected)
                # The releases keep their own maintainers.
                self.assertEqual(self.changelog(made["deb"]),
                                 self.changelog(self.deb))

    def test_two_builds_in_two_places_give_the_same_bytes(self):
        # A second copy of the sources, in a folder of another name and
        # length, its files a day older, built under another umask some
        # seconds after the first: not a byte of the package may differ.
        other = os.path.join(self.scratch, "a second place", "of the tree")
        copy_sources(other)
        a_day_ago = os.stat(other).st_mtime - 86400
        for folder, _, names in os.walk(other):
            for name in names:
                os.utime(os.path.join(folder, name), (a_day_ago, a_day_ago))
        umask = os.umask(0o002)
        try:
            made = self.make_deb(MAINTAINER_CASES[0][1], None, tree=other)
        finally:
            os.umask(umask)
        self.assertIn("deb", made, made["run"].stderr)
        compared = subprocess.run(
            [harness.tool("cmp", "diffutils"), self.deb, made["deb"]],
            capture_output=True, text=True)
        self.assertEqual((compared.returncode, compared.stdout), (0, ""))
        # Neither place is named in the program, as strings would show.
        with open(os.path.join(self.unpacked, "usr/bin/callback-config"),
                  "rb") as f:
            program = f.read()
        for tree in (self.tree, other):
            self.assertNotIn(os.path.realpath(tree).encode(), program)
        # Dated at the newest entry of NEWS, whenever it was built.
        news = read(os.path.join(ROOT, "NEWS"))
        day = re.match(r"callback-config \S+ \((\S+)\)", news).group(1)
        noon = datetime.datetime.strptime(day + " 12", "%Y-%m-%d %H")
        listed = subprocess.run([self.dpkg_deb, "--fsys-tarfile", self.deb],
                                capture_output=True, check=True).stdout
        times = {member.mtime for member in
                 tarfile.open(fileobj=io.BytesIO(listed))}
        self.assertEqual(times, {noon.replace(
            tzinfo=datetime.timezone.utc).timestamp()})

    def test_lintian_finds_nothing_but_what_the_overrides_explain(self):
        ran = subprocess.run(
            [harness.tool("lintian", "lintian"), "--pedantic",
             "--display-info", "--display-experimental", "--show-overrides",
             self.deb],
            capture_output=True, text=True, timeout=300)
        tags = [line for line in ran.stdout.splitlines()
                if not line.startswith("N:")]
        overridden = sorted(line.split()[2] for line in tags
                            if line.startswith("O:"))
        self.assertEqual(overridden, ["embedded-library",
                                      "spelling-error-in-binary",
                                      "statically-linked-binary"],
                         ran.stdout + ran.stderr)
        self.assertEqual([t for t in tags if not t.startswith("O:")], [],
                         ran.stdout)
        # Every override says why, in the comment above it.
        previous = ""
        for line in read(os.path.join(self.unpacked, OVERRIDES)).splitlines():
            if line.startswith("callback-config:"):
                self.assertTrue(previous.startswith("#"), line)
            previous = line

    def test_install_clean_uninstall_leaves_the_root_as_it_was(self):
        root = os.path.join(self.scratch, "root")
        where = ["DESTDIR=" + root, "PREFIX=/opt/cbcfg"]
        prefix = os.path.join(root, "opt/cbcfg")
        installed = self.make("install", *where)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        files = ["bin/callback-config",
                 "share/man/man1/callback-config.1.gz",
                 "share/bash-completion/completions/callback-config",
                 "share/zsh/vendor-completions/_callback-config",
                 "share/doc/callback-config/copyright",
                 "share/doc/callback-config/examples/CALLBACK.CFG"]
        self.assertEqual(files_under(root), sorted(
            "opt/cbcfg/" + f for f in
            files + ["share/callback-config/installed-files"]))
        ran = subprocess.run([os.path.join(prefix, "bin/callback-config"),
                              "--version"], capture_output=True, text=True,
                             timeout=10)
        self.assertEqual(ran.stdout, "callback-config %s\n" % version())
        self.assertEqual(
            read(os.path.join(prefix, "share/doc/callback-config/copyright")),
            read(os.path.join(self.unpacked, DOC, "copyright")))

        # Another PREFIX has nothing of this install.
        elsewhere = self.make("uninstall", "DESTDIR=" + root)
        self.assertEqual(elsewhere.returncode, 0, elsewhere.stderr)
        self.assertIn("nothing to remove", elsewhere.stdout)
        self.assertEqual(len(files_under(root)), len(files) + 1)

        # A file the sysop changed since is theirs, and stays.
        mine = os.path.join(prefix, "share/doc/callback-config/copyright")
        with open(mine, "a") as f:
            f.write("a note of mine\n")

        for folder in ("build-test", "build-bench", "build-fuzz"):
            os.makedirs(os.path.join(self.tree, folder, "made-by-make"))
        cleaned = self.make("clean")
        self.assertEqual(cleaned.returncode, 0, cleaned.stderr)
        self.assertEqual([n for n in os.listdir(self.tree)
                          if n.startswith("build")], [])
        self.assertTrue(os.path.exists(os.path.join(self.tree, "NEWS")))

        removed = self.make("uninstall", *where)
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertEqual(
            sorted(re.findall(r"^removed (.*)$", removed.stdout, re.M)),
            sorted(os.path.join(prefix, f) for f in
                   files + ["share/callback-config/installed-files"]
                   if not f.endswith("/copyright")))
        self.assertIn("left in place: %s: changed since make install" % mine,
                      removed.stderr)
        self.assertEqual(files_under(root),
                         ["opt/cbcfg/share/doc/callback-config/copyright"])
        # The program's own folders went with their files.
        self.assertFalse(os.path.exists(
            os.path.join(prefix, "share/callback-config")))
        self.assertFalse(os.path.exists(
            os.path.join(prefix, "share/doc/callback-config/examples")))

        again = self.make("uninstall", *where)
        self.assertEqual((again.returncode, again.stderr), (0, ""))
        self.assertIn("nothing to remove", again.stdout)
        self.assertEqual(files_under(root),
                         ["opt/cbcfg/share/doc/callback-config/copyright"])


if __name__ == "__main__":
    harness.main(needs_tmux=False)
