// Whole reads and writes of files of the game directory, retried when a
// signal interrupts them, and the safe replacement of a file. Failures raise
// the file error codes.
//
// Every operation on the game's files goes through the calls below, one
// system call each, so a test can see each one before it runs and end the
// process there (`watchFileOps`).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/Error.h"

namespace zeph {

// --- The system calls on the game's files --------------------------------------

enum class FileOp : std::uint8_t {
    Open,
    Stat,
    ReadLink,
    Control,
    Lock,
    Read,
    Write,
    Truncate,
    Chmod,
    Sync,
    Link,
    Rename,
    Unlink,
    MakeDirectory,
    Close
};

// For tests: `watching` is called before every operation below with its
// kind (and may end the process there); an empty one for none.
using FileOpWatcher = std::function<void(FileOp)>;
void watchFileOps(FileOpWatcher watching);

// As the system calls of the same names: -1 and errno on failure. A `dir`
// is a descriptor of a directory, or AT_FDCWD.
int fileOpen(const char* name, int flags, mode_t mode = 0);
int fileOpenAt(int dir, const char* name, int flags, mode_t mode = 0);
int fileStat(int fd, struct stat* status);
// fstatat: `flags` as there (AT_SYMLINK_NOFOLLOW).
int fileStatAt(int dir, const char* name, struct stat* status, int flags);
// The target of the link `fd` was opened on (O_PATH | O_NOFOLLOW): readlinkat
// with an empty name, so the link read is the one opened.
int fileReadLink(int fd, std::string& target);
// fcntl with an int argument (F_GETFL, F_SETFL).
int fileControl(int fd, int command, int argument = 0);
int fileLock(int fd, int operation);
ssize_t fileRead(int fd, void* data, std::size_t size);
ssize_t fileWrite(int fd, const void* data, std::size_t size);
ssize_t fileReadAt(int fd, void* data, std::size_t size, off_t offset);
ssize_t fileWriteAt(int fd, const void* data, std::size_t size, off_t offset);
int fileTruncate(int fd, off_t length);
int fileChmod(int fd, mode_t mode);
int fileSync(int fd);
int fileLinkAt(int fromDir, const char* from, int toDir, const char* to);
int fileRenameAt(int fromDir, const char* from, int toDir, const char* to);
// A rename that fails with EEXIST instead of replacing `to` (where the
// system has none, EINVAL).
int fileRenameNoReplace(int fromDir, const char* from, int toDir, const char* to);
int fileUnlinkAt(int dir, const char* name);
int fileMakeDirectory(const char* path, mode_t mode);
int fileClose(int fd);

// --- Whole operations ------------------------------------------------------------

// A file descriptor that is closed when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    int get() const { return fd_; }
    void reset(int fd = -1);
    // Gives the descriptor up without closing it.
    int release();
    // Closes now and reports a failed close.
    void close(ZEPH_HERE_ARGS);

private:
    int fd_;
};

// Reads from the current position to the end of the file, or until at least
// `limit` bytes are read.
std::string readAll(int fd, std::size_t limit);
// Writes all of `bytes` at the current position.
void writeAll(int fd, std::string_view bytes);
// One write of what the file takes of `bytes`, retried after a signal: the
// bytes written, or -1 with errno.
ssize_t writeSome(int fd, std::string_view bytes);
// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
// Returns the bytes read.
std::size_t readAt(int fd, char* data, std::size_t size, off_t offset);
// Writes `size` bytes at `offset`; a write that takes nothing is a full disk.
// A write that fails after it made the file longer (a full disk part-way)
// cuts the file back to its length before, so no piece of it stays behind.
void writeAt(int fd, const char* data, std::size_t size, off_t offset);

// Takes an exclusive flock on `fd` (retried after a signal). Without
// `tryAgain` it waits in the kernel; with it, `tryAgain` is called while
// another process holds the lock (it lets time pass, or throws to give up)
// and the lock is asked for again.
void lockFile(int fd, const std::function<void()>& tryAgain = {});

// Clears O_NONBLOCK on a file opened with it.
void makeBlocking(int fd);

// The permissions a file the game creates in the directory `dir` gets:
// `mode`, and where the directory is shared by a group (setgid and
// group-writable), readable and writable by that group whatever the umask.
mode_t modeForNewFile(int dir, mode_t mode);
// Whether the directory `dir` is shared by its group, as above.
bool isGroupSharedDirectory(int dir);

// Puts `bytes` in the place of the file `name` in the directory `dir`: written
// to a new file "<name>.new" in the same directory with the permissions
// `mode` (modeForNewFile), synced, renamed over `name` there and the
// directory synced, so the file always holds either the old or the new bytes
// and nothing outside `dir` is touched. The new file is always created
// afresh, never through a link planted at its name. On a failure before the
// rename it is removed and the old file is untouched.
void replaceFile(int dir, const std::string& name, std::string_view bytes, mode_t mode);
// The name of that new file: "<name>.new".
std::string replacementName(const std::string& name);

}  // namespace zeph
