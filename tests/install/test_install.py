"""What a player and a packager get: the tree `cmake --install` makes under a
prefix, and the Debian package cpack makes, unpacked. Both trees hold every
file, the manual page renders, the desktop entry validates, the package's
dependencies cover every library the binary needs and lintian finds nothing
to warn of, and the installed command plays in its own game directory,
filled from the supplied files. An install for one user under ~/.local keeps
the player's words and table through a second install, and the uninstall
script takes away the install and nothing of the player's.

usage: test_install.py BUILD_DIR SOURCE_DIR CPACK VERSION [unittest args]
"""

import gzip
import hashlib
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

BUILD, SOURCE, CPACK, VERSION = sys.argv[1:5]
del sys.argv[1:5]
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import tmuxlib  # noqa: E402

SUPPLIED = ["FILE3", "FILE4", "FILE5", "FILE6", "TOPTEN"]
SUPPLIED_DIR = "share/zephorandum/supplied/"
# The page the game server serves.
PAGE = [
    "index.html",
    "zephorandum.js",
    "zephorandum.css",
    "wasm-transport.js",
    "server-transport.js",
    "manifest.webmanifest",
    "icon.svg",
    "icon-192.png",
    "icon-512.png",
]
PAGE_DIR = "share/zephorandum/site/"
SERVER_UNIT = "lib/systemd/system/zephorandum-server.service"
# The program of each of the server's sessions.
SESSION_PROGRAM = "libexec/zephorandum/zephorandum-session"
DOC_DIR = "share/doc/zephorandum/"
# The program's place: bin/ for `cmake --install`, games/ in the package.
INSTALLED_BINARY = "bin/zephorandum"
PACKAGED_BINARY = "games/zephorandum"


def server_of(binary):
    """The game server, beside the game."""
    return os.path.join(os.path.dirname(binary), "zephorandum-server")


def expected_files(binary):
    """Every file of an installation, relative to its prefix."""
    return sorted(
        [binary, server_of(binary), SESSION_PROGRAM]
        + [SUPPLIED_DIR + name for name in SUPPLIED]
        + [PAGE_DIR + name for name in PAGE]
        + ["share/man/man8/zephorandum-server.8.gz", SERVER_UNIT]
        + [
            "share/man/man6/zephorandum.6.gz",
            "share/applications/zephorandum.desktop",
            "share/icons/hicolor/scalable/apps/zephorandum.svg",
        ]
        + [DOC_DIR + name for name in ("README.md", "copyright", "changelog.gz")]
    )


