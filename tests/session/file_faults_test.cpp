// The word files and the score table when the process is killed at any
// file operation, when the disk fills up under a record, and when a file may
// be replaced but not read. A kill leaves each file whole: as it was, with
// the operation done, or (for a draw) with the count raised before the mark;
// a record the disk cannot take leaves no piece of it behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "ProgramFixture.h"
#include "game/SecretWord.h"
#include "game/TopTen.h"
#include "host/Error.h"
#include "host/FileIo.h"
#include "wordfiles/WordFile.h"
#include "wordfiles/WordFileMenus.h"

namespace zeph::testing {
namespace {

// Runs `operation` in a child process on a program of its own, with `keys`
// scripted, and kills the child (SIGKILL) just before its file operation
// number `k`, counted from 1. False when the operation ended before it
// reached operation k.
bool killedBefore(int k, const std::string& keys, const std::function<void(Program&)>& operation) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int seen = 0;
        watchFileOps([&](FileOp) {
            if (++seen == k) ::kill(::getpid(), SIGKILL);
        });
        int status = 0;
        try {
            ScriptedHost host;
            host.type(keys);
            Program program(host);
            operation(program);
        } catch (...) {
            status = 2;
        }
        ::_exit(status);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return false;
}

struct KillCase {
    const char* name;
    const char* file;
    std::string before;
    std::string keys;
    std::function<void(Program&)> operation;
    // The contents a kill may leave, the last one what the whole operation leaves.
    std::vector<std::string> outcomes;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

std::vector<KillCase> killCases() {
    return {
        {"draw",
         "FILE3",
         records({" 1", "*DOG", "CAT"}),
         "x",
         [](Program& p) { drawSecretWord(p.game, 3); },
         // The count goes up before the mark: a kill between leaves a count
         // one too high, which the draw copes with, never one too low.
         {records({" 1", "*DOG", "CAT"}), records({" 2", "*DOG", "CAT"}), records({" 2", "*DOG", "*CAT"})}},
        {"add",
         "FILE4",
         records({"0", "BEAR"}),
         "4{Enter}LION{Enter}WOLF{Enter}*{Enter}N{Enter}",
         [](Program& p) { addWordsMenu(p.wordFileMenus); },
         {records({"0", "BEAR"}), records({"0", "BEAR", "LION"}), records({"0", "BEAR", "LION", "WOLF"})}},
        {"unmark",
         "FILE5",
         records({" 2", "*APPLE", "BREAD", "*CRANE"}),
         "5{Enter}",
         [](Program& p) { unmarkMenu(p.wordFileMenus); },
         {records({" 2", "*APPLE", "BREAD", "*CRANE"}), records({"0", "APPLE", "BREAD", "CRANE"})}},
        {"erase",
         "FILE6",
         records({" 1", "*ORANGE", "BANANA"}),
         "6{Enter}Y{Enter}",
         [](Program& p) { eraseMenu(p.wordFileMenus); },
         {records({" 1", "*ORANGE", "BANANA"}), records({"0"})}},
        {"table",
         "TOPTEN",
         formatTopTen(emptyTopTen()),
         "",
         [](Program&) { changeTopTen([](TopTenTable& t) {
                            t[0] = {3, "Ann", 4};
                        }); },
         {formatTopTen(emptyTopTen()),
          [] {
              TopTenTable t = emptyTopTen();
              t[0] = {3, "Ann", 4};
              return formatTopTen(t);
          }()}},
    };
}

class KillAtEveryFileOperation : public ProgramTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KillAtEveryFileOperation, LeavesTheFileWhole) {
    const KillCase& c = GetParam();
    int kills = 0;
    for (int k = 1;; ++k) {
        writeFileBytes(c.file, c.before);
        const bool killed = killedBefore(k, c.keys, c.operation);
        const std::string after = readFileBytes(c.file);
        bool expected = false;
        for (const std::string& outcome : c.outcomes) expected = expected || after == outcome;
        EXPECT_TRUE(expected) << "killed before file operation " << k << ": " << after.size() << " bytes\n" << after;
        if (!killed) {
            EXPECT_EQ(after, c.outcomes.back()) << "the whole operation";
            break;
        }
        ++kills;
        ASSERT_LT(k, 200) << "the operation never ends";
    }
    // Every point between the operation's file steps was tried.
    EXPECT_GE(kills, 4);
    std::cout << c.name << ": killed before each of its " << kills << " file operations\n";
}

INSTANTIATE_TEST_SUITE_P(Operations, KillAtEveryFileOperation, ::testing::ValuesIn(killCases()),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

// The disk takes only `room` more bytes: a real full disk as the kernel
// gives it to a process over its file size limit, with a short write first.
TEST_F(ProgramTest, ARecordTheDiskCannotTakeLeavesNoPieceOfItBehind) {
    const std::string before = records({"0", "ANT"});
    for (int room = 0; room < 7; ++room) {
        writeFileBytes("FILE3", before);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{before.size() + static_cast<rlim_t>(room), RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ScriptedHost childHost;
            childHost.type("3{Enter}DOG{Enter}");
            Program child(childHost);
            const ErrorCode code = errorCodeOf([&] { addWordsMenu(child.wordFileMenus); });
            ::_exit(code == ErrorCode::DiskFull ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "room " << room << ": status " << status;
        EXPECT_EQ(readFileBytes("FILE3"), before) << "room " << room;
    }
}

TEST_F(ProgramTest, AFileThatMayBeReplacedButNotReadIsErased) {
    writeFileBytes("FILE3", records({" 1", "*DOG", "CAT"}));
    ASSERT_EQ(::chmod("FILE3", 0), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // As root every file is readable: the erase runs as nobody, in a
        // directory it may write.
        if (::geteuid() == 0) {
            if (::chmod(dir.path().c_str(), 0777) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        }
        if (::access("FILE3", R_OK) == 0) ::_exit(4);
        ScriptedHost childHost;
        childHost.type("3{Enter}Y{Enter}");
        Program child(childHost);
        const ErrorCode code = errorCodeOf([&] { eraseMenu(child.wordFileMenus); });
        ::_exit(code == ErrorCode::None ? 0 : 10 + errorNumber(code) % 100);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(::chmod("FILE3", 0600), 0);
    EXPECT_EQ(readFileBytes("FILE3"), records({"0"}));
}

}  // namespace
}  // namespace zeph::testing
