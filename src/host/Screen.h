// The text screen as the program sees it: 25 rows of 80 cells, each a code
// page 437 byte with an attribute, and the cursor. The console owns one; a
// host shows it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zeph {

constexpr int kRows = 25;
constexpr int kColumns = 80;

// Attribute byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
};

enum class CursorShape : std::uint8_t { Hidden, Underline, HalfBlock };

struct Screen {
    std::array<Cell, kRows * kColumns> cells{};
    int cursorRow = 1;     // 1..25
    int cursorColumn = 1;  // 1..80: where the visible cursor stands
    CursorShape cursor = CursorShape::Hidden;

    Cell& at(int row, int column) { return cells[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))]; }
    const Cell& at(int row, int column) const {
        return cells[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
    }
    // One row's characters as code page 437 bytes, all 80 of them.
    std::string rowBytes(int row) const;
};

}  // namespace zeph
