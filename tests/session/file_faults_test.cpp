// The word files and the score table when the process is killed at any
// file operation, when the disk fills up under a record, when a file may
// be replaced but not read, when another member of a shared directory swaps
// a name for a link while the game works on it, and when a word file is
// too large or holds no word record. A kill leaves each file whole: as it
// was, with the operation done, or (for a draw) with the count raised before
// the mark; a record the disk cannot take leaves no piece of it behind; a
// swapped name never makes the game write outside the file it locked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "ErrorCode.h"
#include "ProgramFixture.h"
#include "game/SecretWord.h"
#include "game/TopTen.h"
#include "host/Error.h"
#include "host/FileIo.h"
#include "host/PrinterFile.h"
#include "shell/GameDirectory.h"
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

// Seeding a game directory: each supplied file appears whole or not at all;
// a kill may leave only a temporary copy beside them.
TEST_F(ProgramTest, AKilledSeedingLeavesEachFileWholeOrMissing) {
    std::filesystem::create_directory("supplied");
    const std::string words = records({"0", "DOG", "CAT"});
    const std::string table = formatTopTen(emptyTopTen());
    writeFileBytes("supplied/FILE3", words);
    writeFileBytes("supplied/TOPTEN", table);
    int kills = 0;
    for (int k = 1;; ++k) {
        std::filesystem::remove_all("game");
        const bool killed = killedBefore(k, "", [](Program&) { prepareGameDirectory({"game", false}, "supplied"); });
        int whole = 0;
        std::filesystem::create_directory("game");  // killed before it was made
        for (const auto& entry : std::filesystem::directory_iterator("game")) {
            const std::string name = entry.path().filename().string();
            const std::string bytes = readFileBytes(entry.path().string());
            if (name == "FILE3" || name == "TOPTEN") {
                EXPECT_EQ(bytes, name == "FILE3" ? words : table) << "killed before file operation " << k;
                ++whole;
            } else {
                EXPECT_TRUE(killed && name.starts_with(".zephorandum-copy-")) << name << " after operation " << k;
            }
        }
        if (!killed) {
            EXPECT_EQ(whole, 2) << "the whole seeding";
            break;
        }
        ++kills;
        ASSERT_LT(k, 200) << "the seeding never ends";
    }
    EXPECT_GE(kills, 10);
}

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

// --- A name swapped while the game works on it ----------------------------

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

// Puts a link to `target` at `name` in one step (none for an empty target);
// with `foreign`, the link belongs to another user.
void place(const fs::path& name, const fs::path& target, bool foreign) {
    const fs::path temp = name.string() + ".swap";
    if (target.empty()) {
        ::unlink(name.c_str());
        return;
    }
    ::unlink(temp.c_str());
    if (::symlink(target.c_str(), temp.c_str()) != 0) return;
    if (foreign) (void)::lchown(temp.c_str(), kOtherUser, kOtherUser);
    ::rename(temp.c_str(), name.c_str());
}

// Another member of the group, swapping `name` again and again between what
// the player keeps there (a link of the player's, or nothing) and a link of
// their own to a file of the player's elsewhere. Stopped, it leaves the
// player's state in place.
class NameSwapper {
public:
    NameSwapper(fs::path name, fs::path kept, fs::path planted)
        : name_(std::move(name)), kept_(std::move(kept)), planted_(std::move(planted)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                place(name_, planted_, true);
                std::this_thread::yield();
                place(name_, kept_, false);
                std::this_thread::yield();
            }
        });
    }
    ~NameSwapper() {
        stop_ = true;
        thread_.join();
        place(name_, kept_, false);
    }
    NameSwapper(const NameSwapper&) = delete;
    NameSwapper& operator=(const NameSwapper&) = delete;

private:
    fs::path name_, kept_, planted_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::map<std::string, std::string> contentsOf(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        files[entry.path().filename().string()] =
            entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string() : readFileBytes(entry.path().string());
    }
    return files;
}

struct SwapCase {
    const char* name;
    const char* file;
    std::string shared;  // what the player's own link leads to; none for seeding
    // One rewrite; false when the game refused the name as it found it.
    std::function<bool(const fs::path& game)> rewrite;
};
void PrintTo(const SwapCase& c, std::ostream* os) { *os << c.name; }

