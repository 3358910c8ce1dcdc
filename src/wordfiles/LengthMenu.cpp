/*
 * Builds the choice texts, pairs each with its digit and passes the pairs to drawMenuBox.
 */
#include "wordfiles/LengthMenu.h"

#include <string>
#include <utility>
#include <vector>

namespace zeph {

void drawLengthMenu(Console& console, const MenuFrame& frame, std::string_view verb, bool withExit) {
    static constexpr std::string_view kDigits[] = {"3", "4", "5", "6", "7"};
    std::vector<std::string> texts;
    for (int length = 3; length <= 6; ++length) {
        texts.push_back(std::string(verb) + " " + std::to_string(length) + "-LETTER WORDS");
    }
    if (withExit) texts.emplace_back("EXIT TO MAIN MENU");
    std::vector<std::pair<std::string_view, std::string_view>> choices;
    // The pairs only view the strings in `texts`, so they are made once it is complete: a later
    // growth could move them.
    for (std::size_t i = 0; i < texts.size(); ++i) choices.emplace_back(kDigits[i], texts[i]);
    drawMenuBox(console, frame, choices);
}

}  // namespace zeph
