// Whether some bytes are a word file the game could have written: for a file
// brought in from outside (an import), so that a damaged one is refused with
// its reason instead of failing in the middle of a game.
#pragma once

#include <string>
#include <string_view>

namespace zeph {

// Empty when `bytes` are a word file of `wordLength`-letter words: whole
// 7-byte records, the count record first, then each word unmarked (the word
// and blanks) or marked ("*" and the word), no more words marked than the
// count says. Otherwise what is wrong, in words ("record 3 is not ...").
// An empty file passes: the game makes one itself for a missing file.
std::string wordFileProblem(std::string_view bytes, int wordLength);

}  // namespace zeph
