"""Faults that show on some terminal types or set-ups only, each run on the
type where it shows (tmux sets TERM inside the pane): the bell, the keys
of rxvt, a cursor that cannot be hidden, the size notice, job control from
outside, mouse reports, and Ctrl+C while tunes wait for room."""

import os
import signal
import time

import tmuxlib
from tmuxlib import MENU_PROMPT, poll


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def screen_rows(s):
    return [s.row(n) for n in range(1, 26)]


def looks(s):
    """Every cell with its character and colours, as comparable text."""
    return [[repr(c) for c in row] for row in s.cell_rows()[:25]]


class TerminalTypes(tmuxlib.SessionTest):
    def assert_restored(self, s):
        self.assertEqual(s.flag("alternate_on"), "0", "still on the alternate screen")
        self.assertEqual(s.flag("cursor_flag"), "1", "cursor left hidden")
        stty = s.stty().split()
        for mode in ("icanon", "echo", "isig", "icrnl", "ixon"):
            self.assertIn(mode, stty, "terminal mode %s not restored:\n%s" % (mode, s.stty()))

    def instructions_after(self, term, refused_first):
        s = self.session(term=term)
        tmuxlib.to_menu(s)
        if refused_first:
            # A key the entry refuses rings the bell.
            s.send("Up")
            time.sleep(0.2)
        tmuxlib.choose(s, 5)
        s.wait_for_text("BRIEF INSTRUCTIONS FOR ZEPHORANDUM")
        return looks(s)

    def test_the_bell_leaves_the_colours_and_the_screen_alone(self):
        for term in ("linux", "vt220", "ansi"):
            with self.subTest(term=term):
                self.assertEqual(self.instructions_after(term, True), self.instructions_after(term, False))

    def test_ctrl_end_of_rxvt_deletes_to_the_end_of_the_entry(self):
        s = self.session(term="rxvt-unicode-256color")
        tmuxlib.to_menu(s)
        s.send_literal("12345")
        s.wait_for_row(20, MENU_PROMPT + " 12345")
        s.send("Left", "Left", "Left")
        # rxvt's Ctrl+End, whatever tmux would send for its own.
        s.send("-H", "1b", "5b", "38", "5e")
        s.wait_for_row(20, MENU_PROMPT + " 12")

    def test_a_cursor_that_cannot_be_hidden_waits_in_the_bottom_right_corner(self):
        for term in ("vt100", "ansi"):
            with self.subTest(term=term):
                s = self.session(term=term)
                tmuxlib.wait_for_title(s)
                self.assertTrue(
                    poll(lambda: (s.flag("cursor_x"), s.flag("cursor_y")) == ("79", "24")),
                    "cursor at %s,%s" % (s.flag("cursor_x"), s.flag("cursor_y")),
                )
                s.send("Space")
                tmuxlib.wait_for_menu(s)
                # At an entry it stands behind the prompt.
                self.assertTrue(poll(lambda: (s.flag("cursor_x"), s.flag("cursor_y")) == ("51", "19")))

    def test_ctrl_c_at_the_size_notice_ends_the_program(self):
        # tmux, like xterm by default, refuses the program's resize request.
        s = self.session(term="xterm-256color", width=80, height=24)
        s.wait_for_text("Please make the terminal at least 80 x 25.")
        s.send("Space")
        s.send("C-c")
        self.assertEqual(s.wait_for_exit(), "rc=0")
        self.assert_restored(s)

    def stop_and_continue(self, s, stop, before):
        """Stops the program with `stop`, checks the shell has the terminal,
        continues it with fg and checks the screen comes back whole."""
        stop()
        s.wait_for_text("Stopped")
        self.assertTrue(poll(lambda: process_state(s.program_pid) == "T"), "not stopped")
        self.assertEqual(s.flag("alternate_on"), "0", "stopped on the alternate screen")
        self.assertEqual(s.flag("cursor_flag"), "1", "cursor left hidden")
        s.send_literal("fg")
        s.send("Enter")
        s.wait_for(lambda rows: screen_rows(s) == before, "the screen again")
        self.assertEqual(s.flag("alternate_on"), "1" if s.alternate_screen else "0")

    def test_stop_signals_from_outside_leave_the_screen_and_fg_draws_it_again(self):
        for sig in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU):
            with self.subTest(signal=sig.name):
                s = self.session(job_control=True)
                tmuxlib.to_menu(s)
                before = screen_rows(s)
                self.stop_and_continue(s, lambda: os.kill(s.program_pid, sig), before)
                # The entry goes on where it was.
                tmuxlib.quit_program(s)
                self.assertEqual(s.wait_for_exit(), "rc=0")
                self.assert_restored(s)

    def test_a_stop_nobody_can_catch_is_drawn_over_when_continued(self):
        s = self.session(job_control=True)
        tmuxlib.to_menu(s)
        before = screen_rows(s)
        # SIGSTOP to the whole job: the shell writes over the game's screen
        # and takes the terminal's modes back.
        os.killpg(os.getpgid(s.program_pid), signal.SIGSTOP)
        s.wait_for_text("Stopped")
        s.send_literal("fg")
        s.send("Enter")
        s.wait_for(lambda rows: screen_rows(s) == before, "the screen again")
        # Raw again: the entry takes keys one by one.
        s.send_literal("5")
        s.wait_for_row(20, MENU_PROMPT + " 5")
        s.send("BSpace")
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")
        self.assert_restored(s)

    def test_ctrl_z_then_bg_stays_off_the_screen_until_fg(self):
        for term in ("linux", "tmux-256color"):
            with self.subTest(term=term):
                s = self.session(job_control=True, term=term)
                tmuxlib.to_menu(s)
                before = screen_rows(s)
                self.stop_and_continue(s, lambda: s.send("C-z"), before)
                # In the background it stops again at its next read, without
                # drawing over the shell.
                s.send("C-z")
                s.wait_for_text("Stopped")
                s.send_literal("bg")
                s.send("Enter")
                time.sleep(0.3)
                self.assertTrue(poll(lambda: process_state(s.program_pid) == "T"), "running in the background")
                self.assertNotIn("MAIN MENU", s.text())
                self.assertEqual(s.flag("alternate_on"), "0")
                s.send_literal("fg")
                s.send("Enter")
                s.wait_for(lambda rows: screen_rows(s) == before, "the screen again")
                tmuxlib.quit_program(s)
                self.assertEqual(s.wait_for_exit(), "rc=0")
                self.assert_restored(s)

    def test_mouse_reports_typed_into_an_entry_are_swallowed(self):
        s = self.session()
        tmuxlib.to_menu(s)
        s.send_literal("1")
        s.wait_for_row(20, MENU_PROMPT + " 1")
        # X10: ESC [ M and three bytes; SGR: ESC [ < b ; x ; y M (and m).
        s.send("-H", "1b", "5b", "4d", "20", "21", "21")
        s.send("-H", *["%02x" % b for b in b"\x1b[<0;10;5M\x1b[<0;10;5m"])
        s.send_literal("2")
        s.wait_for_row(20, MENU_PROMPT + " 12")

    def test_ctrl_c_ends_the_program_while_refused_entries_wait_for_the_tune_queue(self):
        s = self.session()
        tmuxlib.to_menu(s)
        # Forty refused choices, each with its buzz: a minute of them.
        s.send_literal("0\r" * 40)
        s.send("C-c")
        started = time.monotonic()
        s.wait_for_text("Hit any key to return to system", timeout=30)
        self.assertLess(time.monotonic() - started, 5)
        # Keys during the ending's pause are dropped.
        time.sleep(1)
        s.send("Space")
        self.assertEqual(s.wait_for_exit(), "rc=0")


