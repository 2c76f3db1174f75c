// A Z80 program of ours sets the DMA sound card up to play a 256-byte ramp
// from RAM, and the machine's mix is recorded frame by frame: the levels as
// the devices make them, before the output stage takes the offset off.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "machine/Computer.h"
#include "sound/SoundTestSupport.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace {

// A 48K snapshot: the program at 0x6000 (resumed there with interrupts off),
// the ramp 0, 1, ..., 255 at 0x8100, which is offset 0x8100 of the 64 KB of
// RAM pages 0-3 that page register 0 names.
std::vector<uint8_t> rampSnapshot(const std::vector<uint8_t>& program)
{
    std::vector<uint8_t> f(27 + 49152, 0);
    f[23] = 0x00;  // SP = 0x7000, where the resume address waits
    f[24] = 0x70;
    f[25] = 1;  // IM 1
    auto at = [&f](uint16_t addr) -> uint8_t& { return f[27 + addr - 0x4000]; };
    at(0x7000) = 0x00;
    at(0x7001) = 0x60;
    for (size_t i = 0; i < program.size(); ++i)
        at(uint16_t(0x6000 + i)) = program[i];
    for (int i = 0; i < 256; ++i)
        at(uint16_t(0x8100 + i)) = uint8_t(i);
    return f;
}

