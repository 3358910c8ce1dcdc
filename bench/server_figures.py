#!/usr/bin/env python3
"""The game server's figures in one run, on loopback: the load (scripted
sessions typing at a person's pace, key to echo) against a bare WebSocket
echo server of the same library under the same load, the memory per session
against the terminal game's, and a soak of whole games through the server.

    bench/server_figures.py BUILD_DIR [--sessions 200] [--seconds 30]
                            [--games 10000] [--soak-sessions 40] [--json FILE]

BUILD_DIR is a Release build with ZEPH_BENCH=ON (build-bench). Run by hand;
prints one JSON object and, with --json, writes it to FILE."""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def wait_for_serving(process):
    line = process.stderr.readline().decode()
    if "serving" not in line:
        raise RuntimeError("the server did not start: " + line)
    return line.split("serving ")[1].split()[0]


def game_directory(words_per_length):
    directory = tempfile.mkdtemp(prefix="zeph-server-bench-")
    rng = random.Random(1)
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    for length in (3, 4, 5, 6):
        words = set()
        while len(words) < words_per_length:
            words.add("".join(rng.choice(letters) for _ in range(length)))
        with open(os.path.join(directory, "FILE%d" % length), "wb") as f:
            f.write(b"0".ljust(7))
            for word in sorted(words):
                f.write(word.encode().ljust(7))
    shutil.copy(os.path.join(ROOT, "data", "TOPTEN"), directory)
    return directory


def start_server(build, directory, extra=()):
    server = os.path.join(build, "src", "zephorandum-server")
    args = [server, "--dir", directory, "--site", os.path.join(ROOT, "site"), "--listen", "127.0.0.1:0"]
    process = subprocess.Popen(args + list(extra), stderr=subprocess.PIPE)
    return process, wait_for_serving(process)


def stop(process):
    process.terminate()
    process.wait(timeout=30)


def run_json(args):
    result = subprocess.run(args, capture_output=True, text=True, check=False)
    if not result.stdout.strip():
        raise RuntimeError("no figures from %s: %s" % (args, result.stderr))
    return json.loads(result.stdout.strip().splitlines()[-1]), result.returncode


def terminal_pss(build, count):
    """PSS of `count` terminal games at the main menu, each in a tmux window."""
    directory = game_directory(20)
    socket = "zeph-bench-pss-%d" % os.getpid()
    binary = os.path.join(build, "src", "zephorandum")
    tmux = ["tmux", "-L", socket]
    subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", "-s", "main", "sleep 600"], check=True)
    try:
        for _ in range(count):
            command = "ZEPHORANDUM_AUDIO=none %s --dir %s" % (binary, directory)
            subprocess.run(tmux + ["new-window", "-t", "main", command], check=True)
        time.sleep(2)
        for window in range(1, count + 1):
            subprocess.run(tmux + ["send-keys", "-t", "main:%d" % window, " "], check=True)
        time.sleep(1)
        pids = subprocess.run(["pgrep", "-f", "%s --dir %s" % (binary, directory)], capture_output=True, text=True)
        total = 0
        found = 0
        for pid in pids.stdout.split():
            with open("/proc/%s/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        found += 1
        return {"games": found, "pss_per_game_kib": total / found if found else None}
    finally:
        subprocess.run(tmux + ["kill-server"], check=False)
        shutil.rmtree(directory, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--sessions", type=int, default=200)
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--games", type=int, default=10000)
    parser.add_argument("--soak-sessions", type=int, default=40)
    parser.add_argument("--json")
    options = parser.parse_args()
    bench = os.path.join(options.build, "bench", "server_bench")
    figures = {}

    # The load: the game server, then the bare echo server, one after the other.
    directory = game_directory(2000)
    server, url = start_server(options.build, directory, ["--max-players", str(options.sessions + 10)])
    try:
        # A few real pages type alongside the scripted clients.
        pages = subprocess.Popen(
            ["node", os.path.join(ROOT, "bench", "server_pages.mjs"), url, "3", str(max(options.seconds - 8, 5))],
            stdout=subprocess.PIPE,
            text=True,
        )
        load, _ = run_json([bench, "load", url, str(options.sessions), str(options.seconds), str(server.pid)])
        figures["pages"] = json.loads(pages.communicate(timeout=120)[0].strip().splitlines()[-1])
    finally:
        stop(server)
        shutil.rmtree(directory, ignore_errors=True)
    echo = subprocess.Popen([bench, "echo", "18999"], stderr=subprocess.DEVNULL)
    time.sleep(0.3)
    try:
        bare, _ = run_json([bench, "load-bare", "http://127.0.0.1:18999/", str(options.sessions), str(options.seconds)])
    finally:
        echo.terminate()
        echo.wait()
    figures["load"] = {"server": load, "bare_echo": bare, "p99_ratio": load["p99_ms"] / bare["p99_ms"]}

    # Memory: the terminal game's PSS with as many games as sessions a
    # process shares its pages with, at the main menu.
    terminal = terminal_pss(options.build, min(options.sessions, 50))
    figures["memory"] = {
        "terminal": terminal,
        "session_pss_kib": load.get("pss_per_session_kib"),
        "ratio": load.get("pss_per_session_kib") / terminal["pss_per_game_kib"],
    }

    # The soak: rounds of games at once over the four lengths, each round's
    # table checked, every file checked at the end.
    if options.games > 0:
        directory = game_directory(options.games // 4 + 100)
        server, url = start_server(options.build, directory, ["--max-players", str(options.soak_sessions + 10)])
        try:
            soak, status = run_json([bench, "soak", url, directory, str(options.games), str(options.soak_sessions)])
        finally:
            stop(server)
            shutil.rmtree(directory, ignore_errors=True)
        figures["soak"] = soak
        figures["soak"]["passed"] = status == 0

    text = json.dumps(figures, indent=2)
    print(text)
    if options.json:
        with open(options.json, "w") as f:
            f.write(text + "\n")


if __name__ == "__main__":
    sys.exit(main())
