// The game directory: where a run plays, and the supplied word files and
// score table copied into it once. The game itself works on the files of
// its current directory; the entry changes into the game directory first.
#pragma once

#include <string>
#include <string_view>

#include "host/FileIo.h"

namespace zeph {

// The files a game directory is filled with: the build's list of them
// (ZEPH_SUPPLIED_FILES in the top CMakeLists.txt).
inline constexpr const char* kSuppliedFiles[] = {ZEPH_SUPPLIED_FILES};

// The directory of the supplied files of an installed program: `relative`
// (the data directory seen from the directory of the binary) taken from the
// directory of `executable`. Empty when there is no such directory, as for
// a program run from its build tree.
std::string suppliedDataDirectory(std::string_view executable, std::string_view relative);

// The program's own file when /proc cannot tell it (a chroot without /proc):
// `argv0` when it holds a slash, else the first executable of that name in
// the directories of `path` ($PATH). Empty when none is found.
std::string locateExecutable(std::string_view argv0, const char* path);

// $XDG_DATA_HOME/zephorandum, or ~/.local/share/zephorandum when
// XDG_DATA_HOME is unset, empty or not an absolute path. Empty when there
// is no home directory either. Null pointers stand for unset variables.
std::string defaultGameDirectory(const char* xdgDataHome, const char* home);

struct GameDirectoryChoice {
    // Empty: play in the current directory.
    std::string path;
    // The default one, made private (mode 0700) when it is created.
    bool isDefault = false;
};

// --dir, else ZEPHORANDUM_DIR (when not empty), else the default when the
// program is installed, else the current directory.
GameDirectoryChoice chooseGameDirectory(std::string_view dirOption, const char* zephorandumDir, bool installed,
                                        const char* xdgDataHome, const char* home);

// Creates the directory (and its parents) when missing and copies in each
// supplied file of `supplied` it does not hold yet. A file already there,
// whatever it holds, a link included, is left alone; a copy appears whole or
// not at all, even with another run seeding the same directory at the same
// moment, and only in the directory opened here, which is returned held
// open, to be entered (none for the current directory). Throws
// std::runtime_error with a message for the player.
FileHandle prepareGameDirectory(const GameDirectoryChoice& choice, const std::string& supplied);

}  // namespace zeph
