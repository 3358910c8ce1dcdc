"""Key decoding on the real terminal: each key is seen through its effect on
an entry on the screen."""

import tmuxlib
from tmuxlib import echoed, start_text_entry


def echo_before_marker(s, marker):
    """The echo of the entry just made. A second entry with a unique text
    follows it, so the wait ends only once the first has been echoed; the
    first echo stands three rows above the second."""
    start_text_entry(s)
    s.send_literal(marker)
    s.send("Enter")
    s.wait_for_text(echoed(marker))
    rows = [r.rstrip() for r in s.rows()]
    at = rows.index(echoed(marker))
    return rows[at - 3] if at >= 3 else None

# (what to type as tmux send-keys arguments, the entry it leaves)
EDITING_CASES = [
    (["abc def", "C-Left", "X"], "abc Xef"),
    (["abc def", "Home", "C-Right", "X"], "abc Xef"),
    (["abcdef", "Home", "Right", "Right", "C-End"], "ab"),
    (["abc", "Escape", "z"], "z"),
    (["abcd", "BSpace"], "abc"),
    (["abcd", "C-h"], "abc"),
    (["abcd", "Home", "DC"], "bcd"),
    (["bcd", "Home", "IC", "a"], "abcd"),
    (["abc", "Home", "End", "d"], "abcd"),
    (["abc", "Left", "Left", "X"], "aXc"),
    (["ab", "Left", "Right", "Right", "c"], "ab c"),
    (["a", "Tab", "b"], "a       b"),
    (["a", "F1", "F5", "F12", "b"], "ab"),
    (["a", "Up", "Down", "b"], "ab"),
    (["a", "PPage", "NPage", "b"], "ab"),
]


class KeyDecoding(tmuxlib.SessionTest):
    def check_cases(self, term):
        s = self.session(term=term)
        for n, (keys, entry) in enumerate(EDITING_CASES):
            with self.subTest(term=term, keys=keys):
                start_text_entry(s)
                s.send(*keys)
                s.send("Enter")
                self.assertEqual(echo_before_marker(s, "m%02d" % n), echoed(entry))

    def test_editing_keys_under_tmux_terminfo(self):
        self.check_cases("tmux-256color")

    def test_editing_keys_under_screen_terminfo(self):
        # tmux still sends xterm sequences (Ctrl+Left as ESC [ 1 ; 5 D, Home as
        # ESC [ 1 ~) that this entry does not name.
        self.check_cases("screen")

    def test_enter_as_cr_lf_and_keypad_enter(self):
        s = self.session()
        for n, enter in enumerate(["C-m", "C-j", "KPEnter"]):
            with self.subTest(enter=enter):
                start_text_entry(s)
                s.send_literal("e%d" % n)
                s.send(enter)
                s.wait_for_text(echoed("e%d" % n))

    def test_unicode_input_maps_to_code_page_437(self):
        s = self.session()
        start_text_entry(s)
        # é, ü and ½ are in code page 437; € is not and is refused.
        s.send_literal("éü½€x")
        s.send("Enter")
        s.wait_for_text(echoed("éü½x"))

    def test_type_ahead_keeps_order(self):
        s = self.session()
        s.wait_for_text("Choice?")
        s.send("1", "Enter", "first", "Enter", "1", "Enter", "second", "Enter")
        s.wait_for_text(echoed("second"))
        text = s.text()
        self.assertLess(text.index(echoed("first")), text.index(echoed("second")))

    def test_ctrl_c_is_break_and_ends_the_program(self):
        s = self.session()
        start_text_entry(s)
        s.send("ab", "C-c")
        self.assertEqual(s.wait_for_exit(), "rc=0")
        self.assertEqual(s.flag("alternate_on"), "0")


if __name__ == "__main__":
    tmuxlib.main()
