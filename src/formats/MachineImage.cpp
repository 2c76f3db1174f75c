#include "formats/MachineImage.h"

#include <algorithm>
#include <cstring>

#include "bus/DeviceState.h"
#include "config/Settings.h"
#include "formats/TapeFiles.h"
#include "machine/Computer.h"

namespace {

// What of the machine the standard chunks of a .szx cannot hold. The
// sound's phase, the flash's and the keys held are let go: a program
// runs on the same without them.
std::vector<std::string> ownStateOf(Computer& c, const MachineImage& m)
{
    std::vector<std::string> own;
    if (!pagingModel(m.model).szxIdIsOurs)
        own.push_back(std::string("the ") + machineModelWord(m.model) + " model");
    if (m.portDFFD || m.portFDFD)
        own.push_back("port #DFFD or #FDFD");
    if (m.port1FFD && m.model != Scorp256)
        own.push_back("port #1FFD");
    if (m.memoryHead.size() == MemoryHeadSize && m.memoryHead[4])
        own.push_back("RAM at #0000");
    if ((c.memory.pagingFlags & CacheOn) || std::any_of(m.cache.begin(), m.cache.end(), [](uint8_t v) { return v != 0; }))
        own.push_back("the cache");
    if (c.config.sound.turboSound && (c.ay.current || c.ay.second.regs != AyChip().regs))
        own.push_back("the second AY");
    if (c.betaDisk.controller.state != WD1793::Idle || (c.betaDisk.controller.status & 1))
        own.push_back("a disk command under way");
    if (!c.dma.isReset())
        own.push_back("the DMA sound card");
    if (c.tape.loaded() && (c.tape.busy() || c.tape.player().boundary() == TapePlayer::NoBoundary))
        own.push_back("the tape's place within a block");
    return own;
}

}  // namespace

MachineImage captureMachine(Computer& c)
{
    MachineImage m;
    m.model = c.memory.model();
    const Z80Cpu& cpu = c.cpu;
    m.af = cpu.af, m.bc = cpu.bc, m.de = cpu.de, m.hl = cpu.hl;
    m.afAlt = cpu.afAlt, m.bcAlt = cpu.bcAlt, m.deAlt = cpu.deAlt, m.hlAlt = cpu.hlAlt;
    m.ix = cpu.ix, m.iy = cpu.iy, m.sp = cpu.sp, m.pc = cpu.pc;
    m.i = cpu.i;
    m.r = uint8_t((cpu.r & 0x7F) | cpu.r7);
    m.im = cpu.im, m.iff1 = cpu.iff1 ? 1 : 0, m.iff2 = cpu.iff2 ? 1 : 0, m.halted = cpu.halted ? 1 : 0;
    m.frameTicks = cpu.frameTicks;
    m.border = c.ula.border() & 7;
    m.port7FFD = uint8_t(c.memory.port7FFD);
    m.port1FFD = uint8_t(c.memory.port1FFD);
    m.portDFFD = uint8_t(c.memory.portDFFD);
    m.portFDFD = uint8_t(c.memory.portFDFD);
    m.trDos = (c.memory.pagingFlags & TrDos) != 0;
    m.ayIndex = uint8_t(c.ay.index);
    m.ay = c.ay.regs;
    const int pages = Memory::pagesOf(m.model);
    for (int n = 0; n < pages; ++n)
        m.pages.emplace_back(c.memory.ramPage(n), c.memory.ramPage(n) + Memory::PageSize);
    // The memory's own record: its head, its RAM, then its cache.
    StateWriter state;
    c.memory.saveState(state);
    m.memoryHead.assign(state.bytes.begin(), state.bytes.begin() + MemoryHeadSize);
    m.cache.assign(state.bytes.end() - long(Memory::CacheSize), state.bytes.end());
    for (int d = 0; d < 4; ++d)
        m.diskPaths[size_t(d)] = c.betaDisk.disks.imageName[size_t(d)];
    const WD1793& fdc = c.betaDisk.controller;
    m.beta = std::array<uint8_t, 5>{c.betaDisk.systemReg, fdc.trackReg, fdc.sectorReg, fdc.dataReg, fdc.status};
    const TapeImage& tape = c.tape.player().image();
    if (c.tape.loaded() && !tape.file.empty()) {
        const uint32_t boundary = c.tape.player().boundary();
        m.tape = MachineImage::Tape{c.tape.name(), tape.extension, tape.file, {},
                                    boundary == TapePlayer::NoBoundary ? c.tape.player().position() : boundary};
    }
    m.devices = c.saveState(MemoryRecord);
    m.ownState = ownStateOf(c, m);
    return m;
}

