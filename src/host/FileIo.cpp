#include "host/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace zeph {
namespace {

// Calls `io` with the bytes done so far until `size` are done, retrying a
// call a signal interrupted; a call that does nothing ends it early. Returns
// the bytes done.
template <class Io>
std::size_t transferAt(std::size_t size, Io&& io) {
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

}  // namespace

void FileHandle::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

void FileHandle::close(const char* file, unsigned line) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) raiseFileError(errno, file, line);
}

std::string readAll(int fd, std::size_t limit) {
    std::string bytes;
    char chunk[8192];
    while (bytes.size() < limit) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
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
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseFileError(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::size_t readAt(int fd, char* data, std::size_t size, off_t offset) {
    return transferAt(size, [&](std::size_t done) {
        return ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
    });
}

void writeAt(int fd, const char* data, std::size_t size, off_t offset) {
    const std::size_t put = transferAt(size, [&](std::size_t done) {
        return ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    });
    // A write that takes nothing: there is no room for the rest.
    if (put < size) raiseFileError(ENOSPC);
}

void replaceFile(const char* name, const char* newName, std::string_view bytes, mode_t mode) {
    try {
        FileHandle out(::open(newName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode & 07777));
        if (out.get() < 0) raiseFileError(errno);
        if (::fchmod(out.get(), mode & 07777) != 0) raiseFileError(errno);
        writeAll(out.get(), bytes);
        if (::fsync(out.get()) != 0) raiseFileError(errno);
        out.close();
        if (::rename(newName, name) != 0) raiseFileError(errno);
    } catch (const NumberedError&) {
        ::unlink(newName);
        throw;
    }
    // The rename itself reaches the disk with the directory.
    FileHandle dir(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) raiseFileError(errno);
    if (::fsync(dir.get()) != 0) raiseFileError(errno);
    dir.close();
}

}  // namespace zeph
