"""The manual as a user reads it: rendered by man without a warning, and
saying what --help and the README say of the options, keys, exit statuses,
environment, file and errors, with the build's one version."""

import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
RELEASE_BUILD = os.environ.get("CBCFG_RELEASE_BUILD",
                               os.path.dirname(harness.PROGRAM))
MANUAL = os.path.join(RELEASE_BUILD, "callback-config.1")
MAN = shutil.which("man")


def render(path):
    if MAN is None:
        raise harness.missing_tool("man", "man-db")
    return subprocess.run(
        [MAN, "--warnings=w", "-l", path], capture_output=True, text=True,
        env={"MANWIDTH": "80", "MANPAGER": "cat", "LC_ALL": "C.UTF-8",
             "PATH": os.environ.get("PATH", "/usr/bin:/bin")})


def sections(text):
    """Rendered manual to {heading: text with its lines joined}."""
    found = {}
    heading = None
    for line in text.splitlines():
        if re.match(r"^[A-Z][A-Z ]+$", line):
            heading = line
            found[heading] = ""
        elif heading:
            found[heading] += " " + line.strip()
    # Words hyphenated at a line end come back whole.
    return {h: re.sub(r"\s+", " ", re.sub("\u2010 ", "", t)).strip()
            for h, t in found.items()}


def help_text():
    return subprocess.run([os.path.abspath(harness.PROGRAM), "--help"],
                          capture_output=True, text=True, check=True).stdout


def readme():
    with open(os.path.join(ROOT, "README.md")) as f:
        return f.read()


def readme_section(title):
    text = readme()
    start = text.index("\n## " + title)
    end = text.find("\n## ", start + 1)
    return text[start:end if end >= 0 else len(text)]


class ManualTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        rendered = render(MANUAL)
        cls.warnings = rendered.stderr
        cls.status = rendered.returncode
        cls.man = sections(rendered.stdout)
        cls.help = help_text()

    def test_renders_without_a_warning(self):
        self.assertEqual((self.status, self.warnings), (0, ""))
        packed = render(MANUAL + ".gz")
        self.assertEqual((packed.returncode, packed.stderr), (0, ""))
        self.assertEqual(sections(packed.stdout), self.man)

    def test_every_section_is_there(self):
        for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                        "SETTINGS", "KEYS",
                        "ENVIRONMENT", "FILES", "EXIT STATUS", "DIAGNOSTICS",
                        "EXAMPLES", "SEE ALSO"]:
            self.assertIn(heading, self.man)

    def test_one_version_in_build_program_and_manual(self):
        with open(os.path.join(ROOT, "CMakeLists.txt")) as f:
            version = re.search(r"project\(callback-config VERSION ([0-9.]+)",
                                f.read()).group(1)
        printed = subprocess.run(
            [os.path.abspath(harness.PROGRAM), "--version"],
            capture_output=True, text=True, check=True).stdout
        self.assertEqual(printed, "callback-config %s\n" % version)
        with open(MANUAL) as f:
            title = next(line for line in f if line.startswith(".TH"))
        self.assertIn('"callback-config %s"' % version, title)
        # Dated by the newest entry of NEWS, not by the day of the build.
        with open(os.path.join(ROOT, "NEWS")) as f:
            day = re.match(r"callback-config \S+ \((\S+)\)", f.read()).group(1)
        self.assertIn('"%s"' % datetime.date.fromisoformat(day).strftime(
            "%B %Y"), title)

    def test_options_agree_with_help_and_readme(self):
        listed = self.help.split("\n\n")[1]
        options = re.findall(r"^ +(?:(-\w), )?(--\w[\w-]*)", listed, re.M)
        self.assertEqual([long for _, long in options],
                         ["--view", "--ask", "--print", "--print", "--get",
                          "--set", "--set-from", "--dry-run", "--verbose",
                          "--force", "--wait",
                          "--check", "--init", "--help", "--version"])
        self.assertEqual([short for short, _ in options if short],
                         ["-h", "-V"])
        self.assertIn("callback-config [OPTION]... [PATH]",
                      self.man["SYNOPSIS"])
        self.assertIn("Usage: callback-config [OPTION]... [PATH]", self.help)
        self.assertIn("callback-config [OPTION]... [PATH]", readme())
        options_section = readme_section("Options")
        for short, long in options:
            self.assertIn(long, self.man["OPTIONS"])
            self.assertIn("`%s" % long, options_section)
            if short:
                self.assertIn("%s, %s" % (short, long), self.man["OPTIONS"])
                self.assertIn("`%s`" % short, options_section)
        self.assertIn("--json", listed)
        self.assertIn("--print --json", self.man["OPTIONS"])
        self.assertIn("`--print --json`", options_section)
        for text in (self.man["OPTIONS"], self.help, readme()):
            self.assertIn("--", text)

    def test_setting_names_of_the_readme_agree_with_help(self):
        # The manual's list is held against --help just below.
        settings = self.help.split("Settings:")[1].split("\n\n")[0]
        names = re.findall(r"^ +\d+  ([a-z-]+) ", settings, re.M)
        self.assertEqual(len(names), 12)
        self.assertEqual(names[0], "sysop-name")
        in_readme = re.findall(r"`([a-z]+(?:-[a-z]+)+)`",
                               readme_section("Options"))
        self.assertEqual([n for n in in_readme if n in names], names)

    def test_exit_statuses_agree_with_help_and_readme(self):
        in_help = re.findall(r"^  (\d+) ", self.help.split("Exit status:")[1],
                             re.M)
        in_readme = re.findall(r"^- (\d+):", readme_section("Exit status"),
                               re.M)
        self.assertEqual(in_help, ["0", "1", "2", "255"])
        self.assertEqual(in_readme, in_help)
        # The manual's one table: a column for each status but the error's,
        # which every command shares, and a row for every command.
        exit_status = self.man["EXIT STATUS"]
        self.assertIn("Command 0 1 2 ", exit_status)
        self.assertIn("exits with 255 after an error", exit_status)
        listed = self.help.split("\n\n")[1]
        for command in re.findall(r"^ +(?:-\w, )?(--\w[\w-]*)", listed,
                                  re.M):
            if command not in ("--json", "--verbose", "--force", "--wait"):
                self.assertIn(command, exit_status)
        self.assertIn("the form", exit_status)
        for text in (exit_status, self.help, readme_section("Exit status")):
            self.assertIn("255, then 2, then 1, then 0", " ".join(text.split()))

    def test_settings_agree_with_help_and_init(self):
        in_man = re.findall(
            r"(\d+)\. ([a-z-]+), (text|digits|Y or N), (\d+): (.+?)"
            r"(?= \d+\. | An unknown)", self.man["SETTINGS"])
        settings = self.help.split("\n\n")[2].splitlines()[2:]
        in_help = [re.match(r" +(\d+)  (\S+) +(text|digits|Y or N) +(\d+)$",
                            line).groups() for line in settings]
        self.assertEqual([row[:4] for row in in_man], in_help)
        self.assertEqual([int(row[3]) for row in in_help], harness.WIDTHS)
        with tempfile.TemporaryDirectory() as board:
            subprocess.run([os.path.abspath(harness.PROGRAM), "--init",
                            board], check=True)
            with open(os.path.join(board, "CALLBACK.CFG"), "rb") as f:
                written = f.read().decode("ascii").split("\r\n")[:12]
        self.assertEqual([row[4] for row in in_man], written)

    def test_every_key_of_the_readme_is_in_the_manual(self):
        table = readme_section("Keys").split("\n\n")[1]
        keys = []
        for row in table.splitlines()[2:]:
            cell = row.split("|")[1].strip()
            keys += re.split(r", | or ", cell)
        self.assertIn("F10", keys)
        self.assertIn("Escape", keys)
        for key in keys:
            self.assertIn(key, self.man["KEYS"])
        for key in ["Escape", "F10", "Tab", "Insert"]:
            self.assertIn(key, self.help)

    def test_environment_names_every_variable_read(self):
        for name in ["TERM", "LC_ALL", "LC_CTYPE", "LANG", "NO_COLOR"]:
            self.assertIn(name, self.man["ENVIRONMENT"])
            self.assertIn("`%s`" % name, readme())

    def test_files_lists_the_twelve_lines_in_order_with_widths(self):
        items = re.findall(r"(\d+)\. [a-z' ]+, (\d+)", self.man["FILES"])
        self.assertEqual([int(n) for n, _ in items], list(range(1, 13)))
        self.assertEqual([int(w) for _, w in items], harness.WIDTHS)

    def test_readme_names_every_package_of_the_list(self):
        with open(os.path.join(ROOT, "tools", "packages.txt")) as f:
            packages = [line.split()[0] for line in f
                        if line.strip() and not line.startswith("#")]
        self.assertIn("tmux", packages)
        listed = readme_section("Packages")
        for package in packages:
            self.assertRegex(listed, r"(?<![\w-])%s(?![\w-])"
                             % re.escape(package))

    def test_the_developer_map_names_files_and_names_that_exist(self):
        map_text = readme().split("**Where each thing is decided**")[1]
        rows = [line for line in map_text.split("\n\n")[1].splitlines()[2:]]
        whats = " ".join(row.split("|")[1] for row in rows)
        for topic in ("lone Escape", "F10", "on the screen", "in the file",
                      "the tables to edit"):
            self.assertIn(topic, whats)
        for row in rows:
            what, where = (cell.strip() for cell in row.strip("|").split("|"))
            with self.subTest(what):
                source = None
                # A path, then the names that stand in it; other marked
                # text (an option) is neither.
                for token in re.findall(r"`([^`]+)`", where):
                    if "/" in token:
                        path = os.path.join(ROOT, token)
                        self.assertTrue(os.path.isfile(path), token)
                        with open(path) as f:
                            source = re.sub(r"//.*|/\*.*?\*/|#.*", "",
                                            f.read())
                    elif re.fullmatch(r"[A-Za-z_]\w*", token):
                        self.assertIsNotNone(source, token)
                        self.assertRegex(source, r"\b%s\b" % token,
                                         "%s in %s" % (token, path))

    def test_diagnostics_hold_the_error_table(self):
        table = readme_section("Exit status").split("| Report | Cause |")[1]
        reports = re.findall(r"^\| ([A-Z][^|]+?) \|", table, re.M)
        self.assertGreaterEqual(len(reports), 8)
        for report in reports:
            self.assertIn(report, self.man["DIAGNOSTICS"])
        self.assertIn("Press any key to return to system",
                      self.man["DIAGNOSTICS"])


if __name__ == "__main__":
    harness.main(needs_tmux=False)
