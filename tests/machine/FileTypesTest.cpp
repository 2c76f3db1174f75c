#include <gtest/gtest.h>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "machine/FileTypes.h"
#include "video/FrameBuffer.h"
#include "support/TestMachine.h"

namespace {

TEST(FileTypes, ExtensionFromTheLastDotInAnyCaseChoosesTheLoader)
{
    useTestSettings();
    FrameBuffer gfx;
    Computer computer(gfx, discardSound());
    struct Case {
        const char* path;
        int result;
        const char* output;
    };
    const Case cases[] = {
        {"/nonexistent/GAME.SNA", 1, "Loading /nonexistent/GAME.SNA: failed!\n"},
        {"/nonexistent/disk.trd:2", 0, "Disk images are not supported yet: /nonexistent/disk.trd (drive 2) not loaded\n"},
        {"/nonexistent/Disk.SCL:1", 0, "Disk images are not supported yet: /nonexistent/Disk.SCL (drive 1) not loaded\n"},
        {"/nonexistent/disk.trd", 0, "Disk images are not supported yet: /nonexistent/disk.trd (drive 0) not loaded\n"},
        {"/nonexistent/disk.TRD:-1", 0, "Disk images are not supported yet: /nonexistent/disk.TRD (drive -1) not loaded\n"},
        {"/nonexistent/disk.trd.bak", 0, "Unknown filetype .bak\n"},
        {"/nonexistent/disk.trd:x", 0, "Unknown filetype .trd:x\n"},
        {"/nonexistent/README", 0, "Unknown filetype \n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(openFile(computer, c.path), c.result) << c.path;
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.output) << c.path;
    }
    settings = Settings::defaults();
}

}  // namespace
