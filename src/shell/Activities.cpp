// Placeholder for the game: until it exists, menu choice 1 comes straight
// back to the menu.
#include "shell/Activities.h"

namespace zeph {

void playGame(Program&) {}

}  // namespace zeph
