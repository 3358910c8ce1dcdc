#include <array>
#include <string_view>

#include "console/MessageRows.h"
#include "shell/Activities.h"
#include "shell/Program.h"

namespace zeph {

namespace {

// Rows 2 to 20 of the page; the empty texts are empty rows. No line reaches
// the bottom of the print region, so the page looks the same whether that is
// row 24 or row 25.
constexpr std::array<std::string_view, 19> kPage{
    "",
    "Zephorandum is a word game in which each player tries to determine",
    "which word the computer has chosen from a list in a data file. The",
    "player does this by choosing probe words having the same number of",
    "letters as the zephorandum. The computer compares each probe word with",
    "the zephorandum, letter by letter, and determines the number of matching",
    "letters. The computer assigns either 'even' or 'odd' to the probe",
    "word, depending on whether the number of matching letters is even or odd.",
    "Zero matches counts as even. Example: zephorandum: DOG; probe word: GOT",
    "The computer would report GOT as 'odd', because the O matches; the G",
    "does not match since it is in the wrong position.",
    "",
    "One to three players may play, and zephorandums can be 3 to 6 letters long.",
    "The shorter words are easier. All zephorandums are English words and no",
    "abbreviations, or always capitalized words are used. Probe words should",
    "be likewise ('words' like FGH or JOE are not allowed).",
    "",
    "Using logical analysis and careful selection of probe words, the",
    "zephorandum can be deduced.",
};

}  // namespace

void showInstructions(Program& program) {
    Console& console = program.console;
    console.clearScreen();
    console.locate(1, 24);
    console.printLine("BRIEF INSTRUCTIONS FOR ZEPHORANDUM");
    for (std::string_view line : kPage) console.printLine(line);
    PauseBox(console);
    console.clearScreen();
}

}  // namespace zeph
