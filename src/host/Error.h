// Numbered errors. A failing step raises one; it abandons the rest of the
// step and travels to the error trap. The error remembers where it was
// raised, so the standard report can name the failed step.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zeph {

namespace errc {
constexpr int IllegalFunctionCall = 5;
constexpr int OutOfMemory = 7;
constexpr int OutOfStringSpace = 14;
constexpr int DeviceTimeout = 24;
constexpr int DeviceFault = 25;
constexpr int OutOfPaper = 27;
constexpr int BadFileNameOrNumber = 52;
constexpr int FileNotFound = 53;
constexpr int DeviceIoError = 57;
constexpr int DiskFull = 61;
constexpr int InputPastEnd = 62;
constexpr int BadRecordNumber = 63;
constexpr int TooManyFiles = 67;
constexpr int DeviceUnavailable = 68;
constexpr int PermissionDenied = 70;
constexpr int DiskNotReady = 71;
constexpr int DiskMediaError = 72;
constexpr int PathFileAccessError = 75;
constexpr int PathNotFound = 76;
}  // namespace errc

// The text of an error code; "Unprintable error" for a code without one.
std::string_view errorText(int code);

struct BasicError : std::runtime_error {
    int code;
    // Identifies the step that raised the error: the same place in the code
    // always gives the same value.
    std::uint32_t location;

    BasicError(int code, std::uint32_t location);
};

// A place in the source, filled in at the call site by default arguments.
// (std::source_location is not available to every compiler we build with.)
struct SourcePlace {
    const char* file;
    unsigned line;
};
#define ZEPH_HERE_ARGS const char *file = __builtin_FILE(), unsigned line = __builtin_LINE()

// A stable 32-bit value for a place in the source.
std::uint32_t locationOf(SourcePlace where);

[[noreturn]] void raiseError(int code, ZEPH_HERE_ARGS);

// The one place where the machine's failures become error codes.
// A file or disk operation that failed with `err` (an errno value).
int fileErrorCode(int err);
// A write to the printer port that failed with `err`.
int printerErrorCode(int err);
// Opening the printer port failed with `err`.
int printerOpenErrorCode(int err);
[[noreturn]] void raiseFileError(int err, ZEPH_HERE_ARGS);
[[noreturn]] void raisePrinterError(int err, ZEPH_HERE_ARGS);

}  // namespace zeph