# Where each installed file comes from in the source tree (the manual page
# is made from a template, the copyright file from both licences, the binary
# is built, the changelog compressed).
SOURCE_OF = dict(
    [(SUPPLIED_DIR + name, "data/" + name) for name in SUPPLIED]
    + [(PAGE_DIR + name, "site/" + name) for name in PAGE]
    + [
        ("share/applications/zephorandum.desktop", "dist/zephorandum.desktop"),
        ("share/icons/hicolor/scalable/apps/zephorandum.svg", "dist/zephorandum.svg"),
        (DOC_DIR + "README.md", "README.md"),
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


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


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


def dep5_paragraphs(text):
    """The paragraphs of a machine-readable copyright file, each a dict of
    its fields; a field's continuation lines are kept as they stand."""
    paragraphs = []
    for block in text.strip("\n").split("\n\n"):
        fields, name = {}, None
        for line in block.split("\n"):
            if line.startswith(" "):
                fields[name] += "\n" + line
            else:
                name, value = line.split(":", 1)
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def licence_text(field):
    """A License field's full text as the file it came from holds it,
    blanks at line ends aside."""
    lines = field.split("\n")[1:]
    return "\n".join("" if line == " ." else line[1:] for line in lines)


def changelog_head(text):
    """The latest entry's version and its trailer's maintainer."""
    version = re.match(r"zephorandum \(([^)]+)\) ", text).group(1)
    maintainer = re.search(r"(?m)^ -- (.+ <[^>]+>)  \S", text).group(1)
    return version, maintainer


class Trees(unittest.TestCase):
    """Both trees: the install prefix and the unpacked package under /usr."""

    def trees(self):
        return [("install", PREFIX, INSTALLED_BINARY), ("package", UNPACKED, PACKAGED_BINARY)]

    def test_every_file_and_nothing_else(self):
        for label, tree, binary in self.trees():
            with self.subTest(tree=label):
                self.assertEqual(files_under(tree), expected_files(binary))
                for installed, source in SOURCE_OF.items():
                    self.assertEqual(read(os.path.join(tree, installed)), read(os.path.join(SOURCE, source)), installed)
                self.assertTrue(os.access(os.path.join(tree, binary), os.X_OK))
                self.assertEqual(read(os.path.join(tree, binary))[:4], b"\x7fELF")
                with gzip.open(os.path.join(tree, DOC_DIR + "changelog.gz")) as f:
                    self.assertEqual(f.read(), read(os.path.join(SOURCE, "dist/changelog")))

    def test_every_file_the_served_page_names_is_installed(self):
        # The server's page leaves out the lines that load the browser's own
        # build of the program; everything else it or its manifest names must
        # be there, or the browser gets "No such file".
        with open(os.path.join(SOURCE, "site", "index.html")) as f:
            lines = [line for line in f if "zephorandum-core." not in line]
        named = set(re.findall(r'(?:href|src)="([^":#?]+)"', "".join(lines)))
        with open(os.path.join(SOURCE, "site", "manifest.webmanifest")) as f:
            named |= {icon["src"] for icon in json.load(f)["icons"]}
        self.assertIn("icon-192.png", named)
        for label, tree, _binary in self.trees():
            with self.subTest(tree=label):
                missing = sorted(n for n in named if not os.path.isfile(os.path.join(tree, PAGE_DIR, n)))
                self.assertEqual(missing, [])

    def test_the_copyright_file_is_machine_readable_with_both_licences(self):
        for label, tree, _binary in self.trees():
            with self.subTest(tree=label):
                with open(os.path.join(tree, DOC_DIR + "copyright")) as f:
                    header, *paragraphs = dep5_paragraphs(f.read())
                self.assertEqual(header["Format"], "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
                files = {p["Files"]: p["License"] for p in paragraphs if "Files" in p}
                licences = {p["License"].split("\n")[0]: p["License"] for p in paragraphs if "Files" not in p}
                self.assertEqual(files, {"*": "Expat", "data/FILE3 data/FILE4 data/FILE5 data/FILE6": "SCOWL"})
                for name, source in (("Expat", "LICENSE"), ("SCOWL", "data/COPYING.wordlist")):
                    with open(os.path.join(SOURCE, source)) as f:
                        wanted = "\n".join(line.rstrip() for line in f.read().strip().split("\n"))
                    self.assertEqual(licence_text(licences[name]), wanted, name)

    def test_the_installed_command_answers_version_and_help(self):
        for label, tree, binary in self.trees():
            with self.subTest(tree=label):
                result = run(os.path.join(tree, binary), "--version")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.splitlines()[0], "zephorandum " + VERSION)
                self.assertIn("the Zephorandum authors", result.stdout)
                result = run(os.path.join(tree, binary), "--help")
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn("--dir DIR", result.stdout)

    def test_the_manual_page_renders_without_warnings(self):
        for label, tree, _binary in self.trees():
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
                for word in (
                    "--dir DIR",
                    "ZEPHORANDUM_DIR",
                    "XDG_DATA_HOME",
                    "~/.local/share",
                    "TOPTEN",
                    "/usr/share/zephorandum/supplied/",
                    "uninstall.cmake",
                ):
                    self.assertIn(word, page)
                self.assertLessEqual(max(len(line) for line in page.splitlines()), 80)

    def test_the_server_manual_page_renders_and_the_unit_names_the_installed_server(self):
        for label, tree, binary in self.trees():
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
                unit = read(os.path.join(tree, SERVER_UNIT)).decode()
                self.assertIn("DynamicUser=yes", unit)
                exec_start = re.search(r"(?m)^ExecStart=(\S+)", unit).group(1)
                prefix = "/usr" if label == "package" else PREFIX
                self.assertEqual(exec_start, os.path.join(prefix, server_of(binary)))

    def test_the_desktop_entry_validates_and_starts_in_a_terminal(self):
        for label, tree, _binary in self.trees():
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
                # The icon by its name, from the icon theme's directories.
                self.assertEqual(keys["Icon"], "zephorandum")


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
        # The maintainer with an address, as the latest changelog entry has it.
        version, maintainer = changelog_head(read(os.path.join(SOURCE, "dist/changelog")).decode())
        self.assertEqual(version, VERSION)
        self.assertEqual(self.field("Maintainer"), maintainer)
        description = self.field("Description").splitlines()
        self.assertGreater(len(description), 1)
        self.assertIn("game", description[0])
        installed_kib = sum(os.path.getsize(os.path.join(UNPACKED, p)) for p in expected_files(PACKAGED_BINARY)) / 1024
        self.assertGreaterEqual(int(self.field("Installed-Size")), int(installed_kib))

    def test_lintian_finds_nothing_to_warn_of(self):
        # Errors and warnings fail; the pedantic and informational tags are
        # only shown with them.
        result = run("lintian", "--pedantic", "--display-info", "--tag-display-limit", "0", DEB)
        report = result.stdout + result.stderr
        self.assertEqual([line for line in result.stdout.splitlines() if re.match(r"[EW]: ", line)], [], report)
        self.assertEqual(result.returncode, 0, report)

    def test_depends_names_the_owner_of_every_library_the_binary_needs(self):
        owners = set()
        for binary in (PACKAGED_BINARY, server_of(PACKAGED_BINARY), SESSION_PROGRAM):
            dynamic = run("readelf", "-d", os.path.join(UNPACKED, binary))
            self.assertEqual(dynamic.returncode, 0, dynamic.stderr)
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic.stdout)
            self.assertIn("libc.so.6", needed)
            if binary == PACKAGED_BINARY:
                # The C++ runtime is linked in, terminfo is shared; the sound
                # library is opened at the first tone, so it is recommended, not
                # needed.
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
                programs = ["./usr/" + p for p in (PACKAGED_BINARY, server_of(PACKAGED_BINARY), SESSION_PROGRAM)]
                wanted = "-rwxr-xr-x" if path in programs else "-rw-r--r--"
                self.assertEqual(mode, wanted, line)
                files.append(path[len("./usr/") :])
        self.assertEqual(sorted(files), expected_files(PACKAGED_BINARY))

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
        self.assertEqual(sorted(sums), ["usr/" + p for p in expected_files(PACKAGED_BINARY)])
        for path, digest in sums.items():
            self.assertEqual(hashlib.md5(read(os.path.join(WORK, "root", path))).hexdigest(), digest, path)


class InstalledCommand(tmuxlib.SessionTest):
    """The installed command in a terminal: it reaches the title in its game
    directory, whatever the directory it is started from holds."""

    def start(self, binary, args, env):
        tmuxlib.BINARY = binary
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
        # A directory there already keeps its mode, whatever it is.
        os.chmod(game_dir, 0o2770)
        # The player's own three-letter file, one word drawn.
        own = b" 1     *CAT   DOG    "
        with open(os.path.join(game_dir, "FILE3"), "wb") as f:
            f.write(own)
        # A relative XDG_DATA_HOME is ignored.
        s = self.start(
            os.path.join(PREFIX, INSTALLED_BINARY),
            [],
            {"HOME": home, "XDG_DATA_HOME": "relative", "ZEPHORANDUM_DIR": None},
        )
        tmuxlib.to_menu(s)
        self.assert_supplied(game_dir, but=["FILE3"])
        self.assertEqual(mode_of(game_dir), 0o2770)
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
        s = self.start(
            os.path.join(UNPACKED, PACKAGED_BINARY),
            ["--dir", shared],
            {"HOME": home, "XDG_DATA_HOME": xdg, "ZEPHORANDUM_DIR": named},
        )
        tmuxlib.wait_for_title(s)
        self.assert_supplied(shared)
        self.assertFalse(os.path.exists(named))
        self.assertFalse(os.path.exists(xdg))
        self.assertEqual(os.listdir(home), [])
        s.send("Space")
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

        s = self.start(
            os.path.join(UNPACKED, PACKAGED_BINARY), [], {"HOME": home, "XDG_DATA_HOME": xdg, "ZEPHORANDUM_DIR": named}
        )
        tmuxlib.wait_for_title(s)
        self.assert_supplied(named)
        self.assertFalse(os.path.exists(xdg))
        s.send("Space")
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

        s = self.start(
            os.path.join(UNPACKED, PACKAGED_BINARY), [], {"HOME": home, "XDG_DATA_HOME": xdg, "ZEPHORANDUM_DIR": ""}
        )
        tmuxlib.wait_for_title(s)
        self.assert_supplied(os.path.join(xdg, "zephorandum"))
        # The default directory the game makes is private; a named one
        # follows the umask, for sharing.
        self.assertEqual(mode_of(os.path.join(xdg, "zephorandum")), 0o700)
        umask = os.umask(0)
        os.umask(umask)
        self.assertEqual(mode_of(shared), 0o777 & ~umask)
        s.send("Space")
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")


class OneUser(tmuxlib.SessionTest):
    """`cmake --install build --prefix ~/.local`, the install for one user:
    share/zephorandum there is also the player's default game directory."""

    def test_installing_again_keeps_the_players_files_and_uninstall_takes_only_the_install(self):
        home = tempfile.mkdtemp(prefix="home-", dir=WORK)
        local = os.path.join(home, ".local")
        game_dir = os.path.join(local, "share", "zephorandum")
        env = {k: v for k, v in os.environ.items() if k not in ("XDG_DATA_HOME", "DESTDIR")}
        env["HOME"] = home

        def install():
            result = run("cmake", "--install", BUILD, "--prefix", local, env=env)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        def players_files():
            return {name: read(os.path.join(game_dir, name)) for name in SUPPLIED}

        install()
        self.assertEqual(files_under(local), expected_files(INSTALLED_BINARY))
        # Made by the install, as private as the game makes it.
        self.assertEqual(mode_of(game_dir), 0o700)

        # A game to its end: the secret word is the one the draw marked.
        tmuxlib.BINARY = os.path.join(local, INSTALLED_BINARY)
        tmuxlib.DATA_DIR = None
        s = self.session(env={"HOME": home, "XDG_DATA_HOME": None, "ZEPHORANDUM_DIR": None})
        tmuxlib.to_menu(s)
        tmuxlib.setup_one_player(s, "Ann")
        s.wait_for_text("Ann, enter your word (or * to quit):")
        records = [r for r in re.findall(b"(?s).{7}", read(os.path.join(game_dir, "FILE3")))]
        marked = [r[1:].rstrip(b" ").decode() for r in records if r.startswith(b"*")]
        self.assertEqual(len(marked), 1, records[:3])
        tmuxlib.answer(s, marked[0])
        s.wait_for_text("Ann, great! %s is correct! 1  turns were used." % marked[0])
        s.send("Space")
        s.wait_for_text("Turns")
        s.send("Space")
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")
        played = players_files()
        self.assertEqual(played["FILE3"][:7], b" 1     ")
        self.assertIn(b"\r\nAnn\r\n 1 \r\n", played["TOPTEN"])
        for name in ("FILE4", "FILE5", "FILE6"):
            self.assertEqual(played[name], read(os.path.join(SOURCE, "data", name)), name)

        # Installing again, as for an update, changes nothing of the game's.
        install()
        self.assertEqual(players_files(), played)
        self.assertEqual(sorted(os.listdir(game_dir)), sorted(SUPPLIED + ["site", "supplied"]))
        self.assertEqual(mode_of(game_dir), 0o700)

        # The uninstall script takes away every installed file and the
        # package's own directories, and leaves the player's files.
        result = run("cmake", "-P", os.path.join(BUILD, "uninstall.cmake"), "--prefix", local, env=env)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(files_under(local), sorted("share/zephorandum/" + name for name in SUPPLIED))
        self.assertEqual(players_files(), played)
        for gone in (SUPPLIED_DIR, DOC_DIR):
            self.assertFalse(os.path.lexists(os.path.join(local, gone)), gone)
        # A wrong call is refused, and removes nothing.
        result = run("cmake", "-P", os.path.join(BUILD, "uninstall.cmake"), "--prefix", env=env)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("usage: cmake -P", result.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
