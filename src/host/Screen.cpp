/*
 * Copies one row's character bytes into a string, dropping attributes; rows count from 1.
 */
#include "host/Screen.h"

namespace zeph {

std::string Screen::rowBytes(int row) const {
    std::string text(kColumns, ' ');
    for (int column = 1; column <= kColumns; ++column)
        text[static_cast<std::size_t>(column - 1)] = static_cast<char>(at(row, column).ch);
    return text;
}

}  // namespace zeph
