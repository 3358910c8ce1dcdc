/*
 * Asks for a game's settings on the console and stores them in the shared GameSettings, where they
 * stay for the next game. runGameSetup first offers to keep the last set-up, then asks for player
 * count, names, word length and printed record. The count must come first, since it picks the name
 * dialog and the rows of the later questions. An unacceptable answer brings a buzz and the same
 * question again.
 */
#include "game/GameSetup.h"

#include <string>

#include "console/Console.h"
#include "console/Text.h"
#include "console/TunePlayer.h"
#include "game/GameContext.h"

namespace zeph {

namespace {

// The comparison is exact, so askYesNo raises the answer's letters first.
bool isYesOrNo(const std::string& answer) { return answer == "Y" || answer == "N"; }

// A rejected answer: the buzz, then the question's place blanked.
void reject(GameContext& game, int row, int column, int blanks) {
    game.tunePlayer.playTune(BuzzTune);
    game.console.locate(row, column);
    game.console.printText(std::string(static_cast<std::size_t>(blanks), ' '));
}

// Asks a Y or N question at row, column 10 until the answer is one of them,
// in either case. Returns true for Y.
bool askYesNo(GameContext& game, int row, std::string_view prompt) {
    Console& console = game.console;
    std::string answer = " ";
    while (!isYesOrNo(answer)) {
        console.locate(row, 10);
        answer = upperCased(console.inputText(prompt, true));
        if (!isYesOrNo(answer)) reject(game, row, 10, 70);
    }
    return answer == "Y";
}

constexpr std::string_view kTooLong = "Name is too long!!! Re-enter!";

// The name rows of a game with two or three players.
void askPlayerNames(GameContext& game) {
    Console& console = game.console;
    GameSettings& settings = game.settings;
    console.locate(12, 10);
    console.printLine("Please enter the players' names (stay within brackets):");
    for (int player = 1; player <= settings.playerCount; ++player) {
        const int row = 13 + player;
        for (;;) {
            // The closing bracket is printed first because the entry must start right after the
            // opening one. The 22 blanks put it at column 42; the label then ends at column 21,
            // leaving columns 22 to 41, exactly kMaxNameLength places.
            console.locate(row, 20);
            console.printText(std::string(22, ' ') + "]");
            console.locate(row, 1);
            console.printSpaces(9);
            console.printText("Player");
            console.printNumber(player);
            console.printText(": [");
            std::string typed = console.inputLine("");
            // Tested before normaliseName drops the trailing blanks: 21 characters are refused
            // even if the last is a blank.
            if (typed.size() > kMaxNameLength) {
                game.tunePlayer.playTune(BuzzTune);
                // The cursor is at the start of the row below the entry.
                console.printSpaces(9);
                console.printText(kTooLong);
                console.locate(row, 1);
                console.printText(std::string(78, ' '));
                continue;
            }
            std::string name = normaliseName(typed);
            if (name.empty()) {
                // A player needs a name: blanks alone are asked again.
                reject(game, row, 1, 78);
                continue;
            }
            // Clears a message left by an earlier try. Rows fill from the top, so no name stands
            // there yet.
            console.locate(row + 1, 1);
            console.printText(std::string(78, ' '));
            settings.playerNames[static_cast<std::size_t>(player - 1)] = name;
            break;
        }
    }
}

void askSingleName(GameContext& game) {
    Console& console = game.console;
    for (;;) {
        // The question's own bracket lands on column 57, over the first of these blanks. The entry
        // has columns 58 to 77, again 20 places.
        console.locate(12, 57);
        console.printText(std::string(21, ' ') + "]");
        console.locate(12, 10);
        std::string typed = console.inputLine("Please enter your name (stay within brackets): [");
        if (typed.size() > kMaxNameLength) {
            game.tunePlayer.playTune(BuzzTune);
            console.printSpaces(9);
            console.printText(kTooLong);
            console.locate(12, 1);
            console.printText(std::string(80, ' '));
            continue;
        }
        std::string name = normaliseName(typed);
        if (name.empty()) {
            reject(game, 12, 1, 80);
            continue;
        }
        console.locate(13, 1);
        console.printText(std::string(80, ' '));
        game.settings.playerNames[0] = name;
        return;
    }
}

}  // namespace

// Lowering every letter first makes mixed case come out alike: "mARY ann " becomes "Mary Ann".
// Leading and repeated blanks stay. Blanks alone give the empty text, which both name dialogs
// refuse.
std::string normaliseName(std::string_view typed) {
    std::string name = withoutTrailingBlanks(typed);
    for (char& c : name) c = lowerLetter(c);
    if (name.empty()) return name;
    name[0] = upperLetter(name[0]);
    // No blank is last once the trailing blanks are gone.
    for (std::size_t i = 0; i + 1 < name.size(); ++i) {
        if (name[i] == ' ') name[i + 1] = upperLetter(name[i + 1]);
    }
    return name;
}

void runGameSetup(GameContext& game) {
    Console& console = game.console;
    GameSettings& settings = game.settings;

    // The first entry makes this 1 and skips the offer, as there is no earlier set-up to keep.
    ++settings.gamesStarted;
    if (settings.gamesStarted > 1) {
        const bool same = askYesNo(game, 10, "Same set-up as last game (Y or N)? ");
        console.clearScreen();
        if (same) return;
        settings.gamesStarted = 1;
    }

    // Zero is out of range, so the question is asked even when the last game left a valid count.
    settings.playerCount = 0;
    while (settings.playerCount < 1 || settings.playerCount > 3) {
        console.locate(10, 10);
        settings.playerCount = console.inputNumber("How many players are there (1 to 3)? ");
        if (settings.playerCount < 1 || settings.playerCount > 3) reject(game, 10, 10, 70);
    }

    if (settings.playerCount == 1) {
        askSingleName(game);
    } else {
        askPlayerNames(game);
    }

    // With three players the names end at row 16 and a length message can stand on 17, so this
    // question takes row 18.
    const int lengthRow = settings.playerCount + 15;
    settings.wordLength = 0;
    while (settings.wordLength < 3 || settings.wordLength > 6) {
        console.locate(lengthRow, 10);
        settings.wordLength = console.inputNumber("What length of word do you want (3 to 6)? ");
        if (settings.wordLength < 3 || settings.wordLength > 6) {
            settings.wordLength = 0;
            reject(game, lengthRow, 10, 70);
        }
    }

    settings.printedRecord = false;
    settings.printedRecord =
        askYesNo(game, settings.playerCount + 17, "Do you want a printed record of this game (Y or N)? ");
    console.clearScreen();
}

}  // namespace zeph
