#include "game/PrintedRecord.h"

#include "console/Console.h"
#include "host/Cp437.h"
#include "shell/ErrorTrap.h"
#include "shell/Program.h"

namespace zeph {

namespace {

constexpr std::string_view kHeads[] = {
    "EVEN       ODD",
    "EVEN       ODD            EVEN       ODD",
    "EVEN       ODD            EVEN       ODD            EVEN       ODD",
};

// One byte to the port. The column moves only once the byte is out, so a
// fault leaves it where the paper is.
void putByte(Program& program, char byte) { program.host.printerWrite(std::string_view(&byte, 1)); }

void lineEnd(Program& program) {
    putByte(program, '\r');
    putByte(program, '\n');
    program.printer.column = 0;
}

void putCharacters(Program& program, std::string_view text) {
    PrinterState& printer = program.printer;
    const auto n = static_cast<int>(text.size());
    if (printer.column > 0 && n > kPrinterWidth - printer.column) lineEnd(program);
    for (char byte : text) {
        putByte(program, byte);
        if (static_cast<unsigned char>(byte) < 32) continue;
        if (++printer.column == kPrinterWidth) lineEnd(program);
    }
}

}  // namespace

void printerText(Program& program, std::string_view text) { putCharacters(program, text); }

void printerLine(Program& program, std::string_view text) {
    putCharacters(program, text);
    lineEnd(program);
}

void printerNumber(Program& program, int value) { putCharacters(program, numberText(value)); }

void printerTab(Program& program, int column) {
    if (column < 1) column = 1;
    const int goal = (column - 1) % kPrinterWidth;
    if (goal < program.printer.column) lineEnd(program);
    putCharacters(program, std::string(static_cast<std::size_t>(goal - program.printer.column), ' '));
}

// Each group passed to printerUnit is one unit of the record: when a fault
// that the player mends stops it part-way, it is sent again from its first
// item, so what of it had reached the paper is printed twice.

void recordBoardGap(Program& program) {
    for (int i = 0; i < 4; ++i) printerUnit(program, [&] { printerLine(program); });
}

void recordBoardHeading(Program& program, int playerCount, const std::array<std::string, kMaxPlayers>& names,
                        const std::array<int, kMaxPlayers>& nameColumns) {
    printerUnit(program, [&] {
        for (int p = 1; p <= playerCount; ++p) {
            const auto i = static_cast<std::size_t>(p - 1);
            printerTab(program, nameColumns[i]);
            if (p < playerCount) {
                printerText(program, names[i]);
            } else {
                printerLine(program, names[i]);
            }
        }
    });
    printerUnit(program, [&] { printerLine(program); });
    printerUnit(program, [&] { printerLine(program, kHeads[playerCount - 1]); });
}

void recordRuleLine(Program& program, int length) {
    const std::string rule = utf8ToCp437("─");
    std::string line;
    for (int i = 0; i < length; ++i) line += rule;
    printerUnit(program, [&] { printerLine(program, line); });
}

void recordProbe(Program& program, int player, std::string_view probe, bool odd) {
    printerUnit(program, [&] { printerTab(program, 26 * player - (odd ? 14 : 25)); });
    printerUnit(program, [&] { printerText(program, probe); });
}

void recordSolved(Program& program, std::string_view name, std::string_view word, int roundNumber) {
    printerUnit(program, [&] { printerLine(program); });
    printerUnit(program, [&] { printerLine(program); });
    printerUnit(program, [&] {
        printerTab(program, 12);
        printerText(program, name);
    });
    printerUnit(program, [&] { printerText(program, ", great! "); });
    printerUnit(program, [&] { printerText(program, word); });
    printerUnit(program, [&] { printerText(program, " is correct!"); });
    printerUnit(program, [&] { printerNumber(program, roundNumber); });
    printerUnit(program, [&] { printerLine(program, " turns were used."); });
    printerUnit(program, [&] { printerLine(program); });
}

void recordRoundEnd(Program& program) {
    printerUnit(program, [&] { printerLine(program); });
}

}  // namespace zeph
