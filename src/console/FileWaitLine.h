// Waiting for a file that a game in another terminal holds: one line on the
// message rows says so, and the keyboard stays live meanwhile: Ctrl+C ends
// the program as it does in an entry; other keys are typed ahead, for what
// comes after the wait.
#pragma once

#include <string>
#include <string_view>

#include "console/Console.h"
#include "host/LockedFile.h"

namespace zeph {

// "Another game is using FILE3. Waiting for it... (Ctrl+C ends the program)"
std::string fileWaitText(std::string_view name);

class FileWaitLine : public LockWait {
public:
    explicit FileWaitLine(Console& console) : console_(console) {}

    // The first call shows the line on row 24 from column 1; each call then
    // watches the keyboard for kLockRetryMilliseconds. Ctrl+C writes "*Break*"
    // behind the line and raises BreakRequested.
    void stillLocked(std::string_view name) override;
    // Blanks the line again and puts the cursor back where it was.
    void lockTaken() override;

private:
    Console& console_;
    bool shown_ = false;
    int row_ = 1;
    int column_ = 1;
};

}  // namespace zeph
