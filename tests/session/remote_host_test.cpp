// The program on the remote host, driven as the game server drives it: key
// packets in, screen, tone and printer messages out, over a socket pair.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ProgramFixture.h"
#include "host/Cp437.h"
#include "remote/RemoteHost.h"
#include "remote/RemoteProtocol.h"
#include "shell/Program.h"
#include "shell/Shell.h"

namespace zeph::testing {
namespace {

// The numbers of the JSON array that starts at `at` (just after its '['),
// nested arrays each as one vector; `at` ends after the closing ']'.
std::vector<std::vector<long>> arrays(const std::string& text, std::size_t& at) {
    std::vector<std::vector<long>> out;
    // The text between inner arrays, commas included, is stepped over one character at a time, so
    // "[5,65,31],[9,66,31]]" gives {5,65,31} and {9,66,31}.
    while (at < text.size() && text[at] != ']') {
        if (text[at] == '[') {
            std::vector<long> numbers;
            ++at;
            while (text[at] != ']') {
                std::size_t used = 0;
                // stol reports how many characters it took, which moves `at` on to the comma or
                // the closing bracket.
                numbers.push_back(std::stol(text.substr(at), &used));
                at += used;
                if (text[at] == ',') ++at;
            }
            out.push_back(numbers);
        }
        ++at;
    }
    ++at;
    return out;
}

// The server's end of a session: what the page would show.
class RemoteSession {
public:
    // The socket pair takes the place of the server connection: pair[1] goes to the host, pair[0]
    // stays with the test. SOCK_SEQPACKET keeps message boundaries, so one send or recv is one
    // packet and needs no framing.
    explicit RemoteSession(bool wordFiles = true) {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        fd_ = pair[0];
        host_ = std::make_unique<RemoteHost>(pair[1], RemoteHost::Options{});
        program_ = std::make_unique<Program>(*host_);
        // Set before the thread starts, because from then on runProgram uses the program on that
        // thread.
        program_->wordFileMenusAllowed = wordFiles;
        thread_ = std::thread([this] { status_ = runProgram(*program_); });
        glyphs_.assign(kRows * kColumns, U' ');
        attrs_.assign(kRows * kColumns, 0);
    }
    // Hanging up comes before the join: the run ends when its connection goes away, while a join
    // on a program still waiting for keys would not return.
    ~RemoteSession() {
        hangUp();
        thread_.join();
    }

    // Sends typed text; "{Enter}", "{Esc}" ... name keys.
    void type(std::string_view text) {
        // A key packet is "K" followed by one line per key, so "x{Enter}" becomes "K", the line
        // for x, then "Enter". An opening brace starts a key name and so cannot be typed as a
        // character.
        std::string packet = "K";
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '{') {
                const std::size_t end = text.find('}', i);
                packet += std::string(text.substr(i + 1, end - i - 1)) + "\n";
                // Leaves i on the closing brace; the loop's own step moves past it.
                i = end;
            } else {
                packet += remote::keyLine(Key::character(static_cast<std::uint8_t>(text[i]))) + "\n";
            }
        }
        sendPacket(packet);
    }
    void sendPacket(const std::string& packet) { ASSERT_GT(::send(fd_, packet.data(), packet.size(), 0), 0); }
    // With fd_ at -1 a second call does nothing, so a test may hang up itself and the destructor
    // can still call this.
    void hangUp() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // The program's exit status once it has ended.
    int waitForEnd() {
        // The join comes first because status_ is written on the program's thread. An empty thread
        // then takes its place, since the destructor joins again and joining a finished, already
        // joined thread would throw.
        thread_.join();
        thread_ = std::thread([] {});
        return status_;
    }

    // Reads messages until `done` holds for the screen (or 5 s pass).
    bool waitFor(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The condition is tested before reading and again after each packet. What has already
        // arrived counts at once, and no packet is taken after the one that fulfils it, so
        // lastRuns and cursor still show that moment.
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd p{fd_, POLLIN, 0};
            // The 50 ms limit brings the loop back to the deadline check even when nothing
            // arrives.
            if (::poll(&p, 1, 50) <= 0) continue;
            std::string packet(1 << 16, '\0');
            const ssize_t n = ::recv(fd_, packet.data(), packet.size(), 0);
            // The other end has closed or the read failed, so what has been taken in so far
            // decides.
            if (n <= 0) return done();
            packet.resize(static_cast<std::size_t>(n));
            take(packet);
        }
        return true;
    }
    bool waitForRow(int r, const std::string& text) {
        return waitFor([&] { return row(r) == text; });
    }

    std::string row(int r) const {
        std::string out;
        // Rows count from 1 but cells from 0: row 20 starts at index 19 * 80 = 1520.
        for (int c = 0; c < kColumns; ++c) appendUtf8(out, glyphs_[static_cast<std::size_t>((r - 1) * kColumns + c)]);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the row comes
        // back as an empty string.
        return out.substr(0, out.find_last_not_of(' ') + 1);
    }
    std::string screen() const {
        std::string out;
        for (int r = 1; r <= kRows; ++r) out += row(r) + "\n";
        return out;
    }

    std::vector<std::string> messages;        // every message, in order
    std::vector<std::vector<long>> lastRuns;  // the last screen message's runs
    std::vector<long> cursor;

