// The terminal's key decoder: bytes in, keys out, on a key table built from
// hand-made terminfo key strings (an rxvt-like terminal, whose Ctrl+End is
// only in its extended capabilities).
#include <gtest/gtest.h>

#include <clocale>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminal/TerminalInput.h"

namespace zeph {
namespace {

std::string_view rxvtLike(Capability which) {
    static const std::map<Capability, std::string_view> strings = {
        {Capability::kcuu1, "\033[A"},  {Capability::kcud1, "\033[B"},
        {Capability::khome, "\033[7~"}, {Capability::kend, "\033[8~"},
        {Capability::kf1, "\033[11~"},  {Capability::kf12, "\033[24~"},
        {Capability::kEND5, "\033[8^"}, {Capability::kLFT5, "\033Od"},
        {Capability::ka1, "\033Ow"},  // the keypad's 7: it types its character all the same
    };
    const auto it = strings.find(which);
    return it != strings.end() ? it->second : std::string_view();
}

const KeyTable& table() {
    static const KeyTable t = terminalKeyTable(rxvtLike);
    return t;
}

struct TypedKeys : ::testing::Test {};

Key named(KeyName n) { return Key::named(n); }
Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }

// Every key of `bytes`, as when they all arrived together and nothing
// followed; a swallowed report gives no key, Ctrl+Z gives "Z" here.
std::vector<Key> keysOf(std::string_view bytes) {
    std::vector<Key> keys;
    while (!bytes.empty()) {
        Decoded d = decodeInput(bytes, false, table(), Charset::Utf8);
        if (d.kind == Decoded::Kind::NeedMore) d = decodeInput(bytes, true, table(), Charset::Utf8);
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
        EXPECT_EQ(decodeInput(bytes, false, table(), Charset::Utf8).kind, Decoded::Kind::NeedMore) << bytes.substr(1);
        const Decoded d = decodeInput(bytes, true, table(), Charset::Utf8);
        EXPECT_EQ(d.kind, Decoded::Kind::Key) << bytes.substr(1);
        EXPECT_EQ(d.length, bytes.size()) << bytes.substr(1);
        EXPECT_EQ(describe({d.key}), describe({afterDelay})) << bytes.substr(1);
    }
    // A mouse report still arriving is not taken for keys.
    EXPECT_EQ(decodeInput("\033[M !", false, table(), Charset::Utf8).kind, Decoded::Kind::NeedMore);
    // A whole key is not held back by longer keys that start the same way.
    const Decoded up = decodeInput("\033[A", false, table(), Charset::Utf8);
    EXPECT_EQ(up.kind, Decoded::Kind::Key);
    EXPECT_EQ(up.key, named(KeyName::Up));
}

// Typed text in UTF-8 and in the C locale's ASCII is read by the program
// itself, in any other character set by the C library: where both can read
// it, they must read it alike, to the byte where a broken character ends.
TEST(TypedText, UTF8AndASCIIAreReadAsTheCLibraryReadsThem) {
    std::vector<std::string> starts;
    for (int a = 0x80; a < 0x100; ++a) {
        starts.emplace_back(1, static_cast<char>(a));
        for (int b = 0; b < 0x100; ++b) starts.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    const std::size_t shortOnes = starts.size();
    // Longer characters: each lead byte of three to six with bytes that
    // continue it (at either end of the range, where too long a form and the
    // surrogates are told apart), end it or break it.
    const unsigned char picks[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    for (int lead = 0xE0; lead < 0xFE; ++lead) {
        const std::size_t length = lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
        std::vector<std::size_t> pick(length - 1, 0);
        for (;;) {
            std::string bytes(1, static_cast<char>(lead));
            for (const std::size_t p : pick) bytes += static_cast<char>(picks[p]);
            starts.push_back(bytes);
            std::size_t k = 0;
            while (k < pick.size() && ++pick[k] == std::size(picks)) pick[k++] = 0;
            if (k == pick.size()) break;
        }
    }
    const KeyTable none;
    for (const auto& [locale, charset] : {std::pair{"C.UTF-8", Charset::Utf8}, std::pair{"C", Charset::Ascii}}) {
        ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr);
        const std::size_t count = charset == Charset::Utf8 ? starts.size() : shortOnes;
        int differences = 0;
        for (std::size_t i = 0; i < count && differences < 10; ++i) {
            for (const bool complete : {false, true}) {
                const Decoded ours = decodeInput(starts[i], complete, none, charset);
                const Decoded library = decodeInput(starts[i], complete, none, Charset::Locale);
                if (ours.kind == library.kind && ours.length == library.length && ours.key == library.key) continue;
                ++differences;
                std::string hex;
                for (const char c : starts[i]) hex += std::to_string(static_cast<unsigned char>(c)) + " ";
                ADD_FAILURE() << locale << (complete ? ", complete: " : ": ") << hex << "gave length " << ours.length
                              << " " << describe({ours.key}) << ", the C library length " << library.length << " "
                              << describe({library.key});
            }
        }
    }
    std::setlocale(LC_CTYPE, "C");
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
    t.bind("\033[1;5D", Key::named(KeyName::CtrlLeft));
    t.bind("\033[1", Key::named(KeyName::Home));
    t.bind("\033Ow", Key::named(KeyName::End));
    EXPECT_TRUE(t.extends("\033[1;"));
    // The longest binding the bytes start with, the first of that length,
    // and whether a longer one could still come.
    const struct {
        std::string_view bytes;
        std::size_t length;
        std::optional<Key> key;
        bool longer;
    } cases[] = {
        {"\033Owx", 3, Key::character('7'), false},
        {"\033[1;5Dx", 6, Key::named(KeyName::CtrlLeft), false},
        {"\033[1;", 3, Key::named(KeyName::Home), true},
        {"\033[1", 3, Key::named(KeyName::Home), true},
        {"\033[", 0, std::nullopt, true},
        {"\033[2", 0, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const KeyTable::Match m = t.match(c.bytes);
        EXPECT_EQ(m.length, c.length) << c.bytes.substr(1);
        EXPECT_EQ(m.longer, c.longer) << c.bytes.substr(1);
        ASSERT_EQ(m.key != nullptr, c.key.has_value()) << c.bytes.substr(1);
        if (c.key) {
            EXPECT_EQ(*m.key, *c.key) << c.bytes.substr(1);
        }
    }
}

}  // namespace
}  // namespace zeph
