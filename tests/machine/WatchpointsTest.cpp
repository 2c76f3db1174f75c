// Watchpoints: the data accesses worked out from an instruction before it
// runs, and the machine stopping after an instruction that touched a watched
// address or port.

#include "machine/Watchpoints.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "support/FakeDevice.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"
#include "z80/DataOpcodes.h"

namespace {

class WatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MachineConfig config = support::testConfig();
        config.resetTo = ResetRam;
        computer = std::make_unique<Computer>(gfx, config, discardSound());
        computer->reset();
        cpu().af = 0x1200;  // A #12, no flags
        cpu().bc = 0x20FE;
        cpu().de = 0x9000;
        cpu().hl = 0x8000;
        cpu().ix = 0xA000;
        cpu().iy = 0xB000;
        cpu().sp = 0xF000;
    }
    void load(uint16_t addr, std::vector<uint8_t> code)
    {
        for (uint8_t b : code)
            cpu().memory.writeByte(addr++, b);
    }
    Z80Cpu& cpu() { return computer->cpu; }

    FrameBuffer gfx;
    std::unique_ptr<Computer> computer;
};

std::string describe(const Access* a, int n)
{
    std::string out;
    char text[24];
    for (int i = 0; i < n; ++i) {
        snprintf(text, sizeof text, "%s%s%s %04X", i ? ", " : "", a[i].kind & Access::Port ? "port " : "",
                 a[i].kind & Access::Read ? "R" : "W", a[i].address);
        out += text;
    }
    return out;
}

TEST_F(WatchTest, EachInstructionFormTouchesWhatTheDataSheetSays)
{
    struct Case {
        std::vector<uint8_t> code;
        const char* accesses;
    };
    const Case cases[] = {
        {{0x00}, ""},                                          // NOP
        {{0x7E}, "R 8000"},                                    // LD A,(HL)
        {{0x77}, "W 8000"},                                    // LD (HL),A
        {{0x36, 0x05}, "W 8000"},                              // LD (HL),n
        {{0x02}, "W 20FE"},                                    // LD (BC),A
        {{0x1A}, "R 9000"},                                    // LD A,(DE)
        {{0x32, 0x00, 0x5C}, "W 5C00"},                        // LD (nn),A
        {{0x3A, 0x00, 0x5C}, "R 5C00"},                        // LD A,(nn)
        {{0x22, 0x10, 0x5C}, "W 5C10, W 5C11"},                // LD (nn),HL
        {{0x2A, 0x10, 0x5C}, "R 5C10, R 5C11"},                // LD HL,(nn)
        {{0xED, 0x43, 0x20, 0x5C}, "W 5C20, W 5C21"},          // LD (nn),BC
        {{0xED, 0x7B, 0x20, 0x5C}, "R 5C20, R 5C21"},          // LD SP,(nn)
        {{0x34}, "R 8000, W 8000"},                            // INC (HL)
        {{0x86}, "R 8000"},                                    // ADD A,(HL)
        {{0xBE}, "R 8000"},                                    // CP (HL)
        {{0xCB, 0x46}, "R 8000"},                              // BIT 0,(HL)
        {{0xCB, 0xC6}, "R 8000, W 8000"},                      // SET 0,(HL)
        {{0xCB, 0x00}, ""},                                    // RLC B
        {{0xDD, 0x7E, 0x05}, "R A005"},                        // LD A,(IX+5)
        {{0xFD, 0x77, 0xFE}, "W AFFE"},                        // LD (IY-2),A
        {{0xDD, 0x36, 0x01, 0x99}, "W A001"},                  // LD (IX+1),n
        {{0xDD, 0x34, 0x02}, "R A002, W A002"},                // INC (IX+2)
        {{0xDD, 0xCB, 0x03, 0x46}, "R A003"},                  // BIT 0,(IX+3)
        {{0xFD, 0xCB, 0x03, 0x06}, "R B003, W B003"},          // RLC (IY+3)
        {{0xDD, 0xFD, 0x7E, 0x01}, "R B001"},                  // the last prefix counts
        {{0xDD, 0x22, 0x00, 0x60}, "W 6000, W 6001"},          // LD (nn),IX
        {{0xDD, 0x44}, ""},                                    // LD B,IXH
        {{0xC5}, "W EFFE, W EFFF"},                            // PUSH BC
        {{0xE1}, "R F000, R F001"},                            // POP HL
        {{0xCD, 0x00, 0x90}, "W EFFE, W EFFF"},                // CALL nn
        {{0xC4, 0x00, 0x90}, "W EFFE, W EFFF"},                // CALL NZ (taken)
        {{0xCC, 0x00, 0x90}, ""},                              // CALL Z (not taken)
        {{0xFF}, "W EFFE, W EFFF"},                            // RST #38
        {{0xC9}, "R F000, R F001"},                            // RET
        {{0xC8}, ""},                                          // RET Z (not taken)
        {{0xED, 0x4D}, "R F000, R F001"},                      // RETI
        {{0xE3}, "R F000, R F001, W F000, W F001"},            // EX (SP),HL
        {{0xED, 0xB0}, "R 8000, W 9000"},                      // LDIR
        {{0xED, 0xA9}, "R 8000"},                              // CPD
        {{0xED, 0x6F}, "R 8000, W 8000"},                      // RLD
        {{0xDB, 0xFE}, "port R 12FE"},                         // IN A,(n)
        {{0xD3, 0x7F}, "port W 127F"},                         // OUT (n),A
        {{0xED, 0x78}, "port R 20FE"},                         // IN A,(C)
        {{0xED, 0x70}, "port R 20FE"},                         // IN F,(C)
        {{0xED, 0x79}, "port W 20FE"},                         // OUT (C),A
        {{0xED, 0xA2}, "port R 20FE, W 8000"},                 // INI
        {{0xED, 0xB3}, "R 8000, port W 1FFE"},                 // OTIR: B after its decrement
        {{0x76}, ""},                                          // HALT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.code));
        load(0x6000, c.code);
        cpu().pc = 0x6000;
        Access a[MaxAccesses];
        const int n = z80Accesses(cpu(), a);
        EXPECT_EQ(describe(a, n), c.accesses);
    }
}