private:
    // Screen messages may carry just the changed cells, so they are laid over the cells kept from
    // earlier messages; other messages are recorded and leave the screen alone.
    void take(const std::string& packet) {
        messages.push_back(packet);
        if (!packet.starts_with(R"({"t":"screen")")) return;
        // The 8 skips the whole search text with its bracket, which is where arrays() expects to
        // start.
        std::size_t at = packet.find(R"("runs":[)") + 8;
        lastRuns = arrays(packet, at);
        // A run is the index of its first cell, then a glyph and an attribute for each cell in
        // turn: {1571, 55, 31} puts '7' with 0x1F into cell 1571, and a further pair would go into
        // 1572.
        for (const auto& run : lastRuns) {
            for (std::size_t k = 1; k + 1 < run.size(); k += 2) {
                const auto i = static_cast<std::size_t>(run[0]) + (k - 1) / 2;
                glyphs_[i] = static_cast<char32_t>(run[k]);
                attrs_[i] = static_cast<int>(run[k + 1]);
            }
        }
        // The 9 stops on the bracket itself, one character short of the search text's end, so
        // arrays() reads the flat cursor list as a nested array and at(0) is that list.
        at = packet.find(R"("cursor":[)") + 9;
        cursor = arrays(packet, at).at(0);
    }

    int fd_ = -1;
    // Declared before program_ so that it is destroyed after it: the program is built on this
    // host.
    std::unique_ptr<RemoteHost> host_;
    std::unique_ptr<Program> program_;
    std::thread thread_;
    int status_ = -1;
    std::vector<char32_t> glyphs_;
    std::vector<int> attrs_;
};

// After 21 blanks the 29 characters fill columns 22 to 50; with one blank between, an entry starts
// on column 52.
const std::string kMenuChoice = "                     Choice (1, 2, 3, 4, 5, or 6)?";

class RemoteHostTest : public ::testing::Test {
protected:
    TempDir dir;
    void SetUp() override {
        // With a single word in the file the draw is certain, so the tests can answer with DOG.
        writeFileBytes("FILE3", wordFileBytes({"DOG"}));
        writeFileBytes("TOPTEN", formatTopTen(emptyTopTen()));
    }
};

TEST_F(RemoteHostTest, TheFirstScreenGoesWholeThenOnlyWhatChanges) {
    RemoteSession session;
    ASSERT_TRUE(session.waitForRow(10, "                                  ZEPHORANDUM")) << session.screen();
    const std::size_t firstScreens = session.messages.size();
    session.type("x");
    ASSERT_TRUE(session.waitForRow(20, kMenuChoice)) << session.screen();
    session.type("7");
    ASSERT_TRUE(session.waitForRow(20, kMenuChoice + " 7"));
    // The echo is one cell, at row 20 column 52, in the colours of the menu.
    ASSERT_EQ(session.lastRuns.size(), 1U);
    EXPECT_EQ(session.lastRuns[0], (std::vector<long>{19 * 80 + 51, '7', 0x1F}));
    EXPECT_EQ(session.cursor, (std::vector<long>{20, 53, 1}));
    // A page that comes back gets every cell again.
    session.sendPacket("R");
    // One run of 4001 numbers is the whole screen: a start index and two numbers for each of 25 *
    // 80 = 2000 cells.
    ASSERT_TRUE(session.waitFor([&] { return session.lastRuns.size() == 1 && session.lastRuns[0].size() == 4001; }));
    EXPECT_GT(session.messages.size(), firstScreens);
    // Submits the 7 still standing in the entry.
    session.type("{Enter}");
    // A refused choice buzzes: three tones of the buzz, back to back.
    ASSERT_TRUE(session.waitFor([&] {
        int tones = 0;
        for (const std::string& m : session.messages) tones += m.starts_with(R"({"t":"tone")") ? 1 : 0;
        return tones >= 3;
    }));
}

