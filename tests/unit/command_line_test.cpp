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
    std::ostringstream out, err;
    std::vector<const char*> help{"--help"};
    EXPECT_EQ(answerCommandLine(CommandLineAction::ShowHelp, help, out, err), 0);
    EXPECT_EQ(out.str(), usageText());
    EXPECT_EQ(err.str(), "");

    std::ostringstream vout, verr;
    std::vector<const char*> version{"--version"};
    EXPECT_EQ(answerCommandLine(CommandLineAction::ShowVersion, version, vout, verr), 0);
    EXPECT_EQ(vout.str(), std::string("zephorandum ") + ZEPH_VERSION + "\n");
    EXPECT_EQ(verr.str(), "");
}

TEST(CommandLine, AnyOtherArgumentGivesUsageOnStandardErrorWithStatusTwo) {
    std::ostringstream out, err;
    std::vector<const char*> args{"--sound", "on"};
    EXPECT_EQ(answerCommandLine(CommandLineAction::Refuse, args, out, err), 2);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str().rfind("zephorandum: unknown argument '--sound'\n\n", 0), 0u) << err.str();
    EXPECT_NE(err.str().find(usageText()), std::string::npos);

    std::ostringstream out2, err2;
    std::vector<const char*> both{"--help", "--version"};
    EXPECT_EQ(answerCommandLine(CommandLineAction::Refuse, both, out2, err2), 2);
    EXPECT_EQ(err2.str().rfind("zephorandum: too many arguments\n", 0), 0u) << err2.str();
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
