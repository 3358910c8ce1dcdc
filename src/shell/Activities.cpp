// Placeholders for the game and the word-file menus: until those exist, their
// menu choices come straight back to the menu. Each is removed here when the
// real one is added.
#include "shell/Activities.h"

namespace zeph {

void playGame(Program&) {}
void addWordsMenu(Program&) {}
void unmarkMenu(Program&) {}
void eraseMenu(Program&) {}

}  // namespace zeph
