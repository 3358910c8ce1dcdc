#include "game/SecretWord.h"

#include <cmath>
#include <vector>

#include "console/FileWaitLine.h"
#include "console/MessageRows.h"
#include "console/TunePlayer.h"
#include "game/GameContext.h"
#include "wordfiles/WordFile.h"

namespace zeph {

namespace {

// A file whose count is lower than its number of marked words (edited by
// hand, or left by an older program) may have no unmarked word although the
// count says there is one. After this many misses per word record the draw
// stops guessing and looks at every record once.
constexpr int kMissesPerWord = 4;

// Finds an unmarked word record among 2 to n and leaves it in the record
// buffer; 0 when there is none.
int findUnmarked(WordFileState& files, int n) {
    const int words = n - 1;
    const long missLimit = static_cast<long>(kMissesPerWord) * words;
    for (long misses = 0; misses < missLimit; ++misses) {
        int r = static_cast<int>(std::floor(files.random.next() * words + 2));
        readRecord(files, r);
        if (!isMarked(files.recordBuffer)) return r;
    }
    // Every unmarked record is equally likely here too, so the draw stays
    // uniform over the words that are left.
    std::vector<int> unmarked;
    for (int r = 2; r <= n; ++r) {
        readRecord(files, r);
        if (!isMarked(files.recordBuffer)) unmarked.push_back(r);
    }
    if (unmarked.empty()) return 0;
    auto pick = static_cast<std::size_t>(std::floor(files.random.next() * static_cast<double>(unmarked.size())));
    int r = unmarked[pick];
    readRecord(files, r);
    return r;
}

}  // namespace

std::string drawSecretWord(GameContext& game, int wordLength) {
    WordFileState& files = game.wordFiles;
    WordFileCloser closer(files);
    std::string result;

    FileWaitLine wait(game.console);
    openWordFile(files, wordLength, &wait);
    const int n = recordCount(files);
    files.random.seed(game.host.secondsSinceMidnight());
    readRecord(files, 1);
    int usedCount = countValue(files.recordBuffer);

    int r = usedCount < n - 1 ? findUnmarked(files, n) : 0;
    if (r > 0) {
        result = files.recordBuffer;
        // The count first: cut off between the two writes, the file then
        // counts one word too many, never one too few, so the draw still
        // finds an unmarked word whenever the count says there is one.
        files.recordBuffer = countRecord(usedCount + 1);
        writeRecord(files, 1);
        files.recordBuffer = markedForm(result);
        writeRecord(files, r);
        closeFiles(files);
        return result;
    }

    // Nothing was written; let other terminals at the file while this one
    // waits for its key.
    closeFiles(files);
    Console& console = game.console;
    game.tunePlayer.playTune(BuzzTune);
    console.clearScreen();
    console.locate(10, 10);
    console.printText("You have used all of the available words of length");
    console.printNumber(wordLength);
    // The period stands over the number's trailing blank.
    console.locate(10, 62);
    console.printLine(".");
    PauseBox(console);
    return result;
}

}  // namespace zeph
