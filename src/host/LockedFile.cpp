#include "host/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "host/Error.h"

namespace zeph {

namespace {

[[noreturn]] void closeAndRaise(int fd) {
    const int err = errno;
    ::close(fd);
    raiseFileError(err);
}

int lockedOpen(const char* name, int flags, mode_t mode, struct stat* opened) {
    for (;;) {
        const int fd = ::open(name, flags | O_CLOEXEC, mode);
        if (fd < 0) raiseFileError(errno);
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) closeAndRaise(fd);
        struct stat locked {};
        if (::fstat(fd, &locked) != 0) closeAndRaise(fd);
        struct stat named {};
        if (::stat(name, &named) == 0) {
            if (named.st_dev == locked.st_dev && named.st_ino == locked.st_ino) {
                if (opened != nullptr) *opened = locked;
                return fd;
            }
        } else if (errno != ENOENT) {
            closeAndRaise(fd);
        }
        // Replaced or removed meanwhile: open what the name leads to now.
        ::close(fd);
    }
}

}  // namespace

int openLocked(const char* name, int flags, mode_t mode, struct stat* opened) {
    return namingFile(name, [&] { return lockedOpen(name, flags, mode, opened); });
}

}  // namespace zeph