TEST_F(RemoteHostTest, AWholePrintedGameEndsInTheTableAndThePrinterMessages) {
    RemoteSession session;
    ASSERT_TRUE(session.waitForRow(10, "                                  ZEPHORANDUM"));
    // The keys go ahead in one packet: x leaves the title, 1 picks the game, then come one player,
    // the name, length 3 and y for the printed record.
    session.type("x1{Enter}1{Enter}ann{Enter}3{Enter}y{Enter}");
    ASSERT_TRUE(session.waitFor([&] { return session.row(24).find("Ann, enter your word") != std::string::npos; }))
        << session.screen();
    session.type("dog{Enter}");
    ASSERT_TRUE(session.waitFor([&] { return session.row(24).find("DOG is correct") != std::string::npos; }))
        << session.screen();
    session.type(" ");
    ASSERT_TRUE(session.waitFor([&] { return session.row(1).starts_with("Length"); })) << session.screen();
    std::string printed;
    int printMessages = 0;
    // The messages are joined with their JSON around them, so an expected text is found only if it
    // lies within one message.
    for (const std::string& m : session.messages) {
        if (!m.starts_with(R"({"t":"print")")) continue;
        printed += m;
        ++printMessages;
    }
    // In the raw string \r\n is a backslash and a letter each, the JSON escapes as sent, not the
    // control characters.
    EXPECT_NE(printed.find(R"(      Ann\r\n\r\nEVEN       ODD\r\n)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Ann, great! DOG is correct!"), std::string::npos) << printed;
    // The bytes go out together at the next wait, not one message each.
    EXPECT_LE(printMessages, 4);
    // The printed record goes to the page alone: every session shares the
    // directory, so nothing is written there.
    EXPECT_FALSE(fileExists("LPT1"));
    EXPECT_EQ(parseTopTen(readFileBytes("TOPTEN"))[0].name, "Ann");
}

TEST_F(RemoteHostTest, TheConnectionGoingAwayEndsTheRunQuietlyWithTheDrawnWordUsed) {
    RemoteSession session;
    ASSERT_TRUE(session.waitForRow(10, "                                  ZEPHORANDUM"));
    session.type("x1{Enter}1{Enter}ann{Enter}3{Enter}n{Enter}");
    ASSERT_TRUE(session.waitFor([&] { return session.row(24).find("Ann, enter your word") != std::string::npos; }));
    session.hangUp();
    // Waiting for the end also makes sure the program has finished with FILE3 before the test
    // reads it.
    EXPECT_EQ(session.waitForEnd(), 0);
    // The count and the mark are there although no guess was made, so leaving at the first prompt
    // still uses up the word.
    EXPECT_EQ(readFileBytes("FILE3"), records({" 1", "*DOG"}));
}

struct WordFileCase {
    const char* choice;
    bool allowed;
    const char* expected;  // shown after the choice
    const char* activity;  // what the page is told the program turned to
};

class WordFileMenus : public RemoteHostTest, public ::testing::WithParamInterface<WordFileCase> {};

TEST_P(WordFileMenus, ArePlayersOnlyWhereTheServerAllowsThem) {
    const WordFileCase& c = GetParam();
    RemoteSession session(c.allowed);
    ASSERT_TRUE(session.waitForRow(10, "                                  ZEPHORANDUM"));
    session.type(std::string("x") + c.choice + "{Enter}");
    ASSERT_TRUE(session.waitFor([&] { return session.screen().find(c.expected) != std::string::npos; }))
        << session.screen();
    // Later activity messages replace earlier ones, so the comparison is with the last one
    // received.
    std::string activity;
    for (const std::string& m : session.messages)
        if (m.starts_with(R"({"t":"activity")")) activity = m;
    EXPECT_EQ(activity, std::string(R"({"t":"activity","name":")") + c.activity + R"("})");
    if (!c.allowed) {
        EXPECT_EQ(session.row(10), std::string(21, ' ') + c.expected);
        EXPECT_EQ(session.row(12), "                     Ask your teacher to add, unmark or erase");
        session.type(" ");
        ASSERT_TRUE(session.waitForRow(20, kMenuChoice)) << session.screen();
        // The file is as it was.
        EXPECT_EQ(readFileBytes("FILE3"), wordFileBytes({"DOG"}));
    }
}

// Choice 3 runs both ways, which shows that the setting decides and not the choice. In the refused
// cases the activity stays "menu".
INSTANTIATE_TEST_SUITE_P(Choices, WordFileMenus,
                         ::testing::Values(WordFileCase{"2", false, "The word files are the teacher's.", "menu"},
                                           WordFileCase{"3", false, "The word files are the teacher's.", "menu"},
                                           WordFileCase{"4", false, "The word files are the teacher's.", "menu"},
                                           WordFileCase{"3", true, "│ UNMARK MENU │", "word files"}),
                         [](const ::testing::TestParamInfo<WordFileCase>& info) {
                             // GoogleTest needs distinct names; the suffix keeps Choice3Refused
                             // and Choice3Allowed apart.
                             return std::string("Choice") + info.param.choice +
                                    (info.param.allowed ? "Allowed" : "Refused");
                         });

}  // namespace
}  // namespace zeph::testing
