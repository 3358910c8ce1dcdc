/*
 * Turns failures into numbered errors and into text for the player. A failing step hands over an
 * error code or an errno value with the file and line of its call site; an errno value first goes
 * through one of three mappings, then the place is hashed to a location and a NumberedError is
 * thrown. Whoever catches it can build one line from it with errorDescription, and
 * escapedForTerminal makes such a line fit for a terminal. The functions share no changing state
 * and need no order of calls.
 */
#include "host/Error.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zeph {

// Returns a view of static text, so the result stays valid for the whole run. The array size must
// match the list: spare places would hold ErrorCode::None with an empty text, and None would then
// stop falling through to the last return.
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

namespace {

// The length of the UTF-8 sequence at the start of `text` and its code
// point; 0 when it is not a well-formed one (overlong, a surrogate, beyond
// U+10FFFF, cut short).
std::size_t utf8Sequence(std::string_view text, char32_t& code) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only begin overlong forms of
    // ASCII, so two-byte leads start at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, min = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and then
        // 0x20AC.
        code = (code << 6) | (next & 0x3Fu);
    }
    // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below its minimum of
    // 0x800, and F4 90 80 80 gives 0x110000.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

std::string escapedForTerminal(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    const auto escapeByte = [&out](char c) {
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    };
    while (!text.empty()) {
        char32_t code = 0;
        std::size_t length = utf8Sequence(text, code);
        const bool control = code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F);
        // Tested before the control flag, which means nothing after a failed decode. Only one byte
        // is skipped, so a good character right behind a bad byte is still recognised.
        if (length == 0) {
            escapeByte(text[0]);
            length = 1;
        } else if (control) {
            // A C1 control takes two bytes in UTF-8 and both are escaped: U+0085 comes out as
            // \xC2\x85.
            for (std::size_t i = 0; i < length; ++i) escapeByte(text[i]);
        } else if (code == '\\') {
            // Doubled so that a backslash in the text cannot be mistaken for an escape written
            // here.
            out += "\\\\";
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    return out;
}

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

// Unlike a failed write, a busy or timed-out port counts as unavailable here, not as a timeout.
ErrorCode printerOpenErrorCode(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT: return ErrorCode::OutOfPaper;  // no room to create the printer file
    default: return ErrorCode::DeviceUnavailable;
    }
}

// With all three parts: "TOPTEN: Path/File access error (Permission denied)".
std::string errorDescription(ErrorCode code, std::string_view file, std::string_view reason) {
    std::string text;
    if (!file.empty()) {
        text += file;
        text += ": ";
    }
    text += errorText(code);
    if (!reason.empty()) {
        text += " (";
        text += reason;
        text += ")";
    }
    return text;
}

std::string errorDescription(const NumberedError& error) {
    return errorDescription(error.code, error.file, error.reason);
}

namespace {

// Takes the place from its caller instead of using its own, so the location names the step that
// failed and not this helper. The file name stays empty for namingFile to fill in further up.
[[noreturn]] void raiseWithReason(ErrorCode code, int err, const char* file, unsigned line) {
    NumberedError error(code, locationOf({file, line}));
    error.reason = std::strerror(err);
    throw error;
}

}  // namespace

void raiseFileError(int err, const char* file, unsigned line) { raiseWithReason(fileErrorCode(err), err, file, line); }
void raisePrinterError(int err, const char* file, unsigned line) {
    raiseWithReason(printerErrorCode(err), err, file, line);
}
void raisePrinterOpenError(int err, const char* file, unsigned line) {
    raiseWithReason(printerOpenErrorCode(err), err, file, line);
}

}  // namespace zeph
