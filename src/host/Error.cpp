#include "host/Error.h"

#include <array>
#include <cerrno>
#include <utility>

namespace zeph {

std::string_view errorText(int code) {
    static constexpr std::array<std::pair<int, std::string_view>, 19> kTexts{{
        {errc::IllegalFunctionCall, "Illegal function call"},
        {errc::OutOfMemory, "Out of memory"},
        {errc::OutOfStringSpace, "Out of string space"},
        {errc::DeviceTimeout, "Device timeout"},
        {errc::DeviceFault, "Device fault"},
        {errc::OutOfPaper, "Out of paper"},
        {errc::BadFileNameOrNumber, "Bad file name or number"},
        {errc::FileNotFound, "File not found"},
        {errc::DeviceIoError, "Device I/O error"},
        {errc::DiskFull, "Disk full"},
        {errc::InputPastEnd, "Input past end of file"},
        {errc::BadRecordNumber, "Bad record number"},
        {errc::TooManyFiles, "Too many files"},
        {errc::DeviceUnavailable, "Device unavailable"},
        {errc::PermissionDenied, "Permission denied"},
        {errc::DiskNotReady, "Disk not ready"},
        {errc::DiskMediaError, "Disk-media error"},
        {errc::PathFileAccessError, "Path/File access error"},
        {errc::PathNotFound, "Path not found"},
    }};
    for (const auto& [c, text] : kTexts) {
        if (c == code) return text;
    }
    return "Unprintable error";
}

BasicError::BasicError(int c, std::uint32_t where)
    : std::runtime_error(std::string(errorText(c))), code(c), location(where) {}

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

void raiseError(int code, const char* file, unsigned line) { throw BasicError(code, locationOf({file, line})); }

int fileErrorCode(int err) {
    switch (err) {
    case ENOENT: return errc::FileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return errc::PathFileAccessError;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return errc::PathNotFound;
    case EROFS: return errc::PermissionDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return errc::DiskFull;
    case EMFILE:
    case ENFILE: return errc::TooManyFiles;
    case ENOMEM: return errc::OutOfMemory;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return errc::DiskNotReady;
    case EMEDIUMTYPE: return errc::DiskMediaError;
    default: return errc::DeviceIoError;
    }
}

// The paper of a printer file is its disk: a full disk is a printer out of
// paper, which the player can mend and retry.
int printerErrorCode(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return errc::OutOfPaper;
    case EIO: return errc::DeviceFault;
    case ETIMEDOUT:
    case EAGAIN:
    case EBUSY: return errc::DeviceTimeout;
    // A pipe whose reader has gone, a device unplugged: the port will not
    // take another byte, so retrying cannot help.
    default: return errc::DeviceUnavailable;
    }
}

int printerOpenErrorCode(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT: return errc::OutOfPaper;  // no room to create the printer file
    default: return errc::DeviceUnavailable;
    }
}

void raiseFileError(int err, const char* file, unsigned line) { raiseError(fileErrorCode(err), file, line); }
void raisePrinterError(int err, const char* file, unsigned line) { raiseError(printerErrorCode(err), file, line); }

}  // namespace zeph
