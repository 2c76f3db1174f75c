#include <gtest/gtest.h>

#include <cstdint>

#include "io/LittleEndian.h"

namespace {

// Low byte first, both ways, for the headers of every file we read and write.
TEST(LittleEndian, FieldsAreLowByteFirstAndReadBackAsWritten)
{
    uint8_t bytes[4] = {};
    put32(bytes, 0x89ABCDEFu);
    EXPECT_EQ(bytes[0], 0xEF);
    EXPECT_EQ(bytes[3], 0x89);
    EXPECT_EQ(get32(bytes), 0x89ABCDEFu);
    EXPECT_EQ(get16(bytes + 2), 0x89AB);
    put16(bytes + 1, 0xFF01);
    EXPECT_EQ(get16(bytes + 1), 0xFF01);
    EXPECT_EQ(bytes[1], 0x01);
}

}  // namespace
