// SYSTEM/ExactZ80: the real chip's MEMPTR, Q and undocumented flags against
// the simpler rules that stay the default. Each case gives the result both
// ways.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Z80TestRig.h"
#include "support/FakeDevice.h"

namespace {

// Answers every port read with `next` and consumes every write.
struct PortStub : FakeDevice {
    explicit PortStub(IOManager& bus)
    {
        answer = [this](uint16_t, uint8_t* value) {
            *value = next;
            return true;
        };
        consumes = [](uint16_t) { return true; };
        bus.addDevice(this, true);
    }
    uint8_t next = 0;
};

struct Case {
    const char* name;
    std::vector<uint8_t> code;
    std::function<void(Z80Rig&, PortStub&)> setup;
    int steps;
    uint8_t offF;
    uint8_t onF;
    uint16_t origin = 0x8000;
};

class ExactZ80Test : public Z80Test {
protected:
    PortStub port{rig.io};

    void runCase(const Case& k, bool exact)
    {
        cpu.options.exactZ80 = exact;
        cpu.af = 0;
        cpu.pc = k.origin;
        cpu.q = 0;
        uint16_t at = k.origin;
        for (uint8_t b : k.code)
            rig.memory.writeByte(at++, b);
        if (k.setup)
            k.setup(rig, port);
        for (int n = 0; n < k.steps; ++n)
            rig.step();
    }

