/*
 * Wraps the system calls on files one by one and builds whole reads, writes, locking and file
 * replacement on them. Each wrapper tells the installed watcher its kind of operation and then
 * makes the call, leaving the result and errno to its caller. The operations above them retry
 * calls that a signal interrupted, carry on after short transfers and raise other failures as
 * numbered errors. The watcher is the one piece of shared state; descriptors belong to the caller
 * or to a FileHandle.
 */
#include "host/FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace zeph {
namespace {

// Calls `io` with the bytes done so far until `size` are done, retrying a
// call a signal interrupted; a call that does nothing ends it early. Returns
// the bytes done.
template <class Io>
std::size_t transferAt(std::size_t size, Io&& io) {
    // The count is handed to each call so that it can move its buffer and offset on: if 100 bytes
    // are wanted and the first call does 60, the next is asked for 40 from byte 60.
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = io(done);
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseFileError(errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

FileOpWatcher& watcher() {
    // Built on first use, so it is ready even for a file operation made during static
    // initialisation.
    static FileOpWatcher watching;
    return watching;
}

// Runs ahead of the system call, so nothing the watcher does can disturb the errno that the call
// leaves behind.
void before(FileOp op) {
    if (const FileOpWatcher& watching = watcher()) watching(op);
}

}  // namespace

void watchFileOps(FileOpWatcher watching) { watcher() = std::move(watching); }

int fileOpen(const char* name, int flags, mode_t mode) {
    before(FileOp::Open);
    return ::open(name, flags, mode);
}

int fileOpenAt(int dir, const char* name, int flags, mode_t mode) {
    before(FileOp::Open);
    return ::openat(dir, name, flags, mode);
}

int fileStat(int fd, struct stat* status) {
    before(FileOp::Stat);
    return ::fstat(fd, status);
}

int fileStatAt(int dir, const char* name, struct stat* status, int flags) {
    before(FileOp::Stat);
    return ::fstatat(dir, name, status, flags);
}

int fileReadLink(int fd, std::string& target) {
    before(FileOp::ReadLink);
    char buffer[PATH_MAX];
    const ssize_t n = ::readlinkat(fd, "", buffer, sizeof buffer);
    if (n < 0) return -1;
    // readlinkat cuts a long target without saying so and adds no terminator. A completely filled
    // buffer may therefore be a cut one and is refused.
    if (static_cast<std::size_t>(n) >= sizeof buffer) {
        errno = ENAMETOOLONG;
        return -1;
    }
    target.assign(buffer, static_cast<std::size_t>(n));
    return 0;
}

int fileControl(int fd, int command, int argument) {
    before(FileOp::Control);
    return ::fcntl(fd, command, argument);
}

int fileLock(int fd, int operation) {
    before(FileOp::Lock);
    return ::flock(fd, operation);
}

ssize_t fileRead(int fd, void* data, std::size_t size) {
    before(FileOp::Read);
    return ::read(fd, data, size);
}

ssize_t fileWrite(int fd, const void* data, std::size_t size) {
    before(FileOp::Write);
    return ::write(fd, data, size);
}

ssize_t fileReadAt(int fd, void* data, std::size_t size, off_t offset) {
    before(FileOp::Read);
    return ::pread(fd, data, size, offset);
}

ssize_t fileWriteAt(int fd, const void* data, std::size_t size, off_t offset) {
    before(FileOp::Write);
    return ::pwrite(fd, data, size, offset);
}

int fileTruncate(int fd, off_t length) {
    before(FileOp::Truncate);
    return ::ftruncate(fd, length);
}

int fileChmod(int fd, mode_t mode) {
    before(FileOp::Chmod);
    return ::fchmod(fd, mode);
}

int fileSync(int fd) {
    before(FileOp::Sync);
    return ::fsync(fd);
}

int fileLinkAt(int fromDir, const char* from, int toDir, const char* to) {
    before(FileOp::Link);
    return ::linkat(fromDir, from, toDir, to, 0);
}

int fileRenameAt(int fromDir, const char* from, int toDir, const char* to) {
    before(FileOp::Rename);
    return ::renameat(fromDir, from, toDir, to);
}

int fileRenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    before(FileOp::Rename);
#ifdef RENAME_NOREPLACE
    return ::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE);
#else
    (void)fromDir;
    (void)from;
    (void)toDir;
    (void)to;
    errno = EINVAL;
    return -1;
#endif
}

int fileUnlinkAt(int dir, const char* name) {
    before(FileOp::Unlink);
    return ::unlinkat(dir, name, 0);
}

int fileMakeDirectory(const char* path, mode_t mode) {
    before(FileOp::MakeDirectory);
    return ::mkdir(path, mode);
}

int fileClose(int fd) {
    before(FileOp::Close);
    return ::close(fd);
}

// Ignores the result of the close, because the destructor comes through here and must not throw.
// Use close() where a failure matters.
void FileHandle::reset(int fd) {
    if (fd_ >= 0) fileClose(fd_);
    fd_ = fd;
}

int FileHandle::release() { return std::exchange(fd_, -1); }

// The handle must hold a descriptor. It is given up before the call, so when the close fails and
// raises, the destructor does not close the same number again, which might by then belong to
// another file.
void FileHandle::close(const char* file, unsigned line) {
    const int fd = std::exchange(fd_, -1);
    if (fileClose(fd) != 0) raiseFileError(errno, file, line);
}

