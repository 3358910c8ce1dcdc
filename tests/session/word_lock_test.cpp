// Two programs in one directory: each operation on a word file holds it
// locked, so two processes drawing at once never hand out the same word and
// never lose a count; one that waits for the other says so and keeps the
// keyboard live.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "ProgramFixture.h"
#include "console/Console.h"
#include "console/FileWaitLine.h"
#include "game/SecretWord.h"
#include "game/TopTen.h"
#include "wordfiles/WordFile.h"
#include "wordfiles/WordFileMenus.h"

namespace zeph::testing {
namespace {

constexpr int kWords = 300;

std::string wordNumbered(int i) {
    std::string w = "AAA";
    w[0] = static_cast<char>('A' + i / 676);
    w[1] = static_cast<char>('A' + i / 26 % 26);
    w[2] = static_cast<char>('A' + i % 26);
    return w;
}

// In a child process: draws until no word is left and writes every word to
// `out`, one per line. Never returns.
[[noreturn]] void drawUntilUsedUp(int out, double timeOfDay) {
    int status = 0;
    try {
        ScriptedHost host;
        host.timeOfDayAtStart = timeOfDay;
        host.type("x");  // the key for the used-up message
        Program program(host);
        for (;;) {
            std::string word = drawSecretWord(program.game, 3);
            if (word.empty()) break;
            word.resize(3);
            word += '\n';
            if (::write(out, word.data(), word.size()) != static_cast<ssize_t>(word.size())) status = 3;
            host.advance(10'000);
            // A lock goes to whoever asks first, not to the one waiting
            // longest: a short rest lets the other process in.
            ::usleep(100);
        }
    } catch (...) {
        status = 2;
    }
    ::_exit(status);
}

struct Child {
    pid_t pid;
    int fd;
};

// The child starts drawing once the gate pipe reaches its end (the parent
// closes it when every child exists), so the children draw at the same time
// however long each fork takes.
Child startDrawing(double timeOfDay, const int (&gate)[2]) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) ADD_FAILURE() << "pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::close(gate[1]);
        char byte;
        while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
        }
        drawUntilUsedUp(pipeFds[1], timeOfDay);
    }
    ::close(pipeFds[1]);
    return {pid, pipeFds[0]};
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

TEST_F(ProgramTest, TwoProcessesDrawingAtOnceShareNoWordAndLoseNoCount) {
    std::string bytes = records({"0"});
    for (int i = 0; i < kWords; ++i) bytes += records({wordNumbered(i)});
    writeFileBytes("FILE3", bytes);

    // The same time of day: both start on the same random sequence, so
    // they reach for the same records all along.
    int gate[2];
    ASSERT_EQ(::pipe(gate), 0);
    std::vector<Child> children{startDrawing(40000.0, gate), startDrawing(40000.0, gate)};
    ::close(gate[0]);
    ::close(gate[1]);
    std::map<std::string, int> drawn;
    std::vector<int> perChild;
    for (Child& child : children) {
        std::string words = readAll(child.fd);
        int status = 0;
        ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        int count = 0;
        for (std::size_t at = 0; at < words.size(); at += 4) {
            ++drawn[words.substr(at, 3)];
            ++count;
        }
        perChild.push_back(count);
    }

    EXPECT_EQ(perChild[0] + perChild[1], kWords);
    EXPECT_GT(perChild[0], 0);
    EXPECT_GT(perChild[1], 0);
    ASSERT_EQ(drawn.size(), static_cast<std::size_t>(kWords));
    for (const auto& [word, times] : drawn) EXPECT_EQ(times, 1) << word;

    const std::string after = readFileBytes("FILE3");
    ASSERT_EQ(after.size(), bytes.size());
    EXPECT_EQ(countValue(after.substr(0, 7)), kWords);
    for (int r = 2; r <= kWords + 1; ++r) EXPECT_EQ(after[static_cast<std::size_t>(r - 1) * 7], '*') << r;
}

TEST_F(ProgramTest, AnOperationWaitsForTheOneHoldingTheFile) {
    // Used up until the other process has added its word.
    writeFileBytes("FILE4", records({" 1", "*BEAR"}));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Holds the file through a whole add visit that takes a while.
        ::close(ready[0]);
        int status = 0;
        try {
            ScriptedHost host;
            Program program(host);
            host.type("4{Enter}");
            host.then([&](const Screen&) {
                (void)!::write(ready[1], "!", 1);
                ::usleep(300'000);
            });
            host.type("LION{Enter}*{Enter}N{Enter}");
            addWordsMenu(program.wordFileMenus);
        } catch (...) {
            status = 2;
        }
        ::_exit(status);
    }
    ::close(ready[1]);
    char signal;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);

    // The child has the file open and locked: the draw waits for it and
    // then finds the word it added (without waiting it would find the file
    // used up and ask for a key that the script does not have).
    std::string word = drawSecretWord(program.game, 4);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(word, "LION   ");
    EXPECT_EQ(readFileBytes("FILE4"), records({" 2", "*BEAR", "*LION"}));
}