// The frame loop skips the decode for a first byte the quick table calls
// register-only: the decode must find nothing there, whatever the flags.
TEST_F(WatchTest, TheQuickTableLeavesOutOnlyInstructionsWithoutDataAccesses)
{
    for (int op = 0; op < 256; ++op) {
        if (opcodesTouchingData[size_t(op)])
            continue;
        for (uint16_t af : {0x1200, 0x12FF}) {
            SCOPED_TRACE(::testing::Message() << "opcode " << op << ", flags " << (af & 0xFF));
            load(0x6000, {uint8_t(op), 0x00, 0x80});
            cpu().pc = 0x6000;
            cpu().af = af;
            Access a[MaxAccesses];
            EXPECT_EQ(describe(a, z80Accesses(cpu(), a)), "");
        }
    }
}

TEST_F(WatchTest, TheMachineStopsAfterAWatchedAccessWithItsAddressAndValue)
{
    FakeDevice port;
    port.answerPort(0x12FF, 0x5A);  // a port no device of the machine reads
    computer->bus.addDevice(&port, false);
    struct Case {
        const char* what;
        Watchpoint watch;
        std::vector<uint8_t> code;  // at #6000, run from there
        uint16_t stopPc;            // after the instruction that hit
        uint16_t address;
        uint8_t access;
        int value;
    };
    auto memory = [](uint8_t access, uint16_t first, uint16_t last) {
        Watchpoint w;
        w.access = access;
        w.first = first;
        w.last = last;
        return w;
    };
    auto port_ = [](uint8_t access, uint16_t first, uint16_t last, uint16_t mask) {
        Watchpoint w;
        w.port = true;
        w.access = access;
        w.first = first;
        w.last = last;
        w.mask = mask;
        return w;
    };
    const Case cases[] = {
        {"a write in the range", memory(Access::Write, 0x8000, 0x80FF),
         {0x00, 0x3E, 0x77, 0x32, 0x40, 0x80, 0x00}, 0x6006, 0x8040, Access::Write, 0x77},
        {"a read at the range's last byte", memory(Access::Read, 0x7000, 0x8000),
         {0x00, 0x7E, 0x00}, 0x6002, 0x8000, Access::Read, 0xC3},
        {"a read does not stop a write watch", memory(Access::Write, 0x8000, 0x8000),
         {0x7E, 0x36, 0x42, 0x00}, 0x6003, 0x8000, Access::Write, 0x42},
        {"a push into the range", memory(Access::Read | Access::Write, 0xEFFF, 0xEFFF),
         {0x00, 0xC5, 0x00}, 0x6002, 0xEFFF, Access::Write, 0x20},
        {"a port read by mask", port_(Access::Read, 0x00FF, 0x00FF, 0x00FF),
         {0x3E, 0x12, 0xDB, 0xFF, 0x00}, 0x6004, 0x12FF, Access::Read, 0x5A},
        {"a port write in a range", port_(Access::Write, 0x1000, 0x10FF, 0xFFFF),
         {0x3E, 0x10, 0xD3, 0xFF, 0x00}, 0x6004, 0x10FF, Access::Write, 0x10},
        {"a block copy's write", memory(Access::Write, 0x9002, 0x9002),
         {0x01, 0x10, 0x00, 0xED, 0xB0, 0x00}, 0x6003, 0x9002, Access::Write, 0x02},
        {"a block copy's read, the instruction repeating", memory(Access::Read, 0x8001, 0x8001),
         {0x01, 0x10, 0x00, 0xED, 0xB0, 0x00}, 0x6003, 0x8001, Access::Read, 0x01},
        {"an indexed write", memory(Access::Write, 0xA005, 0xA005),
         {0xDD, 0x21, 0x00, 0xA0, 0xDD, 0x36, 0x05, 0x99, 0x00}, 0x6008, 0xA005, Access::Write, 0x99},
        {"an ALU read through HL", memory(Access::Read, 0x8002, 0x8002),
         {0x23, 0x23, 0x86, 0x00}, 0x6003, 0x8002, Access::Read, 0x02},
        {"BIT only reads; INC writes", memory(Access::Write, 0x8000, 0x8000),
         {0xCB, 0x46, 0x00, 0x34, 0x00}, 0x6004, 0x8000, Access::Write, 0xC4},
        {"SET writes", memory(Access::Write, 0x8000, 0x8000),
         {0x00, 0xCB, 0xC6, 0x00}, 0x6003, 0x8000, Access::Write, 0xC3},
        {"EX (SP),HL writes the stack", memory(Access::Write, 0xF001, 0xF001),
         {0x00, 0xE3, 0x00}, 0x6002, 0xF001, Access::Write, 0x80},
        {"a restart pushes", memory(Access::Write, 0xEFFE, 0xEFFE),
         {0x00, 0xD7}, 0x0010, 0xEFFE, Access::Write, 0x02},
        {"a pop reads", memory(Access::Read, 0xEFFF, 0xEFFF),
         {0xC5, 0xE1, 0x00}, 0x6002, 0xEFFF, Access::Read, 0x20},
        {"IN and OUT touch no memory", memory(Access::Read | Access::Write, 0x10FF, 0x10FF),
         {0x3E, 0x10, 0xDB, 0xFF, 0x3E, 0x10, 0xD3, 0xFF, 0x32, 0xFF, 0x10, 0x00}, 0x600B, 0x10FF,
         Access::Write, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        computer->watchpoints.clear();
        for (int i = 0; i < 16; ++i)
            cpu().memory.writeByte(uint16_t(0x8000 + i), uint8_t(i == 0 ? 0xC3 : i));
        load(0x6000, c.code);
        load(0x6000 + uint16_t(c.code.size()), {0x18, 0xFE});  // JR $
        cpu().pc = 0x6000;
        cpu().sp = 0xF000;
        cpu().bc = 0x20FE;
        cpu().hl = 0x8000;
        cpu().de = 0x9000;
        cpu().af = 0x1200;
        cpu().iff1 = 0;
        const int id = computer->watchpoints.add(c.watch);
        ASSERT_TRUE(computer->runFrame(0, false));
        EXPECT_EQ(cpu().pc, c.stopPc);
        const StopReason& why = computer->breakpoints.lastStop();
        EXPECT_EQ(why.kind, StopReason::Watch);
        EXPECT_EQ(why.id, id);
        EXPECT_EQ(why.watch.address, c.address);
        EXPECT_EQ(why.watch.access, c.access);
        EXPECT_EQ(why.watch.value, c.value);
        EXPECT_EQ(why.watch.port, c.watch.port);
    }
    computer->bus.removeDevice(&port, false);
}

TEST_F(WatchTest, AConditionMustHoldAndARemovedWatchStopsNothing)
{
    // LD (HL),A; INC A; JR back: writes #8000 with A = 0, 1, 2 ...
    load(0x6000, {0x77, 0x3C, 0x18, 0xFC});
    cpu().pc = 0x6000;
    cpu().af = 0x0000;
    cpu().iff1 = 0;
    Watchpoint w;
    w.first = w.last = 0x8000;
    std::string error;
    w.condition = *Condition::parse("A == 5", error);
    const int id = computer->watchpoints.add(w);
    ASSERT_TRUE(computer->runFrame(0, false));
    EXPECT_EQ(cpu().af >> 8, 5) << "the condition is read after the instruction";
    EXPECT_EQ(computer->breakpoints.lastStop().watch.value, 5);

    EXPECT_TRUE(computer->watchpoints.remove(id));
    EXPECT_FALSE(computer->watchpoints.armed());
    EXPECT_FALSE(computer->runFrame(0, false));
}

TEST_F(WatchTest, TheInterruptsPushIsAWrite)
{
    load(0x6000, {0xFB, 0x18, 0xFE});  // EI; JR $
    load(0x0038, {0xFB, 0xC9});        // EI; RET
    cpu().pc = 0x6000;
    cpu().im = 1;
    Watchpoint w;
    w.first = 0xEFFE;
    w.last = 0xEFFF;
    computer->watchpoints.add(w);
    ASSERT_TRUE(computer->runFrame(0, false));
    EXPECT_EQ(cpu().pc, 0x0038);
    // The high byte of #6001 goes first, below the stack pointer.
    EXPECT_EQ(computer->breakpoints.lastStop().watch.address, 0xEFFF);
    EXPECT_EQ(computer->breakpoints.lastStop().watch.value, 0x60);
}

// The marks the frame loop looks up are what the watchpoints set make of
// each address and port, however they came and went: overlapping ranges and
// masked ports, each added and removed in its turn.
TEST_F(WatchTest, MarksFollowEveryAddAndRemove)
{
    Watchpoints& watches = computer->watchpoints;
    uint32_t seed = 2024;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    std::vector<int> ids;
    auto check = [&] {
        for (uint32_t a = 0; a < 0x10000; a += 7) {
            for (bool port : {false, true}) {
                uint8_t expected = 0;
                for (uint8_t kind : {Access::Read, Access::Write}) {
                    const Access access{uint16_t(a), uint8_t(kind | (port ? Access::Port : 0)), Access::Known, 0};
                    for (const Watchpoint& w : watches.list())
                        if (watches.matches(w, access))
                            expected |= kind;
                }
                ASSERT_EQ(watches.marks(uint16_t(a), port), expected) << (port ? "port " : "") << a;
            }
        }
    };
    for (int step = 0; step < 60; ++step) {
        if (!ids.empty() && next() % 3 == 0) {
            const size_t i = next() % ids.size();
            ASSERT_TRUE(watches.remove(ids[i]));
            ids.erase(ids.begin() + long(i));
        } else {
            Watchpoint w;
            w.port = next() % 4 == 0;
            w.access = uint8_t(1 + next() % 3);
            w.first = uint16_t(next());
            w.last = uint16_t(w.first + next() % 0x3000);
            if (w.last < w.first)
                w.last = 0xFFFF;
            if (w.port)
                w.mask = next() % 2 ? 0xFFFF : 0x00FF;
            ids.push_back(watches.add(w));
        }
        check();
    }
    while (!ids.empty()) {
        ASSERT_TRUE(watches.remove(ids.back()));
        ids.pop_back();
    }
    EXPECT_FALSE(watches.armed());
    check();
}

}  // namespace
