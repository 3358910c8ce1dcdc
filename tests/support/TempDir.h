// A fresh directory for one test: created with mkdtemp, made the current
// directory for the test's lifetime, then left and removed with its files.
#pragma once

#include <filesystem>
#include <string>

namespace zeph::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// Whole-file helpers for byte fixtures in the current directory.
std::string readFileBytes(const std::string& name);
void writeFileBytes(const std::string& name, const std::string& bytes);
bool fileExists(const std::string& name);

}  // namespace zeph::testing
