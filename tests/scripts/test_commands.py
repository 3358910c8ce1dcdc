"""./play and ./test before they build: the Debian packages they ask for,
the answer to a checkout they cannot write, the first run's status line on
a narrow terminal, and the summary of skipped tests. apt, dpkg and id are
stand-ins on PATH, so nothing is installed and no root is needed.

usage: test_commands.py SOURCE_DIR [unittest args]
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

SOURCE = os.path.abspath(sys.argv[1])
del sys.argv[1]
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import tmuxlib  # noqa: E402

BUILD = ["g++", "cmake", "make", "pkg-config", "libncurses-dev", "libasound2-dev"]
WEB_BUILD = ["emscripten", "cmake", "make", "nodejs", "python3"]
# What only the browser suite needs, beyond its build.
BROWSER = ["chromium", "npm"]
SUITES = [
    "libgtest-dev",
    "libgmock-dev",
    "tmux",
    "python3",
    "debootstrap",
    "clang-format",
    "clang-tidy",
    "black",
    "flake8",
]
# The commands the scripts run before their package check, and nothing
# more: no npm, so the browser suite needs the npm package.
TOOLS = [
    "bash",
    "env",
    "dirname",
    "grep",
    "sort",
    "sed",
    "nproc",
    "cat",
    "mktemp",
    "find",
    "stat",
    "mkdir",
    "sleep",
    "stty",
    "cmake",
    "ctest",
    "make",
    "cc",
    "gcc",
    "as",
    "ld",
    "rm",
    "python3",
    "uname",
]


def write_script(directory, name, text):
    path = os.path.join(directory, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + textwrap.dedent(text))
    os.chmod(path, 0o755)


def stand_ins(directory, installed, uid, apt_seconds=0):
    """A PATH directory: the tools above, and dpkg-query, id and apt-get
    that say every package is (or is not) installed and the user is `uid`."""
    os.makedirs(directory)
    for tool in TOOLS:
        found = shutil.which(tool)
        if found:
            os.symlink(found, os.path.join(directory, tool))
    write_script(directory, "dpkg-query", "echo 'install ok installed'\n" if installed else "exit 1\n")
    write_script(
        directory,
        "id",
        """\
        case "$1" in -u) echo %d ;; -un) echo player ;; *) exec /usr/bin/id "$@" ;; esac
        """
        % uid,
    )
    write_script(directory, "apt-get", 'echo apt-get "$@"; sleep %s\n' % apt_seconds)
    return directory


def environment(path):
    return {"PATH": path, "HOME": os.environ.get("HOME", "/tmp"), "LANG": "C.UTF-8"}


def asked_for(stderr):
    """The packages of both commands of the missing-package message, which
    must name the same ones."""
    lines = re.findall(r"(?m)^    (?:sudo )?apt-get install (.*)$", stderr)
    if len(lines) != 2:
        raise AssertionError("no missing-package message:\n" + stderr)
    first, second = (line.split() for line in lines)
    if first != second:
        raise AssertionError("the two commands differ:\n" + stderr)
    return first


class MissingPackages(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="zeph-scripts-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.path = stand_ins(os.path.join(self.work, "bin"), installed=False, uid=1000)

    def test_each_command_names_every_package_it_needs_once(self):
        # (command, packages that must all be named, packages that must not)
        cases = [
            (["play"], BUILD, SUITES + WEB_BUILD[:1] + BROWSER),
            (["play", "--web"], WEB_BUILD, ["chromium", "npm", "tmux", "g++"]),
            (["test"], BUILD + SUITES + WEB_BUILD + BROWSER, []),
            (
                ["test", "--quick", "-L", "unit"],
                BUILD + SUITES[:2] + ["clang-format"],
                ["emscripten", "nodejs", "chromium", "npm", "tmux", "debootstrap"],
            ),
            (["test", "-LE", "web"], BUILD + SUITES, ["emscripten", "nodejs", "chromium", "npm"]),
            (["test", "--quick", "-L", "e2e|session"], BUILD + ["tmux"], ["emscripten", "chromium", "debootstrap"]),
        ]
        for args, needed, not_needed in cases:
            with self.subTest(command=" ".join(args)):
                result = subprocess.run(
                    [os.path.join(SOURCE, args[0])] + args[1:],
                    env=environment(self.path),
                    capture_output=True,
                    text=True,
                    stdin=subprocess.DEVNULL,
                    timeout=60,
                )
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, "")
                packages = asked_for(result.stderr)
                self.assertEqual(len(packages), len(set(packages)), "named twice: %s" % packages)
                self.assertEqual([p for p in needed if p not in packages], [], "missing from %s" % packages)
                self.assertEqual([p for p in not_needed if p in packages], [], "not needed, in %s" % packages)


class CheckoutOfAnotherUser(unittest.TestCase):
    def test_play_and_test_say_what_to_do(self):
        checkout = tempfile.mkdtemp(prefix="zeph-checkout-")
        self.addCleanup(shutil.rmtree, checkout, True)
        for name in ("play", "test"):
            shutil.copy(os.path.join(SOURCE, name), checkout)
        shutil.copytree(os.path.join(SOURCE, "scripts"), os.path.join(checkout, "scripts"))
        path = stand_ins(os.path.join(checkout, "bin"), installed=True, uid=1000)
        for build in ("build", "build-sanitize", "build-web", "node_modules"):
            os.makedirs(os.path.join(checkout, build, "tests"))
        command = []
        if os.geteuid() == 0:
            # Root writes anything: the commands run as nobody in root's tree.
            command = [shutil.which("setpriv"), "--reuid=65534", "--regid=65534", "--clear-groups"]
            os.chmod(checkout, 0o755)
            owner = "root"
        else:
            # Another user's directories, as far as the permissions go.
            for build in ("build", "build-sanitize", "build-web", "node_modules"):
                os.chmod(os.path.join(checkout, build, "tests"), 0o555)
                self.addCleanup(os.chmod, os.path.join(checkout, build, "tests"), 0o755)
            owner = subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
        for args in (["play"], ["play", "--web"], ["test"], ["test", "--quick", "-L", "unit"]):
            with self.subTest(command=" ".join(args)):
                result = subprocess.run(
                    command + [os.path.join(checkout, args[0])] + args[1:],
                    env=environment(path),
                    capture_output=True,
                    text=True,
                    stdin=subprocess.DEVNULL,
                    timeout=60,
                )
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertNotIn("Permission denied", result.stderr)
                self.assertRegex(
                    result.stderr,
                    r"^\./%s cannot write %s/build(-web)?\S*: it belongs to %s" % (args[0], re.escape(checkout), owner),
                )
                self.assertRegex(result.stderr, r"\n    sudo chown -R \S+ %s/build" % re.escape(checkout))
                self.assertEqual(os.listdir(os.path.join(checkout, "build")), ["tests"], "wrote in the build")


GAME_SOURCE = """\
cmake_minimum_required(VERSION 3.20)
project(standin C)
file(WRITE ${CMAKE_BINARY_DIR}/game.c "#include <stdio.h>\\nint main(void) { puts(\\"the game\\"); return 0; }\\n")
add_executable(zephorandum ${CMAKE_BINARY_DIR}/game.c)
install(TARGETS zephorandum DESTINATION bin)
"""


class FirstRun(tmuxlib.SessionTest):
    def test_the_status_line_fits_a_narrow_terminal_and_leaves_nothing_behind(self):
        # A checkout whose game is a stand-in: ./play installs (apt takes
        # three seconds), configures, builds and starts it, 40 columns wide.
        checkout = tempfile.mkdtemp(prefix="zeph-first-run-")
        self.addCleanup(shutil.rmtree, checkout, True)
        shutil.copy(os.path.join(SOURCE, "play"), checkout)
        shutil.copytree(os.path.join(SOURCE, "scripts"), os.path.join(checkout, "scripts"))
        with open(os.path.join(checkout, "CMakeLists.txt"), "w") as f:
            f.write(GAME_SOURCE)
        path = stand_ins(os.path.join(checkout, "bin"), installed=False, uid=0, apt_seconds=3)
        tmuxlib.BINARY = os.path.join(checkout, "play")
        tmuxlib.DATA_DIR = None
        s = self.session(width=40, env={"PATH": path}, args=["--version"], program="bash")
        seen = set()

        def installing():
            # Rows as tmux wrapped them: a line too long shows as two.
            rows = [r.rstrip() for r in s.rows()]
            at = [i for i, r in enumerate(rows) if "installing" in r]
            if at:
                seen.add((rows[at[0]], rows[at[0] + 1]))
            return len(seen) >= 2

        self.assertTrue(tmuxlib.poll(installing, timeout=tmuxlib.TIMEOUT), "no install status:\n" + s.text())
        for row, below in seen:
            self.assertRegex(row, r"^  installing g\+\+ cmake .*\.\.\.( \d+ s)?$")
            self.assertLessEqual(len(row), 39)
            self.assertEqual(below, "")
        self.assertEqual(s.wait_for_exit(timeout=60), "rc=0")
        # Wrapped lines joined: the lines as they were written.
        history = s.run("capture-pane", "-p", "-J", "-S", "-").split("\n")
        self.assertEqual(
            [r.rstrip() for r in history if r.strip()],
            ["Building Zephorandum, the first time takes a minute or two", "the game"],
        )


class SkippedSummary(unittest.TestCase):
    def run_summary(self, files):
        work = tempfile.mkdtemp(prefix="zeph-skipped-")
        self.addCleanup(shutil.rmtree, work, True)
        paths = []
        for build, xml in files.items():
            os.makedirs(os.path.join(work, build))
            paths.append(os.path.join(work, build, "test-results.xml"))
            with open(paths[-1], "w") as f:
                f.write("<testsuite>%s</testsuite>" % xml)
        paths.append(os.path.join(work, "never-run", "test-results.xml"))
        result = subprocess.run(
            [sys.executable, os.path.join(SOURCE, "scripts", "skipped-tests.py"), work] + paths,
            capture_output=True,
            text=True,
        )
        self.assertEqual(result.stderr, "")
        self.assertEqual(result.returncode, 0)
        return result.stdout

    def test_each_skipped_test_once_with_its_builds_and_reason(self):
        gtest = (
            '<testcase name="unit.Port.Full" status="notrun"><skipped message="Regular Expression"/>'
            "<system-out>[ RUN      ] Port.Full\n/x.cpp:115: Skipped\ncannot mount: Operation not permitted\n"
            "\n[  SKIPPED ] Port.Full (0 ms)\n</system-out></testcase>"
        )
        script = (
            '<testcase name="install.root" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/>'
            "<system-out>skipped: needs root &amp; debootstrap\n</system-out></testcase>"
        )
        silent = '<testcase name="e2e.quiet" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/></testcase>'
        passed = '<testcase name="unit.Rules.Ok" status="run"><system-out>skipped: not really\n</system-out></testcase>'
        # A Python file that passed with one of its tests skipped.
        partly = (
            '<testcase name="data.files" status="run"><system-out>'
            "test_a (__main__.Files.test_a) ... ok\n"
            "test_b (__main__.Files.test_b) ... skipped 'the sources are not installed'\n"
            'test_c (__main__.Files.test_c) ... skipped "the generator\'s sources"\n'
            "\nOK (skipped=1)\n</system-out></testcase>"
        )
        quiet = (
            '<testcase name="data.quiet" status="run"><system-out>..ss.\n'
            "Ran 5 tests in 0.085s\n\nOK (skipped=2)\n</system-out></testcase>"
        )
        out = self.run_summary(
            {"build": gtest + script + silent + passed + partly + quiet, "build-sanitize": gtest + passed}
        )
        self.assertEqual(
            out,
            "6 tests skipped:\n"
            "  data.files test_b (build): the sources are not installed\n"
            "  data.files test_c (build): the generator's sources\n"
            "  data.quiet, 2 of its tests (build): no reason printed (run it with -v)\n"
            "  e2e.quiet (build): SKIP_RETURN_CODE=77\n"
            "  install.root (build): needs root & debootstrap\n"
            "  unit.Port.Full (build, build-sanitize): cannot mount: Operation not permitted\n",
        )

    def test_none_skipped(self):
        self.assertEqual(self.run_summary({"build": '<testcase name="a" status="run"/>'}), "No test was skipped.\n")


if __name__ == "__main__":
    unittest.main(verbosity=2)
