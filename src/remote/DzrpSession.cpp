#include "remote/DzrpSession.h"

#include <algorithm>
#include <optional>
#include <cstdio>
#include <cstring>

#include "formats/MachineImage.h"
#include "formats/Snapshots.h"
#include "machine/Computer.h"
#include "machine/Condition.h"

namespace dzrp {

int bankOfRamPage(int page) { return page < 8 ? page : HighRamBank + page; }

int ramPageOfBank(int bank, int pagesOfModel)
{
    const int page = bank < RomBank ? bank : bank >= HighRamBank + 8 ? bank - HighRamBank : -1;
    return page >= 0 && page < pagesOfModel ? page : -1;
}

namespace {

uint16_t word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The commands answered as the protocol describes them, for
// CMD_GET_SUPPORTED_COMMANDS: the client turns off what a server lacks.
constexpr uint8_t Served[] = {
    CmdInit, CmdClose, CmdGetRegisters, CmdSetRegister, CmdWriteBank, CmdContinue, CmdPause, CmdReadMem,
    CmdWriteMem, CmdSetSlot, CmdSetBorder, CmdReadPort, CmdWritePort, CmdInterruptOnOff, CmdGetSupportedCommands,
    CmdReadBankMem, CmdWriteBankMem, CmdReadMemBlocks, CmdAddBreakpoint, CmdRemoveBreakpoint, CmdAddWatchpoint,
    CmdRemoveWatchpoint, CmdReadState, CmdWriteState,
};

void putWord(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void putText(std::vector<uint8_t>& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Up to the first zero, or the end.
std::string textAt(const uint8_t* p, size_t n)
{
    const uint8_t* end = std::find(p, p + n, uint8_t(0));
    return std::string(p, end);
}

}  // namespace

Session::Session(Computer& computer) : computer_(computer)
{
    oldOnBreak_ = computer.onBreak;
    oldBreakTarget_ = computer.breakTarget;
    computer.onBreak = onBreak;
    computer.breakTarget = this;
}

Session::~Session()
{
    if (running())
        endRun();
    for (const Breakpoint& b : breakpoints_)
        computer_.breakpoints.remove(b.machineId);
    for (const Watchpoint& w : watchpoints_)
        for (int id : w.machineIds)
            computer_.watchpoints.remove(id);
    // Handed back only while it is still ours: whoever took it since keeps it.
    if (computer_.breakTarget == this) {
        computer_.onBreak = oldOnBreak_;
        computer_.breakTarget = oldBreakTarget_;
    }
}

void Session::onBreak(void* session) { static_cast<Session*>(session)->broke_ = true; }

bool Session::receive(const uint8_t* data, size_t size)
{
    if (closed_ || !why_.empty())
        return false;
    in_.insert(in_.end(), data, data + size);
    size_t at = 0;
    while (in_.size() - at >= 6) {
        const uint8_t* head = in_.data() + at;
        const uint32_t length = uint32_t(head[0] | head[1] << 8 | head[2] << 16 | uint32_t(head[3]) << 24);
        if (length > MaxMessage - 2)
            why_ = "a message of " + std::to_string(length) + " bytes, more than the " +
                   std::to_string(MaxMessage - 2) + " allowed";
        else if (head[4] == 0)
            why_ = "a command with sequence number 0";
        if (!why_.empty()) {
            in_.clear();
            return false;
        }
        if (in_.size() - at - 6 < length)
            break;
        handle(head[4], head[5], head + 6, length);
        if (!why_.empty()) {
            in_.clear();
            return false;
        }
        at += 6 + size_t(length);
        if (closed_) {
            in_.clear();
            return false;
        }
    }
    in_.erase(in_.begin(), in_.begin() + long(at));
    return true;
}

std::vector<uint8_t> Session::takeOutput()
{
    std::vector<uint8_t> out;
    out.swap(out_);
    return out;
}

void Session::respond(uint8_t seq, const std::vector<uint8_t>& payload)
{
    const uint32_t length = uint32_t(payload.size() + 1);
    for (int i = 0; i < 4; ++i)
        out_.push_back(uint8_t(length >> (8 * i)));
    out_.push_back(seq);
    out_.insert(out_.end(), payload.begin(), payload.end());
}

void Session::notifyPause(uint8_t reason, uint16_t address, const std::string& text)
{
    std::vector<uint8_t> p{NtfPause, reason};
    putWord(p, address);
    p.push_back(uint8_t(bankAt(address) + 1));
    putText(p, text);
    respond(0, p);
}

void Session::handle(uint8_t seq, uint8_t command, const uint8_t* p, size_t n)
{
    auto needs = [&](size_t size, bool exact) {
        if (exact ? n == size : n >= size)
            return true;
        why_ = "command " + std::to_string(command) + " with " + std::to_string(n) + " bytes, not " +
               (exact ? "" : "at least ") + std::to_string(size);
        return false;
    };
    Z80Cpu& cpu = computer_.cpu;
    Memory& memory = computer_.memory;
    switch (command) {
    case CmdInit: {
        if (!needs(3, false))
            return;
        std::vector<uint8_t> r{0, VersionMajor, VersionMinor, VersionPatch, MachineZx128k};
        putText(r, std::string("Tovel ") + TOVEL_VERSION);
        respond(seq, r);
        return;
    }
    case CmdClose:
        if (!needs(0, true))
            return;
        respond(seq, {});
        closed_ = true;
        return;
    case CmdGetRegisters:
        if (needs(0, true))
            respond(seq, registers());
        return;
    case CmdSetRegister:
        if (!needs(3, true))
            return;
        setRegister(p[0], word(p + 1));
        respond(seq, {});
        return;
    case CmdWriteBank: {
        if (!needs(1, false))
            return;
        const std::string error = writeBank(p[0], p + 1, n - 1);
        std::vector<uint8_t> r{uint8_t(error.empty() ? 0 : 1)};
        putText(r, error);
        respond(seq, r);
        return;
    }
    case CmdContinue: {
        if (!needs(11, true))
            return;
        respond(seq, {});
        if (running())
            endRun();
        Breakpoints& stops = computer_.breakpoints;
        const uint8_t alternate = p[6];
        if (alternate == 1) {
            stops.stepOverRange(word(p + 7), word(p + 9));
        } else if (alternate == 2) {
            stops.stepOut(cpu.sp);
        } else {
            // The temporary breakpoints: one-time stops, all gone at any stop.
            for (int i = 0; i < 2; ++i)
                if (p[3 * i])
                    stops.addStop(word(p + 3 * i + 1));
        }
        mode_ = Mode::Running;
        return;
    }
    case CmdPause:
        if (!needs(0, true))
            return;
        respond(seq, {});
        if (running())
            stop(ReasonManual, cpu.pc, "");
        return;
    case CmdReadMem: {
        if (!needs(5, true))
            return;
        const uint16_t address = word(p + 1);
        const uint16_t size = word(p + 3);
        std::vector<uint8_t> r(size);
        for (uint16_t i = 0; i < size; ++i)
            r[i] = memory.readByte(uint16_t(address + i));
        respond(seq, r);
        return;
    }
    case CmdWriteMem: {
        if (!needs(3, false))
            return;
        if (n - 3 > 0x10000) {
            why_ = "a memory write of " + std::to_string(n - 3) + " bytes, more than the 65536 there are";
            return;
        }
        const uint16_t address = word(p + 1);
        for (size_t i = 3; i < n; ++i)
            memory.writeByte(uint16_t(address + i - 3), p[i]);
        respond(seq, {});
        return;
    }
    case CmdSetSlot:
        if (needs(2, true))
            respond(seq, {uint8_t(setSlot(p[0], p[1]) ? 0 : 1)});
        return;
    case CmdSetBorder:
        if (!needs(1, true))
            return;
        // As a program sets it: the other bits of the port go to 0.
        computer_.bus.writePort(0x00FE, p[0] & 7);
        respond(seq, {});
        return;
    case CmdReadPort:
        if (needs(2, true))
            respond(seq, {computer_.bus.readPort(word(p))});
        return;
    case CmdWritePort:
        if (!needs(3, true))
            return;
        computer_.bus.writePort(word(p), p[2]);
        respond(seq, {});
        return;
    case CmdInterruptOnOff:
        if (!needs(1, true))
            return;
        // 0 and 1 are all there is: another value changes nothing.
        if (p[0] <= 1)
            cpu.iff1 = cpu.iff2 = p[0];
        respond(seq, {});
        return;
    case CmdGetSupportedCommands: {
        if (!needs(0, true))
            return;
        std::vector<uint8_t> bits(32);
        for (uint8_t c : Served)
            bits[c / 8] |= uint8_t(1 << (c % 8));
        respond(seq, bits);
        return;
    }
    case CmdReadBankMem: {
        if (!needs(5, true))
            return;
        const uint16_t offset = word(p + 1), size = word(p + 3);
        std::string why;
        const uint8_t* bytes = bankBytes(p[0], false, why);
        // A bank or a range that is not there: nothing, as the client sees it.
        if (!bytes || offset + size > Memory::PageSize)
            respond(seq, {});
        else
            respond(seq, std::vector<uint8_t>(bytes + offset, bytes + offset + size));
        return;
    }
    case CmdWriteBankMem: {
        if (!needs(3, false))
            return;
        const uint16_t offset = word(p + 1);
        const size_t size = n - 3;
        std::string why;
        uint8_t* bytes = bankBytes(p[0], true, why);
        if (bytes && offset + size > Memory::PageSize)
            why = std::to_string(size) + " bytes at offset " + std::to_string(offset) + " go past the end of bank " +
                  std::to_string(p[0]);
        else if (bytes) {
            computer_.ula.beforeScreenChange();
            std::memcpy(bytes + offset, p + 3, size);
        }
        std::vector<uint8_t> r{uint8_t(why.empty() ? 0 : 1)};
        putText(r, why);
        respond(seq, r);
        return;
    }
    case CmdReadMemBlocks: {
        // The length of the answer, then the blocks as address and size.
        if (!needs(4, false))
            return;
        if ((n - 4) % 4 != 0) {
            why_ = "a block read whose blocks take " + std::to_string(n - 4) + " bytes, not four each";
            return;
        }
        uint64_t total = 0;
        for (size_t at = 4; at < n; at += 4)
            total += word(p + at + 2);
        const uint64_t announced = uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
        if (total + 1 != announced || total > MaxMessage) {
            why_ = "a block read of " + std::to_string(total) + " bytes announcing an answer of " +
                   std::to_string(announced);
            return;
        }
        std::vector<uint8_t> r;
        r.reserve(size_t(total));
        for (size_t at = 4; at < n; at += 4) {
            const uint16_t address = word(p + at), size = word(p + at + 2);
            for (uint16_t i = 0; i < size; ++i)
                r.push_back(memory.readByte(uint16_t(address + i)));
        }
        respond(seq, r);
        return;
    }
    case CmdAddBreakpoint: {
        if (!needs(3, false))
            return;
        uint16_t id = 0;
        if (breakpoints_.size() < 0xFFFF) {
            // The next number not in use, 0 never.
            while (nextId_ == 0 || std::any_of(breakpoints_.begin(), breakpoints_.end(),
                                               [&](const Breakpoint& b) { return b.id == nextId_; }))
                ++nextId_;
            id = nextId_++;
            const std::string text = textAt(p + 3, n - 3);
            std::string error;
            std::optional<Condition> condition = Condition::parse(text, error, &computer_.symbols);
            if (!condition)
                error = "condition not understood (" + error + "): " + text;
            const int machineId = computer_.breakpoints.add(word(p), condition ? *condition : Condition{});
            breakpoints_.push_back({id, machineId, int(p[2]) - 1, condition ? "" : error});
        }
        std::vector<uint8_t> r;
        putWord(r, id);
        respond(seq, r);
        return;
    }
    case CmdRemoveBreakpoint: {
        if (!needs(2, true))
            return;
        const uint16_t id = word(p);
        const auto at = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                                     [&](const Breakpoint& b) { return b.id == id; });
        if (at != breakpoints_.end()) {
            computer_.breakpoints.remove(at->machineId);
            breakpoints_.erase(at);
        }
        respond(seq, {});
        return;
    }
    case CmdAddWatchpoint:
    case CmdRemoveWatchpoint: {
        if (!needs(6, true))
            return;
        Watchpoint w{word(p), int(p[2]) - 1, word(p + 3), uint8_t(p[5] & 3), {}};
        if (command == CmdRemoveWatchpoint) {
            const auto at = std::find_if(watchpoints_.begin(), watchpoints_.end(), [&](const Watchpoint& o) {
                return o.address == w.address && o.bank == w.bank && o.size == w.size && o.access == w.access;
            });
            if (at != watchpoints_.end()) {
                for (int machineId : at->machineIds)
                    computer_.watchpoints.remove(machineId);
                watchpoints_.erase(at);
            }
            respond(seq, {});
            return;
        }
        const bool usable = w.size != 0 && w.access != 0 && watchpoints_.size() < MaxWatchpoints;
        if (usable) {
            // A range across the top of the address space goes on at 0.
            const uint32_t last = uint32_t(w.address) + w.size - 1;
            ::Watchpoint machine;
            machine.access = uint8_t((w.access & 1 ? Access::Read : 0) | (w.access & 2 ? Access::Write : 0));
            machine.first = w.address;
            machine.last = uint16_t(std::min<uint32_t>(last, 0xFFFF));
            w.machineIds.push_back(computer_.watchpoints.add(machine));
            if (last > 0xFFFF) {
                machine.first = 0;
                machine.last = uint16_t(last - 0x10000);
                w.machineIds.push_back(computer_.watchpoints.add(machine));
            }
            watchpoints_.push_back(w);
        }
        respond(seq, {uint8_t(usable ? 0 : 1)});
        return;
    }
    case CmdReadState: {
        if (!needs(0, true))
            return;
        std::vector<uint8_t> file;
        // Restored, it must go on exactly where it was.
        writeSzx(captureMachine(computer_), file, true);
        respond(seq, file);
        return;
    }
    case CmdWriteState: {
        MachineImage image;
        std::string why;
        const std::vector<uint8_t> file(p, p + n);
        if (!readSzx(file, image, why))
            printf("DZRP: the state sent is not one this program wrote: %s\n", why.c_str());
        else if (!applyImage(computer_, image))
            puts("DZRP: the state sent could not be put into the machine");
        respond(seq, {});
        return;
    }
    default:
        // A command this program does not offer (CMD_GET_SUPPORTED_COMMANDS
        // says which it does): answered with nothing, as DZRP has no error.
        respond(seq, {});
        return;
    }
}

std::vector<uint8_t> Session::registers() const
{
    const Z80Cpu& c = computer_.cpu;
    std::vector<uint8_t> r;
    for (uint16_t v : {c.pc, c.sp, c.af, c.bc, c.de, c.hl, c.ix, c.iy, c.afAlt, c.bcAlt, c.deAlt, c.hlAlt})
        putWord(r, v);
    r.push_back(uint8_t((c.r & 0x7F) | c.r7));
    r.push_back(c.i);
    r.push_back(c.im);
    r.push_back(0);
    r.push_back(4);
    for (int slot = 0; slot < 4; ++slot)
        r.push_back(uint8_t(bankAt(uint16_t(slot * 0x4000))));
    return r;
}

void Session::setRegister(uint8_t number, uint16_t value)
{
    Z80Cpu& c = computer_.cpu;
    uint16_t* const pairs[] = {&c.pc, &c.sp, &c.af, &c.bc, &c.de, &c.hl, &c.ix, &c.iy,
                               &c.afAlt, &c.bcAlt, &c.deAlt, &c.hlAlt};
    const uint8_t low = uint8_t(value);
    if (number < 12) {
        *pairs[number] = value;
        if (number == 0) {
            // A program counter set by hand leaves a HALT behind.
            c.halted = 0;
            c.wz = value;
        }
    } else if (number == 13) {
        if (low <= 2)
            c.im = low;
    } else if (number >= 14 && number <= 33) {
        // F A C B E D L H, IXL IXH IYL IYH, then the same for the alternates
        // from F': the low byte of each pair first.
        static constexpr int pairOf[] = {2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11};
        uint16_t& pair = *pairs[pairOf[number - 14]];
        pair = (number - 14) % 2 == 0 ? uint16_t((pair & 0xFF00) | low) : uint16_t((pair & 0x00FF) | low << 8);
    } else if (number == 34) {
        c.r = low;
        c.r7 = low & 0x80;
    } else if (number == 35) {
        c.i = low;
    }
}

int Session::bankAt(uint16_t address) const
{
    const Memory& m = computer_.memory;
    const int slot = address >> 14;
    if (slot == 0) {
        if (m.romSlot == Memory::SlotCache)
            return CacheBank;
        if (m.romSlot == Memory::SlotRam0)
            return 0;
        return RomBank + m.romSlot;
    }
    const long page = (m.bank[slot] - m.ram.get()) / long(Memory::PageSize);
    return bankOfRamPage(int(page));
}

std::string Session::writeBank(int bank, const uint8_t* data, size_t size)
{
    Memory& m = computer_.memory;
    const int pages = m.paging().pages;
    uint8_t* dest = nullptr;
    if (size == Memory::PageSize / 2) {
        // DeZog's 8K banks: two to a RAM page.
        if (bank / 2 < pages)
            dest = m.ramPage(bank / 2) + (bank % 2) * size;
    } else if (size == Memory::PageSize) {
        std::string why;
        dest = bankBytes(bank, true, why);
        if (!dest)
            return why;
    } else {
        return "a bank is 8192 or 16384 bytes, not " + std::to_string(size);
    }
    if (!dest)
        return "no bank " + std::to_string(bank) + " of " + std::to_string(size) + " bytes in this model";
    computer_.ula.beforeScreenChange();
    std::memcpy(dest, data, size);
    return "";
}

uint8_t* Session::bankBytes(int bank, bool write, std::string& why)
{
    Memory& m = computer_.memory;
    const int page = ramPageOfBank(bank, m.paging().pages);
    if (page >= 0)
        return m.ramPage(page);
    if (bank == CacheBank)
        return m.cache.get();
    if (bank >= RomBank && bank < RomBank + Memory::RomSlots) {
        if (!write)
            return m.romPage(bank - RomBank);
        why = "bank " + std::to_string(bank) + " is a ROM";
        return nullptr;
    }
    why = "no bank " + std::to_string(bank) + " in this model";
    return nullptr;
}

bool Session::setSlot(int slot, int bank)
{
    Memory& m = computer_.memory;
    if (slot == 0) {
        // The two BASIC ROMs as #7FFD bit 4 picks them, out of TR-DOS.
        if ((bank != RomBank && bank != RomBank + 1) || (m.pagingFlags & (ForceSystem | TrDos | CacheOn)))
            return bankAt(0) == bank;
        m.port7FFD = (m.port7FFD & ~0x10) | (bank == RomBank + 1 ? 0x10 : 0);
        m.applyPaging();
        return bankAt(0) == bank;
    }
    if (slot != 3)
        return slot < 3 && bankAt(uint16_t(slot * 0x4000)) == bank;
    const int page = ramPageOfBank(bank, m.paging().pages);
    if (page < 0)
        return false;
    const int saved[] = {m.port7FFD, m.port1FFD, m.portDFFD, m.portFDFD};
    m.paging().putAtC000(m, page);
    m.applyPaging();
    if (m.pageC000 == page)
        return true;
    m.port7FFD = saved[0], m.port1FFD = saved[1], m.portDFFD = saved[2], m.portFDFD = saved[3];
    m.applyPaging();
    return false;
}

void Session::endRun()
{
    mode_ = Mode::Held;
    computer_.breakpoints.clearGoal();
    computer_.breakpoints.setStop(Breakpoints::NoStop);
}

void Session::stop(uint8_t reason, uint16_t address, const std::string& text)
{
    endRun();
    notifyPause(reason, address, text);
}

bool Session::reportStop()
{
    const StopReason& why = computer_.breakpoints.lastStop();
    const uint16_t pc = computer_.cpu.pc;
    switch (why.kind) {
    case StopReason::Breakpoint: {
        const auto mine = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                                       [&](const Breakpoint& b) { return b.machineId == why.id; });
        // A breakpoint given for a bank stops only while that bank is paged in;
        // one of the built-in debugger's stops as the client's would.
        if (mine != breakpoints_.end() && mine->bank >= 0 && bankAt(pc) != mine->bank &&
            !computer_.breakpoints.goalActive())
            return false;
        const std::string text = mine != breakpoints_.end() ? mine->error : "";
        stop(ReasonBreakpoint, pc, text);
        return true;
    }
    case StopReason::Watch: {
        const WatchHit& hit = why.watch;
        const auto mine = std::find_if(watchpoints_.begin(), watchpoints_.end(), [&](const Watchpoint& w) {
            return std::find(w.machineIds.begin(), w.machineIds.end(), hit.id) != w.machineIds.end();
        });
        if (mine != watchpoints_.end() && mine->bank >= 0 && bankAt(hit.address) != mine->bank &&
            !computer_.breakpoints.goalActive())
            return false;
        const bool write = hit.access & Access::Write;
        std::string text;
        if (hit.port)
            text = std::string("port ") + (write ? "write" : "read");
        stop(write ? ReasonWatchWrite : ReasonWatchRead, hit.address, text);
        return true;
    }
    case StopReason::Step:
    case StopReason::Stop:
        stop(ReasonNone, pc, "");
        return true;
    default:
        stop(ReasonOther, pc, "stopped");
        return true;
    }
}

int Session::runStep(const HostInput* input)
{
    if (mode_ == Mode::Held)
        return 0;
    broke_ = false;
    const int ran = computer_.runStepFrames(input);
    if (broke_)
        reportStop();
    return ran;
}

}  // namespace dzrp
