"""The shells' completion as a sysop meets it: the scripts installed into
a scratch root the way `make install` installs them, then run by a real
interactive bash (with the bash-completion package's helpers) and zsh in a
tmux pane, keys typed and Tab pressed. Options come from the program's own
table (the ones --help lists), setting names after --get, NAME= after
--set, Y or N after a yes/no setting's =, files and directories for PATH."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
from harness import PaneTest  # noqa: E402

RELEASE_BUILD = os.environ.get("CBCFG_RELEASE_BUILD",
                               os.path.dirname(harness.PROGRAM))
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"
BASH_SCRIPT = "usr/share/bash-completion/completions/callback-config"
ZSH_SCRIPT = "usr/share/zsh/vendor-completions/_callback-config"
PROMPT = "ready$ "
COMMAND = "callback-config "

# What is typed after "callback-config ", the keys then pressed, and the
# line that then stands after the prompt, with the space completion adds;
# or, where several things fit, the line as typed and the candidates shown
# below it.
BASH_CASES = [
    ("--ch", ["Tab"], "--check ", None),
    ("--ge", ["Tab"], "--get ", None),
    ("--get are", ["Tab"], "--get area-code ", None),
    ("--get=minutes", ["Tab"], "--get=minutes-to-add ", None),
    ("--set allow-l", ["Tab"], "--set allow-long-distance=", None),
    ("--set=add", ["Tab"], "--set=add-area-code-local-ld=", None),
    ("--set send-welcome=", ["Tab", "Tab"], "--set send-welcome=", ["N", "Y"]),
    ("--set 12=", ["Tab", "Tab"], "--set 12=", ["N", "Y"]),
    ("--ge area", ["Tab"], "--ge area-code ", None),
    ("--set days-to-", ["Tab"], "--set days-to-expire=", None),
    ("boa", ["Tab"], "boards/", None),
    ("CALL", ["Tab"], "CALLBACK.CFG ", None),
    ("-- --od", ["Tab"], "-- --odd ", None),
]
ZSH_CASES = [
    ("--ch", ["Tab"], "--check ", None),
    ("--get are", ["Tab"], "--get area-code ", None),
    ("--get=minutes", ["Tab"], "--get=minutes-to-add ", None),
    ("--set allow-l", ["Tab"], "--set allow-long-distance=", None),
    ("--set=add", ["Tab"], "--set=add-area-code-local-ld=", None),
    ("--set send-welcome=", ["Tab"], "--set send-welcome=", ["N", "Y"]),
    ("--set days-to-", ["Tab"], "--set days-to-expire=", None),
    ("boa", ["Tab"], "boards/", None),
    ("CALL", ["Tab"], "CALLBACK.CFG ", None),
]


def help_options():
    """Every option --help lists, long and short: the words that begin
    with a dash before the text of an option's line."""
    printed = subprocess.run([os.path.abspath(harness.PROGRAM), "--help"],
                             capture_output=True, text=True, check=True)
    options = set()
    for line in printed.stdout.splitlines():
        if line.startswith("  -") or line.startswith("      -"):
            shown = re.split(r"\s{2,}", line.strip())[0]
            options.update(re.findall(r"(?<!\S)--?[A-Za-z][\w-]*", shown))
    return sorted(options)


