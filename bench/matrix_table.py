#!/usr/bin/env python3
"""Markdown tables of two runs of bench/matrix.py (--json), side by side.

    bench/matrix_table.py BEFORE.json AFTER.json
"""

import json
import sys

STEPS = [
    "first screen",
    "title -> menu",
    "echoed key",
    "Backspace",
    "probe Enter",
    "menu -> instructions",
    "instructions -> menu",
    "menu -> setup",
    "setup -> board",
    "column set",
    "found word",
    "board -> top ten",
    "top ten -> menu",
    "give-up",
    "box after a give-up",
]


def ratio(a, b):
    return "%.2f" % (a / b) if b else "-"


def main():
    before, after = (json.load(open(path)) for path in sys.argv[1:3])
    configs = list(after["configs"])
    print("Bytes sent, game before -> after, the floor, and after / floor:\n")
    print("| step | " + " | ".join(configs) + " |")
    print("|---|" + "---|" * len(configs))
    for step in STEPS:
        cells = []
        for c in configs:
            # A step the earlier run did not measure shows as "-".
            b = before["configs"][c]["game"].get(step, ["-"])[0]
            a, floor = after["configs"][c]["game"][step]
            cells.append("%s -> **%d** / %d (%s)" % (b, a, floor, ratio(a, floor)))
        print("| %s | %s |" % (step, " | ".join(cells)))
    print("\nPeers, bytes per typed character (hangman: per guessed letter) and per Backspace:\n")
    print("| program | " + " | ".join(configs) + " |")
    print("|---|" + "---|" * len(configs))
    rows = [
        ("hangman, letter", lambda r: r["hangman"]["echoed key"]),
        ("nano, key / Backspace", lambda r: "%s / %s" % (r["nano"]["echoed key"], r["nano"]["Backspace"])),
        ("dialog, key / Backspace", lambda r: "%s / %s" % (r["dialog"]["echoed key"], r["dialog"]["Backspace"])),
    ]
    for name, get in rows:
        print("| %s | %s |" % (name, " | ".join(str(get(after["configs"][c])) for c in configs)))
    print(
        "\nStart-up (instructions of all threads until the first screen is out and quiet; write() calls for "
        "the first screen; wall time to its last byte, median, and the median of the paired ratios):\n"
    )
    print(
        "| terminal | game instructions before -> after | hangman | floor | game / hangman | "
        "writes game before -> after / hangman / floor | wall ms game before -> after / hangman / floor | "
        "wall game / hangman before -> after | floor / hangman |"
    )
    print("|---|---|---|---|---|---|---|---|---|")
    for c in configs:
        sb, sa = before["configs"][c]["start-up"], after["configs"][c]["start-up"]
        gi_b, gi_a = sb["game"].get("instructions"), sa["game"].get("instructions")
        hi, fi = sa["hangman"].get("instructions"), sa["floor"].get("instructions")
        print(
            "| %s | %s -> **%s** | %s | %s | %s | %s -> **%s** / %s / %s | %.2f -> **%.2f** / %.2f / %.2f | "
            "%.2f -> **%.2f** | %.2f |"
            % (
                c,
                gi_b,
                gi_a,
                hi,
                fi,
                ratio(gi_a, hi) if gi_a and hi else "-",
                sb["game"]["writes"],
                sa["game"]["writes"],
                sa["hangman"]["writes"],
                sa["floor"]["writes"],
                sb["game"]["wall ms median"],
                sa["game"]["wall ms median"],
                sa["hangman"]["wall ms median"],
                sa["floor"]["wall ms median"],
                sb["game"]["wall / hangman"],
                sa["game"]["wall / hangman"],
                sa["floor"]["wall / hangman"],
            )
        )
    print("\nPeak memory over the session (VmHWM, KiB), game before -> after / hangman:\n")
    print("| " + " | ".join(configs) + " |")
    print("|" + "---|" * len(configs))
    print(
        "| "
        + " | ".join(
            "%s -> **%s** / %s"
            % (
                before["configs"][c]["game"]["peak KiB"],
                after["configs"][c]["game"]["peak KiB"],
                after["configs"][c]["hangman"]["peak KiB"],
            )
            for c in configs
        )
        + " |"
    )
    print(
        "\nOnce: stripped binary %d -> **%d** bytes (hangman %d); draw from 32,767 records with one word left: "
        "%d -> **%d** read calls on the word file, %.1f -> %.1f ms from the last setup answer to the board; "
        "first BuzzTune (tone / silence ms, off nominal): %s"
        % (
            before["stripped bytes"],
            after["stripped bytes"],
            after["hangman stripped bytes"],
            before["draw"]["read calls"],
            after["draw"]["read calls"],
            before["draw"]["setup answer to board ms"],
            after["draw"]["setup answer to board ms"],
            ", ".join("%s %.2f (%+.2f)" % tuple(p) for p in after["buzz"]),
        )
    )


if __name__ == "__main__":
    main()
