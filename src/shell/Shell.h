// The program's entry and its outer loop: start-up, title, main menu, exit.
#pragma once

#include <cstdint>
#include <functional>

#include "host/Host.h"

namespace zeph {

struct Program;

// Runs the whole program on `host`; the exit status (see runGuarded).
int runProgram(Host& host);
// The same on a program record the caller made (tests look at it afterwards).
int runProgram(Program& program);

// Arms the error trap, then runs `body` under the guard of the run: every
// error that no printer unit retries reaches the trap here, Ctrl+C in an
// entry runs the ending with its key wait, and every ending arrives here.
// The keyboard closing for good ends the run quietly. Returns the exit
// status: 1 for an ending that is a failure (the standard report, the
// data-file and disk messages), whose description is then in
// `program.errors.failure`; 0 otherwise.
int runGuarded(Program& program, const std::function<void()>& body);

// Start-up steps after the trap is armed: 80 columns, the colours for the
// display, key labels off, a cleared screen, Caps Lock on.
void prepareScreen(Program& program);
void capsLockOn(Program& program);
void capsLockOff(Program& program);
void showTitle(Program& program);
// Draws the menu and asks until a choice from 1 to 6 is given; leaves the
// screen cleared.
std::int16_t mainMenu(Program& program);
// Choice 6: back to white on black with Caps Lock off, then the end.
[[noreturn]] void exitProgram(Program& program);

}  // namespace zeph
