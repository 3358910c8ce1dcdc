// The terminal's key decoder: bytes in, keys out, on a key table built from
// hand-made terminfo key strings (an rxvt-like terminal, whose Ctrl+End is
// only in its extended capabilities).
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <string>
#include <vector>

#include "terminal/TerminalInput.h"

namespace zeph {
namespace {

std::string rxvtLike(const char* name) {
    static const std::map<std::string, std::string>
        strings =
            {
                {"kcuu1", "\033[A"}, {"kcud1", "\033[B"},  {"khome", "\033[7~"}, {"kend", "\033[8~"},
                {"kf1", "\033[11~"}, {"kf12", "\033[24~"}, {"kEND5", "\033[8^"}, {"kLFT5", "\033Od"},
                {"ka1", "\033Ow"},  // the keypad's 7: it types its character all the same
                {"kbs", "\177"},     {"kmous", "\033[M"},
            };
    const auto it = strings.find(name);
    return it != strings.end() ? it->second : std::string();
}

const KeyTable& table() {
    static const KeyTable t = terminalKeyTable(rxvtLike);
    return t;
}

struct TypedKeys : ::testing::Test {
    void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

Key named(KeyName n) { return Key::named(n); }
Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }

// Every key of `bytes`, as when they all arrived together and nothing
// followed; a swallowed report gives no key, Ctrl+Z gives "Z" here.
std::vector<Key> keysOf(std::string_view bytes) {
    std::vector<Key> keys;
    while (!bytes.empty()) {
        Decoded d = decodeInput(bytes, false, table());
        if (d.kind == Decoded::Kind::NeedMore) d = decodeInput(bytes, true, table());
        EXPECT_GT(d.length, 0u);
        if (d.length == 0) break;
        if (d.kind == Decoded::Kind::Key) keys.push_back(d.key);
        if (d.kind == Decoded::Kind::Suspend) keys.push_back(ch('Z'));
        bytes.remove_prefix(d.length);
    }
    return keys;
}

std::string describe(const std::vector<Key>& keys) {
    std::string s;
    for (const Key& k : keys) s += std::string(keyNameText(k.name)) + "(" + std::to_string(k.ch) + ") ";
    return s;
}

TEST_F(TypedKeys, EverySequenceGivesItsKeys) {
    const Key other = named(KeyName::Other);
    const struct Case {
        const char* what;
        std::string bytes;
        std::vector<Key> keys;
    } cases[] = {
        {"text", "aZ ~", {ch('a'), ch('Z'), ch(' '), ch('~')}},
        {"controls",
         "\r\n\t\177\b\003\001",
         {named(KeyName::Enter), named(KeyName::Enter), named(KeyName::Tab), named(KeyName::Backspace),
          named(KeyName::Backspace), named(KeyName::Break), other}},
        {"Ctrl+Z", "\032x", {ch('Z'), ch('x')}},
        {"UTF-8 in code page 437", "\xc3\xa9\xe2\x94\x80", {Key::character(0x82), Key::character(0xC4)}},
        {"a character code page 437 lacks",
         "\xe2\x82\xac"
         "a",
         {other, ch('a')}},
        {"a broken character, then what broke it",
         "\xe2\x82"
         "a\xff"
         "b",
         {other, ch('a'), other, ch('b')}},
        {"a lone Esc", "\033", {named(KeyName::Esc)}},
        {"cursor keys, both modes",
         "\033[A\033OB\033[C\033OD",
         {named(KeyName::Up), named(KeyName::Down), named(KeyName::Right), named(KeyName::Left)}},
        {"terminfo's Home and End", "\033[7~\033[8~", {named(KeyName::Home), named(KeyName::End)}},
        {"Ctrl keys of xterm, rxvt and terminfo",
         "\033[1;5D\033[1;5C\033[1;5F\033[8^\033Od\033Oc",
         {named(KeyName::CtrlLeft), named(KeyName::CtrlRight), named(KeyName::CtrlEnd), named(KeyName::CtrlEnd),
          named(KeyName::CtrlLeft), named(KeyName::CtrlRight)}},
        {"function keys: VT220, VT100, linux",
         "\033[11~\033[24~\033OP\033[[A\033[[E",
         {named(KeyName::F1), named(KeyName::F12), named(KeyName::F1), named(KeyName::F1), named(KeyName::F5)}},
        {"keypad in application mode", "\033Ow\033Op\033On\033OM", {ch('7'), ch('0'), ch('.'), named(KeyName::Enter)}},
        {"Ins, Del, Page Up and Down",
         "\033[2~\033[3~\033[5~\033[6~",
         {named(KeyName::Ins), named(KeyName::Del), named(KeyName::PageUp), named(KeyName::PageDown)}},
        {"Alt with characters", "\033a\033A\033\xc3\xa9", {Key::alt('a'), Key::alt('A'), Key::alt(0x82)}},
        {"Alt with control keys", "\033\r\033\033", {Key::alt('\r'), Key::alt(0x1B)}},
        {"Alt+Esc, then a key", "\033\033y", {Key::alt(0x1B), ch('y')}},
        {"Alt with a key without a character", "\033\033[Ax", {other, ch('x')}},
        {"Esc and [ or O alone", "\033[", {Key::alt('[')}},
        {"unknown sequences are one key each",
         "\033[99~\033[1;2Q\033Oz\033O5Zx",
         {other, other, other, other, ch('x')}},
        {"a sequence cut short", "\033[12", {other}},
        {"a sequence broken by a control byte", "\033[1\rx", {other, named(KeyName::Enter), ch('x')}},
        {"X10 mouse reports are swallowed", "\033[M !!x\033[M\xc3\xa9!y", {ch('x'), ch('y')}},
        {"SGR and urxvt mouse reports are swallowed", "\033[<0;12;5M\033[<0;12;5mq\033[32;12;5Mr", {ch('q'), ch('r')}},
        {"focus reports are swallowed", "\033[I\033[Oz", {ch('z')}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(keysOf(c.bytes)), describe(c.keys)) << c.what;
    }
}

TEST_F(TypedKeys, AStartOfASequenceWaitsForTheEscapeDelay) {
    // (bytes so far; what they give once the escape delay has passed)
    const std::pair<std::string, Key> cases[] = {
        {"\033", named(KeyName::Esc)},       {"\033[", Key::alt('[')},          {"\033O", Key::alt('O')},
        {"\033[1;5", named(KeyName::Other)}, {"\033[8", named(KeyName::Other)}, {"\xc3", named(KeyName::Other)},
        {"\033\xc3", Key::alt(0)},           {"\033\033", Key::alt(0x1B)},
    };
    for (const auto& [bytes, afterDelay] : cases) {
        EXPECT_EQ(decodeInput(bytes, false, table()).kind, Decoded::Kind::NeedMore) << bytes.substr(1);
        const Decoded d = decodeInput(bytes, true, table());
        EXPECT_EQ(d.kind, Decoded::Kind::Key) << bytes.substr(1);
        EXPECT_EQ(d.length, bytes.size()) << bytes.substr(1);
        EXPECT_EQ(describe({d.key}), describe({afterDelay})) << bytes.substr(1);
    }
    // A mouse report still arriving is not taken for keys.
    EXPECT_EQ(decodeInput("\033[M !", false, table()).kind, Decoded::Kind::NeedMore);
    // A whole key is not held back by longer keys that start the same way.
    const Decoded up = decodeInput("\033[A", false, table());
    EXPECT_EQ(up.kind, Decoded::Kind::Key);
    EXPECT_EQ(up.key, named(KeyName::Up));
}

TEST(KeyTable, TheFirstBindingWinsAndOnlyEscapeSequencesAreBound) {
    KeyTable t;
    t.bind("\033Ow", Key::character('7'));
    t.bind("\033Ow", Key::named(KeyName::Home));
    t.bind("\177", Key::named(KeyName::Del));
    t.bind("\033", Key::named(KeyName::Esc));
    ASSERT_NE(t.find("\033Ow"), nullptr);
    EXPECT_EQ(*t.find("\033Ow"), Key::character('7'));
    EXPECT_EQ(t.find("\177"), nullptr);
    EXPECT_EQ(t.find("\033"), nullptr);
    EXPECT_TRUE(t.extends("\033O"));
    EXPECT_FALSE(t.extends("\033Ow"));
    EXPECT_EQ(t.longest(), 3u);
    // Many at once: the same rule, the table's own first.
    t.bindAll({{"\033[A", Key::named(KeyName::Up)},
               {"\033Ow", Key::named(KeyName::End)},
               {"\033[A", Key::named(KeyName::Down)},
               {"x", Key::named(KeyName::Del)},
               {"\033[1;5D", Key::named(KeyName::CtrlLeft)}});
    EXPECT_EQ(*t.find("\033[A"), Key::named(KeyName::Up));
    EXPECT_EQ(*t.find("\033Ow"), Key::character('7'));
    EXPECT_EQ(t.find("x"), nullptr);
    EXPECT_EQ(t.longest(), 6u);
    EXPECT_TRUE(t.extends("\033[1;"));
}

}  // namespace
}  // namespace zeph
