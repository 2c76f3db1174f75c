#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "bus/IOManager.h"
#include "sound/DAC.h"
#include "sound/SoundManager.h"
#include "support/CaseName.h"
#include "support/FakeDevice.h"

namespace {

class DACTest : public OneSoundDeviceTest<DAC> {
protected:
    std::unique_ptr<DAC>& dac = device;

    std::pair<int, int> dacLevel()
    {
        int l = 0, r = 0;
        dac->render(&l, &r, 0);
        return {l, r};
    }
    int beeperLevel()
    {
        int l = 0, r = 0;
        dac->beeper().render(&l, &r, 0);
        EXPECT_EQ(l, r);
        return l;
    }

};

struct PortCase {
    uint16_t port;
    uint8_t value;
    int left, right;
    bool consumed;
};

void PrintTo(const PortCase& c, std::ostream* os)
{
    *os << "port " << std::hex << std::uppercase << c.port << " value " << int(c.value);
}

class DACPortTest : public DACTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(DACPortTest, WriteSetsTheLevel)
{
    const PortCase& c = GetParam();
    EXPECT_EQ(dac->writePort(c.port, c.value), !c.consumed);
    EXPECT_EQ(dacLevel(), std::make_pair(c.left, c.right));
}

INSTANTIATE_TEST_SUITE_P(
    Ports, DACPortTest,
    ::testing::Values(PortCase{0x00FB, 0x80, -29082, -29082, true}, PortCase{0x00DD, 0x80, -29082, -29082, true},
                      PortCase{0x000F, 0xFF, -25424, -32768, true}, PortCase{0x001F, 0xFF, -25424, -32768, true},
                      PortCase{0x004F, 0xFF, -32768, -25424, true}, PortCase{0x005F, 0xFF, -32768, -25424, true},
                      PortCase{0x12F9, 0x80, -29082, -29082, true},  // bit 2 clear: the #FB Covox
                      PortCase{0x00FE, 0x80, -32768, -32768, false},  // bit 2 set, not #DD: passed on
                      PortCase{0x00DF, 0x80, -32768, -32768, false}, PortCase{0x002F, 0xFF, -32768, -32768, false}),
    support::PrintedName{});

TEST_F(DACTest, AllChannelsTogether)
{
    for (uint16_t port : {0xFB, 0xDD, 0x0F, 0x1F, 0x4F, 0x5F})
        bus.writePort(port, 255);
    EXPECT_EQ(dacLevel(), std::make_pair(-3392, -3392));
    for (uint16_t port : {0xFB, 0xDD, 0x0F, 0x1F, 0x4F, 0x5F})
        bus.writePort(port, 128);
    EXPECT_EQ(dacLevel(), std::make_pair(-18023, -18023));
}

TEST_F(DACTest, BeeperFollowsBit4OfEvenPorts)
{
    EXPECT_EQ(beeperLevel(), 0);
    bus.writePort(0x00FE, 0x10);
    EXPECT_EQ(beeperLevel(), 14688);
    bus.writePort(0x00FF, 0x00);  // odd port: unchanged
    EXPECT_EQ(beeperLevel(), 14688);
    bus.writePort(0x7FFE, 0x08);  // the MIC bit alone
    EXPECT_EQ(beeperLevel(), 0);
    EXPECT_TRUE(dac->beeper().writePort(0x00FE, 0x10)) << "other devices see #FE too";
}

TEST_F(DACTest, ResetSilencesTheDACButNotTheBeeper)
{
    bus.writePort(0x00FE, 0x10);
    bus.writePort(0x00FB, 0x80);
    bus.writePort(0x005F, 0x80);
    bus.reset();
    EXPECT_EQ(dacLevel(), std::make_pair(-32768, -32768));
    EXPECT_EQ(beeperLevel(), 14688);
}

TEST_F(DACTest, ANormalListDeviceClaimsItsPortsFirst)
{
    // The disk interface claims #1F while its ports are open.
    FakeDevice disk;
    disk.consumes = [](uint16_t port) { return (port & 0xFF) == 0x1F; };
    bus.addDevice(&disk, false);
    bus.writePort(0x001F, 0xFF);
    bus.writePort(0x000F, 0xFF);
    EXPECT_EQ(dac->soundrive[1], 0) << "claimed before it reached the DAC";
    EXPECT_EQ(dac->soundrive[0], 255);
}

// The machine's mix as it is handed to the WAV back-end: the speaker toggled
// by port writes every 4480 T-states, as a program's loop would, must come
// out as a square wave with 60-sample halves at 48000 Hz.
TEST_F(DACTest, SpeakerToggledAtAFixedPeriodRecordsThatSquareWave)
{
    bus.removeDevice(&dac->beeper(), false);
    bus.removeDevice(dac.get(), true);
    sound.reset();
    dac.reset();
    support::ScratchDir dir;
    const std::string path = dir / "beep.wav";
    testing::internal::CaptureStdout();
    SoundOptions options;
    options.frequency = 48000;
    sound = std::make_unique<SoundManager>(options, 71680, std::make_unique<SNDWav>(path));
    testing::internal::GetCapturedStdout();
    dac = std::make_unique<DAC>();
    attach(bus, *sound, *dac);

    const int tpf = 71680, half = 4480, frames = 10;
    const int steps[] = {4, 7, 11, 19, 8};
    int t = 0, i = 0;
    int64_t total = 0;
    bool on = false;
    // Each frame as the mixer hands it over, the bias taken off.
    std::vector<int16_t> mixedLeft, mixedRight;
    auto handOver = [&] {
        // Before the first frame the buffer holds the silence from before
        // the machine ran.
        const int n = sound->frameSamples() != 0 ? sound->frameSamples() : 960;
        for (int k = 0; k < n; ++k) {
            mixedLeft.push_back(int16_t((sound->samples()[k] ^ 0x8000) & 0xFFFF));
            mixedRight.push_back(int16_t((sound->samples()[k] ^ 0x80000000u) >> 16));
        }
        sound->startFrame();
    };
    for (int frame = 0; frame < frames; ++frame) {
        handOver();
        while (t < tpf) {
            const int step = steps[i++ % 5];
            t += step;
            total += step;
            const bool want = (total / half) % 2 == 1;
            if (want != on) {
                bus.writePort(0x00FE, want ? 0x10 : 0x00);
                on = want;
            }
            sound->update(t);
        }
        t -= tpf;
    }
    handOver();  // the last frame
    ASSERT_TRUE(static_cast<SNDWav&>(sound->soundOutput()).finish());

    Wav wav = readWav(path);
    ASSERT_EQ(wav.rate, 48000);
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.left.size(), size_t(960 * (frames + 1)));
    wav.left = mixedLeft;
    wav.right = mixedRight;
    ASSERT_EQ(wav.left.size(), size_t(960 * (frames + 1)));
    EXPECT_EQ(wav.left, wav.right);
    // The first frame is the silence from before the machine ran.
    const std::vector<int16_t> sound(wav.left.begin() + 960, wav.left.end());
    const int16_t low = -16384, high = (14688 - 32768) / 2;  // mixed with the DAC at rest
    std::vector<int> runs;
    int run = 1;
    for (size_t k = 0; k < sound.size(); ++k) {
        ASSERT_TRUE(sound[k] == low || sound[k] == high) << k << ": " << sound[k];
        if (k + 1 < sound.size() && sound[k + 1] != sound[k]) {
            runs.push_back(run);
            run = 0;
        }
        ++run;
    }
    ASSERT_GE(runs.size(), 150u);
    runs.erase(runs.begin());  // the first run starts with the recording
    double sum = 0;
    for (int r : runs) {
        EXPECT_GE(r, 59);
        EXPECT_LE(r, 61);
        sum += r;
    }
    EXPECT_NEAR(sum / runs.size(), 60.0, 0.05);
    EXPECT_EQ(sound.front(), low);
}

} // namespace
