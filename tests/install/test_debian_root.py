"""The Debian package on a fresh Debian system: a minimal root made with
debootstrap from this machine's own Debian mirror and release. In it,
`apt-get install ./zephorandum_*.deb` pulls in the dependencies and gives a
`zephorandum` command that reaches the title and fills its game directory,
and `apt-get remove` leaves none of the package's files. Needs root; the
base system is made once and kept in the build tree, each run works on a
fresh copy.

usage: test_debian_root.py BUILD_DIR SOURCE_DIR CPACK VERSION [unittest args]
"""

import glob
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

shquote = tmuxlib.shquote

# What a player's terminal session gives the game, but for sound.
PLAYER_ENV = "TERM=tmux-256color LANG=C.UTF-8 ZEPHORANDUM_AUDIO=none PATH=/usr/bin:/bin:/usr/games"
# The exit status that tells CTest the test was skipped.
SKIPPED = 77
SUPPLIED = ["FILE3", "FILE4", "FILE5", "FILE6", "TOPTEN"]


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, **kwargs)


def codename():
    with open("/etc/os-release") as f:
        fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    return fields.get("VERSION_CODENAME", "").strip('"')


def mirror(suite):
    """The first URI this machine's apt takes `suite` main from."""
    for path in glob.glob("/etc/apt/sources.list.d/*.sources"):
        with open(path) as f:
            for stanza in f.read().split("\n\n"):
                fields = dict(re.findall(r"(?m)^(\w[\w-]*):\s*(.*)$", stanza))
                if (
                    suite in fields.get("Suites", "").split()
                    and "main" in fields.get("Components", "").split()
                    and "deb" in fields.get("Types", "").split()
                    and fields.get("URIs")
                ):
                    return fields["URIs"].split()[0]
    for path in ["/etc/apt/sources.list"] + glob.glob("/etc/apt/sources.list.d/*.list"):
        if os.path.exists(path):
            with open(path) as f:
                for line in f:
                    words = re.sub(r"\[[^\]]*\]", "", line.split("#", 1)[0]).split()
                    if len(words) >= 4 and words[0] == "deb" and words[2] == suite and "main" in words[3:]:
                        return words[1]
    return None


def base_system():
    """A minimal Debian of this machine's release, made once per build tree."""
    base = os.path.join(BUILD, "debian-base")
    if os.path.exists(os.path.join(base, "etc", "debian_version")):
        return base
    suite = codename()
    uri = mirror(suite)
    if not suite or not uri:
        raise RuntimeError("no Debian release or mirror found in this machine's apt configuration")
    making = tempfile.mkdtemp(prefix="debian-base-", dir=BUILD)
    result = run("debootstrap", "--variant=minbase", suite, making, uri)
    if result.returncode != 0:
        shutil.rmtree(making, ignore_errors=True)
        raise RuntimeError("debootstrap failed:\n" + result.stdout[-3000:] + result.stderr[-3000:])
    try:
        os.rename(making, base)
    except OSError:
        # Another run made it meanwhile.
        shutil.rmtree(making, ignore_errors=True)
    return base