// The limit is checked between chunks only, so the result can run past it by up to 8191 bytes:
// with a limit of 10000, two full chunks return 16384. A caller can thus tell a file that is too
// large by the size of the result.
std::string readAll(int fd, std::size_t limit) {
    std::string bytes;
    char chunk[8192];
    while (bytes.size() < limit) {
        ssize_t n = fileRead(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseFileError(errno);
        }
        if (n == 0) break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = fileWrite(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseFileError(errno);
        }
        // Without this, a write that takes nothing would repeat for ever.
        if (n == 0) raiseFileError(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

ssize_t writeSome(int fd, std::string_view bytes) {
    for (;;) {
        const ssize_t n = fileWrite(fd, bytes.data(), bytes.size());
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Uses positioned reads, so the descriptor's own file position does not move.
std::size_t readAt(int fd, char* data, std::size_t size, off_t offset) {
    return transferAt(size, [&](std::size_t done) {
        return fileReadAt(fd, data + done, size - done, offset + static_cast<off_t>(done));
    });
}

void writeAt(int fd, const char* data, std::size_t size, off_t offset) {
    struct stat before {};
    if (fileStat(fd, &before) != 0) raiseFileError(errno);
    // A write across the end overwrites the last bytes before it: kept, to be
    // put back if the rest does not fit.
    std::string overwritten;
    // In a file of 100 bytes, writing 20 at offset 90 saves the 10 bytes from 90 to 99; an append
    // at 100 saves none. The saving reads from the file, so a write across the end needs a
    // descriptor open for reading too.
    if (offset < before.st_size && offset + static_cast<off_t>(size) > before.st_size) {
        overwritten.resize(static_cast<std::size_t>(before.st_size - offset));
        overwritten.resize(readAt(fd, overwritten.data(), overwritten.size(), offset));
    }
    try {
        const std::size_t put = transferAt(size, [&](std::size_t done) {
            return fileWriteAt(fd, data + done, size - done, offset + static_cast<off_t>(done));
        });
        // A write that takes nothing: there is no room for the rest.
        if (put < size) raiseFileError(ENOSPC);
    } catch (const NumberedError&) {
        // The file as it was before this write, as far as the disk lets it be.
        struct stat now {};
        // Only a file that has grown is cut back. Failures in here are not raised, so the caller
        // gets the error that stopped the write.
        if (fileStat(fd, &now) == 0 && now.st_size > before.st_size) {
            while (fileTruncate(fd, before.st_size) != 0 && errno == EINTR) {
            }
            if (!overwritten.empty()) {
                while (fileWriteAt(fd, overwritten.data(), overwritten.size(), offset) < 0 && errno == EINTR) {
                }
            }
        }
        throw;
    }
}

void lockFile(int fd, const std::function<void()>& tryAgain) {
    for (;;) {
        // The non-blocking form is used only with a callback; otherwise the kernel does the
        // waiting. The callback runs once for each refused attempt, and an exception from it
        // leaves the loop without the lock.
        if (fileLock(fd, tryAgain ? LOCK_EX | LOCK_NB : LOCK_EX) == 0) return;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || !tryAgain) raiseFileError(errno);
        tryAgain();
    }
}

void makeBlocking(int fd) {
    const int flags = fileControl(fd, F_GETFL);
    // The flags are read first and written back with one bit cleared, so that the others, such as
    // O_APPEND, survive.
    if (flags < 0 || fileControl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) raiseFileError(errno);
}

// A directory whose status cannot be read counts as not shared, so modeForNewFile then leaves the
// mode as it was.
bool isGroupSharedDirectory(int dir) {
    struct stat status {};
    return fileStat(dir, &status) == 0 && (status.st_mode & S_ISGID) != 0 && (status.st_mode & S_IWGRP) != 0;
}

// In a shared directory 0644 becomes 0664 and 0600 becomes 0660; elsewhere both stay.
mode_t modeForNewFile(int dir, mode_t mode) { return isGroupSharedDirectory(dir) ? (mode | S_IRGRP | S_IWGRP) : mode; }

std::string replacementName(const std::string& name) { return name + ".new"; }

void replaceFile(int dir, const std::string& name, std::string_view bytes, mode_t mode) {
    const std::string newName = replacementName(name);
    // A file left by a run that was cut off, or a link planted there: it
    // goes, and the new file is made where it stood, never through it.
    if (fileUnlinkAt(dir, newName.c_str()) != 0 && errno != ENOENT) raiseFileError(errno);
    // O_EXCL makes the open fail if something has reappeared at the name since the unlink. The
    // file starts with access for its owner only, until its real permissions are set below.
    FileHandle out(fileOpenAt(dir, newName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.get() < 0) raiseFileError(errno);
    try {
        // The mode given to open is reduced by the umask, but fchmod is not, so group access is
        // set here. The mask drops the file type bits, so a whole st_mode may be passed.
        if (fileChmod(out.get(), modeForNewFile(dir, mode & 07777)) != 0) raiseFileError(errno);
        writeAll(out.get(), bytes);
        // The bytes must be on disk before the rename; otherwise a crash could leave the name
        // pointing at an incomplete file.
        if (fileSync(out.get()) != 0) raiseFileError(errno);
        out.close();
        // From here on the new bytes are in place: an error raised later by the directory sync
        // does not bring the old file back.
        if (fileRenameAt(dir, newName.c_str(), dir, name.c_str()) != 0) raiseFileError(errno);
    } catch (const NumberedError&) {
        // Does nothing if the handle was already closed above, as when the rename failed.
        out.reset();
        fileUnlinkAt(dir, newName.c_str());
        throw;
    }
    // The rename itself reaches the disk with the directory; a directory
    // this process may write but not read (held without access) is not
    // synced.
    if (fileSync(dir) != 0 && errno != EBADF) raiseFileError(errno);
}

}  // namespace zeph
