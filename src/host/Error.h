// Numbered errors. A failing step raises one; it abandons the rest of the
// step and travels to the error trap. The error remembers where it was
// raised, so the standard report can name the failed step.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zeph {

// The error numbers the program raises and handles.
enum class ErrorCode : int {
    None = 0,  // no error
    IllegalFunctionCall = 5,
    Overflow = 6,
    OutOfMemory = 7,
    OutOfStringSpace = 14,
    DeviceTimeout = 24,
    DeviceFault = 25,
    OutOfPaper = 27,
    BadFileNameOrNumber = 52,
    FileNotFound = 53,
    DeviceIoError = 57,
    DiskFull = 61,
    InputPastEnd = 62,
    BadRecordNumber = 63,
    TooManyFiles = 67,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    DiskNotReady = 71,
    DiskMediaError = 72,
    PathFileAccessError = 75,
    PathNotFound = 76,
};

// The number shown for a code.
constexpr int errorNumber(ErrorCode code) { return static_cast<int>(code); }

// The text of an error code; "Unprintable error" for a code without one.
std::string_view errorText(ErrorCode code);

struct NumberedError : std::runtime_error {
    ErrorCode code;
    // Identifies the step that raised the error: the same place in the code
    // always gives the same value.
    std::uint32_t location;
    // The file or device concerned, and the system's reason (or what is
    // wrong with the file): what the player reads after the program has
    // ended. Empty where there is none.
    std::string file;
    std::string reason;

    NumberedError(ErrorCode code, std::uint32_t location);
};

// An error as one line for the player: "FILE: Text (reason)", leaving out
// the parts it does not have.
std::string errorDescription(ErrorCode code, std::string_view file, std::string_view reason);
std::string errorDescription(const NumberedError& error);

// `text` made safe to write to a terminal, in one form for every line the
// program writes on standard error: control characters, DEL, the C1
// controls and bytes that are not UTF-8 become \xHH (each byte of them),
// a backslash becomes \\; every other character stays as it is.
std::string escapedForTerminal(std::string_view text);

// Runs `step`; an error it raises that names no file yet names `fileName`.
template <class Step>
decltype(auto) namingFile(std::string_view fileName, Step&& step) {
    try {
        return step();
    } catch (NumberedError& error) {
        if (error.file.empty()) error.file = fileName;
        throw;
    }
}

// A place in the source, filled in at the call site by default arguments.
// (std::source_location is not available to every compiler we build with.)
struct SourcePlace {
    const char* file;
    unsigned line;
};
#define ZEPH_HERE_ARGS const char *file = __builtin_FILE(), unsigned line = __builtin_LINE()

// A stable 32-bit value for a place in the source.
std::uint32_t locationOf(SourcePlace where);

[[noreturn]] void raiseError(ErrorCode code, ZEPH_HERE_ARGS);

// The one place where the machine's failures become error codes.
// A file or disk operation that failed with `err` (an errno value).
ErrorCode fileErrorCode(int err);
// A write to the printer port that failed with `err`.
ErrorCode printerErrorCode(int err);
// Opening the printer port failed with `err`.
ErrorCode printerOpenErrorCode(int err);
// These give the system's text for `err` as the error's reason.
[[noreturn]] void raiseFileError(int err, ZEPH_HERE_ARGS);
[[noreturn]] void raisePrinterError(int err, ZEPH_HERE_ARGS);
[[noreturn]] void raisePrinterOpenError(int err, ZEPH_HERE_ARGS);

}  // namespace zeph
