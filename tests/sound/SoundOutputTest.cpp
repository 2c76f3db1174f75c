#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "SoundTestSupport.h"
#include "bus/IOManager.h"
#include "sound/DAC.h"
#include "sound/SoundManager.h"
#include "support/CaseName.h"

namespace {

// ALSA reads ~/.asoundrc: each case gets a HOME of its own whose default PCM
// is whatever the case needs, and the library forgets what it read before.
class AlsaHome {
public:
    explicit AlsaHome(const std::string& asoundrc)
    {
        const char* home = getenv("HOME");
        hadHome = home != nullptr;
        oldHome = home ? home : "";
        std::ofstream(dir / ".asoundrc") << asoundrc;
        setenv("HOME", dir.path().c_str(), 1);
        snd_config_update_free_global();
    }
    ~AlsaHome()
    {
        if (hadHome)
            setenv("HOME", oldHome.c_str(), 1);
        else
            unsetenv("HOME");
        snd_config_update_free_global();
    }

    support::ScratchDir dir;

private:
    bool hadHome;
    std::string oldHome;
};

// A default PCM that can never be opened, whatever sound hardware the host has.
const char* const noAlsa = "pcm.!default { type hw card 31 device 0 }\n";

bool ossPresent()
{
    return access("/dev/dsp", F_OK) == 0;
}

using SoundOutputTest = ::testing::Test;

struct Choice {
    const char* device;
    std::string expected;  // the start of the report
    const char* chosen;
};

void PrintTo(const Choice& c, std::ostream* os) { *os << c.device; }

class BackEndChoiceTest : public ::testing::Test, public ::testing::WithParamInterface<Choice> {};

TEST_P(BackEndChoiceTest, FallsBackToSilenceWithTheMessages)
{
    if (ossPresent())
        GTEST_SKIP() << "this host has /dev/dsp";
    AlsaHome home(noAlsa);
    SoundOptions options;
    options.device = GetParam().device;
    testing::internal::CaptureStdout();
    SoundManager sm(options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(0, GetParam().expected.size()), GetParam().expected);
    EXPECT_EQ(out.substr(out.size() - 4), "Ok!\n") << out;
    EXPECT_STREQ(sm.soundOutput().name(), GetParam().chosen);
    EXPECT_EQ(sm.samples(), nullptr) << "the silent back-end needs no buffer";
    sm.startFrame();
    sm.update(1000);
    sm.endFrame();
}

INSTANTIATE_TEST_SUITE_P(
    Devices, BackEndChoiceTest,
    ::testing::Values(Choice{"/dev/dsp", "Trying ALSA: failed!\nTrying OSS: failed!\nOk!\n", "none"},
                      Choice{"OSS", "OSS: open(\"/dev/dsp\") failed\nCannot initialize sound device OSS, sound disabled\nOk!\n",
                             "none"},
                      Choice{"ALSA", "ALSA: open default failed (", "none"}, Choice{"none", "Ok!\n", "none"},
                      Choice{"alsa", "Trying ALSA: failed!\n", "none"}),
    support::PrintedName{});

TEST_F(SoundOutputTest, NamedAlsaThatFailsSaysWhyThenFallsBack)
{
    AlsaHome home(noAlsa);
    SoundOptions options;
    options.device = "ALSA";
    testing::internal::CaptureStdout();
    SoundManager sm(options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(")\nCannot initialize sound device ALSA, sound disabled\nOk!\n"), std::string::npos) << out;
}

TEST(SNDOSS, FragmentRequestFollowsTheRate)
{
    EXPECT_EQ(SNDOSS::fragmentRequest(44100), 0x0008000B);
    EXPECT_EQ(SNDOSS::fragmentRequest(22050), 0x0008000A);
    EXPECT_EQ(SNDOSS::fragmentRequest(11025), 0x00080009);
    EXPECT_EQ(SNDOSS::fragmentRequest(8000), 0x00080008);
    EXPECT_EQ(SNDOSS::fragmentRequest(32000), 0x0008000A);
}

TEST(SNDNoSound, PacesFramesAtLeast20msApart)
{
    SNDNoSound none;
    ASSERT_TRUE(none.init(false));
    none.write(nullptr, 882);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        none.write(nullptr, 882);
    // A lower bound only: a busy host may take longer, never shorter.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5 * 20 - 1));
}

// The ALSA back-end for real: the default PCM is the file plugin over the
// null device, so every byte ALSA is handed lands in a file.
const char* const alsaFileConfig = R"(pcm.!default {
    type file
    slave.pcm "null"
    file "%s"
    format "raw"
}
)";

std::string alsaToFile(const std::string& file)
{
    std::vector<char> text(strlen(alsaFileConfig) + file.size() + 1);
    snprintf(text.data(), text.size(), alsaFileConfig, file.c_str());
    return text.data();
}

