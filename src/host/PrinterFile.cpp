#include "host/PrinterFile.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "host/Error.h"
#include "host/LockedFile.h"

namespace zeph {

void PrinterFile::openInGameDirectory() {
    try {
        GameFile file = openGameFile(kPrinterFileName, O_WRONLY | O_APPEND, true);
        fd_ = std::move(file.file);
    } catch (NumberedError& error) {
        // Seen as the printer's: no room to create it is no paper, anything
        // else a port that cannot be had.
        error.code = error.code == ErrorCode::DiskFull ? ErrorCode::OutOfPaper : ErrorCode::DeviceUnavailable;
        throw;
    }
}

void PrinterFile::write(std::string_view bytes, const std::function<void(std::string_view)>& written) {
    if (bytes.empty()) return;
    if (!isOpen()) openInGameDirectory();
    while (!bytes.empty()) {
        const ssize_t n = writeSome(fd_.get(), bytes);
        if (n < 0) raisePrinterError(errno);
        if (n == 0) raisePrinterError(EIO);
        const auto done = static_cast<std::size_t>(n);
        if (written) written(bytes.substr(0, done));
        bytes.remove_prefix(done);
    }
}

}  // namespace zeph
