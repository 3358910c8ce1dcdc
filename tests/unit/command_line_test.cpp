#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "shell/CommandLine.h"

namespace zeph {
namespace {

struct ParseCase {
    std::vector<const char*> args;
    CommandLineAction action;
};

TEST(CommandLine, OnlyHelpAndVersionAreAnswered) {
    const std::vector<ParseCase> cases{
        {{}, CommandLineAction::Run},
        {{"--help"}, CommandLineAction::ShowHelp},
        {{"--version"}, CommandLineAction::ShowVersion},
        {{"-h"}, CommandLineAction::Refuse},
        {{"--HELP"}, CommandLineAction::Refuse},
        {{"FILE3"}, CommandLineAction::Refuse},
        {{""}, CommandLineAction::Refuse},
        {{"--help", "--version"}, CommandLineAction::Refuse},
        {{"--version", "x"}, CommandLineAction::Refuse},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(parseCommandLine(c.args), c.action) << (c.args.empty() ? "(none)" : c.args[0]);
    }
}

TEST(CommandLine, HelpAndVersionGoToStandardOutputWithStatusZero) {
    std::vector<const char*> help{"--help"};
    const CommandLineAnswer h = answerCommandLine(CommandLineAction::ShowHelp, help);
    EXPECT_EQ(h.status, 0);
    EXPECT_EQ(h.out, usageText());
    EXPECT_EQ(h.err, "");

    std::vector<const char*> version{"--version"};
    const CommandLineAnswer v = answerCommandLine(CommandLineAction::ShowVersion, version);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("zephorandum ") + ZEPH_VERSION + "\n");
    EXPECT_EQ(v.err, "");
}

TEST(CommandLine, AnyOtherArgumentGivesUsageOnStandardErrorWithStatusTwo) {
    std::vector<const char*> args{"--sound", "on"};
    const CommandLineAnswer a = answerCommandLine(CommandLineAction::Refuse, args);
    EXPECT_EQ(a.status, 2);
    EXPECT_EQ(a.out, "");
    EXPECT_EQ(a.err.rfind("zephorandum: unknown argument '--sound'\n\n", 0), 0u) << a.err;
    EXPECT_NE(a.err.find(usageText()), std::string::npos);

    std::vector<const char*> both{"--help", "--version"};
    const CommandLineAnswer b = answerCommandLine(CommandLineAction::Refuse, both);
    EXPECT_EQ(b.status, 2);
    EXPECT_EQ(b.err.rfind("zephorandum: too many arguments\n", 0), 0u) << b.err;
}

TEST(CommandLine, UsageNamesTheGameItsFilesAndTheEnvironment) {
    const std::string usage = usageText();
    for (const char* word :
         {"Usage: zephorandum", "word-deduction game", "current directory", "FILE3", "TOPTEN", "NO_COLOR", "ESCDELAY",
          "ZEPHORANDUM_AUDIO", "ZEPHORANDUM_PRINTER", "--help", "--version"}) {
        EXPECT_NE(usage.find(word), std::string::npos) << word;
    }
    std::istringstream lines(usage);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace zeph
