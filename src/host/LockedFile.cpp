#include "host/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "host/Error.h"
#include "host/FileIo.h"

namespace zeph {

namespace {

[[noreturn]] void refuse() { raiseError(ErrorCode::PathFileAccessError); }

// Takes the lock on `fd`, telling `wait` while another process holds it.
void lock(int fd, const char* name, LockWait* wait) {
    bool waited = false;
    for (;;) {
        const int rc = fileLock(fd, wait != nullptr ? LOCK_EX | LOCK_NB : LOCK_EX);
        if (rc == 0) break;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || wait == nullptr) raiseFileError(errno);
        waited = true;
        wait->stillLocked(name);
    }
    if (waited) wait->lockTaken();
}

}  // namespace

int openGameFile(const char* name, int access, bool create, struct stat* opened) {
    for (;;) {
        // Refused before opening: opening a FIFO or a device may wait, or do
        // something to it.
        struct stat named {};
        if (::stat(name, &named) == 0 && !S_ISREG(named.st_mode)) refuse();
        FileHandle fd(fileOpen(name, access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.get() >= 0) {
            struct stat st {};
            if (::fstat(fd.get(), &st) != 0) raiseFileError(errno);
            // Something else took the name's place since.
            if (!S_ISREG(st.st_mode)) refuse();
            const int flags = ::fcntl(fd.get(), F_GETFL);
            if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) raiseFileError(errno);
            if (opened != nullptr) *opened = st;
            return fd.release();
        }
        if (errno != ENOENT) raiseFileError(errno);
        struct stat link {};
        if (::lstat(name, &link) == 0) {
            // A link to nothing.
            if (S_ISLNK(link.st_mode)) refuse();
            continue;  // made meanwhile: open it
        }
        if (!create) raiseFileError(ENOENT);
        // Never through a link: a link planted at the name now fails here.
        fd.reset(fileOpen(name, access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.get() >= 0) {
            if (opened != nullptr && ::fstat(fd.get(), opened) != 0) raiseFileError(errno);
            return fd.release();
        }
        if (errno != EEXIST && errno != ELOOP) raiseFileError(errno);
        // Something took the name meanwhile: look again.
    }
}

int openLocked(const char* name, int access, bool create, struct stat* opened, LockWait* wait) {
    for (;;) {
        struct stat locked {};
        FileHandle fd(openGameFile(name, access, create, &locked));
        lock(fd.get(), name, wait);
        if (::fstat(fd.get(), &locked) != 0) raiseFileError(errno);
        struct stat named {};
        if (::stat(name, &named) == 0) {
            if (named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
                if (opened != nullptr) *opened = locked;
                return fd.release();
            }
        } else if (errno != ENOENT) {
            raiseFileError(errno);
        }
        // Replaced or removed meanwhile: open what the name leads to now.
    }
}

}  // namespace zeph
