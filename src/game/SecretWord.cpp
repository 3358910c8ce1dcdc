#include "game/SecretWord.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "console/FileWaitLine.h"
#include "console/MessageRows.h"
#include "console/TunePlayer.h"
#include "game/GameContext.h"
#include "wordfiles/WordFile.h"

namespace zeph {

namespace {

// Random probes until this many have missed; then the draw reads the word
// records in one pass and picks among the unmarked ones. A nearly used-up
// file takes a few reads instead of thousands, and a file whose count is
// lower than its number of marked words (edited by hand, or left by an older
// program) may have no unmarked word at all, which the pass finds out.
constexpr int kProbeMisses = 8;
// Records read at once in the pass: 28 kB, so a file of 32,767 records takes
// 8 reads.
constexpr int kPassRecords = 4096;

// Finds an unmarked word record among 2 to n and leaves it in the record
// buffer; 0 when there is none.
int findUnmarked(WordFileState& files, int n) {
    const int words = n - 1;
    for (int misses = 0; misses < kProbeMisses; ++misses) {
        // Truncation is the floor here: the value is never negative.
        int r = static_cast<int>(files.random.next() * words + 2);
        readRecord(files, r);
        if (!isMarked(files.recordBuffer)) return r;
    }
    // Every unmarked record is equally likely here too, so the draw stays
    // uniform over the words that are left.
    std::vector<int> unmarked;
    for (int first = 2; first <= n; first += kPassRecords) {
        const int count = std::min(kPassRecords, n - first + 1);
        const std::string records = readRecords(files, first, count);
        for (int k = 0; k < count; ++k) {
            const std::string_view record(records.data() + static_cast<std::size_t>(k) * kRecordLength, kRecordLength);
            if (!isMarked(record)) unmarked.push_back(first + k);
        }
    }
    if (unmarked.empty()) return 0;
    auto pick = static_cast<std::size_t>(files.random.next() * static_cast<double>(unmarked.size()));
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

    // Words are records 2 to n: a file without one has nothing to draw,
    // whatever its count says.
    int r = n >= 2 && usedCount < n - 1 ? findUnmarked(files, n) : 0;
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
