// The machine's configuration: made from the settings, applied to a running
// machine, and the only way the settings reach it.

#include <gtest/gtest.h>

#include <vector>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace {

// Each part's own defaults are the settings' defaults, so a device built
// alone behaves as one in a machine of the default settings.
TEST(MachineConfig, DefaultsAreTheSettingsDefaults)
{
    EXPECT_TRUE(machineConfigFrom(Settings::defaults()) == MachineConfig{});
}

class MachineConfigTest : public ::testing::Test {
    const support::SettingsGuard guard_;

protected:
    // ED FD: A = 1 when the emulator's own opcodes are on; A holds 0 otherwise.
    uint8_t detected(Computer& c)
    {
        const std::vector<uint8_t> code = {0xAF, 0xED, 0xFD, 0x76};  // XOR A: ED FD: HALT
        for (size_t i = 0; i < code.size(); ++i)
            c.memory.writeByte(uint16_t(0x8000 + i), code[i]);
        c.cpu.pc = 0x8000;
        c.cpu.halted = 0;
        c.cpu.iff1 = 0;
        c.runFrame(0, false);
        return uint8_t(c.cpu.af >> 8);
    }

    FrameBuffer gfx;
};

TEST_F(MachineConfigTest, TheMachineHearsItsConfigurationNotTheSettings)
{
    settings.extCommands = 0;
    MachineConfig config = support::testConfig();
    config.cpu.extCommands = true;
    Computer c(gfx, config, discardSound());
    EXPECT_EQ(detected(c), 1);
    settings.extCommands = 1;
    config.cpu.extCommands = false;
    Computer other(gfx, config, discardSound());
    EXPECT_EQ(detected(other), 0);
}

TEST_F(MachineConfigTest, ASettingChangedReachesTheRunningMachineWhenApplied)
{
    MachineConfig config = support::testConfig();
    Computer c(gfx, config, discardSound());
    EXPECT_EQ(detected(c), 1);
    config.cpu.extCommands = false;
    config.cpu.evenM1 = true;
    config.sound.ay.volume = {1, 2, 3, 4, 5, 6};
    config.disk.traps = false;
    config.tape.detectLoader = false;
    c.configure(config);
    EXPECT_EQ(detected(c), 0);
    EXPECT_TRUE(c.cpu.options.evenM1);
    EXPECT_EQ(c.ay.chip.options.volume, config.sound.ay.volume);
    EXPECT_EQ(c.ay.second.options.volume, config.sound.ay.volume);
    EXPECT_FALSE(c.betaDisk.options().traps);
    EXPECT_FALSE(c.tape.options.detectLoader);
    EXPECT_TRUE(c.config == config);
}

// A snapshot makes the machine another model and reset target; a later
// change of an unrelated setting leaves them, a change of the model itself
// does not.
TEST_F(MachineConfigTest, ApplyingTheSettingsKeepsWhatALoaderChanged)
{
    MachineConfig fromSettings = support::testConfig();
    Computer c(gfx, fromSettings, discardSound());
    c.config.model = Scorp256;
    c.config.resetTo = ResetBasic48;

    fromSettings.cpu.exactZ80 = true;
    c.configure(fromSettings);
    EXPECT_EQ(c.config.model, Scorp256);
    EXPECT_EQ(c.config.resetTo, ResetBasic48);
    EXPECT_TRUE(c.cpu.options.exactZ80);

    c.configure(fromSettings);
    EXPECT_EQ(c.config.model, Scorp256) << "the same settings again change nothing";

    fromSettings.model = Pent512;
    c.configure(fromSettings);
    EXPECT_EQ(c.config.model, Pent512);
    EXPECT_EQ(c.config.resetTo, ResetBasic48);
}

TEST_F(MachineConfigTest, TheFrameLengthReachesEveryPartThatTimesByIt)
{
    MachineConfig config = support::testConfig();
    config.ticksPerFrame = 35840;
    Computer c(gfx, config, discardSound());
    EXPECT_EQ(c.cpu.ticksPerFrame, 35840u);
    EXPECT_EQ(c.betaDisk.disks.ticksPerFrame, 35840u);
    c.cpu.halted = 1;
    c.cpu.iff1 = 0;
    const uint64_t before = c.cpu.totalTicks;
    c.runFrame(0, false);
    EXPECT_EQ(c.cpu.totalTicks - before, 35840u);
}

}  // namespace
