// Opening a file of the game directory, locked or not, by resolving its name
// once: the file is opened in a directory held open, and whatever is later
// written or renamed for it happens in that directory, never by a second
// lookup of the name.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "host/FileIo.h"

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

// A file of the game as its name was resolved: the directory it lies in
// (the current directory, or for a link the directory of the link's
// target), its name there, and the file.
struct GameFile {
    // The name as the game gave it, for its errors.
    std::string name;
    FileHandle dir;
    std::string leaf;
    FileHandle file;
    // Opened without any access (see openGameFileToReplace): `file` only
    // locates it.
    bool locatedOnly = false;
    struct stat status {};

    // Puts `bytes` in the file's place in its directory (replaceFile), with
    // the file's permissions.
    void replace(std::string_view bytes) const;
};

// How the game's files are opened, locked or not:
// - `name` is a name in the current directory;
// - a link there is followed only when it belongs to this user, to root or
//   to the owner of the directory (a link another member of a shared
//   directory's group planted is refused), and only to a file that exists
//   and is not a link itself: a link to nothing or to a link is refused, so
//   nothing is ever created outside the game directory through one;
// - only a regular file is opened: a FIFO, a socket, a device or a
//   directory is refused before anything could wait on it;
// - with `create`, a name that holds nothing is created as a regular file of
//   the game directory (group-writable in a group's shared directory); without
//   it, it is "File not found".
// A refusal is "Path/File access error" with the reason. `access` is
// O_RDONLY, O_WRONLY or O_RDWR, with O_APPEND if wanted. Errors name the
// file.
GameFile openGameFile(const char* name, int access, bool create);

// Opens `name` as openGameFile does and takes an exclusive flock on it. The
// lock only counts if the name still leads to the locked file: another
// process may have replaced the file while this one waited (an erase, a
// rewritten table), and then the new file is opened and locked instead.
// While another process holds the lock, `wait` is told (without one, the
// call just waits). Failures raise the file error codes; no descriptor is
// left open, also when `wait` ends the waiting.
GameFile openLockedGameFile(const char* name, int access, bool create, LockWait* wait = nullptr);

// Opens an existing `name` to be replaced as a whole: locked as by
// openLockedGameFile, with whatever access this process has; a file it may
// neither read nor write is only located and stays unlocked (no other game
// can open it either).
GameFile openGameFileToReplace(const char* name, LockWait* wait = nullptr);

// Refuses the open file when it is larger than `limit` bytes, with a
// "Path/File access error" saying it is "larger than `what` can be".
void refuseLargerThan(const GameFile& file, std::size_t limit, std::string_view what);

}  // namespace zeph
