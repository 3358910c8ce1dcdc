// The word file's records on small byte fixtures: counting, short reads,
// appending over fragments, the count record's two forms and the used mark.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ErrorCode.h"
#include "TempDir.h"
#include "host/Error.h"
#include "wordfiles/WordFile.h"
#include "wordfiles/WordFileCheck.h"

namespace zeph {
namespace {

using testing::errorCodeOf;
using testing::fileExists;
using testing::readFileBytes;
using testing::TempDir;
using testing::writeFileBytes;
using namespace std::string_literals;

TEST(WordFileRecords, MissingFileIsCreatedEmptyAndReadsAsCountZero) {
    TempDir dir;
    WordFileState files;
    openWordFile(files, 4);
    EXPECT_TRUE(fileExists("FILE4"));
    EXPECT_EQ(std::filesystem::file_size("FILE4"), 0u);
    EXPECT_EQ(recordCount(files), 0);
    // Counting does not touch the end flag; the read below sets it.
    EXPECT_FALSE(files.atEnd);

    // Reading past the end is no error: the buffer gets seven NUL bytes, which count as 0, so an
    // empty file needs no special case. The read adds nothing to the file.
    readRecord(files, 1);
    EXPECT_EQ(files.recordBuffer, std::string(7, '\0'));
    EXPECT_TRUE(files.atEnd);
    EXPECT_EQ(countValue(files.recordBuffer), 0);
    closeFiles(files);
    EXPECT_EQ(readFileBytes("FILE4"), "");
}

TEST(WordFileRecords, RecordCountRoundsTheTrailingFragment) {
    TempDir dir;
    struct Case {
        std::size_t bytes;
        int records;
    };
    // Four or more trailing bytes count as a record, fewer do not, which matches (bytes + 3) / 7
    // in whole numbers: 10 bytes give 13 / 7 = 1 and 11 bytes give 14 / 7 = 2.
    for (Case c : {Case{0, 0}, {3, 0}, {4, 1}, {7, 1}, {10, 1}, {11, 2}, {14, 2}, {22, 3}, {25, 4}, {27, 4}}) {
        writeFileBytes("FILE5", std::string(c.bytes, 'A'));
        WordFileState files;
        openWordFile(files, 5);
        EXPECT_EQ(recordCount(files), c.records) << c.bytes << " bytes";
    }
}

TEST(WordFileRecords, ShortReadsFillWithNulAndSetAtEnd) {
    TempDir dir;
    // Three whole records and a 4-byte fragment.
    writeFileBytes("FILE3", " 1     *CAT   DOG    PIGS"s);
    WordFileState files;
    openWordFile(files, 3);
    ASSERT_EQ(recordCount(files), 4);

    readRecord(files, 3);
    EXPECT_EQ(files.recordBuffer, "DOG    ");
    EXPECT_FALSE(files.atEnd);

    // The file has 3 * 7 + 4 = 25 bytes, so record 4 gets its four bytes and three NULs. A partly
    // filled record already sets the end flag.
    readRecord(files, 4);
    EXPECT_EQ(files.recordBuffer, "PIGS\0\0\0"s);
    EXPECT_TRUE(files.atEnd);

    // The flag describes the latest read, so going back to a whole record clears it.
    readRecord(files, 2);
    EXPECT_EQ(files.recordBuffer, "*CAT   ");
    EXPECT_FALSE(files.atEnd);

    readRecord(files, 9);
    EXPECT_EQ(files.recordBuffer, std::string(7, '\0'));
    EXPECT_TRUE(files.atEnd);

    // A write clears it again.
    setRecord(files, "COW");
    writeRecord(files, 5);
    EXPECT_FALSE(files.atEnd);
}

TEST(WordFileRecords, APassReadsRecordsInOneGoWithTheMissingBytesAsNul) {
    TempDir dir;
    writeFileBytes("FILE3", " 1     *CAT   DOG    PIGS"s);
    WordFileState files;
    openWordFile(files, 3);
    readRecord(files, 1);
    // Takes the first record and how many to read: records 2 to 5 come back as 28 bytes, the
    // fragment filled up to seven and the absent record 5 all NUL.
    EXPECT_EQ(readRecords(files, 2, 4), "*CAT   DOG    PIGS\0\0\0"s + std::string(7, '\0'));
    EXPECT_EQ(readRecords(files, 3, 0), "");
    // The record buffer and the end flag are the single reads' own.
    EXPECT_EQ(files.recordBuffer, " 1     ");
    EXPECT_FALSE(files.atEnd);
    // The range would end at record 32768, one beyond the last valid number, so the call fails
    // although its first record is valid.
    EXPECT_EQ(errorCodeOf([&] { readRecords(files, 32767, 2); }), ErrorCode::BadRecordNumber);
}

TEST(WordFileRecords, AppendingGoesOverAShortFragmentAndBehindALongOne) {
    TempDir dir;
    {
        // A 2-byte fragment is not a record: the next one is written over it.
        writeFileBytes("FILE3", "0      XY"s);
        WordFileState files;
        openWordFile(files, 3);
        // 9 bytes make (9 + 3) / 7 = 1 record, so the append goes to record 2 at byte 7, where the
        // fragment starts.
        ASSERT_EQ(recordCount(files), 1);
        setRecord(files, "DOG");
        writeRecord(files, recordCount(files) + 1);
        closeFiles(files);
        EXPECT_EQ(readFileBytes("FILE3"), "0      DOG    ");
    }
    {
        // A 5-byte fragment counts as record 2; the append is record 3 and
        // the missing bytes of record 2 become NUL bytes.
        writeFileBytes("FILE3", "0      DOGXY"s);
        WordFileState files;
        openWordFile(files, 3);
        // 12 bytes make (12 + 3) / 7 = 2 records, so the append starts at byte 14 and leaves bytes
        // 12 and 13 to be filled with NUL.
        ASSERT_EQ(recordCount(files), 2);
        setRecord(files, "CAT");
        writeRecord(files, recordCount(files) + 1);
        closeFiles(files);
        EXPECT_EQ(readFileBytes("FILE3"), "0      DOGXY\0\0CAT    "s);
    }
}

TEST(WordFileRecords, WritesReachTheFileAtOnce) {
    TempDir dir;
    WordFileState files;
    openWordFile(files, 6);
    setRecord(files, kZeroCountRecord);
    writeRecord(files, 1);
    setRecord(files, "ORANGE");
    writeRecord(files, 2);
    // Still open: another reader already sees both records.
    EXPECT_EQ(readFileBytes("FILE6"), "0      ORANGE ");
}

TEST(WordFileRecords, RecordNumbersOutsideSixteenBitsAreBadRecordNumbers) {
    TempDir dir;
    WordFileState files;
    openWordFile(files, 3);
    // Valid numbers run from 1 to 32767; 0 and 32768 are the nearest values outside.
    for (int r : {0, -1, -32768, 32768, 40000}) {
        EXPECT_EQ(errorCodeOf([&] { readRecord(files, r); }), ErrorCode::BadRecordNumber) << r;
        EXPECT_EQ(errorCodeOf([&] { writeRecord(files, r); }), ErrorCode::BadRecordNumber) << r;
    }
    closeFiles(files);
    // None of the refused writes left a byte behind.
    EXPECT_EQ(readFileBytes("FILE3"), "");
}

TEST(WordFileRecords, RecordCountStopsAtTheLastRecordNumber) {
    TempDir dir;
    WordFileState files;
    openWordFile(files, 4);
    // ftruncate lengthens the file with zero bytes, giving exactly 32767 records without writing
    // them one by one.
    ASSERT_EQ(::ftruncate(files.fd(), 7 * 32767), 0);
    EXPECT_EQ(recordCount(files), 32767);
    ASSERT_EQ(::ftruncate(files.fd(), 7 * 40000), 0);
    // The count stays at 32767 although 40000 records are present, so it is always a number that
    // can be read. Adding 1 to it for an append would give a bad record number.
    EXPECT_EQ(recordCount(files), 32767);
    readRecord(files, 32767);
    EXPECT_FALSE(files.atEnd);
}

TEST(WordFileRecords, ErasingNeedsAnExistingFileAndReplacesItAtOnce) {
    TempDir dir;
    WordFileState files;
    // Unlike openWordFile, opening to erase does not create a missing file.
    EXPECT_EQ(errorCodeOf([&] { openWordFileToErase(files, 5); }), ErrorCode::FileNotFound);
    EXPECT_FALSE(fileExists("FILE5"));

    writeFileBytes("FILE5", "0      ABLE   ");
    openWordFileToErase(files, 5);
    // Erasing goes in the order stage, write, commit. The staged copy starts without the old
    // records: after one write the count is 1, while the file on disk still holds two.
    stageRecords(files, false);
    setRecord(files, kZeroCountRecord);
    writeRecord(files, 1);
    EXPECT_EQ(recordCount(files), 1);
    // Nothing reaches the file before the new one takes its place.
    EXPECT_EQ(readFileBytes("FILE5"), "0      ABLE   ");
    commitRecords(files);
    EXPECT_EQ(readFileBytes("FILE5"), "0      ");
    EXPECT_FALSE(fileExists("FILE5.new"));
    closeFiles(files);
}

TEST(WordFileRecords, OpeningFailuresBecomeFileErrors) {
    TempDir dir;
    // A directory in the file's place makes the open fail, and the state is then left without an
    // open file for the checks below.
    std::filesystem::create_directory("FILE3");
    WordFileState files;
    EXPECT_EQ(errorCodeOf([&] { openWordFile(files, 3); }), ErrorCode::PathFileAccessError);
    // Without an open file a record operation is a bad file number.
    EXPECT_EQ(errorCodeOf([&] { recordCount(files); }), ErrorCode::BadFileNameOrNumber);
    EXPECT_EQ(errorCodeOf([&] { readRecord(files, 1); }), ErrorCode::BadFileNameOrNumber);
}

TEST(WordFileRecords, ClosingIsSafeToRepeat) {
    TempDir dir;
    WordFileState files;
    openWordFile(files, 3);
    closeFiles(files);
    closeFiles(files);
    // -1 stands for no open file, which lets a second close pass without effect.
    EXPECT_EQ(files.fd(), -1);
}

TEST(CountRecord, ReadsBothWrittenFormsAndAnythingElseAsZero) {
    struct Case {
        std::string record;
        int count;
    };
    // Leading blanks are skipped and reading stops at the first character that is not part of the
    // number, so "12AB" is 12 and a word is 0. Values too large are held at 32767, while negative
    // ones are passed through.
    for (const Case& c : {
             Case{"0      ", 0},
             {" 14    ", 14},
             {" 5     ", 5},
             {"   123 ", 123},
             {"32766  ", 32766},
             {"99999  ", 32767},
             {"-3     ", -3},
             {"DOG    ", 0},
             {"*CAT   ", 0},
             {std::string(7, '\0'), 0},
             {"       ", 0},
             {"12AB   ", 12},
         }) {
        EXPECT_EQ(countValue(c.record), c.count) << '"' << c.record << '"';
    }
}

// A blank, the digits, then blanks up to seven characters. Five digits still leave one blank at
// the end, so the largest count, 32767, fits and reads back unchanged.
TEST(CountRecord, TheDrawsFormIsTheNumberTextWithoutItsTrailingBlank) {
    EXPECT_EQ(countRecord(14), " 14    ");
    EXPECT_EQ(countRecord(5), " 5     ");
    EXPECT_EQ(countRecord(0), " 0     ");
    EXPECT_EQ(countRecord(32766), " 32766 ");
    for (int n : {0, 1, 9, 10, 4321, 32767}) EXPECT_EQ(countValue(countRecord(n)), n);
}

TEST(UsedMark, MarkingAndUnmarkingKeepTheWord) {
    struct Case {
        std::string unmarked;
        std::string marked;
    };
    // The mark pushes the word one place to the right and takes the place of the last blank. Six
    // letters are the longest word for which this works: "*ORANGE" fills all seven characters.
    for (const Case& c : {Case{"DOG    ", "*DOG   "}, {"BEAR   ", "*BEAR  "}, {"ORANGE ", "*ORANGE"}}) {
        EXPECT_EQ(markedForm(c.unmarked), c.marked);
        EXPECT_EQ(unmarkedForm(c.marked), c.unmarked);
        EXPECT_TRUE(isMarked(c.marked));
        EXPECT_FALSE(isMarked(c.unmarked));
    }
    // Count records share the file with the words and must not pass for used ones, in either
    // written form.
    EXPECT_FALSE(isMarked(std::string(kZeroCountRecord)));
    EXPECT_FALSE(isMarked(countRecord(12)));
}

// Every record has to be exactly seven bytes, or those behind it would shift. Longer text is cut
// without an error, and no file needs to be open for the assignment.
TEST(RecordBuffer, AssignmentKeepsSevenCharactersPaddedWithBlanks) {
    WordFileState files;
    setRecord(files, "DOG");
    EXPECT_EQ(files.recordBuffer, "DOG    ");
    setRecord(files, "TOOLONGWORD");
    EXPECT_EQ(files.recordBuffer, "TOOLONG");
    setRecord(files, "");
    EXPECT_EQ(files.recordBuffer, "       ");
}

// What an import of a word file accepts: any file the game could have
// written; and what it refuses, with the reason.
TEST(WordFileCheck, AcceptsTheGamesOwnFormsAndNamesWhatIsWrong) {
    struct Case {
        std::string bytes;
        int length;
        std::string problem;
    };
    // The count may exceed the marks, as with 12 and no marked word, but not fall below them. A
    // blank first record is refused here although countValue reads it as 0. Control characters are
    // reported ahead of the size: the text with CR LF has 17 bytes, not a multiple of 7, yet gets
    // the message about record 2.
    const Case cases[] = {
        {"", 3, ""},
        {"0      ", 3, ""},
        {" 2     *DOG   CAT    *ANT   ", 3, ""},
        {" 1     *ORANGE", 6, ""},
        {" 12    DOG    ", 3, ""},
        {"0      DOG   ", 3, "13 bytes are not whole records of 7 bytes"},
        {"0      DOG\r\nCAT\r\n", 3, "record 2 holds a control character (a text file is no word file)"},
        {"DOG    CAT    ", 3, "record 1 is not the count of used words"},
        {"       DOG    ", 3, "record 1 is not the count of used words"},
        {"0      APPLE  ", 4, "record 2 is not a word of 4 letters"},
        {"0      *DOGS  ", 3, "record 2 is not a word of 3 letters"},
        {"1      *DOG   *CAT   ", 3, "2 words are marked used, more than the count in record 1"},
        {"0      DOG    "s + std::string(7, '\0'), 3,
         "record 3 holds a control character (a text file is no word file)"},
    };
    // An empty string means that the file is accepted; otherwise one reason is given.
    for (const Case& c : cases) EXPECT_EQ(wordFileProblem(c.bytes, c.length), c.problem) << c.bytes;
}

}  // namespace
}  // namespace zeph