// Channel c served by timer c / 2's counter c % 2 every `reload` T-states,
// auto-initialising over the 256 bytes, its converter at full volume; then
// `tail`, a HALT by default.
std::vector<uint8_t> rampProgram(int c, uint16_t reload, const std::vector<uint8_t>& tail = {0x76})
{
    const uint8_t counter = uint8_t(c % 2);
    std::vector<uint8_t> p = {0xF3, 0x01, 0x77, 0xCC, 0xED, 0x79};  // DI; LD BC,#CC77; OUT (C),A: flip-flop 0
    auto out = [&p](uint8_t high, uint8_t value) {
        p.insert(p.end(), {0x06, high, 0x3E, value, 0xED, 0x79});  // LD B,high; LD A,value; OUT (C),A
    };
    out(uint8_t(0x07 + 16 * c), 0);                          // page register
    out(uint8_t(0x0C + 32 * c), 0x00);                       // base address 0x8100
    out(uint8_t(0x0C + 32 * c), 0x81);
    out(uint8_t(0x1C + 32 * c), 0x00);                       // count 256
    out(uint8_t(0x1C + 32 * c), 0x01);
    out(0xBC, uint8_t(0x10 | c));                            // auto-initialise
    out(c < 2 ? 0xFD : 0xFE, uint8_t(counter << 6 | 0x34));  // rate generator, low then high byte
    const uint8_t data = uint8_t((c < 2 ? 0x3D : 0x3E) | counter << 6);
    out(data, uint8_t(reload));
    out(data, uint8_t(reload >> 8));
    out(uint8_t(0x3F + 0x40 * c), 63);                       // volume
    out(0xAC, uint8_t(c));                                   // unmask
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct RampCase {
    const char* name;
    int channel;
    uint16_t reload;
};

class DmaRamp : public support::DefaultSettingsTest, public ::testing::WithParamInterface<RampCase> {};

// The machine's mix of 50 frames as plain signed levels, after two frames of
// silence: the one a snapshot load hands over and the one from before the
// machine ran, as a recording of the run would hold them.
Wav recordMix(const std::string& snapshot)
{
    useTestSettings();
    FrameBuffer gfx;
    testing::internal::CaptureStdout();
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    const int loaded = computer.loadSnapshot(snapshot.c_str());
    testing::internal::GetCapturedStdout();
    Wav w;
    if (loaded != 0)
        return w;
    w.rate = computer.soundManager.frequency();
    w.left.assign(2 * 882, 0);
    w.right.assign(2 * 882, 0);
    for (int frame = 0; frame < 50; ++frame) {
        computer.runStepFrames(nullptr);
        const uint32_t* s = computer.soundManager.samples();
        for (int i = 0; i < computer.soundManager.frameSamples(); ++i) {
            w.left.push_back(int16_t((s[i] ^ 0x8000) & 0xFFFF));
            w.right.push_back(int16_t((s[i] ^ 0x80000000u) >> 16));
        }
    }
    return w;
}

TEST_P(DmaRamp, SamplesStepThroughTheBytesAtTheProgrammedRate)
{
    const RampCase& c = GetParam();
    support::ScratchDir dir;
    const std::vector<uint8_t> sna = rampSnapshot(rampProgram(c.channel, c.reload));
    writeFile(dir / "ramp.sna", sna);

    const Wav wav = recordMix(dir / "ramp.sna");
    ASSERT_EQ(wav.rate, 44100);
    ASSERT_GE(wav.left.size(), 50u * 882);
    // Two frames of silence come first: the one the snapshot load hands over
    // and the one from before the machine ran.
    const size_t from = 2 * 882;
    const bool left = c.channel < 2;
    const std::vector<int16_t> side((left ? wav.left : wav.right).begin() + from, (left ? wav.left : wav.right).end());
    const std::vector<int16_t> other((left ? wav.right : wav.left).begin() + from, (left ? wav.right : wav.left).end());
    for (size_t i = 0; i < other.size(); ++i)
        ASSERT_EQ(other[i], other[0]) << "the other side stays still, sample " << i;

    // Runs of one level: one byte each.
    std::vector<int> level, length;
    for (size_t i = 0; i < side.size(); ++i) {
        if (level.empty() || side[i] != level.back()) {
            level.push_back(side[i]);
            length.push_back(0);
        }
        ++length.back();
    }
    // The first pass ends a byte early (a count of 256 moves 255 bytes
    // before its terminal count); from the first fall back to byte 0 on,
    // every pass holds all 256 bytes, each higher than the one before.
    size_t start = 1;
    while (start < level.size() && level[start] > level[start - 1])
        ++start;
    ASSERT_GE(level.size(), start + 3 * 256 + 1) << "three whole passes";
    for (size_t k = start; k < start + 3 * 256; ++k) {
        const size_t byte = (k - start) % 256;
        if (byte > 0) {
            ASSERT_GT(level[k], level[k - 1]) << "byte " << byte;
        }
        ASSERT_EQ(level[k], level[start + byte]) << "byte " << byte << " sounds the same in every pass";
    }
    EXPECT_LT(level[start + 256], level[start + 255]);

    // One byte every `reload` T-states: 882 samples a frame of 71680. Each
    // change shows at the first update after it, up to a sample late.
    const double perByte = c.reload * 882.0 / 71680.0;
    for (size_t k = start; k < start + 3 * 256; ++k) {
        ASSERT_GE(length[k], int(std::floor(perByte)) - 1) << k;
        ASSERT_LE(length[k], int(std::ceil(perByte)) + 1) << k;
    }
    double samples = 0;
    for (size_t k = start; k < start + 3 * 256; ++k)
        samples += length[k];
    EXPECT_NEAR(samples / (3 * 256), perByte, perByte * 0.01);
}

// A program polls the card's status and channel 0's current address 2048
// times, storing what it reads from 0xC000, while the card moves a byte
// every 120 T-states. It reads the same however the sound is made, or
// whether it is made at all.
std::vector<uint8_t> readsOf(const std::string& snapshot, const char* how)
{
    const std::string way = how;
    MachineConfig config = support::testConfig();
    if (way == "22050 Hz")
        config.sound.frequency = 22050;
    if (way == "plain mix")
        config.sound.bandLimited = false;
    FrameBuffer gfx;
    testing::internal::CaptureStdout();
    Computer computer(gfx, config, way == "no sound device" ? std::make_unique<SNDNoSound>() : discardSound());
    const int loaded = computer.loadSnapshot(snapshot.c_str());
    testing::internal::GetCapturedStdout();
    if (loaded != 0)
        return {};
    if (way == "fast mode")
        computer.fastSkip = 3;
    for (int frame = 0; frame < 8; frame += computer.fastSkip + 1)
        computer.runStepFrames(nullptr);
    std::vector<uint8_t> reads;
    for (uint16_t a = 0xC000; a < 0xC000 + 3 * 2048; ++a)
        reads.push_back(computer.memory.readByte(a));
    return reads;
}

class DmaReads : public support::DefaultSettingsTest {};

TEST_F(DmaReads, ProgramsReadTheSameWhateverTheSound)
{
    const std::vector<uint8_t> poll = {
        0x21, 0x00, 0xC0,              // LD HL,#C000
        0x11, 0x00, 0x08,              // LD DE,2048
        0x01, 0x77, 0x8C,              // loop: LD BC,#8C77
        0xED, 0x78, 0x77, 0x23,        // IN A,(C): the status; LD (HL),A; INC HL
        0x06, 0x0C,                    // LD B,#0C
        0xED, 0x78, 0x77, 0x23,        // the current address, low byte
        0xED, 0x78, 0x77, 0x23,        // and high byte
        0x1B, 0x7A, 0xB3, 0x20, 0xEA,  // DEC DE; LD A,D; OR E; JR NZ,loop
        0x76,                          // HALT
    };
    support::ScratchDir dir;
    writeFile(dir / "poll.sna", rampSnapshot(rampProgram(0, 120, poll)));

    const std::vector<uint8_t> heard = readsOf(dir / "poll.sna", "44100 Hz");
    ASSERT_EQ(heard.size(), 3u * 2048);
    // The address moves on through the ramp, and the terminal count shows.
    EXPECT_NE(heard[1], heard[3 * 2047 + 1]);
    bool terminalCount = false;
    for (size_t i = 0; i < heard.size(); i += 3)
        terminalCount = terminalCount || (heard[i] & 1);
    EXPECT_TRUE(terminalCount);
    for (const char* how : {"22050 Hz", "plain mix", "no sound device", "fast mode"}) {
        const std::vector<uint8_t> other = readsOf(dir / "poll.sna", how);
        ASSERT_EQ(other.size(), heard.size()) << how;
        size_t first = 0;
        while (first < heard.size() && other[first] == heard[first])
            ++first;
        EXPECT_EQ(first, heard.size()) << how << ": the reads part at read " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, DmaRamp,
                         ::testing::Values(RampCase{"channel0Left", 0, 1000}, RampCase{"channel1Left", 1, 813},
                                           RampCase{"channel2Right", 2, 700}, RampCase{"channel3Right", 3, 1500}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