bool refusedOrDone(const std::function<void()>& step) { return errorCodeOf(step) == ErrorCode::None; }

bool onProgram(const std::string& keys, const std::function<void(Program&)>& operation) {
    ScriptedHost host;
    host.type(keys);
    Program program(host);
    return refusedOrDone([&] { operation(program); });
}

std::vector<SwapCase> swapCases() {
    TopTenTable table = emptyTopTen();
    return {
        {"table", "TOPTEN", formatTopTen(table),
         [](const fs::path&) {
             return refusedOrDone([] { changeTopTen([](TopTenTable& t) { insertResult(t, 3, "Ann", 5); }); });
         }},
        {"unmark", "FILE5", records({" 1", "*APPLE", "BREAD"}),
         [](const fs::path&) { return onProgram("5{Enter}", [](Program& p) { unmarkMenu(p.wordFileMenus); }); }},
        {"erase", "FILE6", records({" 1", "*ORANGE"}),
         [](const fs::path&) { return onProgram("6{Enter}Y{Enter}", [](Program& p) { eraseMenu(p.wordFileMenus); }); }},
        {"printer file", "LPT1", "",
         [](const fs::path&) {
             return refusedOrDone([] {
                 PrinterFile printer;
                 printer.write("Ann\r\n");
             });
         }},
        {"seeding", "FILE3", "",
         [](const fs::path& game) {
             const bool done = refusedOrDone([&] { prepareGameDirectory({game.string(), false}, "../supplied"); });
             // Seeded: the next round seeds again.
             if (fs::is_regular_file(fs::symlink_status(game / "FILE3"))) ::unlink((game / "FILE3").c_str());
             return done;
         }},
    };
}

class ANameSwappedForALink : public ProgramTest, public ::testing::WithParamInterface<SwapCase> {};

// The game directory holds the player's own link to a shared file (the
// table of a class, say), or nothing yet; another member of the group keeps
// swapping it for a link of theirs to a file of the player's.
TEST_P(ANameSwappedForALink, NeverMakesTheGameWriteOutsideTheFileItLocked) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
    const SwapCase& c = GetParam();
    for (const char* sub : {"game", "shared", "victim", "supplied"}) fs::create_directory(sub);
    writeFileBytes("victim/" + std::string(c.file), "the player's thesis\n");
    writeFileBytes("supplied/FILE3", records({"0", "DOG"}));
    const fs::path game = fs::absolute("game");
    const fs::path victim = fs::absolute("victim");
    fs::path kept;
    if (c.name != std::string("seeding")) {
        writeFileBytes("shared/" + std::string(c.file), c.shared);
        kept = fs::absolute("shared") / c.file;
    }
    const auto victimBefore = contentsOf(victim);
    fs::current_path(game);
    place(c.file, kept, false);

    int rewrites = 0;
    int attempts = 0;
    {
        NameSwapper swapper(game / c.file, kept, victim / c.file);
        // On a loaded machine the swapper wins most attempts; the bound only
        // ends a run whose every attempt is refused.
        for (; rewrites < 60 && attempts < 200000; ++attempts) {
            if (c.rewrite(game)) ++rewrites;
        }
    }
    EXPECT_GE(rewrites, 50) << "in " << attempts << " attempts";
    EXPECT_EQ(contentsOf(victim), victimBefore);
    if (!kept.empty()) {
        // The player's link survives; only the shared file's directory was
        // written, and nothing is left there beside it.
        EXPECT_EQ(fs::read_symlink(c.file), kept);
        EXPECT_EQ(contentsOf(kept.parent_path()).size(), 1u);
    }
    // Nothing of the game's was left behind in the game directory.
    for (const auto& entry : fs::directory_iterator(game)) {
        EXPECT_EQ(entry.path().filename(), c.file) << "left behind";
    }
    std::cout << c.name << ": " << rewrites << " rewrites in " << attempts << " attempts\n";
}

INSTANTIATE_TEST_SUITE_P(Rewrites, ANameSwappedForALink, ::testing::ValuesIn(swapCases()),
                         [](const ::testing::TestParamInfo<SwapCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (ch == ' ') ch = '_';
                             }
                             return name;
                         });

