#pragma once
// A Scorpion 256 from the test settings with a scratch folder, for the
// tests that write snapshot files and open and save them.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace support {

class SnapshotMachine : public ::testing::Test {
    const SettingsGuard settingsGuard_;  // first made, last gone

protected:
    void SetUp() override
    {
        useTestSettings();
        settings.memoryModel = Scorp256;
        computer_ = std::make_unique<Computer>(gfx_, machineConfigFrom(settings), discardSound());
        dir_ = makeTempDir() + "/";
    }

    // The file's path in the scratch folder.
    std::string write(const std::string& name, const std::vector<uint8_t>& data)
    {
        const std::string path = dir_ + name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), long(data.size()));
        return path;
    }
    // What work returns, with what it printed in *out when given.
    template <typename Work>
    int printing(Work work, std::string* out)
    {
        ::testing::internal::CaptureStdout();
        const int r = work();
        const std::string printed = ::testing::internal::GetCapturedStdout();
        if (out)
            *out = printed;
        return r;
    }

    FrameBuffer gfx_;
    std::unique_ptr<Computer> computer_;
    std::string dir_;
};

}  // namespace support
