#include "shell/GameDirectory.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "host/FileIo.h"

namespace zeph {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
    throw std::runtime_error(what + " '" + path + "': " + std::strerror(err));
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p: every missing component is created with `mode` (less the umask).
void makeDirectories(const std::string& path, mode_t mode) {
    if (isDirectory(path)) return;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty() || isDirectory(part)) continue;
        if (::mkdir(part.c_str(), mode) != 0 && !(errno == EEXIST && isDirectory(part))) {
            fail("cannot create the game directory", path, errno == EEXIST ? ENOTDIR : errno);
        }
    }
}

std::vector<char> readWhole(const std::string& path) {
    FileHandle in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) fail("cannot read the supplied file", path, errno);
    std::vector<char> bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot read the supplied file", path, errno);
        }
        if (n == 0) return bytes;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

void writeWhole(int fd, const std::vector<char>& bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", path, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

// Writes a temporary file beside the target and gives it the target's name
// only if that name is still free, so neither a player's file nor a copy
// made by another run at the same moment is replaced.
void copyIfMissing(const std::string& from, const std::string& to, const std::string& dir) {
    struct stat there {};
    if (::lstat(to.c_str(), &there) == 0) return;
    if (errno != ENOENT) fail("cannot look at", to, errno);

    const std::vector<char> bytes = readWhole(from);
    std::string temp = dir + "/.zephorandum-copy-XXXXXX";
    FileHandle out(::mkostemp(temp.data(), O_CLOEXEC));
    if (out.get() < 0) fail("cannot write in the game directory", dir, errno);
    const auto removeTemp = [&temp] { ::unlink(temp.c_str()); };
    try {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(out.get(), 0666 & ~mask) != 0) fail("cannot write", temp, errno);
        writeWhole(out.get(), bytes, temp);
        if (::fsync(out.get()) != 0) fail("cannot write", temp, errno);
        if (::link(temp.c_str(), to.c_str()) != 0 && errno != EEXIST) {
#ifdef RENAME_NOREPLACE
            // A file system without hard links: a rename that never replaces.
            if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0 && errno != EEXIST) {
                fail("cannot create", to, errno);
            }
#else
            // A system without that rename (the browser's): renamed in if
            // still missing; a run seeding at the same moment could only put
            // the same bytes there.
            if (::lstat(to.c_str(), &there) != 0 && ::rename(temp.c_str(), to.c_str()) != 0) {
                fail("cannot create", to, errno);
            }
#endif
        }
    } catch (...) {
        removeTemp();
        throw;
    }
    removeTemp();
}

}  // namespace

std::string suppliedDataDirectory(std::string_view executable, std::string_view relative) {
    const std::size_t slash = executable.rfind('/');
    if (slash == std::string_view::npos || relative.empty()) return {};
    std::string dir = relative.starts_with('/') ? std::string(relative)
                                                : std::string(executable.substr(0, slash + 1)) + std::string(relative);
    return isDirectory(dir) ? dir : std::string();
}

std::string locateExecutable(std::string_view argv0, const char* path) {
    if (argv0.empty()) return {};
    if (argv0.find('/') != std::string_view::npos) return std::string(argv0);
    std::string_view dirs = path != nullptr ? path : "";
    while (!dirs.empty()) {
        const std::size_t colon = dirs.find(':');
        const std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        // An empty entry is the current directory.
        const std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + std::string(argv0);
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::string defaultGameDirectory(const char* xdgDataHome, const char* home) {
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') return std::string(xdgDataHome) + "/zephorandum";
    if (home == nullptr || home[0] == '\0') return {};
    std::string base(home);
    if (base.size() > 1 && base.back() == '/') base.pop_back();
    if (base == "/") base.clear();
    return base + "/.local/share/zephorandum";
}

GameDirectoryChoice chooseGameDirectory(std::string_view dirOption, const char* zephorandumDir, bool installed,
                                        const char* xdgDataHome, const char* home) {
    if (!dirOption.empty()) return {std::string(dirOption), false};
    if (zephorandumDir != nullptr && zephorandumDir[0] != '\0') return {zephorandumDir, false};
    if (!installed) return {};
    std::string dir = defaultGameDirectory(xdgDataHome, home);
    if (dir.empty()) {
        throw std::runtime_error("no home directory to keep the game in; set ZEPHORANDUM_DIR or use --dir");
    }
    return {dir, true};
}

void prepareGameDirectory(const GameDirectoryChoice& choice, const std::string& supplied) {
    if (choice.path.empty()) return;
    makeDirectories(choice.path, choice.isDefault ? 0700 : 0777);
    if (supplied.empty()) return;
    for (const char* name : kSuppliedFiles) {
        const std::string from = supplied + "/" + name;
        struct stat info {};
        if (::stat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        copyIfMissing(from, choice.path + "/" + name, choice.path);
    }
}

}  // namespace zeph
