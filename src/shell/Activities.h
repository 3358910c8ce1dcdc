// The activities of the main menu. Each returns to the menu loop with the
// screen cleared.
#pragma once

namespace zeph {

struct Program;

void playGame(Program& program);      // choice 1
void addWordsMenu(Program& program);  // choice 2
void unmarkMenu(Program& program);    // choice 3
void eraseMenu(Program& program);     // choice 4
void showInstructions(Program& program);  // choice 5

}  // namespace zeph
