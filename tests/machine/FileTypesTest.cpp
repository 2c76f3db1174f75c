#include <gtest/gtest.h>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "machine/FileTypes.h"
#include "video/FrameBuffer.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"

namespace {

// 0 only when the file was loaded: the headless run's exit status rests on it.
TEST(FileTypes, ExtensionFromTheLastDotInAnyCaseChoosesTheLoader)
{
    const support::SettingsGuard guard;
    useTestSettings();
    const support::ScratchDir dir;
    const std::string game = dir.write("Game.Sna", std::string(49179, '\0'));
    FrameBuffer gfx;
    Computer computer(gfx, discardSound());
    struct Case {
        std::string path;
        int result;
        std::string output;
    };
    const Case cases[] = {
        {game, 0, "Loading " + game + ": Ok!\n"},
        {"/nonexistent/GAME.SNA", 1, "Loading /nonexistent/GAME.SNA: failed!\n"},
        {"/nonexistent/disk.trd:2", 1, "Disk images are not supported yet: /nonexistent/disk.trd (drive 2) not loaded\n"},
        {"/nonexistent/Disk.SCL:1", 1, "Disk images are not supported yet: /nonexistent/Disk.SCL (drive 1) not loaded\n"},
        {"/nonexistent/disk.trd", 1, "Disk images are not supported yet: /nonexistent/disk.trd (drive 0) not loaded\n"},
        {"/nonexistent/disk.TRD:-1", 1, "Disk images are not supported yet: /nonexistent/disk.TRD (drive -1) not loaded\n"},
        {"/nonexistent/disk.trd.bak", 1, "Unknown filetype .bak\n"},
        {"/nonexistent/disk.trd:x", 1, "Unknown filetype .trd:x\n"},
        {"/nonexistent/README", 1, "Unknown filetype \n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(openFile(computer, c.path.c_str()), c.result) << c.path;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << c.path;
    }
}

// The save dialog's rule: ".sna" anywhere in the name before ".trd", any case.
TEST(FileTypes, SaveKindLooksForTheExtensionAnywhereInTheName)
{
    const std::pair<const char*, SaveKind> cases[] = {
        {"game.sna", SaveKind::Snapshot},       {"GAME.SNA", SaveKind::Snapshot},
        {"game.sna.bak", SaveKind::Snapshot},   {"disk.trd.sna", SaveKind::Snapshot},
        {"game.SNA.trd", SaveKind::Snapshot},   {"disk.TRD", SaveKind::DiskImage},
        {"disk.trd.old", SaveKind::DiskImage},  {"game.z80", SaveKind::None},
        {"snapshot", SaveKind::None},           {"game.sn", SaveKind::None},
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(saveKind(name), kind) << name;
}

}  // namespace
