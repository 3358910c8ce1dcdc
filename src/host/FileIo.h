// Whole reads and writes of files of the game directory, retried when a
// signal interrupts them, and the safe replacement of a file. Failures raise
// the file error codes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "host/Error.h"

namespace zeph {

// A file descriptor that is closed when it goes out of scope.
class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    ~FileHandle() { reset(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1);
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
void writeAt(int fd, const char* data, std::size_t size, off_t offset);

// Puts `bytes` in the place of file `name`: written to `newName` with the
// permissions `mode`, synced, renamed over `name` and the directory synced,
// so `name` always holds either the old or the new bytes. On a failure
// before the rename `newName` is removed and `name` is untouched.
void replaceFile(const char* name, const char* newName, std::string_view bytes, mode_t mode);

}  // namespace zeph
