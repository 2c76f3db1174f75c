// tovel-headless --record, read back through FFmpeg's demuxers and decoders
// as a player reads it: the frames, the sound beside them, and each picture
// against the screenshot of a run that ends at that frame.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "sound/SoundTestSupport.h"
#include "support/HeadlessSession.h"
#include "support/VideoFile.h"

namespace {

using support::readVideoFile;
using support::VideoFile;

// The machine picture a screenshot holds, at the recording's scale.
std::vector<uint32_t> scaledScreenshot(const FrameBuffer& fb, int scale)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < 240 * scale; ++y)
        for (int x = 0; x < 320 * scale; ++x)
            out.push_back(fb.pixel(x * 2 / scale, y * 2 / scale));
    return out;
}

// The mean difference of the colour channels, 0 to 255.
double meanDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 255;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift <= 16; shift += 8)
            sum += std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
    return sum / double(a.size() * 3);
}

class Recording : public support::HeadlessSession {
protected:
    // 128 BASIC plays a note from frame 100 on.
    void use128k(const std::string& more = "")
    {
        writeIni("tovel.ini", "[ROMS]\nBasic128=" + data_ + "/roms/128-0.rom\nBasic48=" + data_ +
                                  "/roms/128-1.rom\nTRDos=\n" + more);
    }
    const std::string keys = "{DOWN}\n{WAIT 30}PLAY \"c\"\n";

    // The screenshot's machine picture at the recording's scale.
    std::vector<uint32_t> screenshot(const std::string& name, int scale = 2)
    {
        FrameBuffer fb;
        EXPECT_TRUE(readBmp(dir_ + "/" + name, fb)) << name;
        return scaledScreenshot(fb, scale);
    }
};

struct Kind {
    const char* ext;
    const char* video;
    const char* audio;  // "" for none
    bool lossless;
};

class RecordingKinds : public Recording, public ::testing::WithParamInterface<Kind> {};

