// The DZRP server: a DeZog-like client over a real socket against
// tovel-headless, the server's connections in this process, and the
// session fed bytes directly for what a client must not be able to do.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "machine/Computer.h"
#include "remote/DzrpClient.h"
#include "remote/DzrpServer.h"
#include "remote/DzrpSession.h"
#include "support/FakeDevice.h"
#include "support/Run.h"
#include "support/Scratch.h"
#include "support/TestMachine.h"
#include "video/FrameBuffer.h"

namespace {

using dzrptest::Bytes;
using dzrptest::le16;
using dzrptest::Message;
using dzrptest::Pause;
using dzrptest::Registers;

// At 0x8000: a CALL of a routine that stores 0x42 at 0x9001, a store of 7
// at 0x9000, then a loop on itself.
//   8000 CD 10 80   CALL 8010
//   8003 00         NOP
//   8004 3E 07      LD A,7
//   8006 32 00 90   LD (9000),A
//   8009 18 FE      JR 8009
//   8010 3E 42      LD A,42
//   8012 32 01 90   LD (9001),A
//   8015 C9         RET
const Bytes Main = {0xCD, 0x10, 0x80, 0x00, 0x3E, 0x07, 0x32, 0x00, 0x90, 0x18, 0xFE};
const Bytes Routine = {0x3E, 0x42, 0x32, 0x01, 0x90, 0xC9};

Bytes continueWith(uint8_t alternate, uint16_t start = 0, uint16_t end = 0, int bp1 = -1)
{
    Bytes p{uint8_t(bp1 >= 0), uint8_t(bp1), uint8_t(bp1 >> 8), 0, 0, 0, alternate};
    for (uint16_t v : {start, end})
        p.insert(p.end(), {uint8_t(v), uint8_t(v >> 8)});
    return p;
}

Bytes writeMem(uint16_t address, const Bytes& data)
{
    Bytes p{0, uint8_t(address), uint8_t(address >> 8)};
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

Bytes setRegister(uint8_t number, uint16_t value) { return {number, uint8_t(value), uint8_t(value >> 8)}; }

// A whole session over the socket: tovel-headless waits for the client,
// runs as it says and ends when it closes.
TEST(DzrpHeadless, ADeZogSessionOverTheSocket)
{
    const std::string dir = makeTempDir();
    std::ofstream(dir + "/tovel.ini") << "[ROMS]\nBasic128=\nBasic48=\nTRDos=\n[SOUND]\nDevice=none\n";
    const int port = dzrptest::freePort();
    RunResult run;
    // Joined after the client has gone, which ends the run however the test ends.
    struct Joined {
        std::thread thread;
        ~Joined() { thread.join(); }
    } program{std::thread([&] { run = runProgram({TOVEL_HEADLESS_BIN, "--remote", std::to_string(port)}, dir); })};
    dzrptest::SocketClient client;
    ASSERT_TRUE(client.connectTo(port, 20000));

    Message m = client.command(dzrp::CmdInit, {2, 2, 0, 'T', 'e', 's', 't', 0});
    ASSERT_GE(m.data.size(), 6u);
    EXPECT_EQ(m.data[0], 0) << "no error";
    EXPECT_EQ(m.data[1], 2) << "DZRP 2.x";
    EXPECT_EQ(m.data[4], 3) << "a 128K machine";
    EXPECT_EQ(std::string(m.data.begin() + 5, m.data.end() - 1).substr(0, 6), "Tovel ");

    // The program in, and read back.
    client.command(dzrp::CmdWriteMem, writeMem(0x8000, Main));
    client.command(dzrp::CmdWriteMem, writeMem(0x8010, Routine));
    m = client.command(dzrp::CmdReadMem, {0, 0x00, 0x80, uint8_t(Main.size()), 0});
    EXPECT_EQ(m.data, Main);

    // PC and SP set, and read with the registers and the slots.
    client.command(dzrp::CmdSetRegister, setRegister(0, 0x8000));
    client.command(dzrp::CmdSetRegister, setRegister(1, 0xFF00));
    client.command(dzrp::CmdSetRegister, setRegister(15, 0x0011));  // A
    Registers r{};
    ASSERT_TRUE(dzrptest::readRegisters(client.command(dzrp::CmdGetRegisters).data, r));
    EXPECT_EQ(r.pc, 0x8000);
    EXPECT_EQ(r.sp, 0xFF00);
    EXPECT_EQ(r.af >> 8, 0x11);
    EXPECT_EQ(r.slots, (std::vector<uint8_t>{8, 5, 2, 0})) << "128K BASIC ROM, pages 5, 2 and 0";

    // Step over the CALL: the routine runs, the stop is after it.
    client.command(dzrp::CmdContinue, continueWith(1, 0x8000, 0x8003));
    Pause pause;
    ASSERT_TRUE(dzrptest::readPause(client.notification(), pause));
    EXPECT_EQ(pause.reason, 0);
    ASSERT_TRUE(dzrptest::readRegisters(client.command(dzrp::CmdGetRegisters).data, r));
    EXPECT_EQ(r.pc, 0x8003);
    EXPECT_EQ(r.sp, 0xFF00);
    EXPECT_EQ(client.command(dzrp::CmdReadMem, {0, 0x01, 0x90, 1, 0}).data, Bytes{0x42});

    // A breakpoint in the routine, hit with its notification.
    client.command(dzrp::CmdWriteMem, writeMem(0x9001, {0}));
    client.command(dzrp::CmdSetRegister, setRegister(0, 0x8000));
    m = client.command(dzrp::CmdAddBreakpoint, {0x10, 0x80, 0, 0});
    const uint16_t id = dzrptest::word(m.data, 0);
    EXPECT_NE(id, 0);
    client.command(dzrp::CmdContinue, continueWith(0));
    ASSERT_TRUE(dzrptest::readPause(client.notification(), pause));
    EXPECT_EQ(pause.reason, 2);
    EXPECT_EQ(pause.address, 0x8010);
    EXPECT_EQ(pause.bankPlus1, 2 + 1) << "0x8010 is in page 2";

    // Step out of it: the routine finishes, the stop is at the return.
    client.command(dzrp::CmdContinue, continueWith(2));
    ASSERT_TRUE(dzrptest::readPause(client.notification(), pause));
    EXPECT_EQ(pause.reason, 0);
    ASSERT_TRUE(dzrptest::readRegisters(client.command(dzrp::CmdGetRegisters).data, r));
    EXPECT_EQ(r.pc, 0x8003);
    EXPECT_EQ(r.sp, 0xFF00);
    EXPECT_EQ(client.command(dzrp::CmdReadMem, {0, 0x01, 0x90, 1, 0}).data, Bytes{0x42});
    client.command(dzrp::CmdRemoveBreakpoint, le16(id));

    // A watchpoint on the store to 0x9000.
    m = client.command(dzrp::CmdAddWatchpoint, {0x00, 0x90, 0, 1, 0, 2});
    EXPECT_EQ(m.data, Bytes{0});
    client.command(dzrp::CmdContinue, continueWith(0));
    ASSERT_TRUE(dzrptest::readPause(client.notification(), pause));
    EXPECT_EQ(pause.reason, 4) << pause.text;
    EXPECT_EQ(pause.address, 0x9000);
    client.command(dzrp::CmdRemoveWatchpoint, {0x00, 0x90, 0, 1, 0, 2});

    // PAUSE while the loop runs: the answer, then the notification.
    client.command(dzrp::CmdContinue, continueWith(0));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m = client.command(dzrp::CmdPause);
    EXPECT_TRUE(m.data.empty());
    ASSERT_TRUE(dzrptest::readPause(client.notification(), pause));
    EXPECT_EQ(pause.reason, 1);
    EXPECT_EQ(pause.address, 0x8009);

    m = client.command(dzrp::CmdClose);
    EXPECT_NE(m.seq, 0xFF) << "CLOSE is answered";
    EXPECT_TRUE(client.closedByServer(10000));
    program.thread.join();
    program.thread = std::thread([] {});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("DZRP: listening on 127.0.0.1"), std::string::npos) << run.out;
}

// The server in this process: a malformed message ends that connection with
// a line on the console, the machine is untouched, and the next client is
// served.
TEST(DzrpServer, AMalformedMessageEndsOnlyItsConnection)
{
    support::SettingsGuard guard;
    useTestSettings();
    FrameBuffer gfx;
    Computer computer(gfx, machineConfigFrom(settings), discardSound());
    dzrp::Server server(computer);
    std::string why;
    ASSERT_TRUE(server.listen(0, false, &why)) << why;
    const std::vector<uint8_t> before = computer.saveState();

    {
        dzrptest::SocketClient bad;
        ASSERT_TRUE(bad.connectTo(server.port(), 5000));
        // A second client while the first is served is turned away.
        dzrptest::SocketClient second;
        ASSERT_TRUE(second.connectTo(server.port(), 5000));
        for (int i = 0; i < 20 && !server.session(); ++i)
            server.poll(50);
        server.poll(50);
        EXPECT_TRUE(second.closedByServer(2000));
        // A READ_MEM one byte short.
        bad.sendRaw(dzrptest::frame(1, dzrp::CmdReadMem, {0, 0, 0x80, 1}));
        for (int i = 0; i < 20 && server.session(); ++i)
            server.poll(50);
        EXPECT_EQ(server.session(), nullptr);
        EXPECT_TRUE(bad.closedByServer(2000));
    }
    EXPECT_EQ(computer.saveState(), before);

    dzrptest::SocketClient good;
    ASSERT_TRUE(good.connectTo(server.port(), 5000));
    for (int i = 0; i < 20 && !server.session(); ++i)
        server.poll(50);
    ASSERT_NE(server.session(), nullptr);
    std::thread serve([&] {
        for (int i = 0; i < 100 && server.session(); ++i)
            server.poll(20);
    });
    const Message m = good.command(dzrp::CmdGetRegisters);
    Registers r{};
    EXPECT_TRUE(dzrptest::readRegisters(m.data, r));
    good.command(dzrp::CmdClose);
    serve.join();
    EXPECT_EQ(server.session(), nullptr);
}

// The session fed bytes directly, on a machine of the tests' own.
class DzrpSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        useTestSettings();
        machine_ = std::make_unique<Computer>(gfx_, machineConfigFrom(settings), discardSound());
        session_ = std::make_unique<dzrp::Session>(*machine_);
    }
    void TearDown() override
    {
        session_.reset();
        machine_.reset();
    }
    // The answer to one command; receive's result in ok.
    Message send(uint8_t command, const Bytes& payload, bool* ok = nullptr)
    {
        seq_ = uint8_t(seq_ % 255 + 1);  // 1 to 255, never 0
        const Bytes bytes = dzrptest::frame(seq_, command, payload);
        const bool accepted = session_->receive(bytes.data(), bytes.size());
        if (ok)
            *ok = accepted;
        Bytes out = session_->takeOutput();
        Message m{0xFF, {}};
        dzrptest::takeMessage(out, m);
        return m;
    }
    Computer& machine() { return *machine_; }

    support::SettingsGuard guard_;
    FrameBuffer gfx_;
    std::unique_ptr<Computer> machine_;
    std::unique_ptr<dzrp::Session> session_;
    uint8_t seq_ = 0;
};

