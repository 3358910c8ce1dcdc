#include "shell/CommandLine.h"

namespace zeph {

CommandLineAction parseCommandLine(std::span<const char* const> args) {
    if (args.empty()) return CommandLineAction::Run;
    if (args.size() == 1) {
        std::string_view arg = args[0];
        if (arg == "--help") return CommandLineAction::ShowHelp;
        if (arg == "--version") return CommandLineAction::ShowVersion;
    }
    return CommandLineAction::Refuse;
}

std::string usageText() {
    return "Usage: zephorandum [--help | --version]\n"
           "\n"
           "Zephorandum is a word-deduction game for one to three players on an\n"
           "80x25 text screen. Each player looks for a secret word of 3 to 6 letters;\n"
           "every probe word is answered only with whether it matches the secret word\n"
           "in an even or an odd number of positions.\n"
           "\n"
           "The game works on the files of the current directory: the word files\n"
           "FILE3, FILE4, FILE5 and FILE6 and the score table TOPTEN.\n"
           "\n"
           "Options:\n"
           "  --help     show this text and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Environment:\n"
           "  NO_COLOR             if set, draw the screen in monochrome\n"
           "  ESCDELAY             milliseconds to wait after Esc for the rest of a key\n"
           "  ZEPHORANDUM_AUDIO    \"none\" for silence, \"wav:PATH\" to write the sound\n"
           "                       to a WAV file instead of the sound device\n"
           "  ZEPHORANDUM_PRINTER  file or device that receives the printed game record\n"
           "                       (default: the file LPT1 in the current directory)\n";
}

std::string versionText() { return std::string("zephorandum ") + ZEPH_VERSION + "\n"; }

CommandLineAnswer answerCommandLine(CommandLineAction action, std::span<const char* const> args) {
    switch (action) {
    case CommandLineAction::Run: return {"", "", -1};
    case CommandLineAction::ShowHelp: return {usageText(), "", 0};
    case CommandLineAction::ShowVersion: return {versionText(), "", 0};
    case CommandLineAction::Refuse: break;
    }
    std::string_view unknown;
    for (std::string_view arg : args) {
        if (arg != "--help" && arg != "--version") {
            unknown = arg;
            break;
        }
    }
    std::string err = "zephorandum: ";
    if (unknown.data() != nullptr) {
        err += "unknown argument '";
        err += unknown;
        err += "'";
    } else {
        err += "too many arguments";
    }
    err += "\n\n" + usageText();
    return {"", err, 2};
}

}  // namespace zeph