class CompletionTest(PaneTest):
    @classmethod
    def setUpClass(cls):
        harness.tool("cmake", "cmake")
        cls.root = tempfile.mkdtemp(prefix="cbcfg-completion-")
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        installed = subprocess.run(
            ["cmake", "--install", RELEASE_BUILD, "--prefix", "/usr",
             "--component", "completions"],
            env=dict(os.environ, DESTDIR=cls.root), capture_output=True,
            text=True, timeout=60)
        if installed.returncode != 0:
            raise AssertionError("the install failed: " + installed.stderr)

    def shell_pane(self, shell_line):
        """A pane running an interactive shell in the board's folder, with
        a folder and a file beside CALLBACK.CFG for PATH to complete."""
        pane = self.pane(columns=120, rows=30)
        os.mkdir(os.path.join(pane.work, "boards"))
        pane.start(shell_line=shell_line)
        pane.wait_for(lambda: pane.lines()[0].startswith(PROMPT),
                      "the shell's prompt")
        return pane

    def bash_pane(self):
        if not os.path.exists(BASH_COMPLETION):
            raise AssertionError(
                "%s not found; install the Debian package bash-completion"
                % BASH_COMPLETION)
        rc = os.path.join(self.root, "bashrc")
        with open(rc, "w") as f:
            f.write("source %s\nsource %s\nPS1=%s\n" % (
                BASH_COMPLETION, os.path.join(self.root, BASH_SCRIPT),
                harness.shlex_quote(PROMPT)))
        pane = self.shell_pane("%s --noprofile --rcfile %s -i" % (
            harness.tool("bash", "bash"), rc))
        # A PATH that looks like an option, once -- has ended them.
        open(os.path.join(pane.work, "--odd"), "w").close()
        return pane

    def zsh_pane(self):
        zsh = harness.tool("zsh", "zsh")
        home = os.path.join(self.root, "zsh-home")
        os.makedirs(home, exist_ok=True)
        with open(os.path.join(home, ".zshrc"), "w") as f:
            f.write("fpath=(%s $fpath)\n"
                    "autoload -Uz compinit && compinit -u -d %s\n"
                    "PS1=%s\n" % (
                        os.path.dirname(os.path.join(self.root, ZSH_SCRIPT)),
                        os.path.join(home, ".zcompdump"),
                        harness.shlex_quote(PROMPT)))
        return self.shell_pane("ZDOTDIR=%s %s -i" % (home, zsh))

    def complete(self, pane, typed, keys):
        """Types the command line, presses keys, and gives what the pane
        then shows: the line the cursor is on, after the prompt and the
        command; the cursor's column there; and the words of the lines
        without a prompt, where the shell lists what fits (bash lists them
        and then draws the prompt and the line again below)."""
        pane.keys("C-u")
        pane.keys("C-l")
        pane.wait_for(lambda: pane.lines()[0].rstrip() == PROMPT.rstrip()
                      and pane.lines()[1].strip() == "", "a clear screen")
        pane.type(COMMAND + typed)
        pane.wait_for(lambda: pane.lines()[0].rstrip() ==
                      (PROMPT + COMMAND + typed).rstrip(), "the typed line")
        for key in keys:
            pane.keys(key)

        def shown():
            lines = pane.lines()
            row, column = pane.cursor()
            words = " ".join(line for line in lines
                             if not line.startswith(PROMPT)).split()
            start = len(PROMPT + COMMAND)
            return lines[row][start:].rstrip(), column - start, words
        return shown

    def check_cases(self, pane, cases):
        self.current = pane
        for typed, keys, line, candidates in cases:
            with self.subTest(typed=typed):
                self.expect(self.complete(pane, typed, keys),
                            (line.rstrip(), len(line), candidates or []),
                            "the completion of %r" % typed)

    def test_bash(self):
        pane = self.bash_pane()
        self.check_cases(pane, BASH_CASES)
        shown = self.complete(pane, "-", ["Tab", "Tab"])
        pane.wait_for(lambda: len(shown()[2]) > 1, "the options")
        self.assertEqual(sorted(shown()[2]), help_options())

    def test_zsh(self):
        pane = self.zsh_pane()
        self.check_cases(pane, ZSH_CASES)
        shown = self.complete(pane, "-", ["Tab"])
        pane.wait_for(lambda: len(shown()[2]) > 1, "the options")
        # Each line of the list: the options, then " -- " and what they do,
        # which may name other options.
        listed = [w for line in pane.lines() if not line.startswith(PROMPT)
                  for w in line.split(" -- ")[0].split()
                  if re.match(r"^--?[a-zA-Z]", w)]
        self.assertEqual(sorted(listed), help_options())


if __name__ == "__main__":
    harness.main()
