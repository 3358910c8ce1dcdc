// Screens compared as blocks of rows.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/Screen.h"
#include "scripted/ScriptedHost.h"

namespace zeph::testing {

// The rows of `screen` from `first` on are `rows` (UTF-8, trailing blanks
// trimmed); a difference names the row and shows the whole screen.
inline void expectRows(const Screen& screen, int first, const std::vector<std::string>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = first + static_cast<int>(i);
        EXPECT_EQ(rowText(screen, r), rows[i]) << "row " << r << " of\n" << screenText(screen);
    }
}

}  // namespace zeph::testing