// --- Word files that are not quite word files ---------------------------------

std::string firstBytes(const char* name, std::size_t count) {
    std::string bytes(count, '\0');
    const FileHandle in(::open(name, O_RDONLY | O_CLOEXEC));
    bytes.resize(static_cast<std::size_t>(std::max<ssize_t>(::read(in.get(), bytes.data(), count), 0)));
    return bytes;
}

// A word file can hold 32,767 records at most; anything larger is not one,
// and is refused before it is read (a sparse file of 2 GiB is neither read
// into memory nor filled on the disk). Erasing still mends it.
TEST_F(ProgramTest, AWordFileLargerThanAnyIsRefusedUnreadAndErasing) {
    struct Case {
        const char* activity;
        std::string keys;
        std::function<void(Program&)> operation;
    };
    const std::vector<Case> cases{
        {"draw", "x", [](Program& p) { drawSecretWord(p.game, 3); }},
        {"add", "3{Enter}DOG{Enter}*{Enter}N{Enter}", [](Program& p) { addWordsMenu(p.wordFileMenus); }},
        {"unmark", "3{Enter}", [](Program& p) { unmarkMenu(p.wordFileMenus); }},
    };
    constexpr off_t kHuge = off_t{2} << 30;
    for (const off_t size : {kHuge, static_cast<off_t>(kMaxWordFileBytes) + 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.activity) + " of " + std::to_string(size) + " bytes");
            writeFileBytes("FILE3", records({"0", "*DOG"}));
            ASSERT_EQ(::truncate("FILE3", size), 0);
            ScriptedHost childHost;
            childHost.type(c.keys);
            Program child(childHost);
            std::string reason;
            try {
                c.operation(child);
            } catch (const NumberedError& e) {
                EXPECT_EQ(e.code, ErrorCode::PathFileAccessError);
                EXPECT_EQ(e.file, "FILE3");
                reason = e.reason;
            }
            EXPECT_EQ(reason, "larger than a word file can be");
            struct stat st {};
            ASSERT_EQ(::stat("FILE3", &st), 0);
            EXPECT_EQ(st.st_size, size);
            EXPECT_LT(st.st_blocks, 64) << "the hole was filled";
            EXPECT_EQ(firstBytes("FILE3", 14), records({"0", "*DOG"}));
        }
    }
    host.type("3{Enter}Y{Enter}");
    eraseMenu(program.wordFileMenus);
    EXPECT_EQ(readFileBytes("FILE3"), records({"0"}));
    // The largest word file is one.
    writeFileBytes("FILE3", records({"0", "*DOG"}));
    ASSERT_EQ(::truncate("FILE3", static_cast<off_t>(kMaxWordFileBytes)), 0);
    host.type("3{Enter}");
    unmarkMenu(program.wordFileMenus);
    EXPECT_EQ(firstBytes("FILE3", 14), records({"0", "DOG"}));
}

// The words are records 2 to n; a count record with a negative count does
// not make the count record, or a record past the end, a word.
TEST_F(ProgramTest, ADrawHandsOutOnlyWordRecordsWhateverTheCountSays) {
    for (const std::string& file : {std::string("-9"), std::string("-9     "), std::string("-9     DO"),
                                    std::string("-32768 "), std::string("")}) {
        SCOPED_TRACE("file '" + file + "'");
        writeFileBytes("FILE4", file);
        host.type("x");
        EXPECT_EQ(drawSecretWord(program.game, 4), "");
        EXPECT_EQ(shownRow(10), at(10, "You have used all of the available words of length 4."));
        EXPECT_EQ(readFileBytes("FILE4"), file);
    }
    // A trailing piece of 4 to 6 bytes is a record, and so a word.
    writeFileBytes("FILE4", "-9     BEAR");
    EXPECT_EQ(drawSecretWord(program.game, 4), std::string("BEAR\0\0\0", 7));
    EXPECT_EQ(readFileBytes("FILE4"), std::string("-8     *BEAR\0\0", 14));
}

}  // namespace
}  // namespace zeph::testing
