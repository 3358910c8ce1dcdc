/*
 * Shows one notice while a file is locked and takes it away once the lock is held. Both methods go
 * by shown_, so repeated calls neither print the notice twice nor move a cursor that was not
 * saved.
 */
#include "console/FileWaitLine.h"

#include <algorithm>
#include <string>

namespace zeph {

namespace {

constexpr int kWaitRow = 24;

}  // namespace

std::string fileWaitText(std::string_view name) {
    std::string text = "Another game is using ";
    text += name;
    text += ". Waiting for it... (Ctrl+C ends the program)";
    return text;
}

void FileWaitLine::stillLocked(std::string_view name) {
    if (!shown_) {
        row_ = console_.cursorRow();
        column_ = console_.cursorColumn();
        console_.locate(kWaitRow, 1);
        console_.printText(fileWaitText(name));
        shown_ = true;
    }
    if (console_.breakWithin(kLockRetryMilliseconds)) {
        console_.printText("*Break*");
        console_.present();
        throw BreakRequested{};
    }
}

void FileWaitLine::lockTaken() {
    if (!shown_) return;
    console_.locate(kWaitRow, 1);
    console_.printText(std::string(kColumns, ' '));
    // A cursor waiting to wrap at the end of its row stays on the row.
    console_.locate(row_, std::min(column_, kColumns));
    // The next wait must save the cursor afresh, not return to this old place.
    shown_ = false;
}

}  // namespace zeph
