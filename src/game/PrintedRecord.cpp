// Nothing reaches the printer yet: these are the record's call points, and
// the printer operations behind them come next.
#include "game/PrintedRecord.h"

namespace zeph {

void recordBoardGap(Program&) {}
void recordBoardHeading(Program&, int, const std::array<std::string, kMaxPlayers>&, const std::array<int, kMaxPlayers>&) {}
void recordRuleLine(Program&, int) {}
void recordProbe(Program&, int, std::string_view, bool) {}
void recordSolved(Program&, std::string_view, std::string_view, int) {}
void recordRoundEnd(Program&) {}

}  // namespace zeph
