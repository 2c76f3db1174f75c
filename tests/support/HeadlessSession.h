#pragma once
// tovel-headless runs in a scratch folder of their own, with the ROMs of the
// test data folder, read back through their screenshots.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/Run.h"
#include "support/Scratch.h"
#include "support/ScreenText.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace support {

class HeadlessSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        data_ = testDataDir();
        if (data_.empty())
            GTEST_SKIP() << "no test data folder (set TOVEL_TESTDATA)";
        dir_ = makeTempDir();
    }

    // A settings file in the session's folder; tovel.ini there is read first.
    void writeIni(const std::string& name, const std::string& text)
    {
        std::ofstream(dir_ + "/" + name) << text;
    }
    void use48k()
    {
        writeIni("tovel.ini", "[ROMS]\nBasic128=\nBasic48=" + data_ + "/roms/48.rom\nTRDos=\n[SOUND]\nDevice=none\n"
                              "[SYSTEM]\nResetTo=Basic48\n");
        chars_ = charSetOf(support::readFile(data_ + "/roms/48.rom"));
    }
    // The shipped tovel.ini, with its free OpenSE BASIC ROMs; false when
    // they are not installed.
    bool useRepositorySettings()
    {
        const std::string rom = "/usr/share/spectrum-roms/opense.rom";
        if (!std::ifstream(rom).good())
            return false;
        std::ifstream shipped(TOVEL_SOURCE_DIR "/tovel.ini");
        std::ofstream(dir_ + "/tovel.ini") << shipped.rdbuf();
        chars_ = charSetOf(support::readFile(rom));
        return true;
    }
    RunResult headless(std::vector<std::string> args)
    {
        args.insert(args.begin(), TOVEL_HEADLESS_BIN);
        return runProgram(args, dir_);
    }
    std::string screenText(const std::string& bmp)
    {
        FrameBuffer fb;
        if (!readBmp(dir_ + "/" + bmp, fb))
            return "(no screenshot " + bmp + ")";
        return frameBufferText(fb, chars_);
    }
    // Row 0 of the screen text.
    static std::string firstRow(const std::string& text) { return text.substr(0, text.find('\n')); }

    bool exists(const std::string& name) const { return std::ifstream(dir_ + "/" + name).good(); }

    std::string data_, dir_;
    CharSet chars_;
};

}  // namespace support
