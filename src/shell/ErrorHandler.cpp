#include "shell/ErrorHandler.h"

#include <cstdio>
#include <string_view>

#include "console/MessageRows.h"
#include "shell/Program.h"

namespace zeph {

namespace {

// The pause before the last key wait, so that keys pressed in a hurry as the
// program failed do not dismiss its last words unseen.
constexpr int kEndingPauseMilliseconds = 500;

// The first steps of every ending: files closed (buffered data written
// first), the sound cut off at once.
void closeAndSilence(Program& program) {
    if (program.closeOpenFiles) program.closeOpenFiles(program);
    program.host.speaker().stop();
}

// A message of the handler on rows 23 and 24, one key, the rows blanked.
void showHandlerMessage(Program& program, std::string_view message) {
    Console& console = program.console;
    console.printLine(message);
    console.printText("Press any key to continue");
    console.readKey();
    clearMessageRows(console);
}

}  // namespace

void armErrorTrap(Program& program, ErrorHandler handler) {
    if (handler == nullptr) {
        program.errors.handler = nullptr;
    } else {
        program.errors.handler = [&program, handler] { handler(program); };
    }
}

ErrorCode errorCode(const Program& program) { return program.errors.code; }

void endProgram(Program& program) {
    closeAndSilence(program);
    program.console.present();
    throw ProgramEnded{};
}

void endWithKeyWait(Program& program) {
    Console& console = program.console;
    Host& host = program.host;
    closeAndSilence(program);
    console.plainLineEnd();
    console.writePlain("Hit any key to return to system");
    console.present();
    host.pause(kEndingPauseMilliseconds);
    host.discardTypeAhead();
    host.nextKey();
    console.plainLineEnd();
    console.present();
    throw ProgramEnded{};
}

std::string standardReportText(const NumberedError& error) {
    char address[10];
    std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(error.location >> 16),
                  static_cast<unsigned>(error.location & 0xFFFFu));
    std::string text(errorText(error.code));
    text += " in ";
    text += "line ";
    text += "0";
    text += " of ";
    text += "module ";
    text += "ZEPHORAN";
    text += " at address ";
    text += address;
    return text;
}

void standardReport(Program& program, const NumberedError& error) { reportError(program.errors, error); }

void writeStandardReport(Program& program, const NumberedError& error) {
    program.console.plainLineEnd();
    program.console.writePlain(standardReportText(error));
    program.console.plainLineEnd();
    endWithKeyWait(program);
}

void trapError(Program& program, const NumberedError& error) { trapError(program.errors, error); }

void handleError(Program& program) {
    Console& console = program.console;
    clearMessageRows(console);
    console.locate(23, 1);
    switch (errorCode(program)) {
    case ErrorCode::DeviceFault:
        showHandlerMessage(program, "Possible printer error; check to see if printer is on-line.");
        retryFailedStep(program.errors);
    case ErrorCode::OutOfPaper:
        showHandlerMessage(program, "Printer is out of paper; please add paper.");
        retryFailedStep(program.errors);
    case ErrorCode::BadFileNameOrNumber:
    case ErrorCode::FileNotFound:
    case ErrorCode::PathFileAccessError:
    case ErrorCode::PathNotFound:
        showHandlerMessage(program, "Problem using a data file...Check file directory & copy from back-up if needed.");
        endProgram(program);
    case ErrorCode::DeviceIoError:
    case ErrorCode::DiskNotReady:
    case ErrorCode::DiskMediaError:
        showHandlerMessage(program, "Possible problem with disk drive...Must abort...");
        endProgram(program);
    // Every other code takes the standard report. They are listed, not left
    // to a default, so that a new code is a warning here until it is placed.
    case ErrorCode::None:
    case ErrorCode::IllegalFunctionCall:
    case ErrorCode::Overflow:
    case ErrorCode::OutOfMemory:
    case ErrorCode::OutOfStringSpace:
    case ErrorCode::DeviceTimeout:
    case ErrorCode::DiskFull:
    case ErrorCode::InputPastEnd:
    case ErrorCode::BadRecordNumber:
    case ErrorCode::TooManyFiles:
    case ErrorCode::DeviceUnavailable:
    case ErrorCode::PermissionDenied: break;
    }
    // Also a number without a name.
    passErrorOn(program.errors);
}

}  // namespace zeph
