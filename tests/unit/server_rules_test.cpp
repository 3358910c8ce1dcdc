// The game server's rules that need no network: the messages' parsers, who
// may connect, the password check and its slowing down, the pace of keys,
// the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "remote/RemoteProtocol.h"
#include "server/Server.h"
#include "server/ServerOptions.h"
#include "server/ServerRules.h"

namespace zeph {
namespace {

// A body holds one key per line: C with a decimal Unicode code point, or a key's name. Six lines
// must give six keys in the same order, so C65 becomes 'A'.
TEST(RemoteKeys, LinesReadBackAsTheKeysTheyName) {
    std::vector<Key> keys;
    std::string error;
    ASSERT_TRUE(remote::parseKeyLines("C65\nEnter\nC9472\nC8364\nBreak\nF12\n", keys, error)) << error;
    // 9472 is the box line (0xC4 in the code page); the euro sign has no
    // byte and is a key the entries refuse.
    EXPECT_EQ(keys,
              (std::vector<Key>{Key::character('A'), Key::named(KeyName::Enter), Key::character(0xC4),
                                Key::named(KeyName::Other), Key::named(KeyName::Break), Key::named(KeyName::F12)}));
    // The way back: each key's own line must parse to that key alone, even for Other, which stands
    // for a character without a byte. The vector is new in each pass, so no key of an earlier pass
    // can hide a difference.
    for (const Key& key : keys) {
        std::vector<Key> again;
        ASSERT_TRUE(remote::parseKeyLines(remote::keyLine(key), again, error));
        EXPECT_EQ(again, std::vector<Key>{key});
    }
}

TEST(RemoteKeys, RefuseWhatIsNoKey) {
    // One line more than a body may hold: 256 keys.
    const std::string tooMany = [] {
        std::string s;
        for (int i = 0; i < 256; ++i) s += "C65\n";
        return s;
    }();
    // The numbers sit at the edges: 10 is a control character, 55296 (0xD800) the first surrogate,
    // 1114112 (0x110000) one past the last code point. Names must match in case, and an empty line
    // between two good keys refuses the whole body.
    for (const std::string& body :
         {std::string(), std::string("\n"), std::string("Char"), std::string("C"), std::string("C65x"),
          std::string("C-1"), std::string("C10"), std::string("C55296"), std::string("C1114112"), std::string("enter"),
          std::string("Alt"), std::string("C65\n\nC66"), tooMany}) {
        std::vector<Key> keys;
        std::string error;
        EXPECT_FALSE(remote::parseKeyLines(body, keys, error)) << body.substr(0, 20);
        EXPECT_FALSE(error.empty());
    }
    std::vector<Key> keys;
    std::string error;
    // Without its first four bytes, one "C65\n", the text has 255 keys, the most that pass.
    EXPECT_TRUE(remote::parseKeyLines(tooMany.substr(4), keys, error));
    EXPECT_EQ(keys.size(), 255U);
}

TEST(RemoteHello, ReadsItsFieldsAndRefusesOthers) {
    remote::Hello hello;
    std::string error;
    // Only the first = of a line divides name from value, so the password keeps its own = and its
    // space.
    ASSERT_TRUE(remote::parseHello("session=ab12\nmono=1\npassword=a=b c\n", hello, error));
    EXPECT_EQ(hello.session, "ab12");
    EXPECT_TRUE(hello.monochrome);
    EXPECT_EQ(hello.password, "a=b c");
    // The same object is used again: an empty body is valid, and it must set monochrome back to
    // false after the mono=1 above.
    EXPECT_TRUE(remote::parseHello("", hello, error));
    EXPECT_FALSE(hello.monochrome);
    EXPECT_FALSE(remote::parseHello("colour=7", hello, error));
}

TEST(RemoteJson, StringsAreEscaped) {
    EXPECT_EQ(remote::jsonString("a\"b\\c\r\n\x01\f─"), R"("a\"b\\c\r\n\u0001\u000c─")");
}

struct OriginCase {
    const char* origin;
    const char* host;
    bool tls;
    bool allowed;
};

// An origin passes when scheme, host and port agree with the connection and the host is an address
// or localhost, or when the list names it. The row with port 8443 on both sides fails by its
// scheme alone: http on a TLS connection.
TEST(ServerOrigin, OnlyTheServersOwnAddressOrANamedOrigin) {
    const std::vector<std::string> extra{"https://zeph.school.example"};
    const OriginCase cases[] = {
        {"http://127.0.0.1:8080", "127.0.0.1:8080", false, true},
        {"http://192.168.1.20:8080", "192.168.1.20:8080", false, true},
        {"http://[::1]:8080", "[::1]:8080", false, true},
        {"http://localhost:8080", "localhost:8080", false, true},
        {"https://192.168.1.20:8443", "192.168.1.20:8443", true, true},
        {"https://zeph.school.example", "zeph.school.example", true, true},
        // Another site, another port, another scheme, no origin at all.
        {"http://evil.example", "192.168.1.20:8080", false, false},
        {"http://192.168.1.20:9999", "192.168.1.20:8080", false, false},
        {"http://192.168.1.20:8443", "192.168.1.20:8443", true, false},
        {"", "127.0.0.1:8080", false, false},
        {"null", "127.0.0.1:8080", false, false},
        // A name that someone's page may have pointed here matches its own
        // Host, so it passes only when named.
        {"http://rebound.example:8080", "rebound.example:8080", false, false},
    };
    for (const OriginCase& c : cases) {
        EXPECT_EQ(server::originAllowed(c.origin, c.host, c.tls, extra), c.allowed) << c.origin << " " << c.host;
    }
}

// The whole text counts: neither a missing last letter nor a space at the end is forgiven.
TEST(ServerPassword, SameOnlyForTheSameText) {
    EXPECT_TRUE(server::samePassword("blue kites", "blue kites"));
    EXPECT_FALSE(server::samePassword("blue kite", "blue kites"));
    EXPECT_FALSE(server::samePassword("blue kites ", "blue kites"));
    EXPECT_FALSE(server::samePassword("", "blue kites"));
}

TEST(ServerPassword, WrongOnesSlowThatAddressDownAlone) {
    server::PasswordThrottle throttle;
    EXPECT_EQ(throttle.waitSeconds("10.0.0.1", 100), 0);
    // The wait doubles from half a second; the seventh would be 32 and is held at 30.
    const double expected[] = {0.5, 1, 2, 4, 8, 16, 30, 30};
    double now = 100;
    for (double wait : expected) {
        throttle.failed("10.0.0.1", now);
        EXPECT_DOUBLE_EQ(throttle.waitSeconds("10.0.0.1", now), wait);
        // The clock is a plain number handed in, so nothing sleeps. Each wrong try comes just as
        // the wait before it ends.
        now += wait;
    }
    // One second earlier the first address is still in its last wait of 30 s, while another
    // address has none.
    EXPECT_EQ(throttle.waitSeconds("10.0.0.2", now - 1), 0);
    // A right password clears the count, so the next wrong one costs 0.5 s again, not 30.
    throttle.succeeded("10.0.0.1");
    throttle.failed("10.0.0.1", now);
    EXPECT_DOUBLE_EQ(throttle.waitSeconds("10.0.0.1", now), 0.5);
    throttle.failed("10.0.0.3", now);
    throttle.forgetOld(now + server::PasswordThrottle::kForgetAfter + 1);
    EXPECT_EQ(throttle.size(), 0U);
}

// Tries that arrive together from one address are looked at one after
// another, each after the wait the one before it would leave when wrong.
TEST(ServerPassword, TriesWaitingAtOnceTakeTheirTurnsOneByOne) {
    server::PasswordThrottle throttle;
    EXPECT_EQ(throttle.reserve("10.0.0.1", 100), 0);  // no wrong one yet: at once
    throttle.failed("10.0.0.1", 100);
    // The wrong try at 100 puts the first turn at 100.5, and the following ones 1, 2 and 4 s
    // apart: 101.5, 103.5 and 107.5. Seen from 100.25 these are the waits listed.
    const double expected[] = {0.25, 1.25, 3.25, 7.25};
    for (double wait : expected) EXPECT_DOUBLE_EQ(throttle.reserve("10.0.0.1", 100.25), wait);
    EXPECT_EQ(throttle.reserve("10.0.0.2", 100.25), 0);
    // The first turn is wrong too: the rest keep theirs and the next new one
    // waits behind them all.
    throttle.failed("10.0.0.1", 100.5);
    // The last turn is at 107.5 and the next step is 8 s, which gives 115.5, 15 s from now. The
    // wrong try just reported adds nothing more, as its turn was already counted.
    EXPECT_DOUBLE_EQ(throttle.reserve("10.0.0.1", 100.5), 15);
    // A try whose page went away before its turn gives its place back.
    server::PasswordThrottle other;
    other.failed("10.0.0.3", 0);
    EXPECT_DOUBLE_EQ(other.reserve("10.0.0.3", 0), 0.5);
    other.withdrawn("10.0.0.3");
    EXPECT_EQ(other.reserve("10.0.0.3", 10), 0);
    other.failed("10.0.0.3", 10);
    // Two wrong tries make a wait of 1 s. Had the withdrawn one counted as a step, it would be 2.
    EXPECT_DOUBLE_EQ(other.reserve("10.0.0.3", 10), 1);
}

TEST(ServerPassword, FileGivesItsFirstLineOrSaysWhyNot) {
    testing::TempDir temp;
    testing::writeFileBytes("crlf", "blue kites\r\nsecond line\n");
    // An empty first line is refused, though a later line has text.
    testing::writeFileBytes("empty", "\nblue kites\n");
    ASSERT_EQ(::mkdir("folder", 0700), 0);
    std::string password;
    std::string error;
    ASSERT_TRUE(server::readPasswordFile("crlf", password, error)) << error;
    EXPECT_EQ(password, "blue kites");
    for (const char* bad : {"empty", "folder", "missing"}) {
        // Cleared in each pass, so that the message checked is the one for this file.
        error.clear();
        EXPECT_FALSE(server::readPasswordFile(bad, password, error)) << bad;
        EXPECT_TRUE(error.starts_with(std::string(bad) + ": ")) << error;
    }
}

TEST(ServerKeys, TheBucketAllowsABurstThenThePace) {
    // 20 keys a second, at most 300 saved up, full at time 0.
    server::TokenBucket bucket(20, 300, 0);
    EXPECT_EQ(bucket.take(255, 0), 255);  // a paste
    // A request larger than the rest gets the rest, 300 - 255, rather than nothing.
    EXPECT_EQ(bucket.take(255, 0), 45);
    EXPECT_EQ(bucket.take(10, 0), 0);
    EXPECT_DOUBLE_EQ(bucket.secondsUntilNext(0), 0.05);
    // A quarter of a second at 20 a second brings 5.
    EXPECT_EQ(bucket.take(10, 0.25), 5);
    EXPECT_EQ(bucket.take(1000, 100), 300);  // never more than the burst
}

TEST(ServerCommandLine, OptionsAndTheirRefusals) {
    auto parse = [](std::vector<const char*> args) { return server::parseServerCommandLine(args); };
    // Values may follow as the next argument or after =. A listen address without a host means all
    // IPv4 interfaces, and the origin loses its final slash, since a browser sends an Origin
    // without one.
    const server::ServerCommandLine line = parse({"--dir", "games", "--listen=:9000", "--max-players", "30", "--origin",
                                                  "https://a.example/", "--allow-word-files", "--grace-seconds=0"});
    ASSERT_EQ(line.action, server::ServerAction::Serve) << line.error;
    EXPECT_EQ(line.options.gameDirectory, "games");
    EXPECT_EQ(line.options.listenAddress, "0.0.0.0");
    EXPECT_EQ(line.options.port, 9000);
    EXPECT_EQ(line.options.maxPlayers, 30);
    EXPECT_EQ(line.options.origins, std::vector<std::string>{"https://a.example"});
    EXPECT_TRUE(line.options.allowWordFiles);
    EXPECT_EQ(line.options.graceSeconds, 0);
    EXPECT_EQ(parse({"--dir", "g", "--listen", "[::1]:8080"}).options.listenAddress, "::1");
    EXPECT_EQ(parse({"--dir", "g"}).options.listenAddress, "127.0.0.1");
    // Help wins over the unknown option behind it.
    EXPECT_EQ(parse({"--help", "--bogus"}).action, server::ServerAction::ShowHelp);
    for (const std::vector<const char*>& bad : std::vector<std::vector<const char*>>{
             {},
             {"--dir"},
             {"--dir", "g", "--listen", "8080"},
             {"--dir", "g", "--listen", "1.2.3.4:70000"},
             {"--dir", "g", "--max-players", "0"},
             {"--dir", "g", "--max-players", "5x"},
             {"--dir", "g", "--cert", "c.pem"},
             {"--dir", "g", "--bogus"},
             {"--dir", "g", "extra"},
         }) {
        const server::ServerCommandLine refused = parse(bad);
        // back() on an empty vector is undefined, and the first case has no arguments.
        EXPECT_EQ(refused.action, server::ServerAction::Refuse) << (bad.empty() ? "" : bad.back());
        EXPECT_FALSE(refused.error.empty());
    }
}

TEST(ServerPage, IsMarkedForTheServerWithoutTheWebAssemblyBuild) {
    const std::string page =
        "<!doctype html>\n<html lang=\"en\">\n<link rel=\"preload\" href=\"zephorandum-core.wasm\">\n"
        "<script src=\"zephorandum-core.js\"></script>\n<script src=\"zephorandum.js\"></script>\n";
    // The preload and the core script go together with their line ends. The last script stays,
    // although its name begins like the core's.
    EXPECT_EQ(server::markServedPage(page),
              "<!doctype html>\n<html data-transport=\"server\" lang=\"en\">\n"
              "<script src=\"zephorandum.js\"></script>\n");
}

}  // namespace
}  // namespace zeph
