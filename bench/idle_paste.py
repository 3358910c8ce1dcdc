#!/usr/bin/env python3
"""Two figures of the real binary beside its peers, in one run:

- wake-ups in 60 s idle at a prompt: the game at its main menu, bsdgames'
  hangman at its guess, nano editing, all three at once on their own
  pseudo-terminals (80 x 25, TERM as given); the voluntary context switches
  of all their threads over the minute (each wake from a sleep ends in one);
- a paste of 10,002 keys (1,667 five-letter words, each with Enter) into the
  game's add dialog, the game directory on tmpfs, and the same text pasted
  into nano: bytes sent to the terminal per added word and the time from the
  first pasted byte until the last word shows and the output is quiet.

    python3 bench/idle_paste.py build/src/zephorandum [--term xterm-256color] [--idle 60]
"""

import argparse
import os
import shutil
import signal
import tempfile
import threading
import time

import matrix
import termstream

WORDS = 1667
DATA = os.path.join(matrix.HERE, "..", "data")


def words():
    """1,667 different five-letter words."""
    out = []
    for n in range(WORDS):
        w = ""
        k = n
        for _ in range(5):
            w += chr(ord("A") + k % 26)
            k //= 26
        out.append(w)
    return out


def switches(pid):
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/status" % (pid, task)) as f:
            for line in f:
                if line.startswith("voluntary_ctxt_switches:"):
                    total += int(line.split()[1])
    return total


def idle(binary, work, term, seconds):
    env = matrix.environment(term, False)
    env["ZEPHORANDUM_AUDIO"] = "none"
    caps = termstream.capabilities(term)
    game = matrix.Session([binary], matrix.game_files(work, DATA), env, caps)
    game.wait_text("Press any key to continue")
    game.step(b" ", "Choice (1, 2, 3, 4, 5, or 6)?")
    hangman = matrix.Session([matrix.HANGMAN], work, env, caps)
    hangman.wait_text("Guess:")
    nano = matrix.Session(["nano", "--ignorercfiles", os.path.join(work, "idle.txt")], work, env, caps)
    nano.wait_text("New File")
    programs = {"game": game, "hangman": hangman, "nano": nano}
    time.sleep(1)
    before = {name: switches(s.proc.pid) for name, s in programs.items()}
    time.sleep(seconds)
    after = {name: switches(s.proc.pid) for name, s in programs.items()}
    game.close(b"6\r")
    hangman.close(sig=signal.SIGINT)
    nano.close(sig=signal.SIGTERM)
    return {name: after[name] - before[name] for name in programs}


def paste_into(session, text, last):
    """Writes `text` while reading the answer; the time until `last` shows
    and the output is quiet, and the bytes received."""
    writer = threading.Thread(target=os.write, args=(session.master, text))
    total = session.total
    start = time.perf_counter()
    writer.start()
    session.wait_text(last, limit=120)
    end = time.perf_counter()
    writer.join()
    return end - start, session.total - total


def paste(binary, term):
    env = matrix.environment(term, False)
    env["ZEPHORANDUM_AUDIO"] = "none"
    caps = termstream.capabilities(term)
    shm = tempfile.mkdtemp(prefix="zeph-paste-", dir="/dev/shm")
    try:
        cwd = matrix.game_files(shm, DATA)
        with open(os.path.join(cwd, "FILE5"), "wb") as f:
            f.write(b"0      ")
        text = "".join(w.swapcase() + "\r" for w in words()).encode()  # Caps Lock is on in the game
        game = matrix.Session([binary], cwd, env, caps)
        game.wait_text("Press any key to continue")
        game.step(b" ", "Choice (1, 2, 3, 4, 5, or 6)?")
        game.step(b"2\r", "Choice (3, 4, 5, or 6)?")
        game.step(b"5\r", "Word Number 1 ;  Word?")
        game_time, game_bytes = paste_into(game, text, "Word Number %d ;  Word?" % (WORDS + 1))
        with open(os.path.join(cwd, "FILE5"), "rb") as f:
            stored = f.read()
        game.close(b"*\rN\r6\r")
        assert len(stored) == 7 * (WORDS + 1), len(stored)
        nano = matrix.Session(["nano", "--ignorercfiles", os.path.join(shm, "paste.txt")], shm, env, caps)
        nano.wait_text("New File")
        nano_text = "".join(w + "\r" for w in words()).encode()
        nano_time, nano_bytes = paste_into(nano, nano_text, words()[-1])
        nano.close(sig=signal.SIGTERM)
    finally:
        shutil.rmtree(shm, ignore_errors=True)
    return {
        "game s": game_time,
        "game bytes per word": game_bytes / WORDS,
        "nano s": nano_time,
        "nano bytes per word": nano_bytes / WORDS,
        "game / nano": game_time / nano_time,
    }


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("--term", default="xterm-256color")
    ap.add_argument("--idle", type=int, default=60)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="zeph-idle-")
    try:
        woke = idle(os.path.abspath(args.binary), work, args.term, args.idle)
        print("wake-ups in %d s idle (%s): %s" % (args.idle, args.term, woke))
        figures = paste(os.path.abspath(args.binary), args.term)
        print("paste of %d keys (%s): %s" % (WORDS * 6, args.term, {k: round(v, 3) for k, v in figures.items()}))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
