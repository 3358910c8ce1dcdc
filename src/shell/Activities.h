// The activities of the main menu. Each returns to the menu loop with the
// screen cleared.
#pragma once

#include "game/Game.h"                // playGame: choice 1
#include "wordfiles/WordFileMenus.h"  // addWordsMenu, unmarkMenu, eraseMenu: choices 2 to 4

namespace zeph {

struct Program;

void showInstructions(Program& program);  // choice 5

}  // namespace zeph
