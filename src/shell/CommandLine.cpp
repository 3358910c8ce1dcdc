/*
 * Turns the program's arguments into one CommandLine and answers the outcomes that need no game.
 * parseCommandLine walks the arguments once from the left: splitOption cuts each option at its
 * "=", longOption identifies the name, and the result is gathered in one record that a refusal
 * wipes. answerCommandLine then takes the action from that record and returns an exit status, or
 * -1 when the caller still has the work to do. Parsing itself prints nothing and touches no files.
 */
#include "shell/CommandLine.h"

#include <cerrno>
#include <cstring>
#include <optional>

namespace zeph {

namespace {

// None stands for a name that matches no option; the parser turns it into a refusal.
enum class LongOption { None, Help, Version, Dir, AddWords, NewWords, RestoreWords };

// An option name or an abbreviation of one. The names start with different
// letters, so every prefix is unambiguous.
LongOption longOption(std::string_view name) {
    // An empty name is a prefix of every name and would match the first entry, help. It arises
    // from an argument such as "--=x".
    if (name.empty()) return LongOption::None;
    struct Known {
        std::string_view name;
        LongOption option;
    };
    for (const Known& known :
         {Known{"help", LongOption::Help}, Known{"version", LongOption::Version}, Known{"dir", LongOption::Dir},
          Known{"add-words", LongOption::AddWords}, Known{"new-words", LongOption::NewWords},
          Known{"restore-words", LongOption::RestoreWords}}) {
        // The typed name must be a prefix of the known one, not the reverse: "a" and "add" give
        // AddWords, while "helpme" gives None. A new option sharing a first letter with another
        // would make the table's order decide.
        if (known.name.starts_with(name)) return known.option;
    }
    return LongOption::None;
}

// "--name=value" as its name and value; `value` is null without "=".
struct SplitOption {
    std::string_view name;
    // An empty value, as in "--dir=", is kept distinct from no value, so that the next argument is
    // not taken in its place.
    std::optional<std::string_view> value;
};

// Needs an argument of at least two characters, since substr(2) throws on a shorter one; the
// caller has checked for the leading "--". Only the first "=" divides, so "--dir=a=b" gives the
// name "dir" and the value "a=b". Both views point into the argument's own characters.
SplitOption splitOption(std::string_view arg) {
    const std::string_view body = arg.substr(2);
    const std::size_t equals = body.find('=');
    if (equals == std::string_view::npos) return {body, std::nullopt};
    return {body.substr(0, equals), body.substr(equals + 1)};
}

}  // namespace

CommandLine parseCommandLine(std::span<const char* const> args) {
    CommandLine line;
    // Clears what earlier options stored, so a refused line never carries a half-read directory or
    // word list.
    const auto refuse = [&line] {
        line.action = CommandLineAction::Refuse;
        line.gameDirectory.clear();
        line.wordList.clear();
        return line;
    };
    // The value of an option that takes one: after "=" or the next argument.
    const auto valueOf = [&](const SplitOption& option, std::size_t& at) -> std::optional<std::string_view> {
        // A value after "=" leaves the index alone.
        if (option.value) return option.value->empty() ? std::nullopt : option.value;
        if (at + 1 == args.size()) return std::nullopt;
        // Advances the caller's index, so the loop's own increment steps past the value. The
        // argument is taken whatever it looks like: "--dir --help" names a directory called
        // "--help", and "-" is accepted for a word list.
        const std::string_view next = args[++at];
        if (next.empty()) return std::nullopt;
        return next;
    };
    // Declared outside the loop because its final position tells whether arguments remain after
    // "--".
    std::size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--") {
            // Steps past the "--" itself, so a line that ends with it is accepted.
            ++i;
            break;
        }
        // Refuses operands and single-dash options alike, including a lone "-" that is not an
        // option's value.
        if (!arg.starts_with("--")) return refuse();
        const SplitOption option = splitOption(arg);
        switch (longOption(option.name)) {
        case LongOption::Help:
        case LongOption::Version:
            if (option.value) return refuse();
            line.action = longOption(option.name) == LongOption::Help ? CommandLineAction::ShowHelp
                                                                      : CommandLineAction::ShowVersion;
            // Returns at once, so later arguments cannot cause a refusal. An earlier word list
            // action is replaced, though its wordList stays filled in.
            return line;
        case LongOption::Dir: {
            const std::optional<std::string_view> value = valueOf(option, i);
            if (!value) return refuse();
            // A repeated --dir replaces the earlier one.
            line.gameDirectory = *value;
            break;
        }
        case LongOption::AddWords:
        case LongOption::NewWords: {
            // The action still being Run shows that no word list action came before, so even the
            // same option given twice refuses.
            if (line.action != CommandLineAction::Run) return refuse();
            const std::optional<std::string_view> value = valueOf(option, i);
            if (!value) return refuse();
            line.action = longOption(option.name) == LongOption::AddWords ? CommandLineAction::AddWords
                                                                          : CommandLineAction::NewWords;
            line.wordList = *value;
            break;
        }
        case LongOption::RestoreWords:
            if (line.action != CommandLineAction::Run || option.value) return refuse();
            line.action = CommandLineAction::RestoreWords;
            break;
        case LongOption::None: return refuse();
        }
    }
    // The game takes no operands, after "--" either.
    if (i < args.size()) return refuse();
    return line;
}