class FreshDebian(tmuxlib.SessionTest):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="zeph-root-", dir=BUILD)
        self.addCleanup(shutil.rmtree, self.work, True)
        packages = os.path.join(self.work, "packages")
        result = run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", packages)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.deb = glob.glob(os.path.join(packages, "zephorandum_%s_*.deb" % VERSION))
        self.assertEqual(len(self.deb), 1, os.listdir(packages))
        self.root = os.path.join(self.work, "root")
        result = run("cp", "-a", base_system(), self.root)
        self.assertEqual(result.returncode, 0, result.stderr)
        # The root directory as Debian's is (the base was made private).
        os.chmod(self.root, 0o755)
        shutil.copy("/etc/resolv.conf", os.path.join(self.root, "etc", "resolv.conf"))
        shutil.copy(self.deb[0], os.path.join(self.root, "tmp"))

    def inside(self, *args):
        env = {"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND": "noninteractive", "LANG": "C.UTF-8"}
        return run("chroot", self.root, *args, env=env, stdin=subprocess.DEVNULL)

    def install(self, *others):
        """The package, with the Debian packages `others`, by apt-get."""
        result = self.inside("apt-get", "-q", "update")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        result = self.inside("apt-get", "-y", "-q", "install", "/tmp/" + os.path.basename(self.deb[0]), *others)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def wrapper(self, name, command):
        """A program outside the root that runs `command` in it, for tmux."""
        wrapper_dir = os.path.join(self.work, "wrapper-" + name)
        os.mkdir(wrapper_dir)
        wrapper = os.path.join(wrapper_dir, "zephorandum")
        with open(wrapper, "w") as f:
            f.write(
                "#!/bin/sh\numask 022\ncd %s && exec chroot %s %s\n" % (shquote(self.root), shquote(self.root), command)
            )
        os.chmod(wrapper, 0o755)
        return wrapper

    def test_install_play_and_remove(self):
        self.assertEqual(
            self.inside("dpkg-query", "-W", "libasound2").returncode,
            1,
            "the fresh system already has ALSA: the install would prove less",
        )
        self.install()
        listed = self.inside("dpkg", "-L", "zephorandum")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        paths = [p for p in listed.stdout.splitlines() if p.strip()]
        files = [p for p in paths if os.path.isfile(self.root + p)]
        self.assertIn("/usr/games/zephorandum", files)
        self.assertIn("/usr/share/zephorandum/supplied/TOPTEN", files)

        # The command by its full path (root's PATH lacks /usr/games), in a terminal.
        tmuxlib.BINARY = self.wrapper("root", "/usr/bin/env -i HOME=/root " + PLAYER_ENV + " /usr/games/zephorandum")
        tmuxlib.DATA_DIR = None
        s = self.session()
        tmuxlib.to_menu(s)
        game_dir = os.path.join(self.root, "root", ".local", "share", "zephorandum")
        self.assertEqual(sorted(os.listdir(game_dir)), sorted(SUPPLIED))
        for name in SUPPLIED:
            with open(os.path.join(game_dir, name), "rb") as a, open(os.path.join(SOURCE, "data", name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")

        result = self.inside("apt-get", "-y", "-q", "remove", "zephorandum")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        status = self.inside("dpkg-query", "-W", "-f", "${Status}", "zephorandum")
        # Gone altogether: no configuration files kept either.
        self.assertNotEqual(status.returncode, 0, status.stdout)
        left = [p for p in files if os.path.lexists(self.root + p)]
        self.assertEqual(left, [])
        for directory in ("/usr/share/zephorandum", "/usr/share/doc/zephorandum"):
            self.assertFalse(os.path.lexists(self.root + directory), directory)

    def test_a_shared_table_for_two_players_printing_in_turn(self):
        """The manual page's recipe as it stands, on Debian's defaults (umask
        022, no access control lists): two players, each a printed game."""
        self.install("sudo", "adduser")
        for user in ("ann", "bob"):
            result = self.inside("useradd", "--create-home", "--user-group", "--shell", "/bin/sh", user)
            self.assertEqual(result.returncode, 0, result.stderr)
        for line in shared_table_recipe():
            for player in ("ann", "bob") if "alice" in line else (None,):
                command = line.replace("alice", player) if player else line
                result = self.inside("sh", "-c", command)
                self.assertEqual(result.returncode, 0, command + ":\n" + result.stdout + result.stderr)
        shared = os.path.join(self.root, "srv", "zephorandum")
        group = group_id(self.root, "zephorandum")
        info = os.stat(shared)
        self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), (0, group, 0o2775))

        records = b""
        for player, name in (("ann", "Ann"), ("bob", "Bob")):
            with self.subTest(player=player):
                tmuxlib.BINARY = self.wrapper(
                    player,
                    "setpriv --reuid=%s --regid=%s --init-groups /usr/bin/env -i HOME=/home/%s %s "
                    "/usr/games/zephorandum --dir /srv/zephorandum" % (player, player, player, PLAYER_ENV),
                )
                tmuxlib.DATA_DIR = None
                drawn_before = marked_words(os.path.join(shared, "FILE3"))
                s = self.session()
                tmuxlib.to_menu(s)
                tmuxlib.choose(s, 1)
                for prompt, text in (
                    ("How many players are there (1 to 3)?", "1"),
                    ("Please enter your name", name),
                    ("What length of word do you want (3 to 6)?", "3"),
                    ("Do you want a printed record of this game (Y or N)?", "Y"),
                ):
                    s.wait_for_text(prompt)
                    tmuxlib.answer(s, text)
                s.wait_for_text("%s, enter your word (or * to quit):" % name)
                drawn = marked_words(os.path.join(shared, "FILE3")) - drawn_before
                self.assertEqual(len(drawn), 1, drawn)
                word = drawn.pop()
                tmuxlib.answer(s, word)
                found = "%s, great! %s is correct! 1  turns were used." % (name, word)
                s.wait_for_text(found)
                s.send("Space")
                s.wait_for_text("Turns")
                s.send("Space")
                tmuxlib.quit_program(s)
                self.assertEqual(s.wait_for_exit(), "rc=0")

                # The second player's record follows the first one's on the
                # same paper, and both results are in the one table.
                with open(os.path.join(shared, "LPT1"), "rb") as f:
                    paper = f.read()
                self.assertTrue(paper.startswith(records), paper[: len(records) + 200])
                self.assertIn(found.encode(), paper[len(records) :])
                records = paper
                with open(os.path.join(shared, "TOPTEN"), "rb") as f:
                    table = f.read()
                for earlier in ("Ann", "Bob")[: ("ann", "bob").index(player) + 1]:
                    self.assertIn(b"\r\n" + earlier.encode() + b"\r\n 1 \r\n", table)
                # Every file there is the group's and group-writable, made
                # by whichever player.
                for entry in os.listdir(shared):
                    info = os.lstat(os.path.join(shared, entry))
                    self.assertEqual(info.st_gid, group, entry)
                    self.assertEqual(stat.S_IMODE(info.st_mode), 0o664, entry)
        # The games left the directory as the recipe made it.
        info = os.stat(shared)
        self.assertEqual((info.st_uid, info.st_gid, stat.S_IMODE(info.st_mode)), (0, group, 0o2775))


def shared_table_recipe():
    """The commands of the manual page's shared-table recipe."""
    with open(os.path.join(SOURCE, "dist", "zephorandum.6.in")) as f:
        page = f.read()
    section = page.split('.SH "A SHARED TABLE"', 1)[1].split("\n.SH ", 1)[0]
    block = section.split("\n.nf\n", 1)[1].split("\n.fi\n", 1)[0]
    return [line.replace("\\-", "-") for line in block.splitlines()]


def group_id(root, name):
    with open(os.path.join(root, "etc", "group")) as f:
        for line in f:
            fields = line.split(":")
            if fields[0] == name:
                return int(fields[2])
    raise AssertionError("no group " + name)


def marked_words(path):
    """The words drawn from a word file: its records with the used mark."""
    if not os.path.exists(path):
        return set()
    with open(path, "rb") as f:
        data = f.read()
    records = [data[i : i + 7] for i in range(7, len(data), 7)]
    return {r[1:].rstrip(b" ").decode() for r in records if r.startswith(b"*")}


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("skipped: making a Debian root and installing into it needs root")
        sys.exit(SKIPPED)
    unittest.main(verbosity=2)