if __name__ == "__main__":
    tmuxlib.main()


class ScrolledList(tmuxlib.SessionTest):
    def test_words_pasted_into_the_add_dialog_scroll_the_list_as_the_game_draws_it(self):
        words = ["".join(chr(ord("A") + (n * 7 + i * 3) % 26) for i in range(4)) for n in range(60)]
        for term in ("xterm-256color", "tmux-256color", "vt220", "linux"):
            with self.subTest(term=term):
                s = self.session(term=term, files={"FILE4": b"0      "})
                tmuxlib.to_menu(s)
                tmuxlib.choose(s, 2)
                s.wait_for_row(20, " " * 9 + "Choice (3, 4, 5, or 6)?")
                tmuxlib.answer(s, "4")
                s.wait_for(lambda rows: rows[5] == "Word Number 1 ;  Word?", "word number 1")
                # All at once, as a paste.
                s.send_literal(tmuxlib.caps("\r".join(words) + "\r"))
                last = "Word Number %d ;  Word?" % (len(words) + 1)
                rows = s.wait_for(lambda rows: last in rows, "the last prompt")
                at = rows._rows.index(last)
                shown = rows._rows[at - 15 : at]
                expected = [
                    "Word Number %d ;  Word? %s" % (n + 1, words[n]) for n in range(len(words) - 15, len(words))
                ]
                self.assertEqual(shown, expected)
                # Every cell of the list in the game's colours, the rows
                # brought in by the scrolling too.
                cells = s.cell_rows()
                backgrounds = {c.bg for row in cells[4:24] for c in row}
                self.assertEqual(backgrounds, {cells[0][0].bg})
                self.assertEqual(s.file("FILE4")[7:], "".join(w + "   " for w in words).encode())