// Nothing ties this text to the table in longOption, so an option added there needs its lines here
// too.
std::string usageText() {
    return "Usage: zephorandum [--dir DIR]\n"
           "       zephorandum [--dir DIR] --add-words FILE | --new-words FILE\n"
           "       zephorandum [--dir DIR] --restore-words\n"
           "       zephorandum --help | --version\n"
           "\n"
           "Zephorandum is a word-deduction game for one to three players on an\n"
           "80x25 text screen. Each player looks for a secret word of 3 to 6 letters;\n"
           "every probe word is answered only with whether it matches the secret word\n"
           "in an even or an odd number of positions.\n"
           "\n"
           "The game works on the files of its game directory: the word files FILE3,\n"
           "FILE4, FILE5 and FILE6 and the score table TOPTEN. The installed command\n"
           "plays in $XDG_DATA_HOME/zephorandum (~/.local/share/zephorandum) and copies\n"
           "the supplied files there when they are missing; it never overwrites them.\n"
           "A program that is not installed plays in the current directory.\n"
           "\n"
           "Options:\n"
           "  --dir DIR             play in DIR (created and filled in the same way)\n"
           "  --add-words FILE      add the words of FILE (a plain text file, words\n"
           "                        separated by blanks, commas or line ends; - for\n"
           "                        standard input) to the word files of their lengths\n"
           "  --new-words FILE      the same into fresh word files, for a class that\n"
           "                        wants only its own words; a length FILE has no\n"
           "                        word for keeps its file\n"
           "  --restore-words       put the supplied word files back, after saying what\n"
           "                        will be lost and asking\n"
           "  --help                show this text and exit\n"
           "  --version             show the version and exit\n"
           "\n"
           "Environment:\n"
           "  ZEPHORANDUM_DIR      the game directory, when --dir is not given\n"
           "  NO_COLOR             if set, draw the screen in monochrome\n"
           "  ESCDELAY             milliseconds to wait after Esc for the rest of a key\n"
           "  ZEPHORANDUM_AUDIO    \"none\" for silence, \"wav:PATH\" to write the sound\n"
           "                       to a WAV file instead of the sound device\n"
           "  ZEPHORANDUM_PRINTER  file or device that receives the printed game record\n"
           "                       (default: the file LPT1 in the game directory)\n";
}

std::string versionText() {
    // Starting from a std::string makes "+" join text; two bare literals could not be added.
    return std::string("zephorandum ") + ZEPH_VERSION +
           "\n"
           "Copyright (C) 2026 the Zephorandum authors.\n"
           "License MIT <https://opensource.org/licenses/MIT>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

int answerCommandLine(CommandLineAction action, std::FILE* out, std::FILE* err) {
    switch (action) {
    case CommandLineAction::Run:
    case CommandLineAction::AddWords:
    case CommandLineAction::NewWords:
    // Not an exit status: it tells the caller to carry on with the action.
    case CommandLineAction::RestoreWords: return -1;
    case CommandLineAction::ShowHelp:
    case CommandLineAction::ShowVersion: {
        // Cleared first so that a short write that sets no errno is reported without a stale
        // cause.
        errno = 0;
        const std::string text = action == CommandLineAction::ShowHelp ? usageText() : versionText();
        // The flush matters because fwrite may only fill the buffer; a full disk would otherwise
        // show up after success had been returned.
        const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
        if (!written) {
            // Saved before the next output call, which may change errno.
            const int cause = errno;
            std::fputs("zephorandum: write error", err);
            if (cause != 0) std::fprintf(err, ": %s", std::strerror(cause));
            std::fputs("\n", err);
            return 1;
        }
        return 0;
    }
    case CommandLineAction::Refuse: break;
    }
    std::fwrite(kTryHelpLine.data(), 1, kTryHelpLine.size(), err);
    return 2;
}

}  // namespace zeph
