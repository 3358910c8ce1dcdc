/*
 * Gives a test an empty directory as its current one, and byte-exact access to files there by
 * relative name. The current directory belongs to the whole process, so objects alive together
 * must end in reverse order of creation.
 */
#include "TempDir.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace zeph::testing {

TempDir::TempDir() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zeph-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
    std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
    // The error_code overloads report failure without throwing, as a destructor must not throw.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string readFileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // A missing file throws, so it cannot pass for an empty one.
    if (!in) throw std::runtime_error("cannot read " + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + name);
}

bool fileExists(const std::string& name) { return std::filesystem::exists(name); }

}  // namespace zeph::testing
