#include "remote/DzrpSession.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/Settings.h"
#include "formats/MachineImage.h"
#include "formats/Snapshots.h"
#include "machine/Computer.h"
#include "remote/DzrpCondition.h"
#include "z80/Disassembler.h"

namespace dzrp {

int bankOfRamPage(int page) { return page < 8 ? page : HighRamBank + page; }

int ramPageOfBank(int bank, int pagesOfModel)
{
    const int page = bank < RomBank ? bank : bank >= HighRamBank + 8 ? bank - HighRamBank : -1;
    return page >= 0 && page < pagesOfModel ? page : -1;
}

namespace {

uint16_t word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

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

// A CALL, RST or repeated block instruction: a step over runs it through
// to the instruction after it.
bool runsThrough(const Memory& memory, uint16_t pc)
{
    const uint8_t op = memory.readByte(pc);
    if (op == 0xCD || (op & 0xC7) == 0xC4 || (op & 0xC7) == 0xC7)
        return true;
    if (op != 0xED)
        return false;
    const uint8_t ed = memory.readByte(uint16_t(pc + 1));
    return ed >= 0xB0 && ed <= 0xBB && (ed & 0x04) == 0;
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
    for (uint16_t address : marked_)
        computer_.breakpoints.toggle(address);
    computer_.onBreak = oldOnBreak_;
    computer_.breakTarget = oldBreakTarget_;
}

void Session::onBreak(void* session) { static_cast<Session*>(session)->broke_ = true; }

bool Session::fail(const std::string& why)
{
    why_ = why;
    in_.clear();
    return false;
}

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
            return fail("a message of " + std::to_string(length) + " bytes, more than the " +
                        std::to_string(MaxMessage - 2) + " allowed");
        if (head[4] == 0)
            return fail("a command with sequence number 0");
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
        clearTemporary();
        const uint8_t alternate = p[6];
        if (alternate == 1) {
            mode_ = Mode::StepOver;
            rangeStart_ = word(p + 7);
            rangeEnd_ = word(p + 9);
        } else if (alternate == 2) {
            mode_ = Mode::StepOut;
            outSp_ = cpu.sp;
        } else {
            mode_ = Mode::Continue;
            for (int i = 0; i < 2; ++i) {
                if (p[3 * i]) {
                    const uint16_t at = word(p + 3 * i + 1);
                    temporary_.push_back(at);
                    markAddress(at);
                }
            }
        }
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
    case CmdGetSupportedCommands: {
        if (!needs(0, true))
            return;
        std::vector<uint8_t> bits(32);
        for (uint8_t c : {CmdInit, CmdClose, CmdGetRegisters, CmdSetRegister, CmdWriteBank, CmdContinue, CmdPause,
                          CmdReadMem, CmdWriteMem, CmdSetSlot, CmdGetSupportedCommands, CmdAddBreakpoint,
                          CmdRemoveBreakpoint, CmdAddWatchpoint, CmdRemoveWatchpoint, CmdReadState, CmdWriteState})
            bits[c / 8] |= uint8_t(1 << (c % 8));
        respond(seq, bits);
        return;
    }
    case CmdAddBreakpoint: {
        if (!needs(3, false))
            return;
        uint16_t id = 0;
        if (breakpoints_.size() < 0xFFFF) {
            // The next number not in use, 0 never.
            while (std::any_of(breakpoints_.begin(), breakpoints_.end(),
                               [&](const Breakpoint& b) { return b.id == nextId_; }) || nextId_ == 0)
                ++nextId_;
            id = nextId_++;
            const uint16_t address = word(p);
            breakpoints_.push_back({id, address, int(p[2]) - 1, textAt(p + 3, n - 3)});
            markAddress(address);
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
            const uint16_t address = at->address;
            breakpoints_.erase(at);
            unmarkAddress(address);
        }
        respond(seq, {});
        return;
    }
    case CmdAddWatchpoint:
    case CmdRemoveWatchpoint: {
        if (!needs(6, true))
            return;
        const Watchpoint w{word(p), int(p[2]) - 1, word(p + 3), uint8_t(p[5] & 3)};
        auto same = [&](const Watchpoint& o) {
            return o.address == w.address && o.bank == w.bank && o.size == w.size && o.access == w.access;
        };
        if (command == CmdRemoveWatchpoint) {
            const auto at = std::find_if(watchpoints_.begin(), watchpoints_.end(), same);
            if (at != watchpoints_.end())
                watchpoints_.erase(at);
            respond(seq, {});
            return;
        }
        const bool usable = w.size != 0 && w.access != 0 && watchpoints_.size() < 0x10000;
        if (usable) {
            watchpoints_.push_back(w);
        }
        respond(seq, {uint8_t(usable ? 0 : 1)});
        return;
    }
    case CmdReadState: {
        if (!needs(0, true))
            return;
        std::vector<uint8_t> file;
        writeSzx(captureMachine(computer_), file);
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
    const int pages = Memory::pagesOf(settings.memoryModel);
    uint8_t* dest = nullptr;
    if (size == Memory::PageSize / 2) {
        // DeZog's 8K banks: two to a RAM page.
        if (bank / 2 < pages)
            dest = m.ramPage(bank / 2) + (bank % 2) * size;
    } else if (size == Memory::PageSize) {
        const int page = ramPageOfBank(bank, pages);
        if (page >= 0)
            dest = m.ramPage(page);
        else if (bank == CacheBank)
            dest = m.cache.get();
        else if (bank >= RomBank && bank < RomBank + Memory::RomSlots)
            return "bank " + std::to_string(bank) + " is a ROM";
    } else {
        return "a bank is 8192 or 16384 bytes, not " + std::to_string(size);
    }
    if (!dest)
        return "no bank " + std::to_string(bank) + " of " + std::to_string(size) + " bytes in this model";
    computer_.ula.beforeScreenChange();
    std::memcpy(dest, data, size);
    return "";
}

bool Session::setSlot(int slot, int bank)
{
    Memory& m = computer_.memory;
    const int model = settings.memoryModel;
    if (slot == 0) {
        // The two BASIC ROMs as #7FFD bit 4 picks them, out of TR-DOS.
        if ((bank != RomBank && bank != RomBank + 1) || (pagingFlags & (ForceSystem | TrDos | CacheOn)))
            return bankAt(0) == bank;
        m.port7FFD = (m.port7FFD & ~0x10) | (bank == RomBank + 1 ? 0x10 : 0);
        m.applyPaging();
        return bankAt(0) == bank;
    }
    if (slot != 3)
        return slot < 3 && bankAt(uint16_t(slot * 0x4000)) == bank;
    const int page = ramPageOfBank(bank, Memory::pagesOf(model));
    if (page < 0)
        return false;
    const int saved[] = {m.port7FFD, m.port1FFD, m.portDFFD, m.portFDFD};
    m.port7FFD = (m.port7FFD & ~7) | (page & 7);
    switch (model) {
    case Pent512:
        m.port7FFD = (m.port7FFD & 0x3F) | ((page >> 3) & 3) << 6;
        break;
    case ATM512:
        m.portFDFD = (m.portFDFD & ~3) | ((page >> 3) & 3);
        break;
    case Profi1024:
        m.portDFFD = (m.portDFFD & ~7) | ((page >> 3) & 7);
        break;
    case Scorp256:
    case Scorp1024:
        m.port1FFD = (m.port1FFD & ~0xD0) | ((page >> 3) & 1) << 4 | ((page >> 4) & 3) << 6;
        break;
    default:
        break;
    }
    m.applyPaging();
    if (m.pageC000 == page)
        return true;
    m.port7FFD = saved[0], m.port1FFD = saved[1], m.portDFFD = saved[2], m.portFDFD = saved[3];
    m.applyPaging();
    return false;
}

void Session::markAddress(uint16_t address)
{
    Breakpoints& b = computer_.breakpoints;
    if (!b.contains(address)) {
        b.toggle(address);
        marked_.push_back(address);
    }
}

void Session::unmarkAddress(uint16_t address)
{
    const auto at = std::find(marked_.begin(), marked_.end(), address);
    if (at == marked_.end())
        return;
    const bool used = target_ == address ||
                      std::find(temporary_.begin(), temporary_.end(), address) != temporary_.end() ||
                      std::any_of(breakpoints_.begin(), breakpoints_.end(),
                                  [&](const Breakpoint& b) { return b.address == address; });
    if (used)
        return;
    marked_.erase(at);
    computer_.breakpoints.toggle(address);
}

void Session::clearTemporary()
{
    std::vector<uint16_t> gone;
    gone.swap(temporary_);
    if (target_ != NoTarget)
        gone.push_back(uint16_t(target_));
    target_ = NoTarget;
    for (uint16_t address : gone)
        unmarkAddress(address);
}

void Session::stop(uint8_t reason, uint16_t address, const std::string& text)
{
    mode_ = Mode::Held;
    clearTemporary();
    notifyPause(reason, address, text);
}

bool Session::breakpointHolds(uint16_t pc, std::string* text)
{
    bool holds = false;
    for (const Breakpoint& b : breakpoints_) {
        if (b.address != pc || (b.bank >= 0 && bankAt(pc) != b.bank))
            continue;
        if (b.condition.empty())
            return true;
        std::string error;
        const int value = evaluateCondition(computer_, b.condition, &error);
        if (value < 0) {
            *text = "condition not understood (" + error + "): " + b.condition;
            return true;
        }
        if (value) {
            *text = b.condition;
            holds = true;
        }
    }
    return holds;
}

bool Session::stoppedAt(uint16_t pc)
{
    std::string text;
    if (breakpointHolds(pc, &text)) {
        stop(ReasonBreakpoint, pc, text);
        return true;
    }
    if (std::find(temporary_.begin(), temporary_.end(), pc) != temporary_.end()) {
        stop(ReasonNone, pc, "");
        return true;
    }
    // A breakpoint of the built-in debugger's, set before the client came.
    if (std::find(marked_.begin(), marked_.end(), pc) == marked_.end() && computer_.breakpoints.contains(pc)) {
        stop(ReasonBreakpoint, pc, "");
        return true;
    }
    return false;
}

void Session::singleInstruction()
{
    computer_.setDebuggerActive(1);
    computer_.runFrame(1, true);
    computer_.setDebuggerActive(0);
}

bool Session::stepOverOne()
{
    Z80Cpu& cpu = computer_.cpu;
    if (cpu.halted || runsThrough(computer_.memory, cpu.pc)) {
        // Halted, pc is already where the interrupt returns to.
        std::string text;
        target_ = cpu.halted ? cpu.pc : disasm::disassemble(computer_.memory, cpu.pc, text);
        markAddress(uint16_t(target_));
        return true;
    }
    singleInstruction();
    std::string text;
    if (breakpointHolds(cpu.pc, &text)) {
        stop(ReasonBreakpoint, cpu.pc, text);
        return false;
    }
    return true;
}

void Session::runStep(const HostInput* input)
{
    if (mode_ == Mode::Held)
        return;
    Z80Cpu& cpu = computer_.cpu;
    auto stepDone = [&] {
        return mode_ == Mode::StepOver ? cpu.pc < rangeStart_ || cpu.pc >= rangeEnd_ : cpu.sp > outSp_;
    };
    if (mode_ == Mode::Continue || target_ != NoTarget) {
        broke_ = false;
        computer_.runStepFrames(input);
        if (!broke_)
            return;
        const uint16_t pc = cpu.pc;
        if (mode_ == Mode::Continue) {
            stoppedAt(pc);
            return;
        }
        if (pc != target_) {
            std::string text;
            if (breakpointHolds(pc, &text))
                stop(ReasonBreakpoint, pc, text);
            return;
        }
        const uint16_t reached = uint16_t(target_);
        target_ = NoTarget;
        unmarkAddress(reached);
        if (stepDone()) {
            stop(ReasonNone, pc, "");
            return;
        }
    }
    // Stepping, at most a frame's time in one go so that the loop stays free
    // to hear a CMD_PAUSE.
    const uint64_t until = cpu.totalTicks + uint64_t(settings.ticksPerFrame);
    while (cpu.totalTicks < until) {
        if (!stepOverOne() || target_ != NoTarget)
            return;
        if (stepDone()) {
            stop(ReasonNone, cpu.pc, "");
            return;
        }
    }
}

}  // namespace dzrp
