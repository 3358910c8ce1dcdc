// The printer as a file: the printed record's bytes appended to a regular
// file, each write on the disk at once, so the records of earlier runs stay.
// By default the file LPT1 of the game directory, opened as a game file;
// the terminal's port also hands over a regular file the player named.
#pragma once

#include <functional>
#include <string_view>

#include "host/FileIo.h"

namespace zeph {

constexpr const char* kPrinterFileName = "LPT1";

class PrinterFile {
public:
    // Opens LPT1 of the current directory for appending, creating it when
    // missing (group-writable in a group's shared directory), by the rules
    // of openGameFile: a link another user made, a link to nothing and
    // anything but a regular file are refused, as "Device unavailable" with
    // the reason.
    void openInGameDirectory();
    // Takes over `fd`, a regular file open for appending.
    void adopt(int fd) { fd_.reset(fd); }
    bool isOpen() const { return fd_.get() >= 0; }

    // Appends all of `bytes`, opening LPT1 first when nothing is open;
    // `written` is told each piece as it is on the disk. Failures raise the
    // printer's error codes (a full disk is "Out of paper").
    void write(std::string_view bytes, const std::function<void(std::string_view)>& written = {});

private:
    FileHandle fd_;
};

}  // namespace zeph
