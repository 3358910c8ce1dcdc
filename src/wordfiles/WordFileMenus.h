// The main menu's word-file activities: adding and correcting words,
// releasing the used words of a file, erasing a file.
#pragma once

namespace zeph {

struct Program;

// Choose a length, type new words (appended at once), then correct any word
// of that file by its word number.
void addWordsMenu(Program& program);
// Choose a length; every used word of that file becomes available again and
// the count goes back to 0.
void unmarkMenu(Program& program);
// Choose a length and confirm; the file is replaced by its count record alone.
void eraseMenu(Program& program);

}  // namespace zeph
