// The DMA sound card in the machine, driven through its ports.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bus/DeviceState.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace {

class DMATest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MachineConfig config = support::testConfig();
        computer = std::make_unique<Computer>(gfx, config, discardSound());
        computer->reset();
    }

    DMA& dma() { return computer->dma; }
    void out(uint16_t port, uint8_t v) { computer->bus.writePort(port, v); }
    uint8_t in(uint16_t port) { return computer->bus.readPort(port); }
    void outWord(uint16_t port, uint16_t v)
    {
        out(port, uint8_t(v));
        out(port, uint8_t(v >> 8));
    }
    // Lets `ticks` T-states of the machine's time pass, then asks for the
    // levels: with no frame of sound started, a render hears up to now.
    std::pair<int, int> run(int ticks)
    {
        computer->cpu.frameTicks += uint32_t(ticks);
        int l = 0, r = 0;
        dma().render(&l, &r, ticks);
        return {l, r};
    }
    uint8_t* ram(int page) { return computer->memory.ramPage(page); }

    // Timer 0 counter 0 as a rate generator of `reload` T-states, serving
    // channel 0 from page 0 at 0x0010 with `count`, converter 0 at full volume.
    void rateGeneratorOnChannel0(uint16_t reload, uint16_t count, bool autoInit, uint8_t control = 0x34)
    {
        for (int i = 0; i < 16; ++i)
            ram(0)[0x10 + i] = uint8_t(0xA0 + i);
        out(0xCC77, 0);
        outWord(0x0C77, 0x0010);
        outWord(0x1C77, count);
        out(0xBC77, autoInit ? 0x10 : 0x00);
        out(0xFD77, control);  // 0x34: counter 0, low byte then high, mode 2
        outWord(0x3D77, reload);
        out(0x3F77, 63);
        out(0xAC77, 0x00);  // unmask channel 0
    }

    FrameBuffer gfx;
    std::unique_ptr<Computer> computer;
};

// Each of the eight address and count registers through the flip-flop.
TEST_F(DMATest, AddressAndCountRegistersGoThroughTheFlipFlop)
{
    const uint16_t ports[8] = {0x0C77, 0x2C77, 0x4C77, 0x6C77, 0x1C77, 0x3C77, 0x5C77, 0x7C77};
    for (int i = 0; i < 8; ++i) {
        const int channel = i % 4;
        const bool count = i >= 4;
        const uint16_t word = uint16_t(0x1234 + 0x1111 * i);
        out(0xCC77, 0);
        out(ports[i], uint8_t(word));
        out(ports[i], uint8_t(word >> 8));
        EXPECT_EQ((count ? dma().baseCount : dma().baseAddress)[channel], word) << i;
        EXPECT_EQ((count ? dma().currentCount : dma().currentAddress)[channel], word) << i;
        out(0xCC77, 0);
        EXPECT_EQ(in(ports[i]), uint8_t(word)) << i;
        EXPECT_EQ(in(ports[i]), uint8_t(word >> 8)) << i;
    }
    // Writes and reads share the one flip-flop.
    out(0xCC77, 0);
    out(0x0C77, 0x99);
    EXPECT_EQ(in(0x0C77), 0x12) << "the high byte is next";
}

TEST_F(DMATest, StatusShowsTerminalCountsOnceAndRequestsUntilServed)
{
    rateGeneratorOnChannel0(100, 1, false);
    out(0xAC77, 0x04);  // channel 0 masked again: its request stays pending
    out(0xAC77, 0x01);  // channel 1 open, so that the card runs
    run(100);
    EXPECT_EQ(in(0x8C77), 0x10);
    EXPECT_EQ(in(0x8C77), 0x10) << "a request is not cleared by reading";
    out(0xAC77, 0x00);
    run(1);  // served: a count of 1 ends at once
    EXPECT_EQ(in(0x8C77), 0x01);
    EXPECT_EQ(in(0x8C77), 0x00);
}

// Timer 0 counter 0 in mode 2 with reload 100 and a count of 4: the counter,
// still at 0, fires one T-state in and then every 100 T-states, and every
// firing moves the next byte, until the fourth reaches the terminal count.
struct TransferCase {
    const char* name;
    uint8_t control;  // timer 0's control word
    bool autoInit;
    std::vector<int> bytes;  // converter 0 after each firing
    uint32_t mask;
    uint32_t address;  // channel 0's current address after the last firing
};

