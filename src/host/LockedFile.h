// Opening a file of the game directory under an exclusive lock, for a whole
// operation that two terminals in the same directory must not interleave.
#pragma once

#include <sys/stat.h>

namespace zeph {

// Opens `name` with `flags` (O_CLOEXEC is added; `mode` for a created file)
// and takes an exclusive flock on it. The lock only counts if the name still
// leads to the locked file: another process may have replaced the file while
// this one waited (an erase, a rewritten table), and then the new file is
// opened and locked instead. Fills `opened` with the locked file's status
// when given. Failures raise the file error codes; no descriptor is left open.
int openLocked(const char* name, int flags, mode_t mode = 0666, struct stat* opened = nullptr);

}  // namespace zeph
