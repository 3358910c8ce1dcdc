// The top-ten table at the end of a game: what is shown, what reaches the
// file, and what happens to a file that is missing, short or damaged. Also
// the file's safety: killed rewrites and games ending at the same moment.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <string>

#include "ErrorCode.h"
#include "ProgramFixture.h"
#include "game/TopTen.h"
#include "host/Error.h"

namespace zeph::testing {
namespace {

using testing::fileExists;
using testing::readFileBytes;
using testing::writeFileBytes;

// Plays the end of a game against a scripted host, then compares the rows shown, the error code
// returned and the bytes left in TOPTEN. The script must be queued before update() is called,
// because updateTopTen uses it while it runs. update() puts the result into the program's game and
// turns a NumberedError into a plain code the tests can compare. The last two tests leave the
// script aside and fork real processes, since they are about what kills and simultaneous endings
// do to the file.
class TopTenTest : public ProgramTest {
protected:
    // Runs updateTopTen for a game of `wordLength` that ended with these
    // players' names and turns; returns the error it raised, ErrorCode::None
    // for none.
    ErrorCode update(int wordLength, std::array<std::string, 3> names, std::array<std::int16_t, 3> turns) {
        endedGame(program.game, wordLength, names, turns);
        try {
            updateTopTen(program.game);
        } catch (const NumberedError& e) {
            return e.code;
        } catch (const InputClosed&) {
            // This marks the test as failed but does not leave the function, so control goes on to
            // return ErrorCode::None. The test fails whatever code it was expecting.
            ADD_FAILURE() << "the script ran out";
        }
        return ErrorCode::None;
    }
};

TopTenTable blockOfFive() {
    TopTenTable table = emptyTopTen();
    // Each word length owns ten entries, starting at (length - 3) * 10, so five-letter results
    // begin at 20. Within a block the fewest turns come first.
    table[20] = {5, "Four", 4};
    table[21] = {5, "Six", 6};
    table[22] = {5, "Nine", 9};
    return table;
}

TEST_F(TopTenTest, ANewResultIsShownInItsBlock) {
    writeTopTen(blockOfFive());
    // Entry 20 is on row 14, so entries 22 to 24 are on rows 16 to 18. The empty block for length
    // 6 shares those rows on the right.
    host.then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 14),
                  rowOf({{3, " 5"}, {10, "Four"}, {27, " 4"}, {35, "│"}, {41, " 6"}, {49, "------"}, {65, " --"}}));
        EXPECT_EQ(rowText(s, 16),
                  rowOf({{3, " 5"}, {10, "Ann"}, {27, " 7"}, {35, "│"}, {41, " 6"}, {49, "------"}, {65, " --"}}));
        EXPECT_EQ(rowText(s, 17),
                  rowOf({{3, " 5"}, {10, "Nine"}, {27, " 9"}, {35, "│"}, {41, " 6"}, {49, "------"}, {65, " --"}}));
        EXPECT_EQ(rowText(s, 18),
                  rowOf({{3, " 5"}, {10, "------"}, {27, " --"}, {35, "│"}, {41, " 6"}, {49, "------"}, {65, " --"}}));
        EXPECT_EQ(rowText(s, 24), "");
    });
    host.type("x");
    // Bob has a name but 0 turns, which means no result: only Ann may enter the table.
    EXPECT_EQ(update(5, {"Ann", "Bob", ""}, {7, 0, 0}), ErrorCode::None);
    TopTenTable expected = blockOfFive();
    // Ann's 7 belongs between 6 and 9, so Nine moves from 22 to 23. It has to be copied before 22
    // is overwritten.
    expected[23] = expected[22];
    expected[22] = {5, "Ann", 7};
    EXPECT_EQ(readFileBytes("TOPTEN"), formatTopTen(expected));
    EXPECT_TRUE(isBlank(program.console.screen()));
}

