// A program on the scripted host, run in a fresh directory of its own, with
// helpers for word-file fixtures and for the tunes it plays.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "TempDir.h"
#include "scripted/ScriptedHost.h"
#include "shell/Program.h"

namespace zeph::testing {

// The records of a word file as one byte string: each text padded to 7.
inline std::string records(std::initializer_list<std::string_view> texts) {
    std::string bytes;
    for (std::string_view t : texts) {
        std::string record(t.substr(0, 7));
        record.resize(7, ' ');
        bytes += record;
    }
    return bytes;
}

class WordFileTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedHost host;
    Program program{host};

    std::string row(int r) const { return rowText(host.lastScreen(), r); }
    std::string shown() const { return screenText(host.lastScreen()); }
    // Sounding tones so far; BuzzTune and WarningTune are three each.
    int tones() {
        int count = 0;
        for (const auto& p : host.virtualSpeaker().played()) count += p.entry.frequency > 0 ? 1 : 0;
        return count;
    }
    // A row as the program wrote it from `column`, with the blanks before.
    static std::string at(int column, std::string_view text) {
        return std::string(static_cast<std::size_t>(column - 1), ' ') + std::string(text);
    }
};

}  // namespace zeph::testing
