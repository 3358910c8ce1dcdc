// The error trap: the handler's groups with their screens and endings, the
// retry of printer units, the standard report and errors inside the handler.
#include <cerrno>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "ErrorCode.h"
#include "ProgramFixture.h"
#include "host/Error.h"
#include "shell/ErrorHandler.h"
#include "shell/Shell.h"

namespace zeph::testing {
namespace {

const std::string kDataFileMessage = "Problem using a data file...Check file directory & copy from back-up if needed.";
const std::string kDiskMessage = "Possible problem with disk drive...Must abort...";
const std::string kPaperMessage = "Printer is out of paper; please add paper.";
const std::string kFaultMessage = "Possible printer error; check to see if printer is on-line.";

// Runs `step` under the guard of the run, on the prepared screen with the
// whole screen as print region; the exit status.
int runOnWholeScreen(Program& program, const std::function<void()>& step) {
    return runGuarded(program, [&] {
        prepareScreen(program);
        program.console.setPrintRegion(1, 25);
        step();
    });
}

struct EndingCase {
    ErrorCode code;
    const std::string* message;
};
void PrintTo(const EndingCase& c, std::ostream* os) { *os << "code " << c.code; }

class HandlerEndsTest : public ProgramTest, public ::testing::WithParamInterface<EndingCase> {};

// A file or disk problem in the middle of a screen: the message on rows 23
// and 24, one key, the rows blanked, and the end without a further key wait.
TEST_P(HandlerEndsTest, MessageKeyBlankedRowsThenEndWithoutKeyWait) {
    const EndingCase& c = GetParam();
    host.then([&](const Screen& s) {
        expectRows(s, 1, {"board row 1"});
        expectRows(s, 22, {"", *c.message, "Press any key to continue", ""});
        EXPECT_EQ(errorCode(program), c.code);
        EXPECT_EQ(filesClosed, 0);
        EXPECT_TRUE(host.virtualSpeaker().busy()) << "a tune goes on while the handler waits";
    });
    host.type("k");
    host.then([](const Screen&) { ADD_FAILURE() << "no key wait after the message"; });
    host.type("never read");
    bool after = false;
    // A failure: status 1, and the error for standard error.
    EXPECT_EQ(runOnWholeScreen(program,
                               [&] {
                                   program.console.printLine("board row 1");
                                   host.speaker().append({440, 4000});
                                   raiseError(c.code);
                                   after = true;
                               }),
              1);
    EXPECT_EQ(program.errors.failure, errorText(c.code));
    EXPECT_FALSE(after) << "the rest of the failed step is abandoned";
    for (int r = 23; r <= 25; ++r) EXPECT_EQ(row(r), "") << r;
    EXPECT_EQ(row(1), "board row 1");
    EXPECT_EQ(filesClosed, 1);
    EXPECT_FALSE(host.virtualSpeaker().busy()) << "sound cut off at the end";
    EXPECT_EQ(host.keysLeft(), 10u);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(rowText(host.lastScreen(), r).find("Hit any key"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Groups, HandlerEndsTest,
                         ::testing::Values(EndingCase{ErrorCode::BadFileNameOrNumber, &kDataFileMessage},
                                           EndingCase{ErrorCode::FileNotFound, &kDataFileMessage},
                                           EndingCase{ErrorCode::PathFileAccessError, &kDataFileMessage},
                                           EndingCase{ErrorCode::PathNotFound, &kDataFileMessage},
                                           EndingCase{ErrorCode::DeviceIoError, &kDiskMessage},
                                           EndingCase{ErrorCode::DiskNotReady, &kDiskMessage},
                                           EndingCase{ErrorCode::DiskMediaError, &kDiskMessage}),
                         [](const auto& info) { return "code" + std::to_string(errorNumber(info.param.code)); });

// What the program writes to standard error after a failure: the error, and
// where the step had them, the file and the system's reason.
TEST_F(ProgramTest, AFailureNamesTheErrorTheFileAndTheReason) {
    struct Case {
        std::function<void()> raise;
        std::string failure;
    };
    auto inFile = [](const char* name, int err) { return [=] { namingFile(name, [=] { raiseFileError(err); }); }; };
    const Case cases[] = {
        {inFile("TOPTEN", ENOENT), "TOPTEN: File not found (No such file or directory)"},
        {inFile("FILE3", EISDIR), "FILE3: Path/File access error (Is a directory)"},
        {inFile("FILE4", EIO), "FILE4: Device I/O error (Input/output error)"},
        {inFile("FILE5", ENOSPC), "FILE5: Disk full (No space left on device)"},
        {[] { raiseFileError(EROFS); }, "Permission denied (Read-only file system)"},
        {[] { raiseError(ErrorCode::IllegalFunctionCall); }, "Illegal function call"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        ScriptedHost host;
        Program program(host);
        host.type("k");
        EXPECT_EQ(runGuarded(program,
                             [&] {
                                 prepareScreen(program);
                                 c.raise();
                             }),
                  1);
        EXPECT_EQ(program.errors.failure, c.failure);
    }
}

// The endings that are no failure: the exit choice, Ctrl+C in an entry, and
// a keyboard that is gone.
TEST_F(ProgramTest, OtherEndingsHaveStatusZeroAndNothingToSay) {
    for (const char* keys : {"x6{Enter}", "x12{Break}k", "x"}) {
        SCOPED_TRACE(keys);
        ScriptedHost host;
        Program program(host);
        host.type(keys);
        EXPECT_EQ(runProgram(program), 0);
        EXPECT_EQ(program.errors.failure, "");
    }
}

// Ctrl+C at a printer message ends the program as in an entry, instead of
// retrying a printer that may never come back.
TEST_F(ProgramTest, CtrlCAtAPrinterMessageEndsAsBreakDoes) {
    host.failPrinterAt(0, ErrorCode::OutOfPaper, 1000);
    host.then([&](const Screen& s) { expectRows(s, 23, {kPaperMessage, "Press any key to continue"}); });
    host.type("k");  // any other key: the unit is tried again
    host.then([&](const Screen& s) { expectRows(s, 23, {kPaperMessage, "Press any key to continue"}); });
    host.type("{Break}");
    host.then([&](const Screen& s) {
        expectRows(s, 23, {kPaperMessage, "Press any key to continue*Break*", "Hit any key to return to system"});
        EXPECT_EQ(filesClosed, 1);
    });
    host.type("k");
    host.type("never read");
    bool after = false;
    EXPECT_EQ(runOnWholeScreen(program,
                               [&] {
                                   printerUnit(program.errors, [&] { host.printerWrite("CAT"); });
                                   after = true;
                               }),
              0);
    EXPECT_FALSE(after);
    EXPECT_EQ(program.errors.failure, "");
    EXPECT_EQ(host.printed(), "");
    EXPECT_EQ(host.keysLeft(), 10u);
}

// With the start-up region of rows 1 to 24, blanking the message rows scrolls
// rows 1 to 24 up by one each time and leaves row 25 alone.
TEST_F(ProgramTest, MessageRowsScrollTheStartUpRegion) {
    host.then([&](const Screen& s) {
        expectRows(s, 1, {"second"});
        expectRows(s, 21, {"row 22", "", kDataFileMessage, "Press any key to continue", "row 25"});
    });
    host.type("k");
    runGuarded(program, [&] {
        prepareScreen(program);
        Console& console = program.console;
        console.printLine("first");
        console.printLine("second");
        console.printLine("third");
        console.locate(22, 1);
        console.printText("row 22");
        console.locate(25, 1);
        console.printText("row 25");
        raiseError(ErrorCode::FileNotFound);
    });
    expectRows(program.console.screen(), 1, {"third"});
    expectRows(program.console.screen(), 20, {"row 22", "", "", "", "", "row 25"});
}

struct RetryCase {
    ErrorCode code;
    const std::string* message;
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << "code " << c.code; }

class PrinterRetryTest : public ProgramTest, public ::testing::WithParamInterface<RetryCase> {};

// A printer fault part-way through a unit: message, key, rows blanked, and the
// unit sent again from its first item.
TEST_P(PrinterRetryTest, UnitIsPrintedAgainFromItsFirstItem) {
    const RetryCase& c = GetParam();
    host.failPrinterAt(3, c.code);
    host.then([&](const Screen& s) {
        expectRows(s, 22, {"board", *c.message, "Press any key to continue", ""});
        EXPECT_EQ(host.printed(), "CAT");
        EXPECT_EQ(errorCode(program), c.code);
    });
    host.type("k");
    host.then([&](const Screen& s) {
        expectRows(s, 22, {"board", "", "", ""});
        EXPECT_EQ(host.printed(), "CATCAT   GOT\r\n");
        EXPECT_EQ(errorCode(program), ErrorCode::None);
        EXPECT_FALSE(program.errors.handlerActive);
    });
    host.type("k");
    int runs = 0;
    bool goneOn = false;
    runGuarded(program, [&] {
        prepareScreen(program);
        program.console.setPrintRegion(1, 25);
        program.console.locate(22, 1);
        program.console.printText("board");
        printerUnit(program.errors, [&] {
            ++runs;
            host.printerWrite("CAT");
            host.printerWrite("   ");
            host.printerWrite("GOT\r\n");
        });
        goneOn = true;
        program.console.readKey();
    });
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(goneOn);
}

INSTANTIATE_TEST_SUITE_P(Faults, PrinterRetryTest,
                         ::testing::Values(RetryCase{ErrorCode::OutOfPaper, &kPaperMessage},
                                           RetryCase{ErrorCode::DeviceFault, &kFaultMessage}),
                         [](const auto& info) { return "code" + std::to_string(errorNumber(info.param.code)); });

TEST_F(ProgramTest, RetryRepeatsForAsLongAsThePrinterFails) {
    host.failPrinterAt(1, ErrorCode::OutOfPaper);
    host.failPrinterAt(2, ErrorCode::DeviceFault);  // the second try fails too
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 23), kPaperMessage); });
    host.type("k");
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 23), kFaultMessage); });
    host.type("k");
    runGuarded(program, [&] {
        prepareScreen(program);
        program.console.setPrintRegion(1, 25);
        printerUnit(program.errors, [&] { host.printerWrite("AB"); });
        // Later units are not repeated.
        printerUnit(program.errors, [&] { host.printerWrite("\r\n"); });
    });
    EXPECT_EQ(host.printed(), "AAAB\r\n");
}

