#include "host/LockedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>

#include "host/Error.h"
#include "host/FileIo.h"

namespace zeph {

namespace {

[[noreturn]] void refuse(std::string why) {
    NumberedError error(ErrorCode::PathFileAccessError, locationOf({__FILE__, __LINE__}));
    error.reason = std::move(why);
    throw error;
}

// A directory held open: for reading where that is allowed (so it can be
// synced), else only as a place to resolve names in.
FileHandle openDirectory(int at, const char* name) {
    FileHandle dir(fileOpenAt(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 && errno == EACCES) dir.reset(fileOpenAt(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) raiseFileError(errno);
    return dir;
}

// The rule the kernel applies to links in shared sticky directories: a link
// counts when it belongs to the one following it, to root, or to the owner
// of the directory it lies in.
bool mayFollow(const struct stat& link, int dir) {
    if (link.st_uid == ::geteuid() || link.st_uid == 0) return true;
    struct stat owner {};
    if (fileStat(dir, &owner) != 0) raiseFileError(errno);
    return owner.st_uid == link.st_uid;
}

// Where a name of the current directory leads, not yet opened: the
// directory and the name there, and the file itself (O_PATH), always a
// regular file; `path` is -1 when nothing has the name.
struct Located {
    FileHandle dir;
    std::string leaf;
    FileHandle path;
    struct stat status {};
};

FileHandle locateIn(int dir, const char* leaf, const char* asLink) {
    FileHandle path(fileOpenAt(dir, leaf, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (path.get() < 0 && errno != ENOENT) {
        // A system that opens no link itself.
        if (errno == ELOOP) refuse(asLink);
        raiseFileError(errno);
    }
    return path;
}

Located locate(const char* name) {
    Located at;
    at.dir = openDirectory(AT_FDCWD, ".");
    at.leaf = name;
    at.path = locateIn(at.dir.get(), name, "a link");
    if (at.path.get() < 0) return at;
    if (fileStat(at.path.get(), &at.status) != 0) raiseFileError(errno);
    if (S_ISLNK(at.status.st_mode)) {
        if (!mayFollow(at.status, at.dir.get())) refuse("a link another user made");
        std::string target;
        if (fileReadLink(at.path.get(), target) != 0) raiseFileError(errno);
        const std::size_t slash = target.find_last_of('/');
        std::string leaf = slash == std::string::npos ? target : target.substr(slash + 1);
        if (leaf.empty() || leaf == "." || leaf == "..") refuse("not a regular file");
        if (slash != std::string::npos) {
            // Relative to the link's own directory, as the kernel reads it.
            const std::string dirName = slash == 0 ? "/" : target.substr(0, slash);
            FileHandle targetDir(fileOpenAt(at.dir.get(), dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (targetDir.get() < 0 && (errno == ENOENT || errno == ENOTDIR)) refuse("a link to nothing");
            if (targetDir.get() < 0) targetDir = openDirectory(at.dir.get(), dirName.c_str());
            at.dir = std::move(targetDir);
        }
        at.leaf = std::move(leaf);
        at.path = locateIn(at.dir.get(), at.leaf.c_str(), "a link to a link");
        if (at.path.get() < 0) refuse("a link to nothing");
        if (fileStat(at.path.get(), &at.status) != 0) raiseFileError(errno);
        if (S_ISLNK(at.status.st_mode)) refuse("a link to a link");
    }
    if (!S_ISREG(at.status.st_mode)) refuse("not a regular file");
    return at;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Opens the located file with `access`. -1 with errno when that fails; -1
// with errno ESTALE when something else has taken its name since.
int openLocated(const Located& at, int access) {
    // Not blocking: should a FIFO have taken the name, opening it may not wait.
    FileHandle fd(fileOpenAt(at.dir.get(), at.leaf.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ELOOP || errno == ENXIO) errno = ESTALE;
        return -1;
    }
    struct stat opened {};
    if (fileStat(fd.get(), &opened) != 0) raiseFileError(errno);
    if (!sameFile(opened, at.status)) {
        errno = ESTALE;
        return -1;
    }
    makeBlocking(fd.get());
    return fd.release();
}

GameFile found(const char* name, Located& at, int fd) {
    GameFile file;
    file.name = name;
    file.dir = std::move(at.dir);
    file.leaf = std::move(at.leaf);
    file.file.reset(fd);
    file.status = at.status;
    return file;
}

// Opens `name` once, as openGameFile says.
GameFile openResolved(const char* name, int access, bool create) {
    for (;;) {
        Located at = locate(name);
        if (at.path.get() >= 0) {
            const int fd = openLocated(at, access);
            if (fd >= 0) return found(name, at, fd);
            if (errno == ESTALE) continue;  // replaced meanwhile: look again
            raiseFileError(errno);
        }
        if (!create) raiseFileError(ENOENT);
        // Never through a link: a link planted at the name now fails here.
        FileHandle fd(fileOpenAt(at.dir.get(), name, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.get() >= 0) {
            if (fileStat(fd.get(), &at.status) != 0) raiseFileError(errno);
            const mode_t mode = at.status.st_mode & 07777;
            const mode_t shared = modeForNewFile(at.dir.get(), mode);
            if (shared != mode) {
                if (fileChmod(fd.get(), shared) != 0) raiseFileError(errno);
                at.status.st_mode = (at.status.st_mode & ~07777) | shared;
            }
            return found(name, at, fd.release());
        }
        if (errno != EEXIST && errno != ELOOP) raiseFileError(errno);
        // Something took the name meanwhile: look again.
    }
}

// Locks the open file, telling `wait` while another process holds it. True
// when the name still leads to the locked file afterwards.
bool lockAsNamed(GameFile& file, LockWait* wait) {
    bool waited = false;
    std::function<void()> tryAgain;
    if (wait != nullptr) {
        tryAgain = [&] {
            waited = true;
            wait->stillLocked(file.name);
        };
    }
    lockFile(file.file.get(), tryAgain);
    if (waited) wait->lockTaken();
    if (fileStat(file.file.get(), &file.status) != 0) raiseFileError(errno);
    const Located now = locate(file.name.c_str());
    return now.path.get() >= 0 && sameFile(now.status, file.status);
}

GameFile openUntilLocked(const char* name, int access, bool create, LockWait* wait) {
    for (;;) {
        GameFile file = openResolved(name, access, create);
        if (lockAsNamed(file, wait)) return file;
        // Replaced or removed while this process waited: open what the name
        // leads to now.
    }
}

GameFile openUntilLockedToReplace(const char* name, LockWait* wait) {
    for (;;) {
        Located at = locate(name);
        if (at.path.get() < 0) raiseFileError(ENOENT);
        // Any access will do for the lock.
        int fd = openLocated(at, O_RDONLY);
        if (fd < 0 && errno == EACCES) fd = openLocated(at, O_WRONLY);
        if (fd < 0 && errno == EACCES) {
            // Nobody may open it for the lock, nor for anything else: it is
            // replaced as it stands.
            const int path = at.path.release();
            GameFile file = found(name, at, path);
            file.locatedOnly = true;
            return file;
        }
        if (fd < 0 && errno == ESTALE) continue;
        if (fd < 0) raiseFileError(errno);
        GameFile file = found(name, at, fd);
        if (lockAsNamed(file, wait)) return file;
    }
}

}  // namespace

void GameFile::replace(std::string_view bytes) const {
    namingFile(name, [&] { replaceFile(dir.get(), leaf, bytes, status.st_mode); });
}

// An error names the file it was about.
GameFile openGameFile(const char* name, int access, bool create) {
    return namingFile(name, [&] { return openResolved(name, access, create); });
}

GameFile openLockedGameFile(const char* name, int access, bool create, LockWait* wait) {
    return namingFile(name, [&] { return openUntilLocked(name, access, create, wait); });
}

GameFile openGameFileToReplace(const char* name, LockWait* wait) {
    return namingFile(name, [&] { return openUntilLockedToReplace(name, wait); });
}

void refuseLargerThan(const GameFile& file, std::size_t limit, std::string_view what) {
    if (file.status.st_size >= 0 && static_cast<std::size_t>(file.status.st_size) <= limit) return;
    namingFile(file.name, [&] { refuse("larger than " + std::string(what) + " can be"); });
}

}  // namespace zeph