TEST_F(TopTenTest, NamesAreShownAsStoredAndLongOnesAreCovered) {
    TopTenTable table = emptyTopTen();
    // Both names have 20 letters, more than either block can show. On the left the name starts at
    // column 10 and the turns at 27, which leaves 17 letters; on the right 49 and 65 leave 16.
    table[0] = {3, "ABCDEFGHIJKLMNOPQRST", 5};
    table[10] = {4, "abcdefghijklmnopqrst", 12};
    // Control bytes are legal in a stored name. They appear as the code page 437 glyphs for 1 and
    // 127, and must survive the rewrite as the same bytes.
    table[1] = {3, "\x01  x\x7f", 6};
    // A length of -4 and an empty name are shown as they stand and do not count as damage.
    table[11] = {-4, "", 999};
    writeTopTen(table);
    host.then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 2),
                  rowOf({{3, " 3"}, {10, "ABCDEFGHIJKLMNOPQ 5"}, {35, "│"}, {41, " 4"}, {49, "abcdefghijklmnop 12"}}));
        EXPECT_EQ(rowText(s, 3), rowOf({{3, " 3"}, {10, "☺  x⌂"}, {27, " 6"}, {35, "│"}, {41, "-4"}, {65, " 999"}}));
    });
    host.type("x");
    EXPECT_EQ(update(3, {"", "", ""}, {0, 0, 0}), ErrorCode::None);
    EXPECT_EQ(readTopTen(), table);
}

TEST_F(TopTenTest, NobodyFoundTheWordTheFileIsWrittenAgainUnchanged) {
    writeTopTen(blockOfFive());
    const std::string before = readFileBytes("TOPTEN");
    ::chmod("TOPTEN", 0640);
    struct stat old {};
    ASSERT_EQ(::stat("TOPTEN", &old), 0);
    host.type("x");
    EXPECT_EQ(update(5, {"", "", ""}, {0, 0, 0}), ErrorCode::None);
    struct stat now {};
    ASSERT_EQ(::stat("TOPTEN", &now), 0);
    EXPECT_NE(now.st_ino, old.st_ino);  // a new file took its place
    // With the common umask of 022 a newly created file would get 0644, so 0640 can only come from
    // carrying the old file's mode over.
    EXPECT_EQ(now.st_mode & 07777, 0640u);
    EXPECT_EQ(readFileBytes("TOPTEN"), before);
    EXPECT_FALSE(fileExists("TOPTEN.new"));
}

TEST_F(TopTenTest, AMissingShortOrDamagedFileIsAnErrorAndIsLeftAlone) {
    // This one key serves all five failing calls below. None of them may consume it, which the
    // check of keysLeft at the end relies on.
    host.type("x");
    EXPECT_EQ(update(3, {"Ann", "", ""}, {2, 0, 0}), ErrorCode::FileNotFound);
    EXPECT_FALSE(fileExists("TOPTEN"));

    const std::string good = formatTopTen(emptyTopTen());
    struct Case {
        std::string bytes;
        ErrorCode code;
    };
    // Seven bytes are replaced by seven others, so the file keeps its full length and only the
    // last number is unreadable. That separates damage from a file that is merely short.
    const std::string damagedNumber = good.substr(0, good.size() - 7) + "x1000\r\n";
    std::string longName = good;
    // Offset 5 lies inside the first entry, so its name grows by 300 characters while all later
    // entries stay intact.
    longName.insert(5, std::string(300, 'n'));
    for (const Case& c :
         {Case{good.substr(0, good.size() - 8), ErrorCode::InputPastEnd}, Case{"", ErrorCode::InputPastEnd},
          Case{damagedNumber, kDamagedTopTenError}, Case{longName, kDamagedTopTenError}}) {
        writeFileBytes("TOPTEN", c.bytes);
        EXPECT_EQ(update(3, {"Ann", "", ""}, {2, 0, 0}), c.code);
        // The failed update must neither repair nor truncate the file; the bytes have to be
        // exactly those written above.
        EXPECT_EQ(readFileBytes("TOPTEN"), c.bytes);
        EXPECT_FALSE(fileExists("TOPTEN.new"));
    }
    EXPECT_EQ(host.keysLeft(), 1u);  // the table was never shown
}

