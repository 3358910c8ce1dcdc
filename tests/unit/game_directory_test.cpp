/*
 * Checks how the game directory is chosen, how the supplied data and the binary are found, and how
 * the directory is then created and filled. The choosing functions take the environment's values
 * as arguments, so tables of cases can drive them without touching the real environment. A choice
 * carries a path and an isDefault flag, and prepareGameDirectory turns it into a directory whose
 * permissions depend on that flag. The other tests work on real files below a TempDir, and those
 * that use relative names such as "made" need it to be the current directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "TempDir.h"
#include "shell/GameDirectory.h"

namespace zeph {
namespace {

using testing::fileExists;
using testing::readFileBytes;
using testing::TempDir;
using testing::writeFileBytes;

TEST(GameDirectory, DefaultFollowsTheXdgRules) {
    struct Case {
        const char* xdgDataHome;
        const char* home;
        std::string expected;
    };
    // An absolute data home wins even without a home. Otherwise the path is built below the home,
    // with no doubled slash when the home ends in one, as "/home/ann/" and "/" do. With neither,
    // the result is empty.
    const std::vector<Case> cases{
        {"/data", "/home/ann", "/data/zephorandum"},
        {nullptr, "/home/ann", "/home/ann/.local/share/zephorandum"},
        {"", "/home/ann", "/home/ann/.local/share/zephorandum"},
        // A relative path is not valid there and is ignored.
        {"data", "/home/ann", "/home/ann/.local/share/zephorandum"},
        {"./data", "/home/ann/", "/home/ann/.local/share/zephorandum"},
        {nullptr, "/", "/.local/share/zephorandum"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {"/data", nullptr, "/data/zephorandum"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaultGameDirectory(c.xdgDataHome, c.home), c.expected)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(GameDirectory, OptionThenVariableThenTheDefaultOfAnInstalledProgram) {
    // A null variable means unset. The cases expect an empty one to count the same.
    struct Case {
        std::string option;
        const char* variable;
        bool installed;
        std::string path;
        bool isDefault;
    };
    // Being installed matters only when both the option and the variable are empty, and only then
    // can isDefault be true.
    const std::vector<Case> cases{
        {"/srv/z", "/var/z", true, "/srv/z", false},
        {"rel", nullptr, false, "rel", false},
        {"", "/var/z", true, "/var/z", false},
        {"", "/var/z", false, "/var/z", false},
        {"", "", true, "/x/zephorandum", true},
        {"", nullptr, true, "/x/zephorandum", true},
        // Not installed: the current directory, as the game has always worked.
        {"", nullptr, false, "", false},
        {"", "", false, "", false},
    };
    for (const Case& c : cases) {
        // The data home "/x" is what turns the default into "/x/zephorandum".
        const GameDirectoryChoice choice = chooseGameDirectory(c.option, c.variable, c.installed, "/x", "/home/ann");
        EXPECT_EQ(choice.path, c.path) << c.option << " " << (c.variable ? c.variable : "(unset)") << c.installed;
        EXPECT_EQ(choice.isDefault, c.isDefault) << c.path;
    }
    // An installed program with no data home and no home has no default to use, and this must
    // throw instead of quietly using the current directory.
    EXPECT_THROW(chooseGameDirectory("", nullptr, true, nullptr, nullptr), std::runtime_error);
    // The missing homes do no harm as long as the variable already decides.
    EXPECT_EQ(chooseGameDirectory("", "/var/z", true, nullptr, nullptr).path, "/var/z");
}

TEST(GameDirectory, SuppliedDataIsFoundBesideTheBinaryOnlyWhenItIsThere) {
    TempDir temp;
    const std::string root = temp.path().string();
    // The bin directory has to exist, because the system can only resolve "bin/.." through a real
    // directory. The binary itself is not created.
    std::filesystem::create_directories(root + "/usr/bin");
    EXPECT_EQ(suppliedDataDirectory(root + "/usr/bin/zephorandum", "../share/zephorandum"), "");
    std::filesystem::create_directories(root + "/usr/share/zephorandum");
    // The path comes back as joined, with the ".." still in it.
    EXPECT_EQ(suppliedDataDirectory(root + "/usr/bin/zephorandum", "../share/zephorandum"),
              root + "/usr/bin/../share/zephorandum");
    // An absolute data path stands by itself, so the binary's directory need not exist.
    EXPECT_EQ(suppliedDataDirectory("/nowhere/bin/zephorandum", root + "/usr/share/zephorandum"),
              root + "/usr/share/zephorandum");
    EXPECT_EQ(suppliedDataDirectory(root + "/usr/bin/zephorandum", ""), "");
    EXPECT_EQ(suppliedDataDirectory("", "../share/zephorandum"), "");
}

TEST(GameDirectory, WithoutProcTheBinaryIsFoundFromItsNameAndPath) {
    TempDir temp;
    const std::string root = temp.path().string();
    std::filesystem::create_directories(root + "/a");
    std::filesystem::create_directories(root + "/b");
    writeFileBytes(root + "/a/zephorandum", "not executable");
    writeFileBytes(root + "/b/zephorandum", "#!/bin/sh\n");
    ::chmod((root + "/b/zephorandum").c_str(), 0755);
    // A directory normally carries execute bits too, so testing those alone would wrongly accept
    // this one.
    std::filesystem::create_directories(root + "/c/zephorandum");
    // The one usable file is in the last entry, so the search must pass a missing directory, a
    // file without execute permission and a directory of the same name.
    const std::string path = root + "/missing:" + root + "/a:" + root + "/c:" + root + "/b";
    EXPECT_EQ(locateExecutable("zephorandum", path.c_str()), root + "/b/zephorandum");
    // A name with a slash is returned unchanged and is not searched for, even though no such file
    // exists here.
    EXPECT_EQ(locateExecutable("./bin/zephorandum", path.c_str()), "./bin/zephorandum");
    EXPECT_EQ(locateExecutable("/usr/bin/zephorandum", nullptr), "/usr/bin/zephorandum");
    EXPECT_EQ(locateExecutable("zephorandum", (root + "/missing").c_str()), "");
    EXPECT_EQ(locateExecutable("zephorandum", nullptr), "");
    EXPECT_EQ(locateExecutable("", path.c_str()), "");
    // An empty entry is the current directory.
    std::filesystem::current_path(root + "/b");
    // The current directory is now b, so the empty entry after the first colon finds the file
    // there.
    EXPECT_EQ(locateExecutable("zephorandum", "/nowhere::"), "./zephorandum");
}

// A supplied directory with every file, each holding its own name.
std::string makeSupplied(const std::string& root) {
    const std::string supplied = root + "/supplied";
    std::filesystem::create_directory(supplied);
    for (const char* name : kSuppliedFiles) writeFileBytes(supplied + "/" + name, std::string("supplied ") + name);
    return supplied;
}

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. If stat
// fails, the failure is recorded and 0 is returned.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Directory iteration has no fixed order, so the names are sorted before they are compared with a
// list. Leftover files show up here as well.
std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(GameDirectory, SeedingCreatesTheDirectoryAndCopiesOnlyWhatIsMissing) {
    TempDir temp;
    const std::string root = temp.path().string();
    const std::string supplied = makeSupplied(root);
    // The umask belongs to the whole process. It is fixed here so that the expected modes are
    // certain, and the old one is put back at the end.
    const mode_t mask = ::umask(022);

    // The default directory and its missing parents are private.
    const GameDirectoryChoice fresh{root + "/home/.local/share/zephorandum", true};
    prepareGameDirectory(fresh, supplied);
    // The umask of 022 alone would give 0755, so 0700 shows that the default directory asks for
    // privacy itself.
    EXPECT_EQ(modeOf(root + "/home/.local"), 0700u);
    EXPECT_EQ(modeOf(fresh.path), 0700u);
    EXPECT_EQ(namesIn(fresh.path), (std::vector<std::string>{"FILE3", "FILE4", "FILE5", "FILE6", "TOPTEN"}));
    for (const char* name : kSuppliedFiles) {
        EXPECT_EQ(readFileBytes(fresh.path + "/" + name), std::string("supplied ") + name);
        // The files follow the umask even in the private directory: 0666 without 022 is 0644.
        EXPECT_EQ(modeOf(fresh.path + "/" + name), 0644u) << name;
    }

    // A player's own files, a removed one and a dangling link: only the
    // removed one comes back.
    const GameDirectoryChoice own{root + "/own", false};
    std::filesystem::create_directory(own.path);
    writeFileBytes(own.path + "/FILE3", "mine");
    writeFileBytes(own.path + "/TOPTEN", "");
    // The link's target does not exist, so a check that follows links would take FILE5 for
    // missing.
    ASSERT_EQ(::symlink("elsewhere", (own.path + "/FILE5").c_str()), 0);
    prepareGameDirectory(own, supplied);
    EXPECT_EQ(readFileBytes(own.path + "/FILE3"), "mine");
    // An empty file counts as present and is not filled.
    EXPECT_EQ(readFileBytes(own.path + "/TOPTEN"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(own.path + "/FILE5"));
    // Copying through the link would have created this file.
    EXPECT_FALSE(fileExists(own.path + "/elsewhere"));
    EXPECT_EQ(readFileBytes(own.path + "/FILE4"), "supplied FILE4");
    EXPECT_EQ(readFileBytes(own.path + "/FILE6"), "supplied FILE6");
    // No temporary file is left behind.
    EXPECT_EQ(namesIn(own.path), (std::vector<std::string>{"FILE3", "FILE4", "FILE5", "FILE6", "TOPTEN"}));

    // A named directory is created with the umask's mode, for sharing.
    ::umask(002);
    const GameDirectoryChoice shared{root + "/shared/table", false};
    prepareGameDirectory(shared, supplied);
    // With isDefault false the umask of 002 decides: 0777 becomes 0775 for the directory, and 0666
    // becomes 0664 for its files.
    EXPECT_EQ(modeOf(shared.path), 0775u);
    EXPECT_EQ(modeOf(shared.path + "/FILE4"), 0664u);
    ::umask(mask);
}

TEST(GameDirectory, WithoutSuppliedDataOnlyTheDirectoryIsMade) {
    TempDir temp;
    const GameDirectoryChoice choice{"made", false};
    prepareGameDirectory(choice, "");
    EXPECT_TRUE(std::filesystem::is_directory("made"));
    EXPECT_TRUE(namesIn("made").empty());
    // The current directory: nothing to do at all.
    prepareGameDirectory(GameDirectoryChoice{}, makeSupplied(temp.path().string()));
    // The supplied files were there to copy, yet none reached the current directory, because an
    // empty path makes the call do nothing.
    EXPECT_EQ(namesIn("."), (std::vector<std::string>{"made", "supplied"}));
}

TEST(GameDirectory, ProblemsAreReportedWithTheirPath) {
    TempDir temp;
    const std::string supplied = makeSupplied(temp.path().string());
    // A regular file where a parent directory is needed makes creating "plain/sub" impossible.
    writeFileBytes("plain", "x");
    try {
        prepareGameDirectory(GameDirectoryChoice{"plain/sub", false}, supplied);
        ADD_FAILURE() << "a file in the way was not reported";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("'plain/sub'"), std::string::npos) << e.what();
    }
    // Root is not held back by permission bits, so the locked directory would not make the call
    // fail.
    if (::geteuid() != 0) {
        std::filesystem::create_directory("locked");
        ::chmod("locked", 0500);
        EXPECT_THROW(prepareGameDirectory(GameDirectoryChoice{"locked", false}, supplied), std::runtime_error);
        ::chmod("locked", 0700);
    }
}

// Two runs seeding one directory at the same moment: each file appears once,
// whole, and neither run fails.
TEST(GameDirectory, TwoRunsSeedingAtOnceBothSucceed) {
    TempDir temp;
    const std::string supplied = makeSupplied(temp.path().string());
    // Each round uses a new directory, so the two runs compete over creating it as well as over
    // its files. Repeating gives them more chances to overlap.
    for (int round = 0; round < 20; ++round) {
        const std::string dir = "race" + std::to_string(round);
        std::vector<pid_t> children;
        for (int i = 0; i < 2; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            // The child leaves through _exit with a status for the parent. Returning would run the
            // destructor of its copy of temp and carry on with the remaining tests.
            if (pid == 0) {
                try {
                    prepareGameDirectory(GameDirectoryChoice{dir, false}, supplied);
                } catch (...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            children.push_back(pid);
        }
        // Both children must have ended before the directory is examined.
        for (pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir;
        }
        EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"FILE3", "FILE4", "FILE5", "FILE6", "TOPTEN"})) << dir;
        EXPECT_EQ(readFileBytes(dir + "/FILE6"), "supplied FILE6");
    }
}

}  // namespace
}  // namespace zeph
