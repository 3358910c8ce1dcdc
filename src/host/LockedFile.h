// Opening a file of the game directory under an exclusive lock, for a whole
// operation that two terminals in the same directory must not interleave.
#pragma once

#include <sys/stat.h>

#include <string_view>

namespace zeph {

// What an operation does while another process holds the file it wants.
class LockWait {
public:
    virtual ~LockWait() = default;
    // Called again and again while the file `name` is locked elsewhere; each
    // call lets about kLockRetryMilliseconds pass (watching the keyboard, say)
    // and may end the wait by throwing.
    virtual void stillLocked(std::string_view name) = 0;
    // The lock is taken, after at least one call of `stillLocked`.
    virtual void lockTaken() = 0;
};
constexpr int kLockRetryMilliseconds = 100;

// How the game's files are opened, locked or not:
// - a link is followed only to a file that exists: a link that leads nowhere
//   is refused ("Path/File access error"), so nothing is ever created outside
//   the game directory through one;
// - only a regular file is opened: a FIFO, a socket, a device or a directory
//   is refused the same way, before anything could wait on it;
// - with `create`, a name that holds nothing is created as a regular file of
//   the game directory; without it, it is "File not found".
// `access` is O_RDONLY, O_WRONLY or O_RDWR. Fills `opened` with the file's
// status when given.
int openGameFile(const char* name, int access, bool create, struct stat* opened = nullptr);

// Opens `name` as openGameFile does and takes an exclusive flock on it. The
// lock only counts if the name still leads to the locked file: another
// process may have replaced the file while this one waited (an erase, a
// rewritten table), and then the new file is opened and locked instead.
// While another process holds the lock, `wait` is told (without one, the
// call just waits). Failures raise the file error codes; no descriptor is
// left open, also when `wait` ends the waiting.
int openLocked(const char* name, int access, bool create, struct stat* opened = nullptr, LockWait* wait = nullptr);

}  // namespace zeph