// Errors the handler passes on: the standard report at the cursor, a line
// end, "Hit any key to return to system", one key, the end.
class StandardReportTest : public ProgramTest, public ::testing::WithParamInterface<ErrorCode> {};

TEST_P(StandardReportTest, ReportLineThenKeyWait) {
    const ErrorCode code = GetParam();
    std::uint32_t location = 0;
    host.then([&](const Screen& s) {
        std::string expected = std::string(errorText(code)) + " in line 0 of module ZEPHORAN at address ";
        char address[10];
        std::snprintf(address, sizeof address, "%04X:%04X", location >> 16, location & 0xFFFF);
        expectRows(s, 22, {"", expected + address, "", "Hit any key to return to system"});
        EXPECT_EQ(filesClosed, 1);
    });
    host.type("a");
    host.type("b");
    int status = runGuarded(program, [&] {
        prepareScreen(program);
        program.console.setPrintRegion(1, 25);
        location = locationOf({__FILE__, __LINE__ + 1});
        raiseError(code);
    });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(program.errors.failure, errorText(code));
    EXPECT_EQ(host.keysLeft(), 1u);
    EXPECT_EQ(program.errors.handler, nullptr) << "passing the error on disarms the trap";
}

INSTANTIATE_TEST_SUITE_P(PassedOn, StandardReportTest,
                         ::testing::Values(ErrorCode::IllegalFunctionCall, ErrorCode::Overflow, ErrorCode::OutOfMemory,
                                           ErrorCode::OutOfStringSpace, ErrorCode::DeviceTimeout, ErrorCode::DiskFull,
                                           ErrorCode::InputPastEnd, ErrorCode::BadRecordNumber, ErrorCode::TooManyFiles,
                                           ErrorCode::DeviceUnavailable, ErrorCode::PermissionDenied,
                                           static_cast<ErrorCode>(200)));

