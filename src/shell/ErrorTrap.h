// The error trap: where every numbered error of the run ends up, the retry of
// printer units, the standard error report and the ending sequence.
//
// How an error travels. A failing step calls `raiseError`, which throws a
// `BasicError`. Two places catch it and hand it to `trapError`:
//   - `printerUnit`, around every group of printer operations that belongs
//     together. If the handler decides to retry, `printerUnit` runs the whole
//     unit again from its first item.
//   - the outermost guard of the run (`runGuarded`, Shell.h), for everything
//     else. The rest of the program between the fault and the guard has been
//     abandoned by then; the handler can only end the program from there.
//
// `trapError` records the error and calls the armed handler (`handleError`)
// with the handler-active flag set. The handler leaves by `retryFailedStep`,
// `endProgram` or `passErrorOn`; none of them returns. An error raised while
// the handler runs, or while no trap is armed, goes to the standard report.
//
// Ending is an exception of its own (`ProgramEnded`) that unwinds to the
// guard, so every destructor runs and the host tears down on every path. Code
// between a step and the guard must therefore never swallow exceptions it does
// not know (no `catch (...)` without rethrowing).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/Error.h"

namespace zeph {

struct Program;

using ErrorHandler = void (*)(Program&);

// The error state of the run.
struct ErrorState {
    ErrorHandler handler = nullptr;  // the armed trap; null when disarmed
    int code = 0;                    // the current error, 0 when there is none
    std::uint32_t location = 0;      // where the failed step raised it
    bool handlerActive = false;      // set while the handler runs
};

// Thrown to end the program; caught only by the guard of the run.
struct ProgramEnded {};

// Thrown by `retryFailedStep`; caught by `trapError`, which then returns to
// the retry point.
struct RetryStep {};

// From now on an error calls `handler` instead of the standard report.
void armErrorTrap(Program& program, ErrorHandler handler);

// The current error's code; 0 outside the handler.
int errorCode(const Program& program);

// The game's handler: printer faults ask for a key and retry; data-file and
// disk problems end the program after a message on the message rows;
// anything else takes the standard report.
void handleError(Program& program);

// Only inside the handler. Clears the error and runs the failed step again
// from its beginning.
[[noreturn]] void retryFailedStep(Program& program);

// Only inside the handler. Disarms the trap and raises the current error
// again, so it takes the standard report.
[[noreturn]] void passErrorOn(Program& program);

// Ends the program: files closed, sound stopped, exit status 0. No message
// and no key wait.
[[noreturn]] void endProgram(Program& program);

// The standard report of `error` as plain console output, then the ending
// sequence with its key wait.
[[noreturn]] void standardReport(Program& program, const BasicError& error);

// The ending sequence with "Hit any key to return to system" and a key wait.
[[noreturn]] void endWithKeyWait(Program& program);

// The line of the standard report without its line ends:
// "<text> in line 0 of module ZEPHORAN at address XXXX:XXXX".
std::string standardReportText(const BasicError& error);

// Hands a raised error to the trap. Returns only when the handler chose to
// retry the failed step; every other outcome ends the program.
void trapError(Program& program, const BasicError& error);

// Runs one printer unit: a group of printer operations that belongs together.
// When a printer fault from which the handler lets the program go on stops the
// unit part-way, the unit runs again from its first item, so whatever of it
// had already reached the printer is printed a second time. Retries have no
// limit: the message, the key wait and the retry repeat for as long as the
// fault lasts. Any other outcome of the handler ends the program.
//
// `unit` is called with no arguments and should hold only printer operations:
// anything it changes besides the printer is done again on a retry.
template <class Unit>
void printerUnit(Program& program, Unit&& unit) {
    for (;;) {
        try {
            unit();
            return;
        } catch (const BasicError& error) {
            trapError(program, error);
        }
    }
}

}  // namespace zeph