// ALSA gets the frames the output stage makes of the mix, byte for byte:
// plain signed samples, so the silence before the machine runs is 0.
TEST_F(SoundOutputTest, AlsaWritesTheMixedFramesByteForByte)
{
    support::ScratchDir out;
    const std::string raw = out / "alsa.raw";
    AlsaHome home(alsaToFile(raw));
    std::vector<uint32_t> expected;
    {
        testing::internal::CaptureStdout();
        SoundManager sm;  // the default setting: ALSA is tried first
        const std::string report = testing::internal::GetCapturedStdout();
        ASSERT_STREQ(sm.soundOutput().name(), "ALSA") << report;
        EXPECT_EQ(report.rfind("Trying ALSA: ", 0), 0u) << report;
        EXPECT_NE(report.find("usec buffer time# "), std::string::npos) << report;
        EXPECT_NE(report.find("usec period time# "), std::string::npos) << report;
        EXPECT_EQ(report.substr(report.size() - 4), "Ok!\n");

        IOManager bus;
        DAC dac;
        attach(bus, sm, dac);
        auto handedOver = [&](int count) {
            expected.insert(expected.end(), sm.lastOutput().begin(), sm.lastOutput().begin() + count);
        };
        for (int frame = 0; frame < 8; ++frame) {
            // Frame 5 is written while paused: it must not arrive. The
            // pause itself hands over the fade to silence first.
            if (frame == 5) {
                sm.setPaused(true);
                handedOver(OutputStage::FadeSamples);
            }
            if (frame == 6)
                sm.setPaused(false);
            sm.startFrame();
            if (frame != 5)
                handedOver(882);
            for (int t = 0; t < 71680; t += 7) {
                if (t % 1000 < 7)
                    bus.writePort(0x00FE, uint8_t((t / 1000) % 2 ? 0x10 : 0));
                if (t % 3000 < 7)
                    bus.writePort(0x00FB, uint8_t(t / 300 + frame));
                sm.update(t);
            }
        }
        sm.setPaused(true);
        handedOver(OutputStage::FadeSamples);
    }
    const auto bytes = readFile(raw);
    ASSERT_EQ(bytes.size(), expected.size() * 4);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(le32(bytes, i * 4), expected[i]) << "sample " << i;
    for (size_t i = 0; i < 882; ++i)
        ASSERT_EQ(expected[i], 0u) << "silence is 0, sample " << i;
    EXPECT_EQ(expected.back(), 0u) << "the stream ends at 0";
}

using SNDWavTest = ::testing::Test;

TEST_F(SNDWavTest, WritesAHeaderThatMatchesTheData)
{
    support::ScratchDir dir;
    dir.write("out.wav", "an earlier recording");
    SNDWav wav(dir / "out.wav");
    wav.rate = 22050;
    ASSERT_TRUE(wav.init(true));
    // Plain signed samples, as the output stage hands them over.
    const uint32_t samples[3] = {0x00000000u, 0x7FFF8000u, 0xFFFF0001u};
    wav.write(samples, 3);
    EXPECT_TRUE(dir.read("out.wav") == "an earlier recording") << "replaced only when the recording is whole";
    ASSERT_TRUE(wav.finish());
    const Wav w = readWav(dir / "out.wav");
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 22050);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.left, (std::vector<int16_t>{0, -32768, 1}));
    EXPECT_EQ(w.right, (std::vector<int16_t>{0, 32767, -1}));
    EXPECT_EQ(dir.entries(), 1u);

    SNDWav bad(dir / "no/such/dir.wav");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(bad.init(false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WAV: writing " + (dir / "no/such/dir.wav") + " failed: " + strerror(ENOENT) + "\n");
}

// Past the largest size the header can state, its sizes would wrap: the
// recording stops there, says so once, and the file stays whole.
TEST_F(SNDWavTest, StopsAtTheLargestSizeTheHeaderCanState)
{
    static_assert(36 + uint64_t(SNDWav::MaxDataBytes) <= 0xFFFFFFFFu && SNDWav::MaxDataBytes % 4 == 0);
    support::ScratchDir dir;
    SNDWav wav(dir / "full.wav", 10 * 4);
    ASSERT_TRUE(wav.init(true));
    const std::vector<uint32_t> samples(6, 0x00010001u);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i)
        wav.write(samples.data(), 6);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WAV: " + (dir / "full.wav") + " has reached the largest size a WAV file can have; the rest is not recorded\n");
    EXPECT_EQ(wav.samplesWritten(), 10u);
    ASSERT_TRUE(wav.finish());
    EXPECT_EQ(readWav(dir / "full.wav").left, std::vector<int16_t>(10, 1));
}

// A disk that fills up in mid-run: said at once, the recording fails, and
// the earlier file stays with no part of the new one beside it.
TEST_F(SNDWavTest, AFailedWriteIsReportedAndKeepsTheEarlierFile)
{
    support::ScratchDir dir;
    dir.write("out.wav", "an earlier recording");
    SNDWav wav(dir / "out.wav");
    ASSERT_TRUE(wav.init(true));
    const std::vector<uint32_t> frame(882, 0x80008000u);
    std::string out;
    {
        support::FileSizeLimit limit(4096);
        testing::internal::CaptureStdout();
        for (int i = 0; i < 3; ++i)
            wav.write(frame.data(), int(frame.size()));
        out = testing::internal::GetCapturedStdout();
    }
    EXPECT_EQ(out, "WAV: writing " + (dir / "out.wav") + " failed: " + strerror(EFBIG) + "\n");
    EXPECT_FALSE(wav.finish());
    EXPECT_FALSE(wav.finish()) << "and stays failed";
    EXPECT_TRUE(dir.read("out.wav") == "an earlier recording") << "the earlier file is kept";
    EXPECT_EQ(dir.entries(), 1u);
}

} // namespace