TEST_F(ProgramTest, DeviceTimeoutBeginsItsRowAndMatchesTheReportForm) {
    host.then([&](const Screen& s) {
        std::string line = rowText(s, 23);
        EXPECT_TRUE(std::regex_match(
            line, std::regex("Device timeout in line 0 of module ZEPHORAN at address [0-9A-F]{4}:[0-9A-F]{4}")))
            << line;
        // Nothing of the handler's message rows is left above it.
        EXPECT_EQ(rowText(s, 22), "");
    });
    host.type("a");
    runGuarded(program, [&] {
        prepareScreen(program);
        program.console.setPrintRegion(1, 25);
        printerUnit(program.errors, [&] { raiseError(ErrorCode::DeviceTimeout); });
    });
}

TEST_F(ProgramTest, SameStepFailingGivesTheSameLocation) {
    auto fail = [] { raiseError(ErrorCode::IllegalFunctionCall); };
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    try {
        fail();
    } catch (const NumberedError& e) {
        first = e.location;
    }
    try {
        fail();
    } catch (const NumberedError& e) {
        second = e.location;
    }
    EXPECT_EQ(first, second);
    std::uint32_t other = 0;
    try {
        raiseError(ErrorCode::IllegalFunctionCall);
    } catch (const NumberedError& e) {
        other = e.location;
    }
    EXPECT_NE(first, other);
}

