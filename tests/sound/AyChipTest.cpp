// The chip on its own, and the ports in front of it.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "SoundTestSupport.h"
#include "sound/AY.h"
#include "sound/AyChip.h"

namespace {

class AyChipTest : public ::testing::Test {
protected:
    std::pair<int, int> render(int span)
    {
        int l = -1, r = -1;
        chip.render(&l, &r, span);
        return {l, r};
    }

    AyChip chip;
};

// Tone C alone at a period of 256 (its coarse register) on the 1.75 MHz
// clock: it rises after 4096 T-states and turns every 4096 after that, the
// far right of the default spread, however the time is cut up.
TEST_F(AyChipTest, AloneItPlaysAToneOnChannelC)
{
    chip.options.fastClock = false;
    chip.writeRegister(4, 0x00);
    chip.writeRegister(5, 0x01);
    chip.writeRegister(7, 0x3B);
    chip.writeRegister(10, 15);
    const std::pair<int, int> low{0, 0}, high{546, 4914};
    EXPECT_EQ(render(4095), low);
    EXPECT_EQ(render(1), high);
    EXPECT_EQ(render(4095), high);
    EXPECT_EQ(render(1), low);
    EXPECT_EQ(render(3 * 4096), high) << "three turns at once";
    EXPECT_EQ(render(4096), low);
}

// The ports add nothing to the sound: an AY given its registers through
// #FFFD and #BFFD and a bare chip given the same stores (the ones the
// selection lets through) render alike, envelope restarts included, and
// #FFFD reads the chip's registers back.
struct PortsCase {
    const char* name;
    bool ym;
};

class AyOnThePortsTest : public OneSoundDeviceTest<AY>, public ::testing::WithParamInterface<PortsCase> {};

TEST_P(AyOnThePortsTest, SoundsAsABareChipGivenTheSameStores)
{
    const bool ym = GetParam().ym;
    SoundOptions options;
    options.ay.ym = ym;
    device->configure(options);
    struct Store {
        uint8_t select;
        uint8_t value;
        int ayReg, ymReg;  // what the chip is given, -1 nothing
    };
    const Store stores[] = {
        {0, 0x40, 0, 0},     {1, 0x01, 1, 1},       {2, 0x33, 2, 2},     {3, 0x00, 3, 3},
        {7, 0x30, 7, 7},     {8, 15, 8, 8},         {9, 0x10, 9, 9},     {10, 0x10, 10, 10},
        {11, 0x03, 11, 11},  {13, 0x0E, 13, 13},    {0x16, 0x02, 6, -1}, {0x1D, 0x0A, 13, -1},
        {13, 0x0D, 13, 13},  {0xFF, 0x00, 15, -1},  {0x29, 0x05, 9, -1}, {6, 0x03, 6, 6},
        {13, 0x08, 13, 13},  {0x17, 0x3F, 7, -1},
    };
    AyChip bare;
    bare.options.ym = ym;
    int n = 0;
    for (const Store& s : stores) {
        bus.writePort(0xFFFD, s.select);
        bus.writePort(0xBFFD, s.value);
        const int reg = ym ? s.ymReg : s.ayReg;
        if (reg >= 0)
            bare.writeRegister(reg, s.value);
        for (int span : {1, 300, 4000}) {
            int l = 0, r = 0, bl = 0, br = 0;
            device->render(&l, &r, span);
            bare.render(&bl, &br, span);
            ASSERT_EQ(std::make_pair(l, r), std::make_pair(bl, br)) << "store " << n << " span " << span;
        }
        ASSERT_EQ(device->chip.gen, bare.gen) << "store " << n;
        ++n;
    }
    EXPECT_EQ(device->chip.regs, bare.regs);
    for (int reg = 0; reg < 16; ++reg) {
        bus.writePort(0xFFFD, uint8_t(reg));
        EXPECT_EQ(bus.readPort(0xFFFD), bare.regs[reg]) << reg;
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, AyOnThePortsTest, ::testing::Values(PortsCase{"ay", false}, PortsCase{"ym", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
