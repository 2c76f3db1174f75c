#include "support/RealTrDos.h"

#include <cstring>
#include <fstream>

#include "devices/KeyMap.h"
#include "devices/Typist.h"
#include "disk/TrDosSectors.h"
#include "formats/FileFormats.h"
#include "support/TestMachine.h"

namespace support {

std::string describe(const TrDosMode& mode)
{
    return std::string("traps ") + (mode.traps ? "on" : "off") + ", NoDelay " + std::to_string(mode.noDelay);
}

void RealTrDos::SetUp()
{
    const std::string data = testDataDir();
    roms_ = data + "/roms";
    trDosRom_ = readFile(roms_ + "/trdos.rom");
    const std::vector<uint8_t> basic48 = readFile(roms_ + "/pentagon-1.rom");
    if (data.empty() || trDosRom_.size() != 16384 || basic48.size() != 16384 ||
        readFile(roms_ + "/pentagon-0.rom").size() != 16384)
        GTEST_SKIP() << "no TR-DOS and Pentagon ROMs in the test data folder (set TOVEL_TESTDATA)";
    chars_ = charSetOf(basic48);
}

void RealTrDos::TearDown()
{
    computer_.reset();
    settings = Settings::defaults();
}

MachineConfig RealTrDos::machineWith(const TrDosMode& mode) const
{
    MachineConfig config = support::testConfig();
    config.roms = {roms_ + "/pentagon-0.rom", roms_ + "/pentagon-1.rom", roms_ + "/trdos.rom", ""};
    config.disk.traps = mode.traps != 0;
    config.disk.keepDelays = mode.noDelay != 0;
    return config;
}

void RealTrDos::start(const TrDosMode& mode, const std::vector<uint8_t>& image, bool scl)
{
    computer_.reset();
    useTestSettings();  // MEMORY: the memory reads its model there until it can be told it
    MachineConfig config = machineWith(mode);
    config.resetTo = ResetTrDos;
    ::testing::internal::CaptureStdout();  // the ROM and disk loading reports
    computer_ = std::make_unique<Computer>(gfx_, config, discardSound());
    computer_->betaDisk.disks.setHostUi(&discard_);
    const std::string path = scratch_ / (scl ? "disk.scl" : "disk.trd");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    const int failed = scl ? computer_->betaDisk.disks.loadScl(path.c_str(), 0) : computer_->betaDisk.disks.loadTrd(path.c_str(), 0);
    const std::string said = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(failed, 0) << said;
    computer_->reset();
    frame_ = 0;
}

std::string RealTrDos::open(const TrDosMode& mode, const std::vector<uint8_t>& image, const std::string& name, int model,
                            int autoBoot)
{
    computer_.reset();
    // MEMORY: the model reaches the memory through the settings until it can be told it.
    useTestSettings();
    settings.memoryModel = model;
    MachineConfig config = machineWith(mode);
    config.model = model;
    config.disk.autoBoot = autoBoot != 0;
    ::testing::internal::CaptureStdout();
    computer_ = std::make_unique<Computer>(gfx_, config, discardSound());
    computer_->betaDisk.disks.setHostUi(&discard_);
    // "name:N" opens the file name into drive N.
    const std::string path = scratch_ / name.substr(0, name.find(':'));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    openFile(*computer_, (scratch_ / name).c_str());
    frame_ = 0;
    return ::testing::internal::GetCapturedStdout();
}

void RealTrDos::runFrame(const uint8_t* keys, const int* matrixKeys)
{
    const HostInput input{keys, 0, 0, 0, matrixKeys};
    computer_->runStepFrames(&input);
    ++frame_;
}

bool RealTrDos::runUntilShown(const std::string& text, int maxFrames)
{
    static const uint8_t none[KeyStateSize] = {};
    for (int f = 0; f < maxFrames; ++f) {
        runFrame(none);
        if (f % 10 == 9 && screen().find(text) != std::string::npos)
            return true;
    }
    return screen().find(text) != std::string::npos;
}

void RealTrDos::type(const std::string& text)
{
    std::vector<Typist::Stroke> strokes;
    std::string error;
    ASSERT_TRUE(Typist::parse(text, strokes, error)) << error;
    const Typist typist(std::move(strokes), frame_);
    uint8_t keys[KeyStateSize];
    Typist::MatrixKeys signs;
    while (frame_ < typist.endFrame()) {
        typist.keysFor(frame_, keys, signs);
        runFrame(keys, signs.data());
    }
}

std::string RealTrDos::screen() const
{
    return screenMemoryText(computer_->memory.ramPage(5), chars_);
}

std::vector<uint8_t> RealTrDos::memory(uint16_t at, size_t size) const
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(computer_->memory.readByte(uint16_t(at + i)));
    return bytes;
}

std::vector<uint8_t> RealTrDos::diskSectors(unsigned position, unsigned count)
{
    std::vector<uint8_t> out(size_t(count) * 256);
    for (unsigned k = 0; k < count; ++k)
        if (const uint8_t* data = trdSectorAt(computer_->betaDisk.disks, 0, position + k))
            std::memcpy(out.data() + size_t(k) * 256, data, 256);
    return out;
}

}  // namespace support
