// Random TOPTEN files through the reader: it either reads 40 entries or
// raises "Input past end of file" or the damaged-file error, and a table it
// read is written back in a form that reads back to the same table.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/TopTen.h"
#include "host/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    zeph::TopTenTable table;
    try {
        table = zeph::parseTopTen(bytes);
    } catch (const zeph::NumberedError& e) {
        if (e.code != zeph::ErrorCode::InputPastEnd && e.code != zeph::kDamagedTopTenError) std::abort();
        return 0;
    }
    for (const zeph::TopTenEntry& entry : table) {
        if (entry.name.size() > zeph::kMaxTopTenLine || entry.name.find('\r') != std::string::npos) std::abort();
    }
    const std::string written = zeph::formatTopTen(table);
    if (!(zeph::parseTopTen(written) == table)) std::abort();
    return 0;
}
