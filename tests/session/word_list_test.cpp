// The word list actions on the word files of a fresh directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "shell/WordLists.h"

namespace zeph {
namespace {

using testing::fileExists;
using testing::readFileBytes;
using testing::writeFileBytes;

// Standard output and error of one action, in memory.
class Captured {
public:
    // The streams keep the addresses of the data and size members and update them later. Those
    // members are declared before the streams, so their null and zero initialisers have run by the
    // time the streams are opened.
    Captured() : out_(open_memstream(&outData_, &outSize_)), err_(open_memstream(&errData_, &errSize_)) {}
    // Closing comes first, because fclose still writes to the buffer and settles its final
    // address. The buffer then belongs to the caller and has to be freed.
    ~Captured() {
        std::fclose(out_);
        std::fclose(err_);
        std::free(outData_);
        std::free(errData_);
    }
    // A copy would close the same streams and free the same buffers a second time.
    Captured(const Captured&) = delete;
    Captured& operator=(const Captured&) = delete;
    // The streams are only lent, so the result must not outlive this object. The name is what
    // messages put before the line number, as in "class.txt:2:".
    WordListOutput output() { return {out_, err_, "class.txt"}; }
    std::string out() {
        // The data pointer and size are only valid after a flush and may change with the next
        // write. The text is therefore returned as a copy.
        std::fflush(out_);
        return {outData_, outSize_};
    }
    std::string err() {
        std::fflush(err_);
        return {errData_, errSize_};
    }

private:
    char* outData_ = nullptr;
    std::size_t outSize_ = 0;
    char* errData_ = nullptr;
    std::size_t errSize_ = 0;
    std::FILE* out_;
    std::FILE* err_;
};

TEST(WordListFiles, AddsEachWordToTheFileOfItsLengthOnce) {
    testing::TempDir dir;
    // CAT is there, drawn; FILE4 is missing; FILE5 has no count record yet.
    writeFileBytes("FILE3", " 1     DOG    *CAT   ");
    writeFileBytes("FILE5", "");
    Captured io;
    // The result is 1 because of "ab", which can never be added; duplicates alone would give 0. Of
    // the seven words three are added and four left out: ab, dog, Cat and the second owl.
    EXPECT_EQ(addWordList("dog Cat owl\nbird ab apple owl", io.output()), 1);
    // The count stays at 1, since it counts drawn words and not all words. A drawn word still
    // blocks its duplicate, so CAT is not added again beside *CAT.
    EXPECT_EQ(readFileBytes("FILE3"), " 1     DOG    *CAT   OWL    ");
    EXPECT_EQ(readFileBytes("FILE4"), "0      BIRD   ");
    EXPECT_EQ(readFileBytes("FILE5"), "0      APPLE  ");
    EXPECT_FALSE(fileExists("FILE6"));
    EXPECT_EQ(io.out(), "Added 3 words: 1 to FILE3, 1 to FILE4, 1 to FILE5, 0 to FILE6; 4 left out.\n");
    EXPECT_EQ(io.err(),
              "zephorandum: class.txt:2: ab: too short (3 to 6 letters)\n"
              "zephorandum: class.txt:1: dog: already in FILE3\n"
              "zephorandum: class.txt:1: Cat: already in FILE3\n"
              "zephorandum: class.txt:2: owl: already in FILE3\n");
}

TEST(WordListFiles, WordsAlreadyThereAreNoFailure) {
    testing::TempDir dir;
    writeFileBytes("FILE3", "0      DOG    ");
    Captured io;
    // A word that is already there still counts as left out, but the action has succeeded.
    EXPECT_EQ(addWordList("DOG", io.output()), 0);
    EXPECT_EQ(readFileBytes("FILE3"), "0      DOG    ");
    EXPECT_EQ(io.out(), "Added 0 words: 0 to FILE3, 0 to FILE4, 0 to FILE5, 0 to FILE6; 1 left out.\n");
}

TEST(WordListFiles, AFullFileTakesNoMoreWords) {
    testing::TempDir dir;
    // The count record and 32,766 words: the last record a file can have.
    std::string full = "0      ";
    // With the count record this makes 32,767 records, the largest signed 16-bit number.
    for (int i = 0; i < 32766; ++i) full += "ZZZ    ";
    writeFileBytes("FILE3", full);
    Captured io;
    // A full file is a failure, unlike a duplicate, but it stops only its own length: bird still
    // reaches FILE4.
    EXPECT_EQ(addWordList("owl bird", io.output()), 1);
    EXPECT_EQ(readFileBytes("FILE3"), full);
    EXPECT_EQ(readFileBytes("FILE4"), "0      BIRD   ");
    EXPECT_EQ(io.err(), "zephorandum: class.txt:1: owl: FILE3 is full\n");
    EXPECT_EQ(io.out(), "Added 1 word: 0 to FILE3, 1 to FILE4, 0 to FILE5, 0 to FILE6; 1 left out.\n");
}

TEST(WordListFiles, NewWordsReplaceOnlyTheLengthsTheListHas) {
    testing::TempDir dir;
    writeFileBytes("FILE3", " 2     *DOG   *CAT   EEL    ");
    writeFileBytes("FILE4", "0      BIRD   ");
    ::chmod("FILE3", 0640);
    Captured io;
    EXPECT_EQ(newWordList("owl, bee, owl, apple", io.output()), 0);
    // The old words go together with their marks, and the count starts again at 0. The new words
    // keep the order of the list, and the second owl is dropped.
    EXPECT_EQ(readFileBytes("FILE3"), "0      OWL    BEE    ");
    EXPECT_EQ(readFileBytes("FILE4"), "0      BIRD   ");
    EXPECT_EQ(readFileBytes("FILE5"), "0      APPLE  ");
    EXPECT_FALSE(fileExists("FILE6"));
    // The new file keeps the old one's permissions, and no replacement is left behind.
    EXPECT_EQ(std::filesystem::status("FILE3").permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0640));
    EXPECT_FALSE(fileExists("FILE3.new"));
    EXPECT_EQ(io.out(),
              "New word files: FILE3 with 2 words, FILE4 kept as it was (no 4-letter word), FILE5 with 1 word, "
              "FILE6 kept as it was (no 6-letter word); 1 left out.\n");
    EXPECT_EQ(io.err(), "zephorandum: class.txt:1: owl: already in FILE3\n");
}

TEST(WordListFiles, AWordFileThatCannotBeUsedLeavesTheOthersToBeDone) {
    testing::TempDir dir;
    // A directory cannot be opened for writing as a file, not even by root, so this fails whoever
    // runs the test.
    std::filesystem::create_directory("FILE4");
    Captured io;
    EXPECT_EQ(addWordList("bird dog", io.output()), 1);
    EXPECT_EQ(readFileBytes("FILE3"), "0      DOG    ");
    const std::string err = io.err();
    // rfind with position 0 tests for a prefix. The system's reason follows it and is not
    // compared.
    EXPECT_EQ(err.rfind("zephorandum: FILE4: ", 0), 0u) << err;
    EXPECT_NE(err.find("zephorandum: class.txt:1: bird: not added: its word file could not be used\n"),
              std::string::npos)
        << err;
    // A file that failed is reported as unchanged instead of with a count of 0, which would look
    // like a file that had nothing to add.
    EXPECT_EQ(io.out(), "Added 1 word: 1 to FILE3, FILE4 unchanged, 0 to FILE5, 0 to FILE6; 1 left out.\n");
}

TEST(WordListFiles, RestoreSaysWhatIsLostThenPutsTheSuppliedFilesBack) {
    testing::TempDir dir;
    std::filesystem::create_directory("supplied");
    const std::vector<std::string> supplied{"0      CAT    DOG    ", "0      BIRD   ", "0      APPLE  ",
                                            "0      ORANGE "};
    for (int length = 3; length <= 6; ++length) {
        // Lengths 3 to 6 map to the indexes 0 to 3.
        writeFileBytes("supplied/FILE" + std::to_string(length), supplied[length - 3]);
    }
    // FILE3: DOG drawn, two words of the class; FILE4 as supplied; FILE5
    // missing; FILE6 erased.
    writeFileBytes("FILE3", " 1     CAT    *DOG   OWL    EEL    ");
    writeFileBytes("FILE4", supplied[1]);
    writeFileBytes("FILE6", "0      ");
    // FILE4 equals the supplied file and gets no line. FILE6 differs but holds only its count
    // record, so it is listed without a loss.
    EXPECT_EQ(restoreLosses("supplied"), (std::vector<std::string>{
                                             "FILE3: 2 words of your own and 1 word marked as used will be lost",
                                             "FILE5: missing; the supplied file is copied in",
                                             "FILE6: replaced by the supplied file; no word of your own is lost",
                                         }));
    Captured io;
    EXPECT_EQ(restoreWordFiles("supplied", io.output()), 0);
    for (int length = 3; length <= 6; ++length) {
        EXPECT_EQ(readFileBytes("FILE" + std::to_string(length)), supplied[length - 3]) << length;
    }
    EXPECT_EQ(io.out(), "Restored: FILE3 (2 words), FILE4 (1 word), FILE5 (1 word), FILE6 (1 word).\n");
    EXPECT_EQ(io.err(), "");
    // Asked again after the restore, there is nothing left to lose, so the list is empty.
    EXPECT_EQ(restoreLosses("supplied"), std::vector<std::string>{});
}

TEST(WordListFiles, RestoreRefusesSuppliedFilesThatAreNotThere) {
    testing::TempDir dir;
    writeFileBytes("FILE3", "0      OWL    ");
    // Asking about losses throws when there is nothing to compare with, while the restore below
    // reports the same trouble through its result of 1.
    EXPECT_THROW(restoreLosses("nowhere"), std::runtime_error);
    Captured io;
    EXPECT_EQ(restoreWordFiles("nowhere", io.output()), 1);
    // The existing file must not be touched before its replacement is known to be there.
    EXPECT_EQ(readFileBytes("FILE3"), "0      OWL    ");
    EXPECT_EQ(io.out(), "Restored: FILE3 unchanged, FILE4 unchanged, FILE5 unchanged, FILE6 unchanged.\n");
}

}  // namespace
}  // namespace zeph
