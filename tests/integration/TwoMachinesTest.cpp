// Two machines in one process, each from its own configuration, run in turn
// frame by frame: neither touches the other, so each ends exactly as the
// same machine run alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "devices/KeyMap.h"
#include "devices/Typist.h"
#include "formats/FileFormats.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "support/Tapes.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace {

constexpr long Frames = 700;

// One machine and what it is given frame by frame.
class Machine {
public:
    Machine(const MachineConfig& config, const std::string& tape, const std::string& typed)
        : computer_(gfx_, config, discardSound())
    {
        computer_.reset();
        if (!tape.empty()) {
            EXPECT_EQ(openFile(computer_, tape.c_str()), LoadedWhole);
        }
        std::vector<Typist::Stroke> strokes;
        std::string error;
        EXPECT_TRUE(Typist::parse(typed, strokes, error)) << error;
        typist_ = std::make_unique<Typist>(strokes, 100);
    }

    void runFrame()
    {
        uint8_t held[KeyStateSize];
        Typist::MatrixKeys signs;
        typist_->keysFor(frame_++, held, signs);
        const HostInput input{held, 0, 0, 0, signs.data()};
        computer_.runStepFrames(&input);
    }

    Computer& computer() { return computer_; }
    const FrameBuffer& picture() const { return gfx_; }

private:
    FrameBuffer gfx_;
    Computer computer_;
    std::unique_ptr<Typist> typist_;
    long frame_ = 0;
};

class TwoMachines : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_ = testDataDir();
        if (data_.empty())
            GTEST_SKIP() << "no test data folder (set TOVEL_TESTDATA)";
        // 10 BORDER 2: PAUSE 0, started by itself once loaded.
        const std::vector<uint8_t> program = {0x00, 0x0A, 0x10, 0x00, 0xE7, '2', 0x0E, 0x00, 0x00, 0x02, 0x00,
                                              0x00, ':', 0xF2, '0', 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D};
        const std::vector<uint8_t> tap = support::basicTap("border", program, 10);
        tape_ = dir_.write("border.tap", std::string(tap.begin(), tap.end()));
    }

    // A Pentagon 128 whose ROM loads the tape by itself.
    MachineConfig loading() const
    {
        MachineConfig c = support::testConfig();
        c.model = Pent128;
        c.roms = {data_ + "/roms/pentagon-0.rom", data_ + "/roms/pentagon-1.rom", "", ""};
        c.tape.autoStart = true;
        return c;
    }
    // A Pentagon 512 with Sinclair's 128K ROMs, in which a line is typed.
    MachineConfig typing() const
    {
        MachineConfig c = support::testConfig();
        c.model = Pent512;
        c.roms = {data_ + "/roms/128-0.rom", data_ + "/roms/128-1.rom", "", ""};
        c.cpu.exactZ80 = true;
        c.sound.ay.ym = true;
        return c;
    }
    static constexpr const char* Typed = "{DOWN}\n{WAIT 30}PRINT 6*7\n";

    std::string data_, tape_;
    support::ScratchDir dir_;
};

void expectSame(Machine& alone, Machine& together, const char* which)
{
    EXPECT_TRUE(alone.computer().saveState() == together.computer().saveState()) << which;
    const uint32_t* a = alone.picture().frameBuffer();
    EXPECT_TRUE(std::equal(a, a + FrameBuffer::Width * FrameBuffer::Height, together.picture().frameBuffer())) << which;
}

TEST_F(TwoMachines, RunSideBySideAsEachRunsAlone)
{
    testing::internal::CaptureStdout();  // the ROM and tape reports
    Machine loaderAlone(loading(), tape_, "");
    for (long f = 0; f < Frames; ++f)
        loaderAlone.runFrame();
    Machine typistAlone(typing(), "", Typed);
    for (long f = 0; f < Frames; ++f)
        typistAlone.runFrame();

    Machine loader(loading(), tape_, "");
    Machine typist(typing(), "", Typed);
    for (long f = 0; f < Frames; ++f) {
        loader.runFrame();
        typist.runFrame();
    }
    testing::internal::GetCapturedStdout();

    // Each did what it was given.
    EXPECT_EQ(loaderAlone.computer().ula.border(), 2) << "the program loaded and ran";
    const CharSet chars = charSetOf(support::readFile(data_ + "/roms/128-1.rom"));
    const std::string text = frameBufferText(typistAlone.picture(), chars);
    EXPECT_NE(text.find("42"), std::string::npos) << text;

    expectSame(loaderAlone, loader, "the loading machine");
    expectSame(typistAlone, typist, "the typing machine");
}

}  // namespace
