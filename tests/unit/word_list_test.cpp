/*
 * Feeds small texts to the word-list parser and compares both of its results, the accepted words
 * and the refused ones, with expected strings. A helper flattens each result to text with its line
 * number, so one comparison covers content, order and position. Accepted words appear in capitals,
 * while refused ones keep their original bytes and gain a reason.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/WordLists.h"

namespace zeph {
namespace {

// The accepted words of a list, and the refused ones as "text@line:reason".
std::pair<std::vector<std::string>, std::vector<std::string>> parsed(std::string_view text) {
    const ParsedWordList list = parseWordList(text);
    std::vector<std::string> words, refused;
    for (const auto& [word, listed] : list.words) words.push_back(word + "@" + std::to_string(listed.line));
    for (const auto& [listed, reason] : list.refused) {
        // Uses the text as it was read, so a change of case or a lost byte in a refused word would
        // show up in the comparison.
        refused.push_back(listed.text + "@" + std::to_string(listed.line) + ":" + refusalText(reason, "F"));
    }
    return {words, refused};
}

using Words = std::vector<std::string>;

TEST(WordList, SeparatorsCapitalsAndLineNumbers) {
    struct Case {
        std::string text;
        Words words;
    };
    const std::vector<Case> cases{
        {"", {}},
        {" ,\t\n\r\n", {}},
        {"dog", {"DOG@1"}},
        {"dog cat,bird\tFish", {"DOG@1", "CAT@1", "BIRD@1", "FISH@1"}},
        {"dog,,cat", {"DOG@1", "CAT@1"}},
        // LF, CR LF and a lone CR each end a line.
        {"dog\ncat\r\nbird\rfish\n", {"DOG@1", "CAT@2", "BIRD@3", "FISH@4"}},
        {"\n\n  apple  \n", {"APPLE@3"}},
        // A byte order mark at the start is no part of the first word.
        {"\xef\xbb\xbf"
         "dog",
         {"DOG@1"}},
        {"MiXeD", {"MIXED@1"}},
        {"abc abcdef", {"ABC@1", "ABCDEF@1"}},
    };
    for (const Case& c : cases) {
        const auto [words, refused] = parsed(c.text);
        EXPECT_EQ(words, c.words) << c.text;
        EXPECT_EQ(refused, Words{}) << c.text;
    }
}

TEST(WordList, RefusedWordsKeepTheirTextAndLine) {
    // A refused word does not stop its neighbours: "dog" is accepted right after "ab". The letter
    // check goes before the length check, as the two bytes \xff\xfe are reported as not letters
    // and not as too short.
    const auto [words, refused] = parsed("ab dog\nabcdefg caf\xc3\xa9 ok1\ndon't \x1b[2J x-ray *dog \xff\xfe zz,a");
    EXPECT_EQ(words, Words{"DOG@1"});
    EXPECT_EQ(refused, (Words{
                           "ab@1:too short (3 to 6 letters)",
                           "abcdefg@2:too long (3 to 6 letters)",
                           "caf\xc3\xa9@2:not letters A to Z",
                           "ok1@2:not letters A to Z",
                           "don't@3:not letters A to Z",
                           "\x1b[2J@3:not letters A to Z",
                           "x-ray@3:not letters A to Z",
                           "*dog@3:not letters A to Z",
                           "\xff\xfe@3:not letters A to Z",
                           "zz@3:too short (3 to 6 letters)",
                           "a@3:too short (3 to 6 letters)",
                       }));
}

}  // namespace
}  // namespace zeph
