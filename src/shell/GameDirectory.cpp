#include "shell/GameDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "host/FileIo.h"

namespace zeph {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int err) {
    throw std::runtime_error(what + " '" + path + "': " + std::strerror(err));
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return fileStatAt(AT_FDCWD, path.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p: every missing component is created with `mode` (less the umask).
void makeDirectories(const std::string& path, mode_t mode) {
    if (isDirectory(path)) return;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty() || isDirectory(part)) continue;
        if (fileMakeDirectory(part.c_str(), mode) != 0 && !(errno == EEXIST && isDirectory(part))) {
            fail("cannot create the game directory", path, errno == EEXIST ? ENOTDIR : errno);
        }
    }
}

// Runs `step`; a file error it raises becomes the player's message about
// `what` and `path`.
template <class Step>
decltype(auto) explained(const std::string& what, const std::string& path, Step&& step) {
    try {
        return step();
    } catch (const NumberedError& error) {
        throw std::runtime_error(what + " '" + path + "': " + error.reason);
    }
}

std::string readWhole(const std::string& path) {
    return explained("cannot read the supplied file", path, [&] {
        FileHandle in(fileOpen(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (in.get() < 0) raiseFileError(errno);
        return readAll(in.get(), SIZE_MAX);
    });
}

// A fresh temporary file in `dir`, never through a link; its name in `temp`.
FileHandle createTemporary(int dir, std::string& temp) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = ".zephorandum-copy-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
               std::to_string(std::random_device{}() % 1000000);
        FileHandle out(fileOpenAt(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (out.get() >= 0 || errno != EEXIST) return out;
    }
    errno = EEXIST;
    return FileHandle();
}

// Writes a temporary file in the game directory `dir` and gives it the name
// `to` there only if that name is still free, so neither a player's file
// nor a copy made by another run at the same moment is replaced, and no
// link planted at the name is followed.
void copyIfMissing(const std::string& from, int dir, const char* to, const std::string& dirPath) {
    struct stat there {};
    if (fileStatAt(dir, to, &there, AT_SYMLINK_NOFOLLOW) == 0) return;
    if (errno != ENOENT) fail("cannot look at", dirPath + "/" + to, errno);

    const std::string bytes = readWhole(from);
    std::string temp;
    FileHandle out = createTemporary(dir, temp);
    if (out.get() < 0) fail("cannot write in the game directory", dirPath, errno);
    try {
        explained("cannot write", dirPath + "/" + temp, [&] {
            struct stat made {};
            if (fileStat(out.get(), &made) != 0) raiseFileError(errno);
            const mode_t shared = modeForNewFile(dir, made.st_mode & 07777);
            if (shared != (made.st_mode & 07777) && fileChmod(out.get(), shared) != 0) raiseFileError(errno);
            writeAll(out.get(), bytes);
            if (fileSync(out.get()) != 0) raiseFileError(errno);
            out.close();
        });
        if (fileLinkAt(dir, temp.c_str(), dir, to) != 0 && errno != EEXIST) {
            // A file system without hard links: a rename that never
            // replaces; where the system has none either (the browser's),
            // renamed in if still missing, since a run seeding at the same
            // moment could only put the same bytes there.
            if (fileRenameNoReplace(dir, temp.c_str(), dir, to) != 0 && errno != EEXIST) {
                if (errno != EINVAL) fail("cannot create", dirPath + "/" + to, errno);
                if (fileStatAt(dir, to, &there, AT_SYMLINK_NOFOLLOW) != 0 &&
                    fileRenameAt(dir, temp.c_str(), dir, to) != 0) {
                    fail("cannot create", dirPath + "/" + to, errno);
                }
            }
        }
    } catch (...) {
        fileUnlinkAt(dir, temp.c_str());
        throw;
    }
    fileUnlinkAt(dir, temp.c_str());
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

FileHandle prepareGameDirectory(const GameDirectoryChoice& choice, const std::string& supplied) {
    if (choice.path.empty()) return FileHandle();
    makeDirectories(choice.path, choice.isDefault ? 0700 : 0777);
    FileHandle dir(fileOpen(choice.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) fail("cannot open the game directory", choice.path, errno);
    if (supplied.empty()) return dir;
    for (const char* name : kSuppliedFiles) {
        const std::string from = supplied + "/" + name;
        struct stat info {};
        if (fileStatAt(AT_FDCWD, from.c_str(), &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
        copyIfMissing(from, dir.get(), name, choice.path);
    }
    return dir;
}

}  // namespace zeph
