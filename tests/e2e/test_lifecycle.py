"""Every way the program ends leaves the terminal as it found it: the main
screen back, the cursor visible, the keypad in normal mode, the line
discipline cooked again; and the program never outlives its terminal."""

import os
import signal

import tmuxlib
from tmuxlib import MENU_PROMPT, poll, pid_alive


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def wait_at_single_key(s):
    """The title's pause: a single-key wait (cursor hidden)."""
    tmuxlib.wait_for_title(s)


class Lifecycle(tmuxlib.SessionTest):
    def assert_restored(self, s):
        self.assertEqual(s.flag("alternate_on"), "0", "still on the alternate screen")
        self.assertEqual(s.flag("cursor_flag"), "1", "cursor left hidden")
        self.assertEqual(s.flag("keypad_cursor_flag"), "0", "cursor keys left in application mode")
        stty = s.stty().split()
        for mode in ("icanon", "echo", "isig", "icrnl", "ixon"):
            self.assertIn(mode, stty, "terminal mode %s not restored:\n%s" % (mode, s.stty()))

    def test_normal_end(self):
        s = self.session()
        tmuxlib.to_menu(s)
        tmuxlib.quit_program(s)
        self.assertEqual(s.wait_for_exit(), "rc=0")
        self.assert_restored(s)

    def test_a_single_key_wait_hides_the_cursor(self):
        s = self.session()
        wait_at_single_key(s)
        self.assertTrue(poll(lambda: s.flag("cursor_flag") == "0"), "cursor shown at a single-key wait")
        # A key without a character ends the wait with its first code and
        # holds its second one back.
        s.send("Left")
        tmuxlib.wait_for_menu(s)
        self.assertTrue(poll(lambda: s.flag("cursor_flag") == "1"), "cursor hidden at the entry")
        # The next single-key wait, the instructions' pause, takes the held-back
        # code and ends at once: the menu comes back without a key.
        s.send("5")
        s.wait_for_row(20, MENU_PROMPT + " 5")
        s.send("Enter")
        s.wait_for(lambda rows: rows[20] == MENU_PROMPT and rows[1] == "", "the menu again")
        self.assertNotIn("BRIEF INSTRUCTIONS FOR ZEPHORANDUM", s.text())
        # And a pause then waits for its key.
        tmuxlib.choose(s, 5)
        s.wait_for_row(1, " " * 23 + "BRIEF INSTRUCTIONS FOR ZEPHORANDUM")
        self.assertTrue(poll(lambda: s.flag("cursor_flag") == "0"), "cursor shown at the instructions' pause")
        s.send("Space")
        tmuxlib.wait_for_menu(s)

    def test_ending_signals_restore_then_end_by_the_signal(self):
        # Every signal whose default action ends the process.
        for sig in (
            signal.SIGTERM,
            signal.SIGHUP,
            signal.SIGQUIT,
            signal.SIGINT,
            signal.SIGSEGV,
            signal.SIGABRT,
            signal.SIGUSR1,
            signal.SIGUSR2,
            signal.SIGPIPE,
            signal.SIGALRM,
            signal.SIGXFSZ,
            signal.SIGVTALRM,
            signal.SIGPROF,
            signal.SIGXCPU,
            signal.SIGSYS,
            signal.SIGTRAP,
            signal.SIGIO,
            signal.SIGPWR,
            signal.SIGSTKFLT,
            signal.SIGRTMIN,
            signal.SIGRTMAX,
        ):
            with self.subTest(signal=sig.name):
                s = self.session()
                wait_at_single_key(s)
                poll(lambda: s.flag("cursor_flag") == "0")
                os.kill(s.program_pid, sig)
                self.assertEqual(s.wait_for_exit(), "rc=%d" % (128 + sig))
                self.assert_restored(s)

    def test_input_that_is_not_a_terminal_is_refused(self):
        # It may well be over before the test sees it running.
        s = self.session(
            stdin="/dev/null", must_start=False, stderr="zephorandum: needs a terminal on standard input and output\n"
        )
        self.assertEqual(s.wait_for_exit(), "rc=1")
        self.assert_restored(s)
        self.assertNotIn("80 x", s.text())

    def test_a_write_past_the_file_size_limit_restores_the_terminal(self):
        # The tunes go to a WAV file that may hold 32 KiB: the first buzz
        # writes past it, and SIGXFSZ ends the program.
        s = self.session(prefix="ulimit -f 64", env={"ZEPHORANDUM_AUDIO": "wav:tunes.wav"})
        tmuxlib.to_menu(s)
        s.send_literal("0")
        s.send("Enter")
        self.assertEqual(s.wait_for_exit(), "rc=%d" % (128 + signal.SIGXFSZ))
        self.assert_restored(s)

    def test_ctrl_z_suspends_and_fg_goes_on_where_it_was(self):
        # (where Ctrl+Z is pressed: at the title's key wait or in the menu's
        # entry; what the screen shows there)
        for where in ("key wait", "entry"):
            with self.subTest(where=where):
                s = self.session(job_control=True)
                if where == "entry":
                    tmuxlib.to_menu(s)
                    s.send_literal("12")
                    s.wait_for_row(20, MENU_PROMPT + " 12")
                else:
                    wait_at_single_key(s)
                before = [s.row(n) for n in range(1, 26)]
                s.send("C-z")
                s.wait_for_text("Stopped")
                self.assertTrue(poll(lambda: process_state(s.program_pid) == "T"), "not stopped")
                self.assertEqual(s.flag("alternate_on"), "0", "still on the alternate screen")
                self.assertEqual(s.flag("cursor_flag"), "1", "cursor left hidden")
                self.assertEqual(s.flag("keypad_cursor_flag"), "0", "cursor keys left in application mode")
                s.send_literal("fg")
                s.send("Enter")
                s.wait_for(lambda rows: [s.row(n) for n in range(1, 26)] == before, "the screen again")
                self.assertEqual(s.flag("alternate_on"), "1" if s.alternate_screen else "0")
                self.assertTrue(poll(lambda: s.flag("cursor_flag") == ("1" if where == "entry" else "0")))
                if where == "entry":
                    # The entry goes on: 123 is out of range and blanked.
                    s.send_literal("3")
                    s.wait_for_row(20, MENU_PROMPT + " 123")
                    s.send("Enter")
                    s.wait_for_row(20, MENU_PROMPT)
                else:
                    s.send("Space")
                tmuxlib.quit_program(s)
                self.assertEqual(s.wait_for_exit(), "rc=0")
                self.assert_restored(s)

    def test_the_program_ends_when_its_terminal_goes_away(self):
        # Once with the hang-up signal, once with it ignored (as under nohup),
        # when only the failing reads tell.
        for prefix in ("", "trap '' HUP"):
            with self.subTest(prefix=prefix):
                s = self.session(prefix=prefix)
                tmuxlib.to_menu(s)
                pid = s.program_pid
                s.run("kill-server")
                self.assertTrue(poll(lambda: not pid_alive(pid), timeout=5), "still running after its terminal closed")


if __name__ == "__main__":
    tmuxlib.main()
