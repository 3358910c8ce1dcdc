// What the program does with a trapped error: the game's handler, its
// messages, the standard error report and the ending sequence. The trap that
// carries an error here is host/ErrorTrap.h.
#pragma once

#include <string>

#include "host/ErrorTrap.h"

namespace zeph {

struct Program;

using ErrorHandler = void (*)(Program&);

// From now on an error calls `handler` instead of the standard report; a null
// handler disarms the trap.
void armErrorTrap(Program& program, ErrorHandler handler);

// The current error's code; 0 outside the handler.
ErrorCode errorCode(const Program& program);

// The game's handler: printer faults ask for a key and retry; data-file and
// disk problems end the program after a message on the message rows;
// anything else takes the standard report.
void handleError(Program& program);

// Ends the program: files closed, sound stopped, exit status 0. No message
// and no key wait.
[[noreturn]] void endProgram(Program& program);

// The standard report of `error` as plain console output, then the ending
// sequence with its key wait.
[[noreturn]] void standardReport(Program& program, const NumberedError& error);

// Writes the standard report of `error`, then the ending sequence; what the
// trap of `program` calls for its standard report.
[[noreturn]] void writeStandardReport(Program& program, const NumberedError& error);

// The ending sequence with "Hit any key to return to system" and a key wait.
[[noreturn]] void endWithKeyWait(Program& program);

// The line of the standard report without its line ends:
// "<text> in line 0 of module ZEPHORAN at address XXXX:XXXX".
std::string standardReportText(const NumberedError& error);

// Hands a raised error to the trap of `program`. Returns only when the
// handler chose to retry the failed step; every other outcome ends the
// program.
void trapError(Program& program, const NumberedError& error);

}  // namespace zeph
