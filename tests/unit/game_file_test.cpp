// How a name of the game directory is resolved once: which links are
// followed, where a replacement lands when the name changes after the lock,
// the permissions of files made in a group's shared directory, and the one
// escaping of what reaches standard error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ErrorCode.h"
#include "TempDir.h"
#include "host/Error.h"
#include "host/FileIo.h"
#include "host/LockedFile.h"
#include "host/PrinterFile.h"

namespace zeph::testing {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

std::string reasonOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const NumberedError& e) {
        return e.reason;
    }
    return "";
}

mode_t modeOf(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::lstat(name.c_str(), &st), 0) << name;
    return st.st_mode & 07777;
}

class GameFileTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        fs::create_directory("elsewhere");
        writeFileBytes("elsewhere/target", "old");
    }
    // A link of another user's, which needs root to make.
    void plantForeignLink(const char* target, const char* name) {
        ASSERT_EQ(::symlink(target, name), 0);
        ASSERT_EQ(::lchown(name, kOtherUser, kOtherUser), 0);
    }
    bool root() const { return ::geteuid() == 0; }
};

TEST_F(GameFileTest, LinksLeadingNowhereUsefulAreRefusedAndNothingIsCreated) {
    struct Case {
        const char* target;
        const char* reason;
    };
    fs::create_symlink("target", "elsewhere/chain");
    for (const Case& c : {Case{"elsewhere/missing", "a link to nothing"}, Case{"no/such/dir/file", "a link to nothing"},
                          Case{"elsewhere/chain", "a link to a link"}, Case{"elsewhere", "not a regular file"},
                          Case{"elsewhere/", "not a regular file"}}) {
        fs::remove("NAME");
        fs::create_symlink(c.target, "NAME");
        EXPECT_EQ(reasonOf([] { openGameFile("NAME", O_RDWR, true); }), c.reason) << c.target;
        EXPECT_EQ(errorCodeOf([] { openGameFile("NAME", O_RDWR, true); }), ErrorCode::PathFileAccessError);
    }
    EXPECT_FALSE(fs::exists("elsewhere/missing"));
    EXPECT_EQ(readFileBytes("elsewhere/target"), "old");
}

TEST_F(GameFileTest, ALinkIsFollowedOnlyWhenItsOwnerMayLeadThePlayer) {
    if (!root()) GTEST_SKIP() << "making another user's link needs root";
    // A link of this user's (root's here) is followed.
    fs::create_symlink("elsewhere/target", "MINE");
    EXPECT_EQ(openGameFile("MINE", O_RDONLY, false).leaf, "target");
    // Another member of the group planted this one.
    plantForeignLink("elsewhere/target", "PLANTED");
    EXPECT_EQ(reasonOf([] { openGameFile("PLANTED", O_RDWR, true); }), "a link another user made");
    // In a directory of that user's, the link is the owner's: followed.
    fs::create_directory("theirs");
    ASSERT_EQ(::chown("theirs", kOtherUser, kOtherUser), 0);
    {
        const fs::path previous = fs::current_path();
        fs::current_path("theirs");
        plantForeignLink("../elsewhere/target", "THEIRS");
        EXPECT_EQ(openGameFile("THEIRS", O_RDONLY, false).leaf, "target");
        fs::current_path(previous);
    }
    EXPECT_EQ(readFileBytes("elsewhere/target"), "old");
}

TEST_F(GameFileTest, AReplacementLandsWhereTheLockedFileLiesWhateverTheNameLeadsToSince) {
    fs::create_directory("victim");
    writeFileBytes("victim/target", "precious");
    fs::create_symlink("elsewhere/target", "TABLE");
    GameFile file = openLockedGameFile("TABLE", O_RDWR, false);
    // The name now leads to another file of the player's.
    fs::remove("TABLE");
    fs::create_symlink("victim/target", "TABLE");
    file.replace("new");
    EXPECT_EQ(readFileBytes("elsewhere/target"), "new");
    EXPECT_EQ(readFileBytes("victim/target"), "precious");
    EXPECT_EQ(fs::read_symlink("TABLE"), "victim/target");
    EXPECT_EQ(fs::directory_iterator("victim")->path().filename(), "target");
}

TEST_F(GameFileTest, AReplacementKeepsTheLinkAndThePermissionsOfTheFile) {
    ASSERT_EQ(::chmod("elsewhere/target", 0640), 0);
    fs::create_symlink("elsewhere/target", "TABLE");
    openLockedGameFile("TABLE", O_RDWR, false).replace("new");
    EXPECT_TRUE(fs::is_symlink("TABLE"));
    EXPECT_EQ(readFileBytes("TABLE"), "new");
    EXPECT_EQ(modeOf("elsewhere/target"), 0640u);
    EXPECT_FALSE(fs::exists("elsewhere/target.new"));
}

// Files made in a directory a group shares (setgid, group-writable) are the
// group's to write, whatever the umask; elsewhere the umask holds.
TEST_F(GameFileTest, FilesMadeInAGroupsSharedDirectoryAreGroupWritable) {
    const mode_t previous = ::umask(022);
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared" : "private");
        const std::string sub = shared ? "shared" : "private";
        fs::create_directory(sub);
        ASSERT_EQ(::chmod(sub.c_str(), shared ? 02775 : 0755), 0);
        const fs::path previousDir = fs::current_path();
        fs::current_path(sub);
        const mode_t expected = shared ? 0664 : 0644;
        openGameFile("FILE3", O_RDWR, true);
        EXPECT_EQ(modeOf("FILE3"), expected) << "a word file";
        PrinterFile printer;
        printer.write("x");
        EXPECT_EQ(modeOf("LPT1"), expected) << "the printer file";
        writeFileBytes("TOPTEN", "old");
        ASSERT_EQ(::chmod("TOPTEN", 0644), 0);
        openLockedGameFile("TOPTEN", O_RDWR, false).replace("new");
        EXPECT_EQ(modeOf("TOPTEN"), expected) << "the table's replacement";
        fs::current_path(previousDir);
    }
    ::umask(previous);
}

TEST(EscapedForTerminal, ShowsControlsAndBytesThatAreNoCharacterAsHex) {
    struct Case {
        std::string text;
        std::string shown;
    };
    for (const Case& c : {
             Case{"plain /dir/ä €", "plain /dir/ä €"},
             Case{"a\\b", "a\\\\b"},
             Case{"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
             Case{"\x1b[2J", "\\x1B[2J"},
             Case{"tab\tnl\n", "tab\\x09nl\\x0A"},
             Case{"del\x7f", "del\\x7F"},
             Case{"c1 \xc2\x9b"
                  "2J",
                  "c1 \\xC2\\x9B2J"},
             Case{"bad \xff\xc3", "bad \\xFF\\xC3"},
             Case{"overlong \xc0\xaf", "overlong \\xC0\\xAF"},
             Case{"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
             Case{std::string("nul\0", 4), "nul\\x00"},
         }) {
        EXPECT_EQ(escapedForTerminal(c.text), c.shown);
    }
}

}  // namespace
}  // namespace zeph::testing
