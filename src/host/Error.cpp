#include "host/Error.h"

#include <array>
#include <cerrno>
#include <utility>

namespace zeph {

std::string_view errorText(ErrorCode code) {
    static constexpr std::array<std::pair<ErrorCode, std::string_view>, 20> kTexts{{
        {ErrorCode::IllegalFunctionCall, "Illegal function call"},
        {ErrorCode::Overflow, "Overflow"},
        {ErrorCode::OutOfMemory, "Out of memory"},
        {ErrorCode::OutOfStringSpace, "Out of string space"},
        {ErrorCode::DeviceTimeout, "Device timeout"},
        {ErrorCode::DeviceFault, "Device fault"},
        {ErrorCode::OutOfPaper, "Out of paper"},
        {ErrorCode::BadFileNameOrNumber, "Bad file name or number"},
        {ErrorCode::FileNotFound, "File not found"},
        {ErrorCode::DeviceIoError, "Device I/O error"},
        {ErrorCode::DiskFull, "Disk full"},
        {ErrorCode::InputPastEnd, "Input past end of file"},
        {ErrorCode::BadRecordNumber, "Bad record number"},
        {ErrorCode::TooManyFiles, "Too many files"},
        {ErrorCode::DeviceUnavailable, "Device unavailable"},
        {ErrorCode::PermissionDenied, "Permission denied"},
        {ErrorCode::DiskNotReady, "Disk not ready"},
        {ErrorCode::DiskMediaError, "Disk-media error"},
        {ErrorCode::PathFileAccessError, "Path/File access error"},
        {ErrorCode::PathNotFound, "Path not found"},
    }};
    for (const auto& [c, text] : kTexts) {
        if (c == code) return text;
    }
    return "Unprintable error";
}

NumberedError::NumberedError(ErrorCode code, std::uint32_t location)
    : std::runtime_error(std::string(errorText(code))), code(code), location(location) {}

std::uint32_t locationOf(SourcePlace where) {
    // FNV-1a over the file's base name and the line: independent of the
    // directory the program was built in.
    std::string_view file = where.file;
    if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    std::uint32_t hash = 2166136261u;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 16777619u;
    };
    for (char c : file) mix(static_cast<unsigned char>(c));
    for (std::uint32_t line = where.line; line != 0; line >>= 8) mix(static_cast<unsigned char>(line & 0xFF));
    return hash;
}

void raiseError(ErrorCode code, const char* file, unsigned line) {
    throw NumberedError(code, locationOf({file, line}));
}

ErrorCode fileErrorCode(int err) {
    switch (err) {
    case ENOENT: return ErrorCode::FileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return ErrorCode::PathFileAccessError;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ErrorCode::PathNotFound;
    case EROFS: return ErrorCode::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorCode::DiskFull;
    case EMFILE:
    case ENFILE: return ErrorCode::TooManyFiles;
    case ENOMEM: return ErrorCode::OutOfMemory;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return ErrorCode::DiskNotReady;
    case EMEDIUMTYPE: return ErrorCode::DiskMediaError;
    default: return ErrorCode::DeviceIoError;
    }
}

// The paper of a printer file is its disk: a full disk is a printer out of
// paper, which the player can mend and retry.
ErrorCode printerErrorCode(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return ErrorCode::OutOfPaper;
    case EIO: return ErrorCode::DeviceFault;
    case ETIMEDOUT:
    case EAGAIN:
    case EBUSY: return ErrorCode::DeviceTimeout;
    // A pipe whose reader has gone, a device unplugged: the port will not
    // take another byte, so retrying cannot help.
    default: return ErrorCode::DeviceUnavailable;
    }
}

ErrorCode printerOpenErrorCode(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT: return ErrorCode::OutOfPaper;  // no room to create the printer file
    default: return ErrorCode::DeviceUnavailable;
    }
}

void raiseFileError(int err, const char* file, unsigned line) { raiseError(fileErrorCode(err), file, line); }
void raisePrinterError(int err, const char* file, unsigned line) { raiseError(printerErrorCode(err), file, line); }

}  // namespace zeph
