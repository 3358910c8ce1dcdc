"""What a player and a packager get: the tree `cmake --install` makes under a
prefix, and the Debian package cpack makes, unpacked. Both trees hold every
file, the manual page renders, the desktop entry validates, the package's
dependencies cover every library the binary needs, and the installed command
plays in its own game directory, filled from the supplied files.

usage: test_install.py BUILD_DIR SOURCE_DIR CPACK VERSION [unittest args]
"""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD, SOURCE, CPACK, VERSION = sys.argv[1:5]
del sys.argv[1:5]
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import tmuxlib  # noqa: E402

SUPPLIED = ["FILE3", "FILE4", "FILE5", "FILE6", "TOPTEN"]
# The page the game server serves.
PAGE = ["index.html", "zephorandum.js", "zephorandum.css", "wasm-transport.js", "server-transport.js"]
# Every file of an installation, relative to its prefix.
EXPECTED_FILES = sorted(
    ["bin/zephorandum", "bin/zephorandum-server"]
    + ["share/zephorandum/" + name for name in SUPPLIED]
    + ["share/zephorandum/site/" + name for name in PAGE]
    + ["share/man/man8/zephorandum-server.8.gz", "lib/systemd/system/zephorandum-server.service"]
    + ["share/man/man6/zephorandum.6.gz", "share/applications/zephorandum.desktop"]
    + ["share/doc/zephorandum/" + name for name in ("README.md", "LICENSE", "COPYING.wordlist", "copyright")]
)
# Where each installed file comes from in the source tree (the manual page
# is made from a template, the copyright file from both licences, the binary
# is built).
SOURCE_OF = dict(
    [("share/zephorandum/" + name, "data/" + name) for name in SUPPLIED]
    + [("share/zephorandum/site/" + name, "site/" + name) for name in PAGE]
    + [
        ("share/applications/zephorandum.desktop", "dist/zephorandum.desktop"),
        ("share/doc/zephorandum/README.md", "README.md"),
        ("share/doc/zephorandum/LICENSE", "LICENSE"),
        ("share/doc/zephorandum/COPYING.wordlist", "data/COPYING.wordlist"),
    ]
)

CHOICE_3_TO_7 = " " * 9 + "Choice (3, 4, 5, 6, or 7)?"

WORK = None
PREFIX = None
DEB = None
UNPACKED = None


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, **kwargs)


def files_under(root):
    found = []
    for base, dirs, files in os.walk(root):
        for name in files:
            found.append(os.path.relpath(os.path.join(base, name), root))
    return sorted(found)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def setUpModule():
    global WORK, PREFIX, DEB, UNPACKED
    WORK = tempfile.mkdtemp(prefix="zeph-install-")
    PREFIX = os.path.join(WORK, "prefix")
    result = run("cmake", "--install", BUILD, "--prefix", PREFIX)
    if result.returncode != 0:
        raise RuntimeError("cmake --install failed:\n" + result.stdout + result.stderr)
    packages = os.path.join(WORK, "packages")
    result = run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", packages)
    if result.returncode != 0:
        raise RuntimeError("cpack failed:\n" + result.stdout + result.stderr)
    debs = [name for name in os.listdir(packages) if name.endswith(".deb")]
    if len(debs) != 1:
        raise RuntimeError("cpack made %r" % debs)
    DEB = os.path.join(packages, debs[0])
    root = os.path.join(WORK, "root")
    result = run("dpkg-deb", "-x", DEB, root)
    if result.returncode != 0:
        raise RuntimeError("dpkg-deb -x failed: " + result.stderr)
    UNPACKED = os.path.join(root, "usr")


def tearDownModule():
    if WORK:
        shutil.rmtree(WORK, ignore_errors=True)


