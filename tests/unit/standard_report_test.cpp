/*
 * Checks the sentence standardReportText builds from a NumberedError: the code picks the message,
 * with "Unprintable error" for code 19, and the location becomes the address.
 */
#include <gtest/gtest.h>

#include "host/Error.h"
#include "shell/ErrorHandler.h"

namespace zeph {
namespace {

TEST(StandardReport, LineNamesTextLineModuleAndAddressInUpperHex) {
    struct Case {
        int code;
        std::uint32_t location;
        const char* line;
    };
    // The location's upper and lower 16 bits are each padded to four digits, so 0x00AB12CD reads
    // 00AB:12CD.
    const Case cases[] = {
        {24, 0x00AB12CDu, "Device timeout in line 0 of module ZEPHORAN at address 00AB:12CD"},
        {5, 0u, "Illegal function call in line 0 of module ZEPHORAN at address 0000:0000"},
        {62, 0xFFFFFFFFu, "Input past end of file in line 0 of module ZEPHORAN at address FFFF:FFFF"},
        {19, 0x12345678u, "Unprintable error in line 0 of module ZEPHORAN at address 1234:5678"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(standardReportText(NumberedError(static_cast<ErrorCode>(c.code), c.location)), c.line);
}

}  // namespace
}  // namespace zeph