// Each message here ends the connection, is not answered and changes
// nothing in the machine.
TEST_F(DzrpSession, BadMessagesEndTheConnectionAndTouchNothing)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    auto command = [](uint8_t c, const Bytes& payload) { return dzrptest::frame(1, c, payload); };
    Bytes huge = dzrptest::frame(1, dzrp::CmdWriteMem, {});
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;
    Bytes overWrite = command(dzrp::CmdWriteMem, Bytes(3 + 0x10001, 0xAA));
    const Case cases[] = {
        {"a length of 4 GB", huge},
        {"a length past the largest state", [] {
             Bytes b = dzrptest::frame(1, dzrp::CmdWriteState, {});
             const uint32_t n = dzrp::MaxMessage;
             b[0] = uint8_t(n), b[1] = uint8_t(n >> 8), b[2] = uint8_t(n >> 16), b[3] = uint8_t(n >> 24);
             return b;
         }()},
        {"sequence number 0", dzrptest::frame(0, dzrp::CmdGetRegisters, {})},
        {"GET_REGISTERS with a payload", command(dzrp::CmdGetRegisters, {0})},
        {"SET_REGISTER a byte short", command(dzrp::CmdSetRegister, {0, 0})},
        {"CONTINUE a byte short", command(dzrp::CmdContinue, Bytes(10, 0))},
        {"READ_MEM a byte short", command(dzrp::CmdReadMem, {0, 0, 0x40, 0})},
        {"WRITE_MEM without its address", command(dzrp::CmdWriteMem, {0, 0})},
        {"WRITE_MEM of more than 64K", overWrite},
        {"WRITE_BANK without its bank", command(dzrp::CmdWriteBank, {})},
        {"SET_SLOT a byte short", command(dzrp::CmdSetSlot, {3})},
        {"ADD_BREAKPOINT without its bank", command(dzrp::CmdAddBreakpoint, {0, 0x80})},
        {"REMOVE_BREAKPOINT a byte short", command(dzrp::CmdRemoveBreakpoint, {1})},
        {"ADD_WATCHPOINT a byte short", command(dzrp::CmdAddWatchpoint, {0, 0x90, 0, 1, 0})},
        {"REMOVE_WATCHPOINT a byte long", command(dzrp::CmdRemoveWatchpoint, {0, 0x90, 0, 1, 0, 2, 0})},
        {"INIT without its version", command(dzrp::CmdInit, {2, 2})},
        {"PAUSE with a payload", command(dzrp::CmdPause, {1})},
        {"READ_PORT a byte short", command(dzrp::CmdReadPort, {0xFE})},
        {"WRITE_PORT a byte short", command(dzrp::CmdWritePort, {0xFD, 0x7F})},
        {"INTERRUPT_ON_OFF without its switch", command(dzrp::CmdInterruptOnOff, {})},
        {"SET_BORDER a byte long", command(dzrp::CmdSetBorder, {1, 0})},
        {"READ_BANK_MEM a byte short", command(dzrp::CmdReadBankMem, {0, 0, 0, 1})},
        {"WRITE_BANK_MEM without its offset", command(dzrp::CmdWriteBankMem, {0, 0})},
        {"READ_MEM_BLOCKS with half a block", command(dzrp::CmdReadMemBlocks, {3, 0, 0, 0, 0, 0x80})},
        {"READ_MEM_BLOCKS announcing another length", command(dzrp::CmdReadMemBlocks, {3, 0, 0, 0, 0, 0x80, 1, 0})},
        {"READ_MEM_BLOCKS of more than an answer holds", [&] {
             // 300 blocks of 64K: 19 MB.
             Bytes p{0, 0, 0, 0};
             for (int i = 0; i < 300; ++i)
                 p.insert(p.end(), {0, 0, 0xFF, 0xFF});
             const uint32_t answer = 300u * 0xFFFF + 1;
             for (int k = 0; k < 4; ++k)
                 p[size_t(k)] = uint8_t(answer >> (8 * k));
             return command(dzrp::CmdReadMemBlocks, p);
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session_.reset();  // one client at a time, as the server has them
        session_ = std::make_unique<dzrp::Session>(machine());
        const std::vector<uint8_t> before = machine().saveState();
        EXPECT_FALSE(session_->receive(c.bytes.data(), c.bytes.size()));
        EXPECT_FALSE(session_->why().empty());
        EXPECT_FALSE(session_->hasOutput());
        EXPECT_EQ(machine().saveState(), before);
        // And nothing more is taken on that connection.
        const Bytes next = dzrptest::frame(2, dzrp::CmdGetRegisters, {});
        EXPECT_FALSE(session_->receive(next.data(), next.size()));
        EXPECT_FALSE(session_->hasOutput());
    }
}

// A message in pieces, a byte at a time, is one message; two in one piece
// are two.
TEST_F(DzrpSession, MessagesInAnyPieces)
{
    Bytes bytes = dzrptest::frame(7, dzrp::CmdReadMem, {0, 0x00, 0x40, 2, 0});
    const Bytes second = dzrptest::frame(8, dzrp::CmdGetRegisters, {});
    for (size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_TRUE(session_->receive(&bytes[i], 1));
        EXPECT_EQ(session_->hasOutput(), i + 1 == bytes.size());
    }
    Bytes out = session_->takeOutput();
    ASSERT_TRUE(session_->receive(second.data(), second.size()));
    bytes = session_->takeOutput();
    out.insert(out.end(), bytes.begin(), bytes.end());
    Message a, b;
    ASSERT_TRUE(dzrptest::takeMessage(out, a));
    ASSERT_TRUE(dzrptest::takeMessage(out, b));
    EXPECT_EQ(a.seq, 7);
    EXPECT_EQ(a.data.size(), 2u);
    EXPECT_EQ(b.seq, 8);
    EXPECT_TRUE(out.empty());
}

// Banks, slots and addresses the machine does not have are refused with
// an error and write nothing; 64K reads and writes wrap inside the 64K.
TEST_F(DzrpSession, MemoryOnlyWhereTheMachineHasIt)
{
    struct Case {
        const char* what;
        uint8_t command;
        Bytes payload;
        Bytes answer;  // the answer's first bytes
    };
    const Bytes bank8k(8192, 0x5A), bank16k(16384, 0x5A);
    auto bank = [](uint8_t n, const Bytes& data) {
        Bytes p{n};
        p.insert(p.end(), data.begin(), data.end());
        return p;
    };
    const Case cases[] = {
        {"an 8K bank past the model's RAM", dzrp::CmdWriteBank, bank(16, bank8k), {1}},
        {"8K bank 255", dzrp::CmdWriteBank, bank(255, bank8k), {1}},
        {"a ROM bank", dzrp::CmdWriteBank, bank(dzrp::RomBank, bank16k), {1}},
        {"a 16K bank past the model's RAM", dzrp::CmdWriteBank, bank(dzrp::HighRamBank + 8, bank16k), {1}},
        {"a bank of the wrong size", dzrp::CmdWriteBank, bank(0, Bytes(100, 0x5A)), {1}},
        {"a slot that does not exist", dzrp::CmdSetSlot, {4, 0}, {1}},
        {"slot 255", dzrp::CmdSetSlot, {255, 0}, {1}},
        {"a RAM page the model lacks", dzrp::CmdSetSlot, {3, dzrp::HighRamBank + 9}, {1}},
        {"page 1 at 0x4000, which is fixed", dzrp::CmdSetSlot, {1, 1}, {1}},
        {"a ROM at 0xC000", dzrp::CmdSetSlot, {3, dzrp::RomBank}, {1}},
        {"a bank write into a ROM", dzrp::CmdWriteBankMem, {dzrp::RomBank, 0, 0, 0x5A}, {1}},
        {"a bank write past the model's RAM", dzrp::CmdWriteBankMem, {dzrp::HighRamBank + 8, 0, 0, 0x5A}, {1}},
        {"a bank write past the bank's end", dzrp::CmdWriteBankMem, {3, 0xFF, 0x3F, 0x5A, 0x5A}, {1}},
        {"a bank read past the model's RAM", dzrp::CmdReadBankMem, {dzrp::HighRamBank + 8, 0, 0, 1, 0}, {}},
        {"a bank read past the bank's end", dzrp::CmdReadBankMem, {3, 0x00, 0x3F, 0x01, 0x01}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> before = machine().saveState();
        const Message m = send(c.command, c.payload);
        ASSERT_GE(m.data.size(), c.answer.size());
        EXPECT_TRUE(std::equal(c.answer.begin(), c.answer.end(), m.data.begin()));
        if (c.answer.empty()) {
            EXPECT_TRUE(m.data.empty()) << "nothing read";
        }
        EXPECT_EQ(machine().saveState(), before);
    }

    // Across the top of the address space and back to 0.
    machine().memory.ramPage(0)[0x3FFF] = 0x11;
    bool ok = false;
    Message m = send(dzrp::CmdWriteMem, writeMem(0xFFFF, {0x22, 0x33}), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(machine().memory.ramPage(0)[0x3FFF], 0x22);
    m = send(dzrp::CmdReadMem, {0, 0xFF, 0xFF, 2, 0});
    EXPECT_EQ(m.data[0], 0x22);
    EXPECT_EQ(m.data[1], machine().memory.readByte(0));
}

// The banks as the README lists them, for each way into them.
TEST_F(DzrpSession, BanksAndSlotsFollowThePaging)
{
    machine().setModel(Pent512);
    machine().memory.reset();
    // Page 20 at 0xC000 by CMD_SET_SLOT, as #7FFD would put it there.
    Message m = send(dzrp::CmdSetSlot, {3, uint8_t(dzrp::HighRamBank + 20)});
    EXPECT_EQ(m.data, Bytes{0});
    EXPECT_EQ(machine().memory.pageC000, 20);
    // The 48K ROM by slot 0.
    m = send(dzrp::CmdSetSlot, {0, dzrp::RomBank + 1});
    EXPECT_EQ(m.data, Bytes{0});
    Registers r{};
    ASSERT_TRUE(dzrptest::readRegisters(send(dzrp::CmdGetRegisters, {}).data, r));
    EXPECT_EQ(r.slots, (std::vector<uint8_t>{dzrp::RomBank + 1, 5, 2, dzrp::HighRamBank + 20}));

    // DeZog's 8K halves: 8K bank 41 is the top half of page 20.
    Bytes payload{41};
    payload.resize(1 + 8192, 0x77);
    m = send(dzrp::CmdWriteBank, payload);
    EXPECT_EQ(m.data[0], 0);
    EXPECT_EQ(machine().memory.ramPage(20)[0x2000], 0x77);
    EXPECT_EQ(machine().memory.ramPage(20)[0x1FFF], 0x00);
    EXPECT_EQ(machine().memory.readByte(0xE000), 0x77);
    // A whole 16K bank by its own number.
    payload.assign(1, 7);
    payload.resize(1 + 16384, 0x66);
    m = send(dzrp::CmdWriteBank, payload);
    EXPECT_EQ(m.data[0], 0);
    EXPECT_EQ(machine().memory.ramPage(7)[0], 0x66);
}

// The registers DeZog numbers, one at a time, each where it belongs.
TEST_F(DzrpSession, SetRegisterByNumber)
{
    struct Case {
        uint8_t number;
        uint16_t value;
        std::function<uint16_t(const Z80Cpu&)> read;
    };
    const Case cases[] = {
        {0, 0x1234, [](const Z80Cpu& c) { return c.pc; }},
        {1, 0x2345, [](const Z80Cpu& c) { return c.sp; }},
        {5, 0x3456, [](const Z80Cpu& c) { return c.hl; }},
        {8, 0x4567, [](const Z80Cpu& c) { return c.afAlt; }},
        {11, 0x5678, [](const Z80Cpu& c) { return c.hlAlt; }},
        {13, 2, [](const Z80Cpu& c) { return uint16_t(c.im); }},
        {14, 0xFF81, [](const Z80Cpu& c) { return uint16_t(c.af & 0xFF); }},
        {15, 0x0092, [](const Z80Cpu& c) { return uint16_t(c.af >> 8); }},
        {17, 0x00A3, [](const Z80Cpu& c) { return uint16_t(c.bc >> 8); }},
        {22, 0x00B4, [](const Z80Cpu& c) { return uint16_t(c.ix & 0xFF); }},
        {25, 0x00C5, [](const Z80Cpu& c) { return uint16_t(c.iy >> 8); }},
        {27, 0x00D6, [](const Z80Cpu& c) { return uint16_t(c.afAlt >> 8); }},
        {32, 0x00E7, [](const Z80Cpu& c) { return uint16_t(c.hlAlt & 0xFF); }},
        {34, 0x00F8, [](const Z80Cpu& c) { return uint16_t((c.r & 0x7F) | c.r7); }},
        {35, 0x0019, [](const Z80Cpu& c) { return uint16_t(c.i); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.number));
        send(dzrp::CmdSetRegister, setRegister(c.number, c.value));
        EXPECT_EQ(c.read(machine().cpu), c.number >= 14 ? uint16_t(c.value & 0xFF) : c.value);
    }
    // An interrupt mode that does not exist is left alone.
    send(dzrp::CmdSetRegister, setRegister(13, 3));
    EXPECT_EQ(machine().cpu.im, 2);
}

// READ_STATE gives the machine as an .szx; WRITE_STATE of it puts it back.
TEST_F(DzrpSession, StateRoundTrip)
{
    machine().cpu.pc = 0x8123;
    machine().memory.ramPage(3)[100] = 0x99;
    const Message saved = send(dzrp::CmdReadState, {});
    ASSERT_GE(saved.data.size(), 8u);
    EXPECT_EQ(std::string(saved.data.begin(), saved.data.begin() + 4), "ZXST");
    machine().cpu.pc = 0;
    machine().memory.ramPage(3)[100] = 0;
    bool ok = false;
    send(dzrp::CmdWriteState, saved.data, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(machine().cpu.pc, 0x8123);
    EXPECT_EQ(machine().memory.ramPage(3)[100], 0x99);
    // Bytes that are no state leave the machine as it was.
    const std::vector<uint8_t> before = machine().saveState();
    send(dzrp::CmdWriteState, {'n', 'o'}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(machine().saveState(), before);
}

// A breakpoint's condition is the machine's to judge: the run goes on past
// the address until it holds; one that cannot be read stops with the reason.
TEST_F(DzrpSession, ConditionalBreakpoints)
{
    // 8000 INC A; 8001 JR 8000
    const Bytes loop = {0x3C, 0x18, 0xFD};
    for (size_t i = 0; i < loop.size(); ++i)
        machine().memory.writeByte(uint16_t(0x8000 + i), loop[i]);
    struct Case {
        const char* condition;
        uint8_t a;  // A at the stop
        bool textNamesIt;
    };
    const Case cases[] = {
        {"A == 5", 5, false},
        {"a=9 && b@(8000h) == 3Ch", 9, false},
        {"A ==", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        machine().cpu.pc = 0x8000;
        machine().cpu.af = 0x0000;
        Bytes add{0x01, 0x80, 0};
        add.insert(add.end(), c.condition, c.condition + strlen(c.condition) + 1);
        const uint16_t id = dzrptest::word(send(dzrp::CmdAddBreakpoint, add).data, 0);
        send(dzrp::CmdContinue, continueWith(0));
        for (int i = 0; i < 10 && session_->running(); ++i)
            session_->runStep(nullptr);
        ASSERT_FALSE(session_->running());
        Bytes out = session_->takeOutput();
        Message m;
        ASSERT_TRUE(dzrptest::takeMessage(out, m));
        Pause pause;
        ASSERT_TRUE(dzrptest::readPause(m, pause));
        EXPECT_EQ(pause.reason, 2);
        EXPECT_EQ(pause.address, 0x8001);
        EXPECT_EQ(machine().cpu.af >> 8, c.a);
        EXPECT_EQ(pause.text.find(c.condition) != std::string::npos, c.textNamesIt) << pause.text;
        send(dzrp::CmdRemoveBreakpoint, le16(id));
    }
}

// Thousands of well-framed messages with arbitrary payloads, the machine
// run between them: every one is answered or ends the connection, and the
// machine's memory past what the model has stays untouched.
TEST_F(DzrpSession, ArbitraryPayloadsNeverReachPastTheMachine)
{
    const uint8_t commands[] = {dzrp::CmdInit,         dzrp::CmdGetRegisters,     dzrp::CmdSetRegister,
                                dzrp::CmdWriteBank,    dzrp::CmdContinue,         dzrp::CmdPause,
                                dzrp::CmdReadMem,      dzrp::CmdWriteMem,         dzrp::CmdSetSlot,
                                dzrp::CmdAddBreakpoint, dzrp::CmdRemoveBreakpoint, dzrp::CmdAddWatchpoint,
                                dzrp::CmdRemoveWatchpoint, dzrp::CmdGetSupportedCommands, dzrp::CmdSetBorder,
                                dzrp::CmdReadPort,     dzrp::CmdWritePort,        dzrp::CmdInterruptOnOff,
                                dzrp::CmdReadBankMem,  dzrp::CmdWriteBankMem,     dzrp::CmdReadMemBlocks,
                                99};
    // RAM past the model's 8 pages: nothing may write there.
    uint8_t* beyond = machine().memory.ramPage(8);
    const size_t beyondSize = (Memory::RamPages - 8) * Memory::PageSize;
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
    int answered = 0, ended = 0;
    for (int i = 0; i < 3000; ++i) {
        const uint8_t command = commands[next() % sizeof commands];
        // Mostly the command's own sizes, sometimes any.
        static constexpr size_t sizes[] = {0, 1, 2, 3, 5, 6, 8, 11, 8193, 16385};
        const size_t size = next() % 4 == 0 ? next() % 64 : sizes[next() % (sizeof sizes / sizeof sizes[0])];
        Bytes payload(size);
        for (uint8_t& b : payload)
            b = next();
        const Bytes bytes = dzrptest::frame(uint8_t(next() | 1), command, payload);
        if (session_->receive(bytes.data(), bytes.size())) {
            ++answered;
            EXPECT_TRUE(session_->hasOutput());
            session_->takeOutput();
            if (session_->running() && next() % 2)
                session_->runStep(nullptr);
        } else {
            ++ended;
            session_.reset();
            session_ = std::make_unique<dzrp::Session>(machine());
        }
    }
    EXPECT_GT(answered, 100);
    EXPECT_GT(ended, 100);
    EXPECT_TRUE(std::all_of(beyond, beyond + beyondSize, [](uint8_t b) { return b == 0; }));
}

// The client's breakpoints come and go in the machine's marks without
// taking the built-in debugger's with them.
TEST_F(DzrpSession, BreakpointsLeaveTheDebuggersAlone)
{
    machine().breakpoints.toggle(0x8000);
    const Message a = send(dzrp::CmdAddBreakpoint, {0x00, 0x80, 0, 0});
    const Message b = send(dzrp::CmdAddBreakpoint, {0x00, 0x90, 0, 0});
    EXPECT_NE(dzrptest::word(a.data, 0), dzrptest::word(b.data, 0));
    EXPECT_TRUE(machine().breakpoints.contains(0x9000));
    send(dzrp::CmdRemoveBreakpoint, a.data);
    EXPECT_TRUE(machine().breakpoints.contains(0x8000));
    session_.reset();
    EXPECT_TRUE(machine().breakpoints.contains(0x8000));
    EXPECT_FALSE(machine().breakpoints.contains(0x9000));
}

// What a client loads a 128K snapshot with: the paging port written as an
// OUT writes it, the interrupts switched as the snapshot has them, the border.
TEST_F(DzrpSession, PortsAndInterruptsAsTheProcessorHasThem)
{
    machine().memory.ramPage(3)[0] = 0x33;
    machine().memory.ramPage(0)[0] = 0x00;
    // RAM page 3 at 0xC000 and the 48K ROM.
    bool ok = false;
    Message m = send(dzrp::CmdWritePort, {0xFD, 0x7F, 0x13}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(m.data.empty());
    EXPECT_EQ(send(dzrp::CmdReadMem, {0, 0x00, 0xC0, 1, 0}).data, Bytes{0x33});
    Registers r{};
    ASSERT_TRUE(dzrptest::readRegisters(send(dzrp::CmdGetRegisters, {}).data, r));
    EXPECT_EQ(r.slots, (std::vector<uint8_t>{dzrp::RomBank + 1, 5, 2, 3}));

    send(dzrp::CmdSetBorder, {0x0D});
    EXPECT_EQ(machine().ula.border(), 5);

    // A read is the device's answer, and a write reaches the devices.
    FakeDevice device;
    device.answerPort(0x12FF, 0x5A);
    machine().bus.addDevice(&device, false);
    EXPECT_EQ(send(dzrp::CmdReadPort, {0xFF, 0x12}).data, Bytes{0x5A});
    send(dzrp::CmdWritePort, {0xFF, 0x12, 0x77});
    ASSERT_FALSE(device.writes.empty());
    EXPECT_EQ(device.writes.back().port, 0x12FF);
    EXPECT_EQ(device.writes.back().value, 0x77);
    machine().bus.removeDevice(&device, false);

    struct Case {
        uint8_t on;
        uint8_t before, after;
    };
    const Case cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 0, 0}, {2, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.on));
        machine().cpu.iff1 = machine().cpu.iff2 = c.before;
        m = send(dzrp::CmdInterruptOnOff, {c.on});
        EXPECT_NE(m.seq, 0xFF);
        EXPECT_EQ(machine().cpu.iff1, c.after);
        EXPECT_EQ(machine().cpu.iff2, c.after);
    }
}

// A client that asks what is served is told every command answered as the
// protocol has it, and no other.
TEST_F(DzrpSession, SupportedCommandsAreTheOnesServed)
{
    const Message m = send(dzrp::CmdGetSupportedCommands, {});
    ASSERT_EQ(m.data.size(), 32u);
    std::vector<int> listed;
    for (int c = 0; c < 256; ++c)
        if (m.data[size_t(c / 8)] & (1 << (c % 8)))
            listed.push_back(c);
    EXPECT_EQ(listed, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 20, 21, 23, 24, 25, 26, 28, 40, 41, 42,
                                        43, 50, 51}));
}

// Banks by number, wherever the paging stands: written and read back at an
// offset, a ROM read as it is, and memory in blocks as the processor sees it.
TEST_F(DzrpSession, BankMemoryAndBlocks)
{
    Bytes write{4, 0x00, 0x10, 1, 2, 3};
    Message m = send(dzrp::CmdWriteBankMem, write);
    EXPECT_EQ(m.data, (Bytes{0, 0})) << "no error, no reason";
    EXPECT_EQ(machine().memory.ramPage(4)[0x1000], 1);
    EXPECT_EQ(machine().memory.ramPage(4)[0x1002], 3);
    EXPECT_EQ(send(dzrp::CmdReadBankMem, {4, 0xFF, 0x0F, 5, 0}).data, (Bytes{0, 1, 2, 3, 0}));
    // A whole bank.
    m = send(dzrp::CmdWriteBankMem, [] {
        Bytes p{7, 0, 0};
        p.resize(3 + 16384, 0x66);
        return p;
    }());
    EXPECT_EQ(m.data, (Bytes{0, 0}));
    EXPECT_EQ(machine().memory.ramPage(7)[16383], 0x66);

    machine().memory.romPage(1)[0x0123] = 0xA5;
    EXPECT_EQ(send(dzrp::CmdReadBankMem, {dzrp::RomBank + 1, 0x23, 0x01, 1, 0}).data, Bytes{0xA5});

    // Two blocks, the second across the top of the address space.
    machine().memory.writeByte(0x8000, 0x11);
    machine().memory.writeByte(0xFFFF, 0x22);
    m = send(dzrp::CmdReadMemBlocks, {4, 0, 0, 0, 0x00, 0x80, 1, 0, 0xFF, 0xFF, 2, 0});
    EXPECT_EQ(m.data, (Bytes{0x11, 0x22, machine().memory.readByte(0)}));
    EXPECT_EQ(send(dzrp::CmdReadMemBlocks, {1, 0, 0, 0}).data, Bytes{}) << "no block, nothing";
}

// A client's watchpoints are counted in and out of the machine's marks, so
// that each costs only its own range; past the cap the client hears the
// error, and the debugger's own watchpoints stay as they were.
TEST_F(DzrpSession, ManyWatchpointsAndTheirCap)
{
    ::Watchpoint own;
    own.first = own.last = 0x9000;
    machine().watchpoints.add(own);
    auto watch = [](uint16_t address, uint16_t size, uint8_t access) {
        return Bytes{uint8_t(address), uint8_t(address >> 8), 0, uint8_t(size), uint8_t(size >> 8), access};
    };
    // Overlapping ranges, one across the top of the address space.
    const Bytes watches[] = {watch(0x8000, 0x2000, 2), watch(0x8800, 0x1000, 1), watch(0xFFF0, 0x20, 3),
                             watch(0x0000, 0xFFFF, 1)};
    for (const Bytes& w : watches)
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(send(dzrp::CmdAddWatchpoint, w).data, Bytes{0});
    const Watchpoints& machineWatches = machine().watchpoints;
    EXPECT_EQ(machineWatches.marks(0x8000), Access::Read | Access::Write);
    EXPECT_EQ(machineWatches.marks(0xA000), Access::Read);
    EXPECT_EQ(machineWatches.marks(0x000F), Access::Read | Access::Write);
    EXPECT_EQ(machineWatches.marks(0xFFFF), Access::Read | Access::Write);
    // Taken out but for one of a kind: the marks stay.
    for (const Bytes& w : watches)
        for (int i = 0; i < 99; ++i)
            send(dzrp::CmdRemoveWatchpoint, w);
    EXPECT_EQ(machineWatches.marks(0x8800), Access::Read | Access::Write);
    send(dzrp::CmdRemoveWatchpoint, watches[0]);
    send(dzrp::CmdRemoveWatchpoint, watches[3]);
    EXPECT_EQ(machineWatches.marks(0x8000), 0);
    EXPECT_EQ(machineWatches.marks(0x8800), Access::Read);
    EXPECT_EQ(machineWatches.marks(0x9000), Access::Read | Access::Write);
    EXPECT_EQ(machineWatches.marks(0x0010), 0);
    EXPECT_EQ(machineWatches.marks(0x000F), Access::Read | Access::Write);

    // Up to the cap, and not one more until one goes.
    const size_t had = 2;
    for (size_t i = had; i < dzrp::MaxWatchpoints; ++i)
        ASSERT_EQ(send(dzrp::CmdAddWatchpoint, watch(uint16_t(i), 1, 2)).data, Bytes{0});
    EXPECT_EQ(send(dzrp::CmdAddWatchpoint, watch(0x4000, 1, 2)).data, Bytes{1});
    EXPECT_EQ(machineWatches.marks(0x4000), 0);
    send(dzrp::CmdRemoveWatchpoint, watch(0x0100, 1, 2));
    EXPECT_EQ(send(dzrp::CmdAddWatchpoint, watch(0x4000, 1, 2)).data, Bytes{0});

    // The client leaves: the debugger's watchpoint is all there is.
    session_.reset();
    ASSERT_EQ(machineWatches.list().size(), 1u);
    EXPECT_EQ(machineWatches.marks(0x9000), Access::Write);
    EXPECT_EQ(machineWatches.marks(0x8000), 0);
    EXPECT_EQ(machineWatches.marks(0x4000), 0);
}

}  // namespace
