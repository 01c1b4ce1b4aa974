"""The end-to-end harness's own test: in a copy of the tree whose form
shows one text changed (the bottom hint by default), the whole end-to-end
suite runs, and it must fail only where a test checks that text: every
failure names the text, none is a wait that ran out, and at least one test
fails (something checks it).

    /usr/bin/python3 tests/e2e/check_changed_text.py [TEXT [CHANGED]]

TEXT is a caption of src/editor/screen_description.cpp, CHANGED what it
becomes there (by default TEXT reversed, case swapped, in the same width).
The copy is the working tree as git sees it (tracked and new files, without
what .gitignore leaves out), built in Release in a scratch folder; the
suite's files run side by side, as many at once as there are processors
(JOBS), each with the copy's program and release build. `make
check-harness` runs it; `make test` does not, since it runs the whole
end-to-end suite a second time.
"""

import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DESCRIPTION = os.path.join("src", "editor", "screen_description.cpp")
# What a wait that ran out says, in each driver.
TIMED_OUT = re.compile(r"timed out|waiting for|did not end|never emptied")


def copy_tree(into):
    listed = subprocess.run(
        ["git", "-C", ROOT, "ls-files", "-z", "--cached", "--others",
         "--exclude-standard"], capture_output=True, check=True).stdout
    for name in listed.decode().split("\0"):
        if not name or not os.path.lexists(os.path.join(ROOT, name)):
            continue  # deleted in the working tree
        target = os.path.join(into, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(os.path.join(ROOT, name), target, follow_symlinks=False)


def change_text(tree, text, changed):
    path = os.path.join(tree, DESCRIPTION)
    with open(path) as f:
        source = f.read()
    quoted = '"%s"' % text
    if source.count(quoted) != 1:
        raise SystemExit("%s holds %s %d times, not once"
                         % (DESCRIPTION, quoted, source.count(quoted)))
    with open(path, "w") as f:
        f.write(source.replace(quoted, '"%s"' % changed))


def build(tree):
    folder = os.path.join(tree, "build")
    for command in (["cmake", "-G", "Ninja", "-Wno-dev", "-S", tree, "-B",
                     folder, "-DCMAKE_BUILD_TYPE=Release"],
                    ["ninja", "-C", folder]):
        ran = subprocess.run(command, capture_output=True, text=True)
        if ran.returncode != 0:
            raise SystemExit("%s failed:\n%s%s" % (" ".join(command),
                                                   ran.stdout, ran.stderr))
    return folder


def run_file(script, folder):
    env = dict(os.environ, CALLBACK_CONFIG_BIN=os.path.join(
        folder, "callback-config"), CBCFG_RELEASE_BUILD=folder)
    began = time.monotonic()
    try:
        ran = subprocess.run(["/usr/bin/python3", script], env=env,
                             stdin=subprocess.DEVNULL, capture_output=True,
                             text=True, timeout=600)
        output, status = ran.stdout + ran.stderr, ran.returncode
    except subprocess.TimeoutExpired as expired:
        output, status = "timed out after 600 s\n%s" % expired.stdout, -1
    return status, output, time.monotonic() - began


def failures(status, output):
    """Each failure's heading and report, from unittest's output; the whole
    output as one where the file failed without any."""
    found = []
    for block in re.split(r"^={70}$", output, flags=re.M)[1:]:
        heading = block.strip().splitlines()[0]
        if heading.startswith(("FAIL:", "ERROR:")):
            found.append((heading, block.split("\n" + "-" * 70 + "\n",
                                               1)[-1]))
    if status != 0 and not found:
        found.append(("the file failed", output))
    return found


def message(report):
    """What a failure says: its report below the traceback's last frame
    (the frame's source lines would name whatever the test's code does)."""
    lines = report.splitlines()
    frames = [i for i, line in enumerate(lines) if line.startswith("  File ")]
    at = frames[-1] + 1 if frames else 0
    while at < len(lines) and lines[at].startswith("    "):
        at += 1
    return "\n".join(lines[at:])


def main():
    text = sys.argv[1] if len(sys.argv) > 1 else harness.HINT
    changed = sys.argv[2] if len(sys.argv) > 2 else text[::-1].swapcase()
    began = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="cbcfg-changed-") as scratch:
        tree = os.path.join(scratch, "tree")
        copy_tree(tree)
        change_text(tree, text, changed)
        folder = build(tree)
        built = time.monotonic() - began
        scripts = sorted(os.path.join(tree, "tests", "e2e", name)
                         for name in os.listdir(os.path.join(tree, "tests",
                                                             "e2e"))
                         if re.fullmatch(r"test_\w+\.py", name))
        jobs = int(os.environ.get("JOBS", os.cpu_count() or 2))
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            runs = dict(zip(scripts, pool.map(
                lambda script: run_file(script, folder), scripts)))
    total = time.monotonic() - began

    print("%r changed to %r; built in %.0f s, %d files run in %.0f s "
          "(JOBS=%d)" % (text, changed, built, len(scripts), total - built,
                         jobs))
    wrong, failed = [], 0
    for script, (status, output, seconds) in runs.items():
        found = failures(status, output)
        failed += len(found)
        print("  %-28s %5.1f s  %s" % (os.path.basename(script), seconds,
                                       "%d failed" % len(found) if found
                                       else "passed"))
        for heading, report in found:
            said = message(report)
            named = text in said or changed in said
            ran_out = TIMED_OUT.search(said)
            print("      %s%s" % (heading, "" if named and not ran_out else
                                 "  <- %s" % ("a wait ran out" if ran_out
                                              else "does not name the text")))
            print("        %s" % said.strip().split("\n")[0][:150])
            if ran_out or not named:
                wrong.append((heading, report))
    for heading, report in wrong:
        print("\n%s\n%s" % (heading, report.strip()))
    if failed == 0:
        print("no test failed: nothing checks %r" % text)
        return 1
    if wrong:
        print("%d failed, %d of them for another reason than the text"
              % (failed, len(wrong)))
    else:
        print("%d failed, each naming the text, none a wait that ran out"
              % failed)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
