// The mechanism of the error trap: the error state of the run, the hand-over
// of a raised error to the armed handler, the retry of printer units, and the
// ending as an exception. What the handler does (messages, the standard
// report, the ending sequence) is the program's own and is passed in.
//
// How an error travels. A failing step calls `raiseError`, which throws a
// `NumberedError`. Two places catch it and hand it to `trapError`:
//   - `printerUnit`, around every group of printer operations that belongs
//     together. If the handler decides to retry, `printerUnit` runs the whole
//     unit again from its first item.
//   - the outermost guard of the run, for everything else. The rest of the
//     program between the fault and the guard has been abandoned by then; the
//     handler can only end the program from there.
//
// `trapError` records the error and calls the armed handler with the
// handler-active flag set. The handler leaves by `retryFailedStep`, by ending
// the program or by `passErrorOn`; none of them returns. An error raised while
// the handler runs, or while no trap is armed, goes to the standard report.
//
// Ending is an exception of its own (`ProgramEnded`) that unwinds to the
// guard, so every destructor runs and the host tears down on every path. Code
// between a step and the guard must therefore never swallow exceptions it does
// not know (no `catch (...)` without rethrowing).
#pragma once

#include <cstdint>
#include <functional>

#include "host/Error.h"

namespace zeph {

// The error state of the run.
struct ErrorState {
    std::function<void()> handler;  // the armed trap; empty when disarmed
    // The standard report of an error, which ends the program. It should not
    // return; if it does, the program ends all the same.
    std::function<void(const NumberedError&)> report;
    ErrorCode code = ErrorCode::None;  // the current error
    std::uint32_t location = 0;        // where the failed step raised it
    bool handlerActive = false;        // set while the handler runs
};

// Thrown to end the program; caught only by the guard of the run.
struct ProgramEnded {};

// Thrown by `retryFailedStep`; caught by `trapError`, which then returns to
// the retry point.
struct RetryStep {};

// Only inside the handler. Clears the error and runs the failed step again
// from its beginning.
[[noreturn]] void retryFailedStep(ErrorState& errors);

// Only inside the handler. Disarms the trap and raises the current error
// again, so it takes the standard report.
[[noreturn]] void passErrorOn(ErrorState& errors);

// Records `error` and takes the standard report of it.
[[noreturn]] void reportError(ErrorState& errors, const NumberedError& error);

// Hands a raised error to the trap. Returns only when the handler chose to
// retry the failed step; every other outcome ends the program.
void trapError(ErrorState& errors, const NumberedError& error);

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
void printerUnit(ErrorState& errors, Unit&& unit) {
    for (;;) {
        try {
            unit();
            return;
        } catch (const NumberedError& error) {
            trapError(errors, error);
        }
    }
}

}  // namespace zeph