bool applyImage(Computer& c, const MachineImage& m, std::string* why)
{
    // The tape is read before anything changes.
    std::optional<TapeImage> tape;
    if (m.tape && !m.tape->file.empty()) {
        std::string reason;
        tape = readTapeFile(m.tape->extension, m.tape->file, reason);
        if (!tape || m.tape->block > tape->order.size()) {
            if (why)
                *why = "its tape does not read: " +
                       (tape ? "block " + std::to_string(m.tape->block) + " is past its end" : reason);
            return false;
        }
    }
    const int oldModel = c.memory.model();
    const std::vector<uint8_t> before = c.saveState();
    // The deck's tape, kept only when the image brings another.
    std::optional<TapeImage> oldTape;
    const std::string oldTapeName = c.tape.name();
    if (tape)
        oldTape = c.tape.player().image();
    auto refuse = [&](const std::string& reason = "a machine state this program does not take") {
        c.setModel(oldModel);
        if (oldTape && oldTape->order.empty())
            c.tape.eject();
        else if (oldTape)
            c.tape.insert(*oldTape, oldTapeName);
        c.loadState(before);
        if (why)
            *why = reason;
        return false;
    };
    c.setModel(m.model);
    c.cpu.reset();
    c.bus.reset();

    StateWriter memory;
    memory.bytes.reserve(MemoryHeadSize + Memory::RamPages * Memory::PageSize + Memory::CacheSize);
    if (m.memoryHead.size() == MemoryHeadSize) {
        memory.putBytes(m.memoryHead.data(), m.memoryHead.size());
    } else {
        for (uint8_t port : {m.port7FFD, m.port1FFD, m.portDFFD, m.portFDFD})
            memory.put8(port);
        memory.put8(0);
        memory.put32(m.trDos ? uint32_t(TrDos) : 0);
    }
    static const std::vector<uint8_t> zeros(Memory::PageSize, 0);
    for (int n = 0; n < Memory::RamPages; ++n) {
        const uint8_t* page = imagePage(m, n);
        memory.putBytes(page ? page : zeros.data(), Memory::PageSize);
    }
    memory.putBytes(m.cache.size() == Memory::CacheSize ? m.cache.data() : zeros.data(), Memory::CacheSize);
    StateReader in(memory.bytes.data(), memory.bytes.size());
    if (!c.memory.loadState(in) || !in.finished())
        return refuse();

    Z80Cpu& cpu = c.cpu;
    cpu.af = m.af, cpu.bc = m.bc, cpu.de = m.de, cpu.hl = m.hl;
    cpu.afAlt = m.afAlt, cpu.bcAlt = m.bcAlt, cpu.deAlt = m.deAlt, cpu.hlAlt = m.hlAlt;
    cpu.ix = m.ix, cpu.iy = m.iy, cpu.sp = m.sp, cpu.pc = m.pc;
    cpu.i = m.i;
    cpu.r = m.r;
    cpu.r7 = m.r & 0x80;
    cpu.im = m.im, cpu.iff1 = m.iff1, cpu.iff2 = m.iff2, cpu.halted = m.halted;
    if (m.haltedSomewhere) {
        constexpr uint8_t Halt = 0x76;
        const bool onHalt = c.memory.readByte(m.pc) == Halt;
        cpu.pc = uint16_t(m.pc + onHalt);
        cpu.halted = onHalt || c.memory.readByte(uint16_t(m.pc - 1)) == Halt;
    }
    c.ula.writePort(0xFE, m.border & 7);  // the ULA alone: no other device may hear it
    for (int r = 0; r < 16; ++r)
        c.ay.writeRegister(r, m.ay[size_t(r)]);
    c.ay.index = m.ayIndex;
    if (m.beta) {
        c.betaDisk.systemReg = (*m.beta)[0];
        c.betaDisk.controller.trackReg = (*m.beta)[1];
        // The file holds no head positions; the selected drive's is where
        // the track register says, as after the seeks that set it.
        c.betaDisk.controller.headCylinder[(*m.beta)[0] & 3] = std::min<uint8_t>((*m.beta)[1], MaxCylinders);
        c.betaDisk.controller.sectorReg = (*m.beta)[2];
        c.betaDisk.controller.dataReg = (*m.beta)[3];
    }

    // At the frame's end the interrupt is due: it comes first.
    c.cpu.frameTicks = std::min(m.frameTicks, c.config.ticksPerFrame);
    c.interruptDue = m.frameTicks >= c.config.ticksPerFrame;
    c.ula.startFrame();
    c.soundManager.startFrame();
    if (tape) {
        c.tape.insert(std::move(*tape), m.tape->name);
        if (!c.tape.moveTo(m.tape->block))
            return refuse();
    }
    // Without a tape of its own the deck's place would be of some other
    // tape: the deck is left as it was.
    std::string reason;
    if (!m.devices.empty() && !c.loadStateByName(m.devices, tape ? nullptr : "Tape", &reason))
        return reason.empty() ? refuse() : refuse(reason);
    return true;
}

std::string imageLosses(const MachineImage& m, const FormatReach& reach)
{
    std::vector<std::string> lost;
    const int pages = Memory::pagesOf(m.model);
    if (pages > reach.maxPages)
        lost.push_back("pages " + std::to_string(reach.maxPages) + "-" + std::to_string(pages - 1));
    if (!reach.ay && m.ay != AyChip().regs)
        lost.push_back("the AY's registers");
    if (!reach.port1FFD && m.port1FFD)
        lost.push_back("port #1FFD");
    if (!reach.trDos && m.trDos)
        lost.push_back("the TR-DOS ROM paged in");
    if (!reach.ownState) {
        if (m.portDFFD)
            lost.push_back("port #DFFD");
        if (m.portFDFD)
            lost.push_back("port #FDFD");
        const bool ramAtZero = m.memoryHead.size() == MemoryHeadSize && m.memoryHead[4];
        if (ramAtZero)
            lost.push_back("RAM at #0000");
        const bool cacheOn = m.memoryHead.size() == MemoryHeadSize && (m.memoryHead[5] & CacheOn);
        if (cacheOn || std::any_of(m.cache.begin(), m.cache.end(), [](uint8_t v) { return v != 0; }))
            lost.push_back("the cache");
    }
    if (lost.empty())
        return {};
    std::string text;
    for (size_t k = 0; k < lost.size(); ++k)
        text += (k == 0 ? "" : k + 1 == lost.size() ? " and " : ", ") + lost[k];
    const bool one = lost.size() == 1 && !lost[0].starts_with("pages") && !lost[0].ends_with("registers");
    return text + (one ? " is not saved (.szx keeps it)" : " are not saved (.szx keeps them)");
}
