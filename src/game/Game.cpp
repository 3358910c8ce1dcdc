/*
 * Runs one game from setup to the top-ten update. playGame draws a secret word per player, then
 * plays rounds: playTurn handles one player's entry and endRound moves the board on. A wrong
 * probe's match count is shown only as even or odd, by the column it is printed in. A player drops
 * out by solving his word or quitting; once everyone has, the game ends, which playTurn reports
 * after a solved word and playGame notices itself after a quit.
 */
#include "game/Game.h"

#include <string>

#include "console/Console.h"
#include "console/MessageRows.h"
#include "console/TunePlayer.h"
#include "game/Board.h"
#include "game/GameContext.h"
#include "game/GameSetup.h"
#include "game/PrintedRecord.h"
#include "game/SecretWord.h"
#include "game/TopTen.h"

namespace zeph {

namespace {

bool everyoneFinished(const GameContext& game) {
    for (int p = 0; p < game.settings.playerCount; ++p) {
        if (!game.players[static_cast<std::size_t>(p)].finished) return false;
    }
    return true;
}

// The word of a drawn record: without the blanks that pad it, nor the NUL
// bytes that stand for padding missing at the end of a file cut short.
std::string wordOf(std::string_view record) {
    while (!record.empty() && (record.back() == ' ' || record.back() == '\0')) record.remove_suffix(1);
    return std::string(record);
}

}  // namespace

int matchCount(std::string_view secretWord, std::string_view probeWord, int wordLength) {
    int count = 0;
    for (std::size_t k = 0; k < static_cast<std::size_t>(wordLength); ++k) {
        // Only equal characters in equal places count: CRANE and CRATE give 4. The size tests keep
        // a word shorter than wordLength from being read past its end.
        if (k < secretWord.size() && k < probeWord.size() && secretWord[k] == probeWord[k]) ++count;
    }
    return count;
}

bool playTurn(GameContext& game, RoundState& round, int player) {
    Console& console = game.console;
    const GameSettings& settings = game.settings;
    PlayerState& state = game.players[static_cast<std::size_t>(player - 1)];
    const std::string& name = settings.playerNames[static_cast<std::size_t>(player - 1)];
    // The comparison below needs the bare word: with padding left on, it would not equal the probe
    // typed for it.
    const std::string word = wordOf(state.secretWord);

    for (;;) {
        MessageBox(console);
        console.locate(24, 12);
        console.printText(name);
        state.probeWord = console.inputText(", enter your word (or * to quit): ", false);

        // Tested before the length, so an entry starting with * quits whatever the word length.
        if (!state.probeWord.empty() && state.probeWord[0] == '*') {
            state.finished = true;
            clearMessageRows(console);
            console.locate(24, 12);
            console.printText("Sorry, ");
            console.printText(name);
            console.printText(". Your word was ");
            console.printText(word);
            console.printText(".");
            console.locate(25, 12);
            console.printText("Press any key to continue");
            console.readKey();
            // Not true even if this was the last player; playGame finds that out before the next
            // turn.
            return false;
        }
        if (state.probeWord.size() == static_cast<std::size_t>(settings.wordLength)) break;

        clearMessageRows(console);
        game.tunePlayer.playTune(BuzzTune);
        console.locate(23, 12);
        console.printText("Your word is NOT of length");
        console.printNumberLine(settings.wordLength);
        console.locate(24, 12);
        console.printLine("Press any key to continue.");
        console.readKey();
    }

    if (state.probeWord == word) {
        game.tunePlayer.playTune(VictoryTune);
        clearMessageRows(console);
        console.locate(24, 1);
        state.finished = true;
        state.winnerName = name;
        // An unfinished player has one turn per round, so the round number is his turn count.
        state.turnsUsed = static_cast<std::int16_t>(round.roundNumber);
        console.printText(name);
        console.printText(", great! ");
        console.printText(word);
        console.printText(" is correct!");
        console.printNumber(round.roundNumber);
        console.printText(" turns were used.");
        recordSolved(game, name, word, round.roundNumber);
        console.locate(25, 12);
        console.printText("Press any key to continue");
        console.readKey();
        clearMessageRows(console);
        if (everyoneFinished(game)) {
            console.clearScreen();
            return true;
        }
        return false;
    }

    // Player 1 in column set 0 gets an even probe at column 1 and an odd one at column 12.
    const bool odd = matchCount(state.secretWord, state.probeWord, settings.wordLength) % 2 != 0;
    console.locate(round.boardRow, probeColumn(player, round.columnSet, odd));
    console.printText(state.probeWord);
    recordProbe(game, player, state.probeWord, odd);
    return false;
}

void endRound(GameContext& game, RoundState& round) {
    const int players = game.settings.playerCount;
    ++round.boardRow;
    recordRoundEnd(game);
    // The row is now 23, one past the last, so the probes move up and row 22 is used again.
    // scrollBoard blanks the message rows itself.
    if (round.boardRow == kLastProbeRow + 1 && players > 1) {
        scrollBoard(game, players);
        round.boardRow = kLastProbeRow;
    } else {
        clearMessageRows(game.console);
    }
    if (players == 1) {
        // Each column set holds 17 rounds on rows 5 to 21.
        if (round.boardRow == kLastProbeRow && round.columnSet < 2) {
            round.boardRow = kFirstProbeRow;
            ++round.columnSet;
            openColumnSet(game, round.columnSet);
        } else if (round.boardRow >= kLastProbeRow && round.columnSet == 2) {
            // After set 2 the board starts over in set 0, whose old probes must go first.
            round.columnSet = 0;
            round.boardRow = kFirstProbeRow;
            clearFirstColumnSet(game);
        }
    }
}

void playGame(GameContext& game) {
    runGameSetup(game);
    const GameSettings& settings = game.settings;

    for (int p = 0; p < settings.playerCount; ++p) {
        std::string& secret = game.players[static_cast<std::size_t>(p)].secretWord;
        // A failed draw ends the game in this loop, before the board is drawn and without a
        // top-ten update.
        secret = drawSecretWord(game, settings.wordLength);
        // The draw has told the player why; words drawn so far stay used.
        if (wordOf(secret).size() < 3) return;
    }

    drawBoard(game);
    RoundState round;
    for (PlayerState& state : game.players) {
        state.finished = false;
        state.turnsUsed = 0;
    }

    bool over = false;
    while (!over) {
        // Round numbers are 16-bit: the game cannot count past the last one.
        if (round.roundNumber == kLastRoundNumber) raiseError(ErrorCode::Overflow);
        ++round.roundNumber;
        for (int p = 1; p <= settings.playerCount && !over; ++p) {
            // Asked before each turn because a quit does not end the game by itself. After a quit
            // in the last turn of a round, endRound still runs and the next round opens before
            // this test stops the game.
            if (everyoneFinished(game)) {
                over = true;
            } else if (!game.players[static_cast<std::size_t>(p - 1)].finished) {
                over = playTurn(game, round, p);
            }
        }
        if (!over) endRound(game, round);
    }

    // drawBoard narrowed the print region to rows 5 to 25; this undoes it.
    game.console.setPrintRegion(1, 25);
    updateTopTen(game);
}

}  // namespace zeph
