// A console on the scripted host, with helpers to read what it shows.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Rows.h"
#include "console/Console.h"
#include "host/Cp437.h"
#include "scripted/ScriptedHost.h"

namespace zeph::testing {

class ConsoleTest : public ::testing::Test {
protected:
    ScriptedHost host;
    Console console{host};

    // Row `row` of the console's own screen as UTF-8, trailing blanks trimmed.
    std::string row(int r) const { return rowText(console.screen(), r); }
    std::string shown() const { return screenText(console.screen()); }
    std::uint8_t attrAt(int r, int c) const { return console.screen().at(r, c).attr; }
    // Writes `count` numbered lines from the current cursor: "L1", "L2", ...
    void fillLines(int count) {
        for (int i = 1; i <= count; ++i) {
            std::string line = "L";
            line += std::to_string(i);  // (not "L" + ...: GCC 12 warns falsely on that)
            console.printLine(line);
        }
    }
};

}  // namespace zeph::testing