// An error raised while the handler runs is not trapped again.
TEST_F(ProgramTest, ErrorInsideTheHandlerTakesTheStandardReport) {
    host.then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 23).rfind("Illegal function call in line 0 of module ZEPHORAN at address ", 0), 0u)
            << screenText(s);
        EXPECT_EQ(rowText(s, 25), "Hit any key to return to system");
    });
    host.type("a");
    runGuarded(program, [&] {
        prepareScreen(program);
        program.console.setPrintRegion(1, 25);
        armErrorTrap(program, [](Program& p) {
            p.console.locate(23, 1);
            raiseError(ErrorCode::IllegalFunctionCall);
        });
        raiseError(ErrorCode::FileNotFound);
    });
    EXPECT_EQ(errorCode(program), ErrorCode::IllegalFunctionCall);
}

// The game's handler failing in its own output: with the print region at
// rows 1 to 10, its first step cannot reach row 23.
TEST_F(ProgramTest, HandlerFailingInItsOwnOutputTakesTheStandardReport) {
    host.then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 3).rfind("Illegal function call in line 0 of module ZEPHORAN at address ", 0), 0u)
            << screenText(s);
        expectRows(s, 4, {"", "Hit any key to return to system"});
        for (int r = 22; r <= 25; ++r) EXPECT_EQ(rowText(s, r), "") << r;
    });
    host.type("a");
    runGuarded(program, [&] {
        prepareScreen(program);
        program.console.setPrintRegion(1, 10);
        program.console.printLine("line");
        raiseError(ErrorCode::FileNotFound);
    });
    EXPECT_EQ(errorCode(program), ErrorCode::IllegalFunctionCall);
}

// A retried unit that fails again with an error the handler does not retry.
TEST_F(ProgramTest, RetriedUnitFailingWithAnotherErrorIsReported) {
    host.failPrinterAt(0, ErrorCode::OutOfPaper);
    host.failPrinterAt(0, ErrorCode::DeviceTimeout);
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 23), kPaperMessage); });
    host.type("k");
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 23).rfind("Device timeout in ", 0), 0u) << screenText(s); });
    host.type("k");
    runGuarded(program, [&] {
        prepareScreen(program);
        program.console.setPrintRegion(1, 25);
        printerUnit(program.errors, [&] { host.printerWrite("X"); });
    });
    EXPECT_EQ(host.printed(), "");
}

// A printer fault outside any printer unit: the handler asks for a retry,
// but there is no unit to run again, so the error takes the standard report.
TEST_F(ProgramTest, PrinterFaultOutsideAUnitEndsWithTheStandardReport) {
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 23), kPaperMessage); });
    host.type("k");
    host.then([&](const Screen& s) {
        EXPECT_EQ(rowText(s, 23).rfind("Out of paper in line 0 of module ZEPHORAN at address ", 0), 0u)
            << screenText(s);
    });
    host.type("k");
    runGuarded(program, [&] {
        prepareScreen(program);
        program.console.setPrintRegion(1, 25);
        host.failPrinterAt(0, ErrorCode::OutOfPaper);
        host.printerWrite("X");
    });
    EXPECT_EQ(host.keysLeft(), 0u);
}

TEST_F(ProgramTest, WithoutArmedTrapEveryErrorTakesTheStandardReport) {
    host.then([&](const Screen& s) { EXPECT_EQ(rowText(s, 23).rfind("File not found in ", 0), 0u) << screenText(s); });
    host.type("a");
    runGuarded(program, [&] {
        prepareScreen(program);
        program.console.setPrintRegion(1, 25);
        program.console.locate(22, 1);
        armErrorTrap(program, nullptr);
        raiseError(ErrorCode::FileNotFound);
    });
}

}  // namespace
}  // namespace zeph::testing