// Every kind: a frame for each frame run at 50 a second, the sound beside
// it, and frame N the picture a run of N + 1 frames ends with. The lossy
// codecs come close; the lossless ones are exact.
TEST_P(RecordingKinds, HoldsAFrameForEachFrameRunAndTheSound)
{
    const Kind& k = GetParam();
    use128k();
    const std::string file = std::string("run.") + k.ext;
    const RunResult r = headless({"--type", keys, "--frames", "300", "--record", file, "--screenshot", "end.bmp"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Recorded 300 frames to " + file + "\n"), std::string::npos) << r.out;
    const RunResult early = headless({"--frames", "60", "--screenshot", "f59.bmp"});
    ASSERT_EQ(early.status, 0) << early.out;

    const VideoFile v = readVideoFile(dir_ + "/" + file, {59});
    ASSERT_EQ(v.error, "");
    EXPECT_EQ(v.videoCodec, k.video);
    EXPECT_EQ(v.audioCodec, k.audio);
    EXPECT_EQ(v.width, 640);
    EXPECT_EQ(v.height, 480);
    EXPECT_EQ(v.frameCount, 300);
    if (std::string(k.ext) != "gif") {
        EXPECT_NEAR(v.frameRate, 50.0, 1e-9);
    }

    const double limit = k.lossless ? 0.0 : 4.0;
    ASSERT_EQ(v.frames.count(59), 1u);
    EXPECT_LE(meanDifference(v.frames.at(59), screenshot("f59.bmp")), limit);
    EXPECT_LE(meanDifference(v.frames.at(-1), screenshot("end.bmp")), limit);

    if (*k.audio) {
        // Six seconds of sound, with the note in it.
        EXPECT_NEAR(double(v.samples.size() / 2) / v.sampleRate, 6.0, 0.05);
        int loudest = 0;
        for (int16_t s : v.samples)
            loudest = std::max(loudest, std::abs(int(s)));
        EXPECT_GT(loudest, 1000) << "the note is heard";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, RecordingKinds,
                         ::testing::Values(Kind{"mkv", "ffv1", "flac", true}, Kind{"mp4", "h264", "aac", false},
                                           Kind{"webm", "vp9", "opus", false}, Kind{"gif", "gif", "", true}),
                         [](const auto& info) { return std::string(info.param.ext); });

// The lossless sound is the output stage's, sample for sample, in step
// with the picture: the WAV of the same run starts a frame earlier (the
// silence handed over before the first frame) and ends without the last.
TEST_F(Recording, TheSoundIsTheOutputStagesInStepWithThePicture)
{
    use128k();
    const RunResult r = headless({"--type", keys, "--frames", "300", "--record", "run.mkv", "--wav", "run.wav"});
    ASSERT_EQ(r.status, 0) << r.out;
    const VideoFile v = readVideoFile(dir_ + "/run.mkv");
    const Wav wav = readWav(dir_ + "/run.wav");
    ASSERT_EQ(v.sampleRate, 44100);
    ASSERT_EQ(wav.rate, 44100);
    constexpr size_t frame = 882;
    ASSERT_EQ(v.samples.size(), 300 * frame * 2);
    ASSERT_GE(wav.left.size(), 300 * frame);
    size_t differ = 0;
    for (size_t i = 0; i < 299 * frame; ++i)
        differ += v.samples[2 * i] != wav.left[i + frame] || v.samples[2 * i + 1] != wav.right[i + frame];
    EXPECT_EQ(differ, 0u);
    for (size_t i = 299 * frame; i < 300 * frame; ++i)
        EXPECT_EQ(v.samples[2 * i], 0) << "the last frame's sound comes after the run: silence";
}

// Each machine pixel a sharp square of scale x scale.
TEST_F(Recording, TakesTheWindowsScaleByWholeNumbers)
{
    for (int scale : {1, 3}) {
        use128k("[VIDEO]\nScale=" + std::to_string(scale) + "\n");
        const RunResult r = headless({"--frames", "60", "--record", "s.mkv", "--screenshot", "s.bmp"});
        ASSERT_EQ(r.status, 0) << r.out;
        const VideoFile v = readVideoFile(dir_ + "/s.mkv");
        EXPECT_EQ(v.width, 320 * scale);
        EXPECT_EQ(v.height, 240 * scale);
        EXPECT_EQ(v.frameCount, 60);
        EXPECT_EQ(meanDifference(v.frames.at(-1), screenshot("s.bmp", scale)), 0.0) << scale;
    }
}

// With the machine's own clock the frames come at its rate.
TEST_F(Recording, RunsAtTheRealClocksFrameRate)
{
    use128k("[ULA]\nRealClock=1\nTicksPerFrame=71680\n");
    const RunResult r = headless({"--frames", "50", "--record", "real.mkv"});
    ASSERT_EQ(r.status, 0) << r.out;
    const VideoFile v = readVideoFile(dir_ + "/real.mkv");
    EXPECT_NEAR(v.frameRate, 3500000.0 / 71680, 1e-6);
    EXPECT_EQ(v.frameCount, 50);
    EXPECT_NEAR(double(v.samples.size() / 2) / v.sampleRate, 50 * 71680 / 3500000.0, 0.002);
}

// A disk that fills ends the recording with a message; the machine runs on
// to the end and its screenshot is written.
TEST_F(Recording, AFullDiskEndsTheRecordingAndTheRunGoesOn)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    use128k();
    ASSERT_EQ(symlink("/dev/full", (dir_ + "/full.mkv").c_str()), 0);
    const RunResult r = headless({"--frames", "100", "--record", "full.mkv", "--screenshot", "after.bmp"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Recording stopped: Cannot record full.mkv: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("No space left on device"), std::string::npos) << r.out;
    EXPECT_TRUE(exists("after.bmp"));
}

TEST_F(Recording, RefusesWhatItCannotRecord)
{
    use128k();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    for (const Case& c : std::vector<Case>{
             {{"--record", "run.avi"}, 2, "'run.avi' does not end in .mp4, .mkv, .webm or .gif"},
             {{"--fast", "--record", "run.mkv"}, 2, "bad option '--record': fast mode"},
             {{"--record", "nowhere/run.mkv"}, 1, "Cannot record nowhere/run.mkv: "},
         }) {
        const RunResult r = headless(c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
    EXPECT_FALSE(exists("run.mkv"));
}

}  // namespace
