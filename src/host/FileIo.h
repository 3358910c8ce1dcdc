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

enum class FileOp : std::uint8_t { Open, Lock, Read, Write, Truncate, Chmod, Sync, Rename, Unlink, Close };

// For tests: `watching` is called before every operation below with its
// kind (and may end the process there); an empty one for none.
using FileOpWatcher = std::function<void(FileOp)>;
void watchFileOps(FileOpWatcher watching);

// As the system calls of the same names: -1 and errno on failure.
int fileOpen(const char* name, int flags, mode_t mode = 0);
int fileLock(int fd, int operation);
ssize_t fileRead(int fd, void* data, std::size_t size);
ssize_t fileWrite(int fd, const void* data, std::size_t size);
ssize_t fileReadAt(int fd, void* data, std::size_t size, off_t offset);
ssize_t fileWriteAt(int fd, const void* data, std::size_t size, off_t offset);
int fileTruncate(int fd, off_t length);
int fileChmod(int fd, mode_t mode);
int fileSync(int fd);
int fileRename(const char* from, const char* to);
int fileUnlink(const char* name);
int fileClose(int fd);

// --- Whole operations ------------------------------------------------------------

// A file descriptor that is closed when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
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
// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
// Returns the bytes read.
std::size_t readAt(int fd, char* data, std::size_t size, off_t offset);
// Writes `size` bytes at `offset`; a write that takes nothing is a full disk.
// A write that fails after it made the file longer (a full disk part-way)
// cuts the file back to its length before, so no piece of it stays behind.
void writeAt(int fd, const char* data, std::size_t size, off_t offset);

// The file that `name` leads to: `name` itself, or the end of its chain of
// links. A name that leads nowhere is returned as it is.
std::string linkTarget(const std::string& name);

// Puts `bytes` in the place of the file `name` leads to (through links, so a
// shared file stays shared): written to a new file beside it with the
// permissions `mode`, synced, renamed over it and the directory synced, so
// the file always holds either the old or the new bytes. The new file is
// always created afresh, never through a link planted at its name. On a
// failure before the rename it is removed and the old file is untouched.
void replaceFile(const std::string& name, std::string_view bytes, mode_t mode);
// The name of that new file: "<target>.new".
std::string replacementName(const std::string& target);

}  // namespace zeph
