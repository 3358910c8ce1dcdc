// A whole program on the scripted host, and what the shell tests read back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TempDir.h"
#include "scripted/ScriptedHost.h"
#include "shell/Program.h"

namespace zeph::testing {

class ShellTest : public ::testing::Test {
protected:
    TempDir dir;  // the activities work on the files of an empty directory
    ScriptedHost host;
    Program program{host};
    int filesClosed = 0;

    ShellTest() {
        program.closeOpenFiles = [this](Program& p) {
            ++filesClosed;
            closeFiles(p.wordFiles);
        };
    }

    // Row `r` of the program's own screen (also what ends the run).
    std::string row(int r) const { return rowText(program.console.screen(), r); }

    // Tones of `hz` ever sent to the speaker.
    long tonesOf(int hz) {
        const auto& played = host.virtualSpeaker().played();
        return std::count_if(played.begin(), played.end(),
                             [hz](const VirtualSpeaker::Played& p) { return p.entry.frequency == hz; });
    }

    // The expected screen rows from `first` on, as UTF-8 text.
    static void expectRows(const Screen& screen, int first, const std::vector<std::string>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            int r = first + static_cast<int>(i);
            EXPECT_EQ(rowText(screen, r), rows[i]) << "row " << r << " of\n" << screenText(screen);
        }
    }

    // Every cell blank in attribute `attr`.
    static bool blankIn(const Screen& screen, std::uint8_t attr) {
        return std::all_of(screen.cells.begin(), screen.cells.end(),
                           [attr](const Cell& c) { return c.ch == ' ' && c.attr == attr; });
    }
};

// The frame and entries of the main menu, rows 8 to 18.
inline const std::vector<std::string>& menuRows() {
    static const std::vector<std::string> rows{
        "                   ┌─────────────┬───────────┬─────────────┐",
        "                   │             │ MAIN MENU │             │",
        "                   ├───┬─────────┴───────────┴─────────────┤",
        "                   │   │                                   │",
        "                   │ 1 │   PLAY A GAME                     │",
        "                   │ 2 │   ADD WORDS TO DATA FILE          │",
        "                   │ 3 │   UNMARK USED WORDS               │",
        "                   │ 4 │   ERASE ALL WORDS IN A FILE       │",
        "                   │ 5 │   BRIEF INSTRUCTIONS              │",
        "                   │ 6 │   EXIT TO DOS                     │",
        "                   └───┴───────────────────────────────────┘",
    };
    return rows;
}

inline constexpr const char* kMenuPrompt = "                     Choice (1, 2, 3, 4, 5, or 6)?";

inline const std::vector<std::string>& pauseBoxRows() {
    static const std::vector<std::string> rows{
        "         ┌───────────────────────────────────────────────────────────────┐",
        "         │                 Press any key to continue                     │",
        "         └───────────────────────────────────────────────────────────────┘",
    };
    return rows;
}

}  // namespace zeph::testing
