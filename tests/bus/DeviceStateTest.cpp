// A record described once for both directions: what a writer makes a reader
// of the same version reads back, and an older record leaves the fields
// added since at their defaults.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bus/DeviceState.h"

namespace {

// A device's record in its third version: speed came in version 2, the
// flags in version 3.
struct Gadget {
    uint8_t mode = 0;
    int level = 0;
    uint8_t name[3] = {};
    uint16_t speed = 0;
    uint64_t flags = 0;

    template <class Self, class IO>
    static void describe(Self& self, IO& io)
    {
        io.u8(self.mode);
        io.u32(self.level);
        io.raw(self.name, sizeof self.name);
        io.since(2).u16(self.speed, 50);
        io.since(3).u64(self.flags, 0xF0);
        io.check(self.mode < 4);
    }
};

std::vector<uint8_t> saved(const Gadget& g)
{
    StateWriter out;
    Gadget::describe(g, out);
    return out.bytes;
}

// Reads a record of the given version into a gadget that had other values.
Gadget read(const std::vector<uint8_t>& record, int version, bool* finished = nullptr)
{
    Gadget g{3, 9, {9, 9, 9}, 9, 9};
    StateReader in(record.data(), record.size(), version);
    Gadget::describe(g, in);
    if (finished)
        *finished = in.finished();
    return g;
}

TEST(DeviceState, ARecordReadsBackAsItsDeviceWroteIt)
{
    const Gadget g{2, -5, {'a', 'b', 'c'}, 1234, 0x0102030405060708};
    const std::vector<uint8_t> record = saved(g);
    EXPECT_EQ(record, (std::vector<uint8_t>{2, 0xFB, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 0xD2, 0x04, 8, 7, 6, 5, 4, 3,
                                            2, 1}))
        << "little-endian, in the order described";
    bool finished = false;
    for (int version : {3, StateReader::Latest}) {
        const Gadget back = read(record, version, &finished);
        EXPECT_TRUE(finished);
        EXPECT_EQ(back.mode, 2);
        EXPECT_EQ(back.level, -5);
        EXPECT_EQ(back.speed, 1234);
        EXPECT_EQ(back.flags, 0x0102030405060708u);
    }
}

// Records as the first and second versions wrote them, laid out by hand.
TEST(DeviceState, FieldsAddedLaterTakeTheirDefaultsInAnOlderRecord)
{
    bool finished = false;
    const Gadget v1 = read({1, 7, 0, 0, 0, 'x', 'y', 'z'}, 1, &finished);
    EXPECT_TRUE(finished);
    EXPECT_EQ(v1.mode, 1);
    EXPECT_EQ(v1.level, 7);
    EXPECT_EQ(v1.name[2], 'z');
    EXPECT_EQ(v1.speed, 50) << "its default";
    EXPECT_EQ(v1.flags, 0xF0u) << "its default";

    const Gadget v2 = read({1, 7, 0, 0, 0, 'x', 'y', 'z', 0x10, 0x00}, 2, &finished);
    EXPECT_TRUE(finished);
    EXPECT_EQ(v2.speed, 16);
    EXPECT_EQ(v2.flags, 0xF0u) << "its default";
}

TEST(DeviceState, AShortOrImpossibleRecordFailsTheReader)
{
    std::vector<uint8_t> record = saved(Gadget{1, 2, {}, 3, 4});
    bool finished = true;
    read({record.begin(), record.end() - 1}, 3, &finished);
    EXPECT_FALSE(finished) << "one byte short";
    read(record, 2, &finished);
    EXPECT_FALSE(finished) << "a later version's fields left over";
    record[0] = 4;
    read(record, 3, &finished);
    EXPECT_FALSE(finished) << "a mode out of range";
}

}  // namespace
