// What the fuzz targets that work on real files share: one scratch directory
// for the whole run (removed at exit), whole-file reads and writes, and a
// check that stops the run. A fuzz target has no test framework: a failed
// check aborts, which libFuzzer and the replay driver both report.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zeph::fuzz {

inline void check(bool condition) {
    if (!condition) std::abort();
}

// The run's scratch directory, made at the first call. Its contents are the
// caller's; removeScratch empties it, and it goes at exit.
inline std::filesystem::path& scratchPath() {
    static std::filesystem::path path;
    return path;
}

inline void removeScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(scratchPath(), ignored);
}

inline const std::filesystem::path& scratch() {
    std::filesystem::path& path = scratchPath();
    if (path.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "zeph-fuzz-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        path = pattern;
        std::atexit(removeScratch);
    }
    return path;
}

// The file's bytes; empty when it cannot be read.
inline std::string readBytes(const std::filesystem::path& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::filesystem::path& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zeph::fuzz