TEST_F(ProgramTest, AWaitingOperationFollowsAFileThatWasReplaced) {
    // This process holds FILE3 while another one waits to draw from it.
    writeFileBytes("FILE3", records({"0", "OLD"}));
    WordFileState holder;
    openWordFile(holder, 3);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        // The inherited descriptor shares this process's lock; drop it.
        closeFiles(holder);
        int status = 0;
        try {
            ScriptedHost host;
            Program other(host);
            std::string word = drawSecretWord(other.game, 3);
            (void)!::write(out[1], word.data(), word.size());
        } catch (...) {
            status = 2;
        }
        ::_exit(status);
    }
    ::close(out[1]);
    ::usleep(200'000);
    // Replaced as an erase replaces it, then released: the waiting draw
    // must work on the new file, not on the deleted one.
    ASSERT_EQ(::unlink("FILE3"), 0);
    writeFileBytes("FILE3", records({"0", "NEW"}));
    closeFiles(holder);

    std::string word = readAll(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(word, "NEW    ");
    EXPECT_EQ(readFileBytes("FILE3"), records({" 1", "*NEW"}));
}

// Another game holding a file: a child process that keeps `name` locked
// until it is told to let go, or for 3 seconds at most (so a program that
// waits without a word cannot hang the test).
class OtherGame {
public:
    explicit OtherGame(const char* name) {
        int locked[2];
        if (::pipe(locked) != 0 || ::pipe(release_) != 0) ADD_FAILURE() << "pipe";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(release_[1]);
            const int fd = ::open(name, O_RDONLY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
            (void)!::write(locked[1], "!", 1);
            pollfd wait{release_[0], POLLIN, 0};
            ::poll(&wait, 1, 3000);
            ::_exit(0);
        }
        ::close(locked[1]);
        ::close(release_[0]);
        char byte;
        EXPECT_EQ(::read(locked[0], &byte, 1), 1);
        ::close(locked[0]);
    }
    ~OtherGame() { letGo(); }

    void letGo() {
        if (pid_ <= 0) return;
        ::close(release_[1]);
        int status = 0;
        EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

struct WaitCase {
    const char* name;
    const char* file;
    std::string keys;   // up to the file operation
    std::string after;  // what follows the key typed while waiting
    std::function<void(Program&)> operation;
    bool keyLeft;  // the key typed while waiting is still to come
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class WaitingForAnotherGame : public ProgramTest, public ::testing::WithParamInterface<WaitCase> {};

const std::vector<WaitCase>& waitCases() {
    static const std::vector<WaitCase> cases{
        {"draw", "FILE3", "", "", [](Program& p) { drawSecretWord(p.game, 3); }, true},
        // The key is the first word, of the wrong length.
        {"add", "FILE4", "4{Enter}", "{Enter}BEAR{Enter}*{Enter}N{Enter}",
         [](Program& p) { addWordsMenu(p.wordFileMenus); }, false},
        {"unmark", "FILE5", "5{Enter}", "", [](Program& p) { unmarkMenu(p.wordFileMenus); }, true},
        {"erase", "FILE6", "6{Enter}Y{Enter}", "", [](Program& p) { eraseMenu(p.wordFileMenus); }, true},
        // The key ends the table's wait.
        {"table", "TOPTEN", "", "",
         [](Program& p) {
             endedGame(p.game, 3, {"Ann", "", ""}, {4, 0, 0});
             updateTopTen(p.game);
         },
         false},
    };
    return cases;
}

TEST_P(WaitingForAnotherGame, SaysSoKeepsTheKeysAndGoesOnWhenTheFileIsFree) {
    const WaitCase& c = GetParam();
    writeFileBytes("FILE3", records({"0", "DOG"}));
    writeFileBytes("FILE4", records({"0"}));
    writeFileBytes("FILE5", records({" 1", "*APPLE"}));
    writeFileBytes("FILE6", records({"0", "ORANGE"}));
    writeTopTen(emptyTopTen());
    const std::string before = readFileBytes(c.file);
    OtherGame other(c.file);
    bool waited = false;
    host.type(c.keys);
    host.then([&](const Screen& s) {
        waited = true;
        EXPECT_EQ(rowText(s, 24), fileWaitText(c.file));
        EXPECT_EQ(readFileBytes(c.file), before) << "nothing done while waiting";
    });
    // Typed while waiting: kept for what follows.
    host.type("q");
    host.then([&](const Screen&) { other.letGo(); });
    host.type(c.after);
    c.operation(program);
    EXPECT_TRUE(waited) << "the operation did not say it was waiting";
    EXPECT_NE(rowText(program.console.screen(), 24), fileWaitText(c.file));
    EXPECT_NE(readFileBytes(c.file), before) << "the operation was not done";
    if (c.keyLeft) {
        EXPECT_EQ(program.console.readKey(), "q");
    }
    EXPECT_EQ(host.keysLeft(), 0u);
    EXPECT_EQ(program.wordFiles.fd(), -1);
}

INSTANTIATE_TEST_SUITE_P(Operations, WaitingForAnotherGame, ::testing::ValuesIn(waitCases()),
                         [](const ::testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, CtrlCWhileWaitingEndsAsBreakDoes) {
    writeFileBytes("FILE5", records({" 1", "*APPLE"}));
    OtherGame other("FILE5");
    host.type("5{Enter}");
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 24), fileWaitText("FILE5")); });
    host.press(KeyName::Break);
    EXPECT_THROW(unmarkMenu(program.wordFileMenus), BreakRequested);
    EXPECT_EQ(rowText(program.console.screen(), 24), fileWaitText("FILE5") + "*Break*");
    EXPECT_EQ(program.wordFiles.fd(), -1);
    other.letGo();
    EXPECT_EQ(readFileBytes("FILE5"), records({" 1", "*APPLE"}));
}

}  // namespace
}  // namespace zeph::testing
