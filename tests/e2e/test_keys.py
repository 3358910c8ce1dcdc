"""Key decoding on the real terminal: each key is seen through its effect on
an entry on the screen. Caps Lock is on while the program runs, so typed
letters show with their case swapped."""

import os
import re

import tmuxlib
from tmuxlib import WORD_PROMPT, caps, start_word_entry, to_menu

# The main menu's prompt, at its place or at column 1 after "Redo from start".
MENU_ENTRY = re.compile(r"^ *Choice \(1, 2, 3, 4, 5, or 6\)\?(?: (.*))?$")
# An empty six-letter word file for the add dialog.
FILES = {"FILE6": b"0      "}


def entries(rows, prompt):
    """The entries of the prompts on the screen, top to bottom."""
    return [(m.group(1) or "") for m in map(prompt.match, rows) if m]


def entry_before_marker(s, marker, prompt):
    """The entry made just before: a unique marker is typed into the next
    prompt, so once it shows the entry above it is complete. The marker is
    entered too, which leaves an empty prompt for the next entry."""
    s.send_literal(marker)
    shown = caps(marker)
    found = []

    def marker_shown(rows):
        made = entries(rows, prompt)
        if len(made) >= 2 and made[-1] == shown:
            found.append(made[-2])
            return True
        return False

    s.wait_for(marker_shown, "the marker %r" % shown)
    s.send("Enter")
    return found[0]


# An Esc on its own: typed alone, and the next key only once it has cleared
# the entry (an Esc with a key right after it is Alt with that key).
LONE_ESC = "<lone Esc>"

# (what to type as tmux send-keys arguments, the entry the screen shows)
EDITING_CASES = [
    (["dog"], "DOG"),
    (["DOG"], "dog"),
    (["abc def", "C-Left", "X"], "ABC xEF"),
    (["abc def", "Home", "C-Right", "X"], "ABC xEF"),
    (["abcdef", "Home", "Right", "Right", "C-End"], "AB"),
    (["abc", LONE_ESC, "z"], "Z"),
    (["abcd", "BSpace"], "ABC"),
    (["abcd", "C-h"], "ABC"),
    (["abcd", "Home", "DC"], "BCD"),
    (["bcd", "Home", "IC", "a"], "ABCD"),
    (["abc", "Home", "End", "d"], "ABCD"),
    (["abc", "Left", "Left", "X"], "AxC"),
    (["ab", "Left", "Right", "Right", "c"], "AB C"),
    (["a", "Tab", "b"], "A       B"),
    (["a", "F1", "F5", "F12", "b"], "AB"),
    (["a", "Up", "Down", "b"], "AB"),
    (["a", "PPage", "NPage", "b"], "AB"),
]


class KeyDecoding(tmuxlib.SessionTest):
    """Entries at the main menu: every one holds letters, so the number form
    answers "Redo from start" and asks again, with no tune (a pile of queued
    buzzes would hold up the refusal beep of Up and Down)."""

    def at_menu(self, **kwargs):
        s = self.session(**kwargs)
        to_menu(s)
        return s

    def check_cases(self, term):
        s = self.at_menu(term=term)
        for n, (keys, entry) in enumerate(EDITING_CASES):
            with self.subTest(term=term, keys=keys):
                if LONE_ESC in keys:
                    at = keys.index(LONE_ESC)
                    s.send(*keys[:at])  # literal text
                    typed = caps("".join(keys[:at]))
                    s.wait_for(lambda rows: entries(rows, MENU_ENTRY)[-1:] == [typed], "the text before Esc")
                    s.send("Escape")
                    s.wait_for(lambda rows: entries(rows, MENU_ENTRY)[-1:] == [""], "the entry cleared")
                    keys = keys[at + 1 :]
                s.send(*keys)
                s.send("Enter")
                self.assertEqual(entry_before_marker(s, "m%02d" % n, MENU_ENTRY), entry)
        self.assertIn("Redo from start", s.text())
        # The prompt still takes a choice.
        s.wait_for(lambda rows: entries(rows, MENU_ENTRY)[-1:] == [""], "an empty prompt")
        s.send("6", "Enter")
        self.assertEqual(s.wait_for_exit(), "rc=0")

    def test_editing_keys_under_tmux_terminfo(self):
        self.check_cases("tmux-256color")

    def test_editing_keys_under_screen_terminfo(self):
        # tmux still sends xterm sequences (Ctrl+Left as ESC [ 1 ; 5 D, Home as
        # ESC [ 1 ~) that this entry does not name.
        self.check_cases("screen")

    def test_enter_as_cr_lf_and_keypad_enter(self):
        s = self.at_menu()
        for n, enter in enumerate(["C-m", "C-j", "KPEnter"]):
            with self.subTest(enter=enter):
                s.send_literal("x%d" % n)
                s.send(enter)
                # Taken: refused as no number, and the prompt comes again.
                self.assertEqual(entry_before_marker(s, "m%d" % n, MENU_ENTRY), "X%d" % n)

    def test_unicode_input_maps_to_code_page_437(self):
        s = self.at_menu()
        # é, ü and ½ are in code page 437; € is not and is refused. Caps Lock
        # swaps the case of a to z only.
        s.send_literal("éü½€x")
        s.send("Enter")
        self.assertEqual(entry_before_marker(s, "m", MENU_ENTRY), "éü½X")

    def test_type_ahead_keeps_order(self):
        s = self.session(files=FILES)
        tmuxlib.wait_for_title(s)
        # Everything at once: the title's key, the menu, the length, two words.
        s.send("Space", "2", "Enter", "6", "Enter", "first", "Enter", "second", "Enter")
        # Every key wait is shown, even with keys typed ahead: wait for the
        # prompt after SECOND, not for SECOND as it is being typed.
        rows = s.wait_for(lambda rows: entries(rows, WORD_PROMPT)[-2:] == ["SECOND", ""], "the second word")
        self.assertEqual(entries(rows, WORD_PROMPT), ["FIRST", "SECOND", ""])
        # FIRST is refused for its length, SECOND is the first word of the file.
        self.assertEqual(rows[5], "Word Number 1 ;  Word? FIRST")
        self.assertEqual(rows[9], "Word Number 1 ;  Word? SECOND")
        self.assertEqual(s.file("FILE6"), b"0      SECOND ")

    def test_ctrl_c_in_a_text_entry_is_break_and_ends_the_program(self):
        s = self.at_menu(files=FILES)
        start_word_entry(s, 6)
        s.send("ab", "C-c")
        s.wait_for(lambda rows: "Word? AB*Break*" in rows[5], "*Break* behind the entry")
        s.wait_for_text("Hit any key to return to system")
        # Keys typed during the short pause are discarded: type until one counts.
        ended = tmuxlib.poll(
            lambda: s.send("x") or tmuxlib.poll(lambda: os.path.exists(s.rc_file), 0.3), timeout=tmuxlib.TIMEOUT
        )
        self.assertTrue(ended, "the program did not end after its key")
        self.assertEqual(s.wait_for_exit(), "rc=0")
        self.assertEqual(s.flag("alternate_on"), "0")


if __name__ == "__main__":
    tmuxlib.main()