class DMATransferTest : public DMATest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(DMATransferTest, RateGeneratorServesChannel0)
{
    const TransferCase& c = GetParam();
    rateGeneratorOnChannel0(100, 4, c.autoInit, c.control);
    std::vector<int> bytes;
    std::vector<uint64_t> changes;
    // One T-state at a time: the firings' times show the rate.
    uint32_t lastCount = dma().currentCount[0];
    for (uint64_t t = 1; t <= 601; ++t) {
        run(1);
        if (dma().currentCount[0] != lastCount || (dma().status & 1)) {
            bytes.push_back(int(dma().dac[0]));
            changes.push_back(t);
            lastCount = dma().currentCount[0];
            if (dma().status & 1) {
                EXPECT_EQ(in(0x8C77) & 1, 1);  // read once: cleared
            }
        }
    }
    EXPECT_EQ(bytes, c.bytes);
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_EQ(changes[i], 1 + 100 * i) << "firing " << i;
    EXPECT_EQ(dma().mask, c.mask);
    EXPECT_EQ(dma().currentAddress[0], c.address);
    EXPECT_EQ(run(0).first, (c.bytes.empty() ? 0 : c.bytes.back()) * 63 - 32768);
}

INSTANTIATE_TEST_SUITE_P(Modes, DMATransferTest,
                         ::testing::Values(
                             // The fourth firing reloads address and count and moves the byte at the base.
                             TransferCase{"autoInitialise", 0x34, true, {0xA0, 0xA1, 0xA2, 0xA0, 0xA1, 0xA2, 0xA3}, 0x0E, 0x14},
                             TransferCase{"mode6IsARateGeneratorToo", 0x3C, true, {0xA0, 0xA1, 0xA2, 0xA0, 0xA1, 0xA2, 0xA3}, 0x0E, 0x14},
                             // Other modes stand still.
                             TransferCase{"mode0", 0x30, true, {}, 0x0E, 0x10},
                             TransferCase{"mode3", 0x36, true, {}, 0x0E, 0x10},
                             // Three bytes, then the terminal count masks the channel: nothing moves after it.
                             TransferCase{"single", 0x34, false, {0xA0, 0xA1, 0xA2, 0xA2}, 0x0F, 0x13}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DMATest, AddressCountsDownWithTheDecrementBit)
{
    rateGeneratorOnChannel0(100, 10, false);
    out(0xBC77, 0x20);  // channel 0, decrement
    ram(0)[0x0E] = 0x5E;
    for (int firing = 0; firing < 3; ++firing)
        run(100);
    EXPECT_EQ(dma().dac[0], 0x5Eu);
    EXPECT_EQ(dma().currentAddress[0], 0x000Du);
}

TEST_F(DMATest, MasterClearMasksEverythingAndSilences)
{
    rateGeneratorOnChannel0(100, 4, true);
    run(100);
    ASSERT_EQ(run(0).first, 0xA0 * 63 - 32768);
    out(0xDC77, 0);
    EXPECT_EQ(dma().mask, 0x0Fu);
    EXPECT_EQ(dma().counters[0][0].reload, 0u);
    EXPECT_EQ(run(1000), std::make_pair(-32768, -32768));
    EXPECT_EQ(dma().counters[0][0].value, 0u) << "the timers stand still";
}

// A disabled controller or an all-masked card moves nothing, and its timers
// do not catch up afterwards.
TEST_F(DMATest, TimeWhileStoppedIsNotCaughtUp)
{
    for (uint8_t stop : {0, 1}) {
        rateGeneratorOnChannel0(100, 50, true);
        run(1);  // fires, moves 0xA0
        if (stop)
            out(0x8C77, 0x04);
        else
            out(0xFC77, 0x0F);
        run(5000);
        EXPECT_EQ(dma().currentAddress[0], 0x11u);
        if (stop)
            out(0x8C77, 0x00);
        else
            out(0xEC77, 0);
        run(1);
        EXPECT_EQ(dma().currentAddress[0], 0x11u) << "no backlog of requests";
        run(99);
        EXPECT_EQ(dma().currentAddress[0], 0x12u) << "the rate goes on from where it stood";
        out(0xDC77, 0);
    }
}

// When two counters fire at once only the lower channel is served; the
// other's request waits for the next T-state.
TEST_F(DMATest, OneChannelServedPerStep)
{
    ram(1)[0] = 0x55;
    ram(2)[0] = 0x66;
    out(0x2777, 0);  // channel 2 in the window of page register 0: RAM page 2 at 0x8000
    out(0x4C77, 0x00);
    out(0x4C77, 0x80);
    outWord(0x5C77, 100);
    out(0x0777, 0);
    out(0x0C77, 0x00);
    out(0x0C77, 0x40);  // channel 0 at RAM page 1
    outWord(0x1C77, 100);
    out(0xFD77, 0x34);
    outWord(0x3D77, 1000);
    out(0xFE77, 0x34);
    outWord(0x3E77, 1000);
    out(0xBF77, 63);
    out(0xEC77, 0);
    run(1);
    EXPECT_EQ(dma().dac[0], 0x55u);
    EXPECT_EQ(dma().dac[2], 0u);
    EXPECT_EQ(dma().status & 0x40, 0x40u) << "channel 2 still asks";
    run(1);
    EXPECT_EQ(dma().dac[2], 0x66u);
    EXPECT_EQ(run(0).second, 0x66 * 63 - 32768);
}

// The byte order of a counter's data writes: its read/write bits choose
// low-then-high, and a latch starts the sequence over.
TEST_F(DMATest, TimerDataBytesFollowTheControlWord)
{
    DMA::Counter& c = dma().counters[1][2];
    out(0xFE77, 0xB4);  // counter 2, low then high
    out(0xBE77, 0x34);
    out(0xBE77, 0x12);
    EXPECT_EQ(c.reload, 0x1234u);
    out(0xBE77, 0x78);
    EXPECT_EQ(c.reload, 0x1278u);
    out(0xFE77, 0x80);  // latch counter 2: the next byte is a low one again
    out(0xBE77, 0x9A);
    out(0xBE77, 0xBC);
    EXPECT_EQ(c.reload, 0xBC9Au);
    out(0xFE77, 0x94);  // low byte only
    out(0xBE77, 0x11);
    out(0xBE77, 0x22);
    EXPECT_EQ(c.reload, 0xBC22u);
    EXPECT_EQ(c.value, 0u) << "data writes load only the reload";
    out(0xFE77, 0xF4);  // read-back: ignored
    EXPECT_EQ(c.mode, 0x14u);
}

TEST_F(DMATest, PortsWithoutLowByte77AreNotTheCards)
{
    rateGeneratorOnChannel0(100, 4, true);
    EXPECT_TRUE(dma().writePort(0xDC78, 0));
    EXPECT_FALSE(dma().writePort(0x0077, 0)) << "the card's, doing nothing";
    EXPECT_EQ(dma().mask, 0x0Eu);
    uint8_t v = 0x5A;
    EXPECT_FALSE(dma().readPort(0x0C76, &v));
    EXPECT_FALSE(dma().readPort(0x0777, &v)) << "page registers cannot be read";
    EXPECT_EQ(v, 0x5A);
    EXPECT_EQ(in(0xDC77), 0);
    EXPECT_EQ(in(0xFC77), 0);
}

// Page registers above 63 would name RAM pages past the last (255): they
// wrap onto the RAM that exists.
TEST_F(DMATest, PageRegistersAbove63WrapOntoRam)
{
    ram(255)[0x3FFF] = 0x77;
    ram(3)[0x3FFF] = 0x33;
    for (auto [page, byte] : {std::pair{0x3F, 0x77}, std::pair{0x40, 0x33}, std::pair{0xFF, 0x77}}) {
        rateGeneratorOnChannel0(100, 4, true);
        out(0x0777, uint8_t(page));
        out(0xCC77, 0);
        outWord(0x0C77, 0xFFFF);
        run(1);
        EXPECT_EQ(dma().dac[0], uint32_t(byte)) << "page register " << page;
        out(0xDC77, 0);
    }
}

TEST_F(DMATest, SoftwareRequestsAreStoredButMoveNothing)
{
    rateGeneratorOnChannel0(50000, 4, true);
    run(1);
    out(0x9C77, 0x04);
    out(0x9C77, 0x06);
    EXPECT_EQ(dma().request, 0x05u);
    run(100);
    EXPECT_EQ(dma().currentAddress[0], 0x11u);
    out(0x9C77, 0x02);
    EXPECT_EQ(dma().request, 0x01u);
    run(50000);  // the next firing serves channel 0 and clears its request
    EXPECT_EQ(dma().currentAddress[0], 0x12u);
    EXPECT_EQ(dma().request, 0x00u);
}

// A state taken while the card plays goes on from the time it was taken.
TEST_F(DMATest, AStateGoesOnFromItsOwnTime)
{
    rateGeneratorOnChannel0(100, 50, true);
    run(150);
    const std::vector<uint8_t> state = computer->saveState();
    run(1000);
    const uint32_t address = dma().currentAddress[0];
    ASSERT_TRUE(computer->loadState(state));
    run(1000);
    EXPECT_EQ(dma().currentAddress[0], address);
}

// A time far behind the machine's (a damaged state) does not leave the card
// running for minutes to catch up: it goes on from the machine's time.
TEST_F(DMATest, AStateFarBehindGoesOnFromNow)
{
    rateGeneratorOnChannel0(1, 50, true);
    run(150);
    StateWriter out;
    dma().saveState(out);
    std::fill(out.bytes.end() - 8, out.bytes.end(), 0);  // the time the card had run to
    computer->cpu.frameTicks = 4000000000u;
    StateReader in(out.bytes.data(), out.bytes.size());
    ASSERT_TRUE(dma().loadState(in));
    EXPECT_EQ(dma().ranTo(), 4000000000u);
}

TEST_F(DMATest, MachineResetMasksTheCard)
{
    rateGeneratorOnChannel0(100, 4, true);
    run(100);
    computer->reset();
    EXPECT_EQ(dma().mask, 0x0Fu);
    EXPECT_EQ(run(100), std::make_pair(-32768, -32768));
}

} // namespace