// Two tables that differ in every block.
TopTenTable tableA() {
    TopTenTable t = emptyTopTen();
    // Only the first entry of each block changes, at 0, 10, 20 and 30. Its length field is kept,
    // since it says which block the entry is in.
    for (std::size_t i = 0; i < 40; i += 10) t[i] = {t[i].length, "Alpha", 3};
    return t;
}
TopTenTable tableB() {
    TopTenTable t = emptyTopTen();
    for (std::size_t i = 0; i < 40; i += 10) t[i] = {t[i].length, "Bravo Bravo", 14};
    return t;
}

TEST_F(TopTenTest, AKilledRewriteLeavesTheOldOrTheNewTable) {
    writeTopTen(tableA());
    const std::string a = formatTopTen(tableA());
    const std::string b = formatTopTen(tableB());
    // The fixed seed repeats the same delays in each run, though where a kill lands still depends
    // on the machine's speed.
    std::mt19937 random(20261220);
    std::uniform_int_distribution<int> delayMicros(0, 4000);
    int sawB = 0;
    int leftNew = 0;
    for (int kill = 0; kill < 250; ++kill) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Rewrites the table for ever, switching between A and B.
            try {
                for (;;) {
                    // The new table depends on the one in the file, so each child carries on from
                    // whatever the previous kill left.
                    changeTopTen([&](TopTenTable& t) { t = t == tableA() ? tableB() : tableA(); });
                }
            } catch (...) {
                ::_exit(3);
            }
        }
        ::usleep(static_cast<useconds_t>(delayMicros(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // The child has to be gone before the file is read, or it could still be replacing it.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that met an exception exits with 3 instead of dying from the signal, so an error
        // in rewriting is not mistaken for a kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the rewriting child stopped by itself: " << status;
        const std::string now = readFileBytes("TOPTEN");
        ASSERT_TRUE(now == a || now == b) << "kill " << kill << " left " << now.size() << " bytes";
        sawB += now == b;
        // A leftover TOPTEN.new is counted but is no failure: a kill may fall before the new file
        // has taken the old one's place.
        leftNew += fileExists("TOPTEN.new");
    }
    // The kills fell at different points of the rewriting.
    EXPECT_GT(sawB, 0);
    // With both bounds sawB is 1 to 249. If all kills had left the same table, the loop would not
    // have shown that both outcomes occur.
    EXPECT_LT(sawB, 250);
    std::cout << "kills leaving table B: " << sawB << ", leaving TOPTEN.new behind: " << leftNew << "\n";
}

TEST_F(TopTenTest, GamesEndingTogetherAllGetTheirResultsIn) {
    // Six results fit into the ten places of one block, so none may be pushed out.
    constexpr int kGames = 6;
    for (int trial = 0; trial < 10; ++trial) {
        writeTopTen(emptyTopTen());
        // The pipe is a starting gate. Nothing is ever written to it: read() returns 0 once all
        // copies of the write end are closed, which is why each child closes its own copy before
        // waiting.
        int start[2];
        ASSERT_EQ(::pipe(start), 0);
        std::vector<pid_t> children;
        for (int g = 1; g <= kGames; ++g) {
            pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(start[1]);
                char byte;
                while (::read(start[0], &byte, 1) > 0) {
                }
                // A game of its own, ending with one result for word length 4.
                ScriptedHost childHost;
                Program childProgram(childHost);
                childHost.type("x");
                try {
                    endedGame(childProgram.game, 4, {"Player " + std::to_string(g), "", ""},
                              {static_cast<std::int16_t>(g), 0, 0});
                    updateTopTen(childProgram.game);
                } catch (...) {
                    ::_exit(1);
                }
                ::_exit(0);
            }
            children.push_back(child);
        }
        ::close(start[0]);
        ::close(start[1]);  // all start at once
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        const TopTenTable t = readTopTen();
        for (int g = 1; g <= kGames; ++g) {
            // Player g has g turns, so the sorted place is 10 + g - 1, from 10 to 15, whichever
            // process finished first. An update lost between two processes would leave a wrong
            // name or an empty place here.
            const auto& e = t[static_cast<std::size_t>(10 + g - 1)];
            EXPECT_EQ(e.name, "Player " + std::to_string(g)) << "trial " << trial;
            EXPECT_EQ(e.turns, g);
        }
    }
}

}  // namespace
}  // namespace zeph::testing
