"""Keys that reach the program as several bytes: Alt+key (Esc and the key
within the escape delay) is one key without a character, and the keypad in
application mode types its characters."""

import tmuxlib
import test_keys
from tmuxlib import MENU_PROMPT, TITLE_ROW

# (tmux keys, ending with the key that ends the entry; the entry the screen
# shows). Every entry starts with a letter, so the number form refuses it
# with "Redo from start" and the entry stays on the screen.
ENTRY_CASES = [
    (["x12", "M-a", "Enter"], "X12"),
    (["x", "M-A", "M-1", "M-.", "y", "Enter"], "XY"),
    (["x", "M-Enter", "y", "Enter"], "XY"),
    (["x", "M-Escape", "y", "Enter"], "XY"),
    (["x", "KP1", "KP2", "KP3", "KP4", "KP5", "KP6", "KP7", "KP8", "KP9", "Enter"], "X123456789"),
    (["x", "KP0", "KP.", "KP+", "KP-", "KP*", "KP/", "Enter"], "X0.+-*/"),
    (["x", "KP7", "KPEnter"], "X7"),
]


class KeySequences(tmuxlib.SessionTest):
    def test_alt_keys_and_the_keypad_in_an_entry(self):
        s = self.session()
        tmuxlib.to_menu(s)
        for n, (keys, entry) in enumerate(ENTRY_CASES):
            with self.subTest(keys=keys):
                s.send(*keys)
                self.assertEqual(test_keys.entry_before_marker(s, "m%d" % n, test_keys.MENU_ENTRY), entry)
        self.assertIn("Redo from start", s.text())

    def test_alt_key_at_a_single_key_wait_is_one_key_with_a_second_code(self):
        # (the key pressed at the title's pause, whether it holds back a
        # second code that ends the next single-key wait at once)
        for key, held_back in (("M-a", True), ("M-Enter", True), ("KP5", False)):
            with self.subTest(key=key):
                s = self.session()
                tmuxlib.wait_for_title(s)
                self.assertEqual(s.row(10), TITLE_ROW)
                s.send(key)
                tmuxlib.wait_for_menu(s)
                # Nothing of the key reached the menu's entry.
                s.send_literal("5")
                s.wait_for_row(20, MENU_PROMPT + " 5")
                s.send("Enter")
                if held_back:
                    # The instructions' pause takes the held-back code.
                    s.wait_for(lambda rows: rows[20] == MENU_PROMPT and rows[1] == "", "the menu again")
                    self.assertNotIn("BRIEF INSTRUCTIONS FOR ZEPHORANDUM", s.text())
                else:
                    s.wait_for_text("BRIEF INSTRUCTIONS FOR ZEPHORANDUM")
                    s.send("Space")
                    tmuxlib.wait_for_menu(s)
                tmuxlib.quit_program(s)
                self.assertEqual(s.wait_for_exit(), "rc=0")

    def test_a_lone_esc_is_still_the_esc_key(self):
        s = self.session()
        tmuxlib.to_menu(s)
        s.send_literal("x12")
        s.wait_for_row(20, MENU_PROMPT + " X12")
        s.send("Escape")
        # The escape delay passes with nothing after the Esc: the entry is
        # cleared, and a key after it is typed as itself.
        s.wait_for_row(20, MENU_PROMPT)
        s.send_literal("a")
        s.wait_for_row(20, MENU_PROMPT + " A")


if __name__ == "__main__":
    tmuxlib.main()