    void check(const Case* cases, size_t count)
    {
        for (size_t n = 0; n < count; ++n) {
            const Case& k = cases[n];
            runCase(k, false);
            EXPECT_EQ(rig.f(), k.offF) << k.name << ", off";
            runCase(k, true);
            EXPECT_EQ(rig.f(), k.onF) << k.name << ", on";
        }
    }
};

auto af(uint16_t v)
{
    return [v](Z80Rig& r, PortStub&) { r.cpu.af = v; };
}

TEST_F(ExactZ80Test, BitTakesBits5And3FromTheRegisterOrMemptr)
{
    const Case cases[] = {
        {"BIT 0,B of 0x28", {0xCB, 0x40}, [](Z80Rig& r, PortStub&) { r.cpu.bc = 0x2800; }, 1, 0x54, 0x7C},
        {"BIT 7,A of 0xA8 keeps C", {0xCB, 0x7F}, af(0xA801), 1, 0x91, 0xB9},
        // LD A,(BC) leaves MEMPTR at 0x2800 for BIT 0,(HL).
        {"BIT 0,(HL) after LD A,(BC)", {0x0A, 0xCB, 0x46},
         [](Z80Rig& r, PortStub&) {
             r.cpu.bc = 0x27FF;
             r.cpu.hl = 0x9000;
             r.memory.writeByte(0x9000, 0x01);
         },
         2, 0x10, 0x38},
        {"BIT 1,(IX+3) at 0x2FF3", {0xDD, 0xCB, 0x03, 0x4E}, [](Z80Rig& r, PortStub&) { r.cpu.ix = 0x2FF0; }, 1,
         0x54, 0x7C},
        {"BIT 7,(IY-1) at 0x0100 of 0xFF", {0xFD, 0xCB, 0xFF, 0x7E},
         [](Z80Rig& r, PortStub&) {
             r.cpu.iy = 0x0101;
             r.memory.writeByte(0x0100, 0xFF);
         },
         1, 0x90, 0x90},
    };
    check(cases, std::size(cases));
}

// CP 0x28 with A = 0 sets F to 0xBB (bits 5 and 3 set); LD B,A sets none.
TEST_F(ExactZ80Test, ScfAndCcfTakeBits5And3FromQ)
{
    const Case cases[] = {
        {"SCF right after CP", {0xFE, 0x28, 0x37}, nullptr, 2, 0x81, 0x81},
        {"SCF after a load", {0xFE, 0x28, 0x47, 0x37}, nullptr, 3, 0x81, 0xA9},
        {"CCF right after CP", {0xFE, 0x28, 0x3F}, nullptr, 2, 0x90, 0x90},
        {"CCF after a load", {0xFE, 0x28, 0x47, 0x3F}, nullptr, 3, 0x90, 0xB8},
        {"SCF after a load, bits of A too", {0xFE, 0x28, 0x3E, 0x08, 0x37}, nullptr, 3, 0x89, 0xA9},
        {"SCF after BIT (DD CB)", {0xDD, 0xCB, 0x00, 0x46, 0x37},
         [](Z80Rig& r, PortStub&) { r.cpu.ix = 0x9000; }, 2, 0x45, 0x45},
        {"SCF after SET (DD CB) sets none", {0xFE, 0x28, 0xDD, 0xCB, 0x00, 0xC6, 0x37},
         [](Z80Rig& r, PortStub&) { r.cpu.ix = 0x9000; }, 3, 0x81, 0xA9},
        {"SCF after ED 40 (IN B,(C))", {0xED, 0x40, 0x37}, [](Z80Rig&, PortStub& p) { p.next = 0x28; }, 2, 0x05, 0x05},
        {"SCF after ED 47 (LD I,A)", {0xFE, 0x28, 0xED, 0x47, 0x37}, nullptr, 3, 0x81, 0xA9},
        {"SCF after SCF", {0x37, 0x37}, af(0x0028), 2, 0x01, 0x01},
    };
    check(cases, std::size(cases));
}

TEST_F(ExactZ80Test, MemoryBlockFlags)
{
    auto block = [](uint16_t bc, uint16_t af_, uint8_t v) {
        return [=](Z80Rig& r, PortStub&) {
            r.cpu.bc = bc;
            r.cpu.af = af_;
            r.cpu.hl = 0x9000;
            r.cpu.de = 0x9800;
            r.memory.writeByte(0x9000, v);
        };
    };
    const Case cases[] = {
        // Bits 5 and 3 from bits 1 and 3 of A + (HL) = 0x0A.
        {"LDI", {0xED, 0xA0}, block(2, 0x00C1, 0x0A), 1, 0xC5, 0xED},
        {"LDD, last byte", {0xED, 0xA8}, block(1, 0x00C1, 0x0A), 1, 0xC1, 0xE9},
        // Cut short at 0xA800: bits 5 and 3 from pc's high byte.
        {"LDIR cut short", {0xED, 0xB0}, block(3, 0x0000, 0x00), 1, 0x04, 0x2C, 0xA800},
        {"LDDR cut short at 0x9700", {0xED, 0xB8}, block(3, 0x0000, 0x0A), 1, 0x04, 0x04, 0x9700},
        // A - (HL) - H = 0x0E.
        {"CPI", {0xED, 0xA1}, block(1, 0x1000, 0x01), 1, 0x12, 0x3A},
        {"CPD", {0xED, 0xA9}, block(2, 0x1A01, 0x10), 1, 0x07, 0x2F},
        {"CPIR cut short", {0xED, 0xB1}, block(2, 0x1000, 0x01), 1, 0x16, 0x3E, 0xA800},
        {"CPDR found", {0xED, 0xB9}, block(5, 0x2800, 0x28), 1, 0x6E, 0x46, 0xA800},
    };
    check(cases, std::size(cases));
}

TEST_F(ExactZ80Test, PortBlockFlags)
{
    auto in = [](uint16_t bc, uint8_t v) {
        return [=](Z80Rig& r, PortStub& p) {
            r.cpu.bc = bc;
            r.cpu.hl = 0x9000;
            p.next = v;
        };
    };
    auto out = [](uint16_t bc, uint16_t hl, uint8_t v) {
        return [=](Z80Rig& r, PortStub&) {
            r.cpu.bc = bc;
            r.cpu.hl = hl;
            r.memory.writeByte(hl, v);
        };
    };
    const Case cases[] = {
        // k = 0x80 + C + 1 = 0x91: no carry; P/V the parity of 1 ^ B = 0.
        {"INI", {0xED, 0xA2}, in(0x0210, 0x80), 1, 0x02, 0x06},
        {"INI, k past 255", {0xED, 0xA2}, in(0x0210, 0xF0), 1, 0x02, 0x17},
        {"IND, k = v + C - 1", {0xED, 0xAA}, in(0x0102, 0xFF), 1, 0x42, 0x57},
        {"OUTI, L wraps to 0", {0xED, 0xA3}, out(0x0210, 0x90FF, 0x01), 1, 0x03, 0x04},
        {"OUTD", {0xED, 0xAB}, out(0x0110, 0x9010, 0xF1), 1, 0x42, 0x57},
        // Cut short at 0xA800: bits 5 and 3 from pc, H and P/V adjusted.
        {"INIR cut short", {0xED, 0xB2}, in(0x0210, 0x80), 1, 0x06, 0x2A, 0xA800},
        {"INIR cut short, carry and N", {0xED, 0xB2}, in(0x0210, 0xF0), 1, 0x06, 0x2F, 0xA800},
        {"INIR cut short, H from B", {0xED, 0xB2}, in(0x1110, 0xF0), 1, 0x06, 0x3B, 0xA800},
        {"INDR cut short, carry without N", {0xED, 0xBA}, in(0x1090, 0x7F), 1, 0x1E, 0x3D, 0xA800},
        {"OTIR cut short", {0xED, 0xB3}, out(0x0210, 0x9000, 0x7F), 1, 0x06, 0x2C, 0xA800},
        {"OTDR at its end", {0xED, 0xBB}, out(0x0110, 0x9000, 0x7F), 1, 0x43, 0x55, 0xA800},
    };
    check(cases, std::size(cases));
}

TEST_F(ExactZ80Test, InterruptModeCodes)
{
    const struct {
        uint8_t op;
        uint8_t off, on;
    } cases[] = {{0x46, 0, 0}, {0x4E, 1, 0}, {0x56, 1, 1}, {0x5E, 2, 2},
                 {0x66, 0, 0}, {0x6E, 1, 0}, {0x76, 1, 1}, {0x7E, 2, 2}};
    for (auto k : cases) {
        for (bool on : {false, true}) {
            cpu.options.exactZ80 = on;
            cpu.im = 2 - k.on;  // anything else
            cpu.pc = 0x8000;
            rig.load(0x8000, {0xED, k.op});
            rig.step();
            EXPECT_EQ(cpu.im, on ? k.on : k.off) << "ED " << std::hex << int(k.op) << (on ? " on" : " off");
        }
    }
}

TEST_F(ExactZ80Test, OutCZeroWritesZero)
{
    for (bool on : {false, true}) {
        cpu.options.exactZ80 = on;
        cpu.bc = 0x12FE;
        cpu.pc = 0x8000;
        rig.load(0x8000, {0xED, 0x71});
        rig.step();
        ASSERT_FALSE(port.writes.empty());
        EXPECT_EQ(port.writes.back().port, 0x12FE);
        EXPECT_EQ(port.writes.back().value, 0x00) << (on ? "on" : "off");
    }
}

TEST_F(ExactZ80Test, MemptrAfterEachInstructionThatSetsIt)
{
    cpu.options.exactZ80 = 1;
    const struct {
        const char* name;
        std::vector<uint8_t> code;
        std::function<void(Z80Cpu&)> setup;
        uint16_t wz;
    } cases[] = {
        {"LD A,(BC)", {0x0A}, [](Z80Cpu& c) { c.bc = 0x1234; }, 0x1235},
        {"LD (DE),A", {0x12}, [](Z80Cpu& c) { c.de = 0x12FF, c.af = 0x5600; }, 0x5600},
        {"LD A,(nn)", {0x3A, 0x34, 0x12}, nullptr, 0x1235},
        {"LD (nn),A", {0x32, 0xFF, 0x12}, [](Z80Cpu& c) { c.af = 0x9A00; }, 0x9A00},
        {"LD HL,(nn)", {0x2A, 0xFF, 0x90}, nullptr, 0x9100},
        {"LD (nn),DE", {0xED, 0x53, 0x10, 0x90}, nullptr, 0x9011},
        {"LD (nn),IX", {0xDD, 0x22, 0x10, 0x90}, nullptr, 0x9011},
        {"JP nn", {0xC3, 0x00, 0x90}, nullptr, 0x9000},
        {"JP NZ not taken", {0xC2, 0x34, 0x12}, [](Z80Cpu& c) { c.af = 0x0040; }, 0x1234},
        {"CALL Z not taken", {0xCC, 0x34, 0x12}, nullptr, 0x1234},
        {"CALL nn", {0xCD, 0x34, 0x12}, nullptr, 0x1234},
        {"JR e", {0x18, 0x10}, nullptr, 0x8012},
        {"DJNZ taken", {0x10, 0xFE}, [](Z80Cpu& c) { c.bc = 0x0200; }, 0x8000},
        {"RST 28", {0xEF}, nullptr, 0x0028},
        {"RET", {0xC9}, [](Z80Cpu& c) { c.push(0x4321); }, 0x4321},
        {"RETN", {0xED, 0x45}, [](Z80Cpu& c) { c.push(0x4322); }, 0x4322},
        {"EX (SP),HL", {0xE3}, [](Z80Cpu& c) { c.push(0x4455); }, 0x4455},
        {"ADD HL,BC", {0x09}, [](Z80Cpu& c) { c.hl = 0x1000; }, 0x1001},
        {"SBC HL,DE", {0xED, 0x52}, [](Z80Cpu& c) { c.hl = 0x10FF; }, 0x1100},
        {"ADD IY,SP", {0xFD, 0x39}, [](Z80Cpu& c) { c.iy = 0x2000; }, 0x2001},
        {"IN A,(n)", {0xDB, 0xFF}, [](Z80Cpu& c) { c.af = 0x1200; }, 0x1300},
        {"OUT (n),A", {0xD3, 0xFF}, [](Z80Cpu& c) { c.af = 0x1200; }, 0x1200},
        {"IN B,(C)", {0xED, 0x40}, [](Z80Cpu& c) { c.bc = 0x01FE; }, 0x01FF},
        {"OUT (C),0", {0xED, 0x71}, [](Z80Cpu& c) { c.bc = 0x01FF; }, 0x0200},
        {"LD A,(IX+5)", {0xDD, 0x7E, 0x05}, [](Z80Cpu& c) { c.ix = 0x9000; }, 0x9005},
        {"INC (IY-2)", {0xFD, 0x34, 0xFE}, [](Z80Cpu& c) { c.iy = 0x9000; }, 0x8FFE},
        {"RES 0,(IX+1)", {0xDD, 0xCB, 0x01, 0x86}, [](Z80Cpu& c) { c.ix = 0x9000; }, 0x9001},
        {"RLD", {0xED, 0x6F}, [](Z80Cpu& c) { c.hl = 0x9000; }, 0x9001},
        {"CPI", {0xED, 0xA1}, [](Z80Cpu& c) { c.wz = 0x4000, c.bc = 2; }, 0x4001},
        {"CPD", {0xED, 0xA9}, [](Z80Cpu& c) { c.wz = 0x4000, c.bc = 2; }, 0x3FFF},
        {"LDIR cut short", {0xED, 0xB0}, [](Z80Cpu& c) { c.bc = 2; }, 0x8001},
        {"LDI keeps it", {0xED, 0xA0}, [](Z80Cpu& c) { c.wz = 0x4000, c.bc = 2; }, 0x4000},
        {"INI", {0xED, 0xA2}, [](Z80Cpu& c) { c.bc = 0x0210, c.hl = 0x9000; }, 0x0211},
        {"IND", {0xED, 0xAA}, [](Z80Cpu& c) { c.bc = 0x0210, c.hl = 0x9000; }, 0x020F},
        {"OUTI", {0xED, 0xA3}, [](Z80Cpu& c) { c.bc = 0x0210, c.hl = 0x9000; }, 0x0111},
        {"OUTD", {0xED, 0xAB}, [](Z80Cpu& c) { c.bc = 0x0210, c.hl = 0x9000; }, 0x010F},
        {"LD BC,nn keeps it", {0x01, 0x34, 0x12}, [](Z80Cpu& c) { c.wz = 0x4000; }, 0x4000},
        {"JP (HL) keeps it", {0xE9}, [](Z80Cpu& c) { c.wz = 0x4000, c.hl = 0x9000; }, 0x4000},
    };
    for (const auto& k : cases) {
        cpu.af = 0;
        cpu.sp = 0xC000;
        cpu.pc = 0x8000;
        cpu.wz = 0;
        uint16_t at = 0x8000;
        for (uint8_t b : k.code)
            rig.memory.writeByte(at++, b);
        if (k.setup)
            k.setup(cpu);
        rig.step();
        EXPECT_EQ(cpu.wz, k.wz) << k.name;
    }
}

// A jump not taken reads its address only for MEMPTR: pc and the time are the
// same either way.
TEST_F(ExactZ80Test, JumpNotTakenCostsTheSame)
{
    for (bool on : {false, true}) {
        cpu.options.exactZ80 = on;
        cpu.af = 0x0040;
        cpu.pc = 0x8000;
        rig.load(0x8000, {0xC2, 0x34, 0x12, 0xC4, 0x34, 0x12});
        EXPECT_EQ(rig.step(), 10u);
        EXPECT_EQ(rig.step(), 10u);
        EXPECT_EQ(cpu.pc, 0x8006);
    }
}

}  // namespace
