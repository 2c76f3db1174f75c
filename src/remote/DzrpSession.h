#pragma once
// One DeZog client's session over DZRP: the messages it sends, taken as
// bytes, answered as bytes, and the machine driven as it asks. No socket
// here, so the tests feed it directly; DzrpServer carries the bytes.
//
// Memory as the client sees it: four 16K slots at 0x0000, 0x4000, 0x8000
// and 0xC000. Bank numbers: RAM pages 0-7 are banks 0-7, the four ROM slots
// (128K BASIC, 48K BASIC, TR-DOS, System) banks 8-11, the cache RAM bank 12,
// RAM pages 8 and up banks 64+page (72-127). CMD_WRITE_BANK also takes the
// 8K halves of RAM pages as DeZog sends them: bank 2n and 2n+1 for page n.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Computer;
struct HostInput;

namespace dzrp {

// Command and notification numbers of the protocol.
enum Command : uint8_t {
    CmdInit = 1,
    CmdClose = 2,
    CmdGetRegisters = 3,
    CmdSetRegister = 4,
    CmdWriteBank = 5,
    CmdContinue = 6,
    CmdPause = 7,
    CmdReadMem = 8,
    CmdWriteMem = 9,
    CmdSetSlot = 10,
    CmdSetBorder = 12,
    CmdReadPort = 20,
    CmdWritePort = 21,
    CmdInterruptOnOff = 23,
    CmdGetSupportedCommands = 24,
    CmdReadBankMem = 25,
    CmdWriteBankMem = 26,
    CmdReadMemBlocks = 28,
    CmdAddBreakpoint = 40,
    CmdRemoveBreakpoint = 41,
    CmdAddWatchpoint = 42,
    CmdRemoveWatchpoint = 43,
    CmdReadState = 50,
    CmdWriteState = 51,
};
constexpr uint8_t NtfPause = 1;

enum BreakReason : uint8_t {
    ReasonNone = 0,  // a step's end or a temporary breakpoint
    ReasonManual = 1,
    ReasonBreakpoint = 2,
    ReasonWatchRead = 3,
    ReasonWatchWrite = 4,
    ReasonOther = 255,
};

// The machine type CMD_INIT reports: every model here pages as a 128K does.
constexpr uint8_t MachineZx128k = 3;
// 2.2: the clients that first ask CMD_GET_SUPPORTED_COMMANDS want it. A
// client takes any minor version from its own on, so those of 2.0 and 2.1
// are served too.
constexpr uint8_t VersionMajor = 2, VersionMinor = 2, VersionPatch = 0;

// The watchpoints one client may have at once: each costs time in every
// instruction that touches what it watches, and its coming and going costs
// time over its range.
constexpr size_t MaxWatchpoints = 4096;

// Bank numbers, and what each stands for.
constexpr int RomBank = 8;  // + ROM slot
constexpr int CacheBank = 12;
constexpr int HighRamBank = 64;  // + RAM page, for pages 8 and up
int bankOfRamPage(int page);
// The RAM page of a bank; -1 for a ROM, the cache or a number with no page.
int ramPageOfBank(int bank, int pagesOfModel);

// The whole of a message after its length: a command's payload is limited
// by the largest snapshot CMD_WRITE_STATE can carry; the answer to a block
// read is held to the same size.
constexpr uint32_t MaxMessage = (16u << 20) + 2;

class Session {
public:
    // Holds the machine from now on: it runs only when the client says.
    explicit Session(Computer& computer);
    // Removes the client's breakpoints and lets the machine go.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Bytes from the client, in any pieces. False when the connection must
    // end: a malformed or oversized message (why says what), or CMD_CLOSE
    // answered. Nothing is done with a message that is not whole.
    bool receive(const uint8_t* data, size_t size);
    // What is to be sent, taken.
    std::vector<uint8_t> takeOutput();
    bool hasOutput() const { return !out_.empty(); }
    const std::string& why() const { return why_; }
    bool closed() const { return closed_; }

    // The client has let the machine run.
    bool running() const { return mode_ != Mode::Held; }
    // One step of the frame loop while running: the frames tovel would run,
    // or a stretch of a step over or out, and how many ran (none while
    // held). A stop sends NTF_PAUSE.
    int runStep(const HostInput* input);

private:
    enum class Mode { Held, Running };

    // A client breakpoint and the machine's breakpoint it stands for.
    struct Breakpoint {
        uint16_t id;
        int machineId;
        int bank;           // -1: any
        std::string error;  // a condition that could not be read: it stops always
    };
    // A client watchpoint: one or two of the machine's (a range across
    // 0xFFFF is two).
    struct Watchpoint {
        uint16_t address;
        int bank;  // -1: any
        uint16_t size;
        uint8_t access;  // bit 0 read, bit 1 write
        std::vector<int> machineIds;
    };

    void handle(uint8_t seq, uint8_t command, const uint8_t* p, size_t n);
    void respond(uint8_t seq, const std::vector<uint8_t>& payload);
    void notifyPause(uint8_t reason, uint16_t address, const std::string& text);

    std::vector<uint8_t> registers() const;
    void setRegister(uint8_t number, uint16_t value);
    // Empty on success; else the reason.
    std::string writeBank(int bank, const uint8_t* data, size_t size);
    // The 16K behind a bank; null with the reason when there is none, or
    // when it is a ROM and to be written.
    uint8_t* bankBytes(int bank, bool write, std::string& why);
    bool setSlot(int slot, int bank);
    int bankAt(uint16_t address) const;

    // The machine stopped in a frame: true when that ends the run for the
    // client (reported), false to run on.
    bool reportStop();
    void stop(uint8_t reason, uint16_t address, const std::string& text);
    // Ends a run: the temporary breakpoints and the step goal go.
    void endRun();
    static void onBreak(void* session);

    Computer& computer_;
    std::vector<uint8_t> in_;
    std::vector<uint8_t> out_;
    std::string why_;
    bool closed_ = false;

    Mode mode_ = Mode::Held;
    bool broke_ = false;  // the machine's break hook was called

    std::vector<Breakpoint> breakpoints_;
    uint16_t nextId_ = 1;
    std::vector<Watchpoint> watchpoints_;

    void (*oldOnBreak_)(void*) = nullptr;
    void* oldBreakTarget_ = nullptr;
};

}  // namespace dzrp