class Trees(unittest.TestCase):
    """Both trees: the install prefix and the unpacked package under /usr."""

    def trees(self):
        return [("install", PREFIX), ("package", UNPACKED)]

    def test_every_file_and_nothing_else(self):
        for label, tree in self.trees():
            with self.subTest(tree=label):
                self.assertEqual(files_under(tree), EXPECTED_FILES)
                for installed, source in SOURCE_OF.items():
                    self.assertEqual(read(os.path.join(tree, installed)), read(os.path.join(SOURCE, source)), installed)
                binary = os.path.join(tree, "bin/zephorandum")
                self.assertTrue(os.access(binary, os.X_OK))
                self.assertEqual(read(binary)[:4], b"\x7fELF")
                copyright = read(os.path.join(tree, "share/doc/zephorandum/copyright"))
                for licence in ("LICENSE", "data/COPYING.wordlist"):
                    self.assertIn(read(os.path.join(SOURCE, licence)), copyright)

    def test_the_installed_command_answers_version_and_help(self):
        for label, tree in self.trees():
            with self.subTest(tree=label):
                result = run(os.path.join(tree, "bin/zephorandum"), "--version")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.splitlines()[0], "zephorandum " + VERSION)
                self.assertIn("the Zephorandum authors", result.stdout)
                result = run(os.path.join(tree, "bin/zephorandum"), "--help")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("--dir DIR", result.stdout)

    def test_the_manual_page_renders_without_warnings(self):
        for label, tree in self.trees():
            with self.subTest(tree=label):
                env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", MAN_KEEP_FORMATTING="")
                result = run("man", "--warnings", "-l", os.path.join(tree, "share/man/man6/zephorandum.6.gz"), env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                page = result.stdout
                self.assertTrue(page.startswith("ZEPHORANDUM(6)"), page[:200])
                self.assertIn("zephorandum " + VERSION, page)
                for heading in (
                    "NAME",
                    "SYNOPSIS",
                    "DESCRIPTION",
                    "OPTIONS",
                    "GAME DIRECTORY",
                    "A SHARED TABLE",
                    "ENVIRONMENT",
                    "FILES",
                    "EXIT STATUS",
                ):
                    self.assertRegex(page, r"(?m)^%s$" % re.escape(heading))
                for word in ("--dir DIR", "ZEPHORANDUM_DIR", "XDG_DATA_HOME", "~/.local/share", "TOPTEN"):
                    self.assertIn(word, page)
                self.assertLessEqual(max(len(line) for line in page.splitlines()), 80)

    def test_the_server_manual_page_renders_and_the_unit_names_the_installed_server(self):
        for label, tree in self.trees():
            with self.subTest(tree=label):
                env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", MAN_KEEP_FORMATTING="")
                page_file = os.path.join(tree, "share/man/man8/zephorandum-server.8.gz")
                result = run("man", "--warnings", "-l", page_file, env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                page = result.stdout
                self.assertTrue(page.startswith("ZEPHORANDUM-SERVER(8)"), page[:200])
                for heading in ("OPTIONS", "PUPILS AND THE TEACHER", "HTTPS", "A TEACHER'S PATH", "SERVICE"):
                    self.assertRegex(page, r"(?m)^%s$" % re.escape(heading))
                self.assertLessEqual(max(len(line) for line in page.splitlines()), 80)
                unit = read(os.path.join(tree, "lib/systemd/system/zephorandum-server.service")).decode()
                self.assertIn("DynamicUser=yes", unit)
                exec_start = re.search(r"(?m)^ExecStart=(\S+)", unit).group(1)
                self.assertTrue(exec_start.endswith("/bin/zephorandum-server"), exec_start)

    def test_the_desktop_entry_validates_and_starts_in_a_terminal(self):
        for label, tree in self.trees():
            with self.subTest(tree=label):
                entry = os.path.join(tree, "share/applications/zephorandum.desktop")
                result = run("desktop-file-validate", entry)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertEqual(result.stdout + result.stderr, "")
                with open(entry) as f:
                    keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
                self.assertEqual(keys["Exec"], "zephorandum")
                self.assertEqual(keys["Terminal"], "true")
                self.assertIn("Game", keys["Categories"].split(";"))


class Package(unittest.TestCase):
    def field(self, name):
        result = run("dpkg-deb", "-f", DEB, name)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip()

    def test_file_name_and_control_data(self):
        arch = run("dpkg", "--print-architecture").stdout.strip()
        self.assertEqual(os.path.basename(DEB), "zephorandum_%s_%s.deb" % (VERSION, arch))
        self.assertEqual(self.field("Package"), "zephorandum")
        self.assertEqual(self.field("Version"), VERSION)
        self.assertEqual(self.field("Architecture"), arch)
        self.assertEqual(self.field("Section"), "games")
        self.assertNotEqual(self.field("Maintainer"), "")
        description = self.field("Description").splitlines()
        self.assertGreater(len(description), 1)
        self.assertIn("game", description[0])
        installed_kib = sum(os.path.getsize(os.path.join(UNPACKED, p)) for p in EXPECTED_FILES) / 1024
        self.assertGreaterEqual(int(self.field("Installed-Size")), int(installed_kib))

    def test_depends_names_the_owner_of_every_library_the_binary_needs(self):
        owners = set()
        for binary in ("bin/zephorandum", "bin/zephorandum-server"):
            dynamic = run("readelf", "-d", os.path.join(UNPACKED, binary))
            self.assertEqual(dynamic.returncode, 0, dynamic.stderr)
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic.stdout)
            self.assertIn("libc.so.6", needed)
            if binary == "bin/zephorandum":
                # ncurses and the C++ runtime are linked in; the sound library
                # is opened at the first tone, so it is recommended, not needed.
                self.assertNotIn("libasound.so.2", needed)
                self.assertEqual(self.field("Recommends"), "libasound2")
            # Where the loader finds each of them, and the package holding that.
            loaded = run("ldd", os.path.join(UNPACKED, binary)).stdout
            resolved = dict(re.findall(r"^\s*(\S+) => (/\S+)", loaded, re.M))
            # The dynamic loader is listed by its path alone.
            resolved.update((os.path.basename(p), p) for p in re.findall(r"^\s*(/\S+) \(", loaded, re.M))
            for soname in needed:
                self.assertIn(soname, resolved)
                path = resolved[soname]
                # With merged /usr a library may be listed under /lib or /usr/lib.
                candidates = [path, path[len("/usr") :] if path.startswith("/usr/") else "/usr" + path]
                found = [run("dpkg-query", "-S", c) for c in candidates]
                lines = [line for r in found if r.returncode == 0 for line in r.stdout.splitlines()]
                self.assertTrue(lines, "no package holds " + path)
                # "libc6:amd64: /lib/x86_64-linux-gnu/libc.so.6"
                owners |= {line.split(": ")[0].split(":")[0] for line in lines}
        depends = {}
        for item in self.field("Depends").split(","):
            m = re.fullmatch(r"\s*([a-z0-9.+-]+)(?:\s*\(([<>=]+)\s*([^)]+)\))?\s*", item)
            self.assertIsNotNone(m, item)
            depends[m.group(1)] = m.group(2)
        # Exactly the owners, each with the least version its symbols need.
        self.assertEqual(set(depends), owners)
        for name, relation in depends.items():
            self.assertEqual(relation, ">=", name)

    def test_files_are_roots_and_nothing_stays_after_removal(self):
        listing = run("dpkg-deb", "-c", DEB)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        files, dirs = [], []
        for line in listing.stdout.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            self.assertTrue(path.startswith("./usr/"), line)
            if mode.startswith("d"):
                self.assertEqual(mode, "drwxr-xr-x", line)
                dirs.append(path)
            else:
                wanted = "-rwxr-xr-x" if path.startswith("./usr/bin/") else "-rw-r--r--"
                self.assertEqual(mode, wanted, line)
                files.append(path[len("./usr/") :])
        self.assertEqual(sorted(files), EXPECTED_FILES)

        # No configuration files and no maintainer scripts: dpkg removes
        # every file it unpacked, and nothing is made outside the package.
        control = os.path.join(WORK, "control")
        result = run("dpkg-deb", "-e", DEB, control)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(sorted(os.listdir(control)), ["control", "md5sums"])
        sums = {}
        with open(os.path.join(control, "md5sums")) as f:
            for line in f:
                digest, path = line.split(None, 1)
                sums[path.strip()] = digest
        self.assertEqual(sorted(sums), ["usr/" + p for p in EXPECTED_FILES])
        for path, digest in sums.items():
            self.assertEqual(hashlib.md5(read(os.path.join(WORK, "root", path))).hexdigest(), digest, path)


class InstalledCommand(tmuxlib.SessionTest):
    """The installed command in a terminal: it reaches the title in its game
    directory, whatever the directory it is started from holds."""

    def start(self, tree, args, env):
        tmuxlib.BINARY = os.path.join(tree, "bin/zephorandum")
        tmuxlib.DATA_DIR = None
        return self.session(env=env, args=args)

    def assert_supplied(self, directory, but=()):
        self.assertEqual(sorted(os.listdir(directory)), sorted(SUPPLIED))
        for name in SUPPLIED:
            if name not in but:
                self.assertEqual(read(os.path.join(directory, name)), read(os.path.join(SOURCE, "data", name)), name)

    def test_default_directory_is_filled_and_a_players_file_kept(self):
        home = tempfile.mkdtemp(prefix="home-", dir=WORK)
        game_dir = os.path.join(home, ".local", "share", "zephorandum")
        os.makedirs(game_dir)
        # The player's own three-letter file, one word drawn.
        own = b" 1     *CAT   DOG    "
        with open(os.path.join(game_dir, "FILE3"), "wb") as f:
            f.write(own)
        # A relative XDG_DATA_HOME is ignored.
        s = self.start(PREFIX, [], {"HOME": home, "XDG_DATA_HOME": "relative", "ZEPHORANDUM_DIR": None})
        tmuxlib.to_menu(s)
        self.assert_supplied(game_dir, but=["FILE3"])
        self.assertEqual(os.listdir(s.cwd), [])
        # The game works on the game directory's files: unmarking changes the
        # player's file there.
        tmuxlib.choose(s, 3)
        s.wait_for_row(20, CHOICE_3_TO_7)
        tmuxlib.answer(s, "3")
        tmuxlib.wait_for_menu(s)
        self.assertEqual(read(os.path.join(game_dir, "FILE3")), b"0      CAT    DOG    ")
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")
        self.assertEqual(os.listdir(s.cwd), [])

    def test_the_package_plays_in_the_directory_named(self):
        home = tempfile.mkdtemp(prefix="home-", dir=WORK)
        shared = os.path.join(WORK, "shared", "table")
        named = os.path.join(WORK, "by-variable")
        xdg = os.path.join(WORK, "xdg")
        # --dir wins over ZEPHORANDUM_DIR, which wins over XDG_DATA_HOME.
        s = self.start(UNPACKED, ["--dir", shared], {"HOME": home, "XDG_DATA_HOME": xdg, "ZEPHORANDUM_DIR": named})
        tmuxlib.wait_for_title(s)
        self.assert_supplied(shared)
        self.assertFalse(os.path.exists(named))
        self.assertFalse(os.path.exists(xdg))
        self.assertEqual(os.listdir(home), [])
        s.send("Space")
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

        s = self.start(UNPACKED, [], {"HOME": home, "XDG_DATA_HOME": xdg, "ZEPHORANDUM_DIR": named})
        tmuxlib.wait_for_title(s)
        self.assert_supplied(named)
        self.assertFalse(os.path.exists(xdg))
        s.send("Space")
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

        s = self.start(UNPACKED, [], {"HOME": home, "XDG_DATA_HOME": xdg, "ZEPHORANDUM_DIR": ""})
        tmuxlib.wait_for_title(s)
        self.assert_supplied(os.path.join(xdg, "zephorandum"))
        s.send("Space")
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")


if __name__ == "__main__":
    unittest.main(verbosity=2)
