// The main menu's word-file activities: adding and correcting words,
// releasing the used words of a file, erasing a file.
#pragma once

#include "console/Console.h"
#include "console/TunePlayer.h"
#include "wordfiles/WordFile.h"

namespace zeph {

// What the word-file activities work with.
struct WordFileMenuContext {
    Console& console;
    TunePlayer& tunePlayer;
    WordFileState& wordFiles;
};

// Choose a length, type new words (appended at once), then correct any word
// of that file by its word number.
void addWordsMenu(WordFileMenuContext& menus);
// Choose a length; every used word of that file becomes available again and
// the count goes back to 0.
void unmarkMenu(WordFileMenuContext& menus);
// Choose a length and confirm; the file is replaced by its count record alone.
void eraseMenu(WordFileMenuContext& menus);

}  // namespace zeph
