#include "machine/Computer.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <string_view>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/types.h>

#include "bus/DeviceState.h"
#include "io/InputFile.h"
#include "video/FrameBuffer.h"

Computer::Computer(FrameBuffer& screen, const MachineConfig& made, std::unique_ptr<SoundOutput> sound)
    : gfx(screen),
      config(made),
      soundManager(made.sound, int(made.ticksPerFrame), std::move(sound)),
      ula(screen),
      cpu(memory, bus),
      dma(memory),
      devices_(deviceTable())
{
    memory.configure(config.model, config.cacheSize);
    memory.resetTo(config.resetTo);  // powered on into its target
    for (const DeviceRow& row : devices_) {
        bus.addDevice(row.device, row.late, row.reads, row.writes);
        if (row.sound)
            soundManager.addDevice(row.sound);
    }
    ula.setScreenSource(memory.screenPagePointer());
    memory.setScreenWatcher(&ula);
    ula.setClock(&cpu.frameTicks);
    dac.setClock(&cpu.frameTicks);
    betaDisk.setClock({&frameTicksTotal, &cpu.frameTicks});
    dma.setClock({&frameTicksTotal, &cpu.frameTicks}, &soundManager);
    betaDisk.setPaging(&memory.pagingFlags);
    tape.connect({&frameTicksTotal, &cpu.frameTicks}, &keyboard, &dac.beeper(),
                 [](void* c) { return (static_cast<Computer*>(c)->memory.port7FFD & 0x20) != 0; }, this);
    cpu.stopHook = Breakpoints::stopAt;
    cpu.stopTarget = &breakpoints;
    breakpoints.attach(&cpu);
    breakpoints.onArmed = [](void* computer) { static_cast<Computer*>(computer)->checkFromNow(); };
    breakpoints.armedTarget = this;
    watchpoints.onArmed = breakpoints.onArmed;
    watchpoints.armedTarget = this;
    history.onArmed = breakpoints.onArmed;
    history.armedTarget = this;
    fromSettings_ = config;
    applyConfig();
    loadRoms();
}

void Computer::configure(const MachineConfig& next)
{
    const MachineConfig before = fromSettings_;
    auto take = [](auto& mine, const auto& was, const auto& now) {
        if (!(was == now))
            mine = now;
    };
    take(config.model, before.model, next.model);
    take(config.cacheSize, before.cacheSize, next.cacheSize);
    take(config.resetTo, before.resetTo, next.resetTo);
    take(config.ticksPerFrame, before.ticksPerFrame, next.ticksPerFrame);
    take(config.roms, before.roms, next.roms);
    take(config.cpu, before.cpu, next.cpu);
    take(config.video, before.video, next.video);
    take(config.sound, before.sound, next.sound);
    take(config.disk, before.disk, next.disk);
    take(config.tape, before.tape, next.tape);
    take(config.keyboard, before.keyboard, next.keyboard);
    take(config.ledMouse, before.ledMouse, next.ledMouse);
    take(config.symbolsFile, before.symbolsFile, next.symbolsFile);
    fromSettings_ = next;
    applyConfig();
}

void Computer::applyConfig()
{
    memory.configure(config.model, config.cacheSize);
    cpu.options = config.cpu;
    cpu.ticksPerFrame = config.ticksPerFrame;
    if (!(ula.options() == config.video))
        ula.configure(config.video);
    soundManager.configure(config.sound, int(config.ticksPerFrame));
    ay.configure(config.sound);
    dac.configure(config.sound.dac);
    betaDisk.configure(config.disk, config.ticksPerFrame);
    tape.options = config.tape;
    keyboard.options = config.keyboard;
    mouse.led = config.ledMouse;
}

void Computer::loadRoms()
{
    for (int slot = 0; slot < 4; ++slot) {
        const std::string& rom = config.roms[size_t(slot)];
        romFailures[size_t(slot)].clear();
        if (!rom.empty())
            loadRom(rom.c_str(), slot);
    }
}

Computer::~Computer() = default;

std::vector<DeviceRow> Computer::deviceTable()
{
    // The decode is each device's own, loosened where the model or the
    // device's state decides: the device still checks every port it gets.
    const PortDecode none = PortDecode::none();
    const PortDecode even{{0x0001, 0x0000}};
    return {
        // name       device           late   reads                   writes
        {"ULA",       &ula,            false, none,                   even,
         nullptr, &ula},
        // #1F, #3F, #5F, #7F, #FF, high byte not decoded.
        {"BetaDisk",  &betaDisk,       false, {{0x001F, 0x001F}},     {{0x001F, 0x001F}},
         nullptr, nullptr},
        // Reads: the cache's #FB and #7B. Writes: #7FFD and #1FFD (A15 and
        // A1 low), the Profi's #DFFD, the ATM's #FDFD.
        {"Memory",    &memory,         false, {{0x007F, 0x007B}},     {{0x8002, 0x0000}, {0xFFFF, 0xDFFD}, {0xFFFF, 0xFDFD}},
         nullptr, nullptr},
        // Reads the matrix; hears #FE for the EAR bit.
        {"Keyboard",  &keyboard,       false, even,                   even,
         nullptr, nullptr},
        // Kempston mouse and joystick: A5 low.
        {"Mouse",     &mouse,          true,  {{0x0020, 0x0000}},     none,
         nullptr, nullptr},
        {"Beeper",    &dac.beeper(),   false, none,                   even,
         &dac.beeper(), nullptr},
        // Soundrive #0F/#1F/#4F/#5F, Covox #DD, and Covox #FB as every
        // port with A2 low.
        {"DAC",       &dac,            true,  none,                   {{0x00AF, 0x000F}, {0x00FF, 0x00DD}, {0x0004, 0x0000}},
         &dac, nullptr},
        // #FFFD reads; every port with A1 low is its write.
        {"AY",        &ay,             true,  {{0xC0FF, 0xC0FD}},     {{0x0002, 0x0000}},
         &ay, nullptr},
        {"DMA",       &dma,            false, {{0x00FF, 0x0077}},     {{0x00FF, 0x0077}},
         &dma, &dma},
        // Heard through the speaker and read through the keyboard's port.
        {"Tape",      &tape,           false, none,                   none,
         nullptr, &tape},
    };
}

void Computer::reset() { reset(ResetTarget(config.resetTo)); }

void Computer::reset(ResetTarget target)
{
    // The CPU's reset already resets the bus, but before it clears its own
    // registers; a device reset again after it starts from the CPU's
    // power-on state. The bus resets the memory into its last target; a
    // memory reset sets every paging register, so one more into `target`
    // leaves what resetting into it alone would.
    cpu.reset();
    bus.reset();
    memory.resetTo(target);
}

void Computer::setModel(int model)
{
    config.model = model;
    memory.configure(model, config.cacheSize);
}

RomPath splitRomPath(const std::string& path)
{
    const size_t colon = path.rfind(':');
    if (colon == std::string::npos)
        return {path, 0};
    const char* suffix = path.c_str() + colon + 1;
    const char* digits = suffix + (*suffix == '-' || *suffix == '+');
    if (!isdigit(static_cast<unsigned char>(*digits)))
        return {path, 0};
    char* end = nullptr;
    const long page = strtol(suffix, &end, 10);
    if (*end)
        return {path, 0};
    return {path.substr(0, colon), page};
}

bool Computer::loadRom(const char* path, int slot)
{
    const RomPath rom = splitRomPath(path);
    printf("Loading ROM %s: ", path);
    constexpr uint64_t PageSize = Memory::PageSize;
    // The page wanted and those before it; a larger file is fine.
    const bool pageValid = rom.page >= 0 && uint64_t(rom.page) <= uint64_t(std::numeric_limits<off_t>::max()) / PageSize - 1;
    const uint64_t end = pageValid ? (uint64_t(rom.page) + 1) * PageSize : 0;
    const FileContents file = pageValid ? readFileUpTo(rom.file.c_str(), end) : FileContents{};
    uint8_t* dest = memory.romPage(slot);
    if (!pageValid || file.bytes.size() < end || !dest) {
        puts("Failed!");
        if (slot >= 0 && slot < 4) {
            const bool unread = pageValid && !file && file.fault != FileContents::Fault::TooLarge;
            romFailures[size_t(slot)] =
                unread ? file.reason()
                       : "it has no 16 KB page " + std::to_string(rom.page) + " (" + std::to_string(file.size) + " bytes)";
        }
        return false;
    }
    std::copy(file.bytes.end() - PageSize, file.bytes.end(), dest);
    puts("Ok!");
    if (slot >= 0 && slot < 4)
        romFailures[size_t(slot)].clear();
    return true;
}

namespace {

constexpr const char* CpuRecord = "Z80";
constexpr const char* FrameRecord = "Frame";

template <class Self, class IO>
void describeCpu(Self& cpu, IO& io)
{
    for (auto* reg : {&cpu.af, &cpu.bc, &cpu.de, &cpu.hl, &cpu.afAlt, &cpu.bcAlt, &cpu.deAlt, &cpu.hlAlt, &cpu.ix,
                      &cpu.iy, &cpu.sp, &cpu.pc})
        io.u16(*reg);
    for (auto* reg : {&cpu.i, &cpu.r, &cpu.r7, &cpu.im, &cpu.iff1, &cpu.iff2, &cpu.halted})
        io.u8(*reg);
    io.u64(cpu.totalTicks);
    io.u32(cpu.frameTicks);
    io.u32(cpu.haltTicks);
    io.u32(cpu.eiTicks);
    // A frame position past any frame would leave the machine running one
    // instruction a frame for minutes.
    io.check((cpu.r7 & 0x7F) == 0 && cpu.im <= 2 && cpu.iff1 <= 1 && cpu.iff2 <= 1 && cpu.halted <= 1 &&
             cpu.frameTicks < uint32_t(MaxTicksPerFrame) + 64);
}

// The versions of the records the machine keeps itself.
constexpr int CpuVersion = 1, FrameVersion = 1;

// A state begins with this mark, then its records, each with the version of
// its writer: its name's length and bytes, the version (16 bits), the data's
// length and bytes. States of the builds before versions have no mark and
// no versions; their records read as version 1. They began with the length
// of a record's name, never 0, so the two cannot be taken for each other.
constexpr uint8_t VersionedMark[] = {0x00, 'V'};

void putRecord(StateWriter& out, const std::string& name, int version, const std::vector<uint8_t>& data)
{
    out.put8(uint8_t(name.size()));
    out.putBytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    out.put16(uint16_t(version));
    out.put32(uint32_t(data.size()));
    out.putBytes(data.data(), data.size());
}

struct Record {
    std::string name;
    int version = 1;
    std::vector<uint8_t> bytes;
};

// The records of a saved state; nullopt unless data is whole records.
std::optional<std::vector<Record>> splitRecords(const std::vector<uint8_t>& data)
{
    const bool versioned = data.size() >= sizeof VersionedMark &&
                           std::equal(std::begin(VersionedMark), std::end(VersionedMark), data.begin());
    const size_t start = versioned ? sizeof VersionedMark : 0;
    StateReader in(data.data() + start, data.size() - start);
    std::vector<Record> records;
    while (!in.finished()) {
        Record& r = records.emplace_back();
        r.name.resize(in.get8());
        in.getBytes(reinterpret_cast<uint8_t*>(r.name.data()), r.name.size());
        if (versioned)
            r.version = in.get16();
        const uint32_t length = in.get32Below(uint32_t(data.size()) + 1);
        if (in.failed() || r.version < 1)
            return std::nullopt;
        r.bytes.resize(length);
        in.getBytes(r.bytes.data(), r.bytes.size());
        if (in.failed())
            return std::nullopt;
    }
    return records;
}

} // namespace

std::vector<uint8_t> Computer::saveState(const char* without) const
{
    return saveRecords([without](std::string_view name) { return !without || name != without; });
}

std::vector<uint8_t> Computer::saveRecords(const std::function<bool(std::string_view)>& keep) const
{
    StateWriter out, part;
    out.putBytes(VersionedMark, sizeof VersionedMark);
    if (keep(CpuRecord)) {
        describeCpu(cpu, part);
        putRecord(out, CpuRecord, CpuVersion, part.bytes);
    }
    if (keep(FrameRecord)) {
        part.bytes.clear();
        part.put64(frameTicksTotal);
        part.put32(uint32_t(flashCounter));
        part.put32(uint32_t(soundManager.renderedTicks()));
        putRecord(out, FrameRecord, FrameVersion, part.bytes);
    }
    for (const DeviceRow& row : devices_) {
        if (!keep(row.name))
            continue;
        part.bytes.clear();
        row.device->saveState(part);
        putRecord(out, row.name, row.device->stateVersion(), part.bytes);
    }
    return std::move(out.bytes);
}

bool Computer::loadState(const std::vector<uint8_t>& data, std::string* why)
{
    const std::vector<uint8_t> before = saveState();
    if (loadStateRecords(data, false, nullptr, why))
        return true;
    loadStateRecords(before, false);
    return false;
}

bool Computer::loadStateByName(const std::vector<uint8_t>& data, const char* without, std::string* why)
{
    const auto records = splitRecords(data);
    if (!records)
        return false;
    // Only what the data touches needs keeping: a state without the
    // memory's record costs no copy of the RAM.
    const std::vector<uint8_t> before = saveRecords([&](std::string_view name) {
        return std::any_of(records->begin(), records->end(), [&](const Record& r) { return r.name == name; });
    });
    if (loadStateRecords(data, true, without, why))
        return true;
    loadStateRecords(before, true);
    return false;
}

// Strictly, the records in the order saveState writes them; by name, those
// the machine knows, in any order.
bool Computer::loadStateRecords(const std::vector<uint8_t>& data, bool byName, const char* without,
                                std::string* why)
{
    const auto records = splitRecords(data);
    if (!records)
        return false;
    std::vector<std::string> names = {CpuRecord, FrameRecord};
    for (const DeviceRow& row : devices_)
        if (!without || row.name != std::string_view(without))
            names.push_back(row.name);
    if (!byName) {
        if (records->size() != names.size())
            return false;
        for (size_t k = 0; k < names.size(); ++k)
            if ((*records)[k].name != names[k])
                return false;
    }
    // A record newer than this build is refused before any is read.
    for (const Record& r : *records) {
        if (std::find(names.begin(), names.end(), r.name) == names.end())
            continue;
        const int known = recordVersion(r.name);
        if (r.version > known) {
            if (why)
                *why = "the " + r.name + "'s state is version " + std::to_string(r.version) +
                       ", this build reads up to " + std::to_string(known);
            return false;
        }
    }
    for (const Record& r : *records) {
        if (std::find(names.begin(), names.end(), r.name) == names.end())
            continue;
        StateReader part(r.bytes.data(), r.bytes.size(), r.version);
        if (!loadRecord(r.name, part) || !part.finished())
            return false;
    }
    return true;
}

int Computer::recordVersion(std::string_view name) const
{
    if (name == CpuRecord)
        return CpuVersion;
    if (name == FrameRecord)
        return FrameVersion;
    for (const DeviceRow& row : devices_)
        if (name == row.name)
            return row.device->stateVersion();
    return 0;
}

bool Computer::loadRecord(const std::string& name, StateReader& part)
{
    if (name == CpuRecord) {
        describeCpu(cpu, part);
        return !part.failed();
    }
    if (name == FrameRecord) {
        frameTicksTotal = part.get64();
        flashCounter = int(part.get32());
        const int rendered = int(part.get32());
        soundManager.setRenderedTicks(rendered);
        return flashCounter >= 1 && flashCounter <= 10 && rendered > -(1 << 24) && rendered < 1 << 24;
    }
    for (const DeviceRow& row : devices_)
        if (name == row.name)
            return row.device->loadState(part);
    return false;
}

template <Computer::Level L>
Computer::RunEnd Computer::runInstructions(uint32_t tpf, bool render, bool mixing)
{
    // The length is tested only after an instruction, so a frame entered at
    // or past it (the length was just shortened) still runs one.
    const HandlerTable& decoder = cpu.decoder();
    for (;;) {
        if (cpu.halted) {
            // Nothing happens until the interrupt: run the remaining fetches
            // at once, at least the one that a halted Z80 always makes.
            const uint32_t n = cpu.frameTicks < tpf ? (tpf - cpu.frameTicks - 1) / 4 + 1 : 1;
            cpu.r = uint8_t(cpu.r + n);
            cpu.frameTicks += 4 * n;
            cpu.totalTicks += 4 * n;
            if (render)
                ula.endFrame();
            if (fastSkip == 0)
                soundManager.endFrame();
            return RunEnd::FrameEnd;
        }
        if (memory.pagingFlags & ShadowRom)
            inShadowRom();
        if ((memory.pagingFlags & TrDosArmed) && (cpu.pc >> 8) == 0x3D) {
            memory.pagingFlags |= TrDos;
            memory.applyPaging();
        }
        if (cpu.pc == TapeTrapLoad || cpu.pc == TapeTrapSave) [[unlikely]]
            tapeTrap();
        if constexpr (L == Monitored)
            beforeMonitored();
        cpu.step(decoder);
        if (render)
            ula.reach(int(cpu.frameTicks));
        if (mixing)
            soundManager.update(int(cpu.frameTicks));
        if constexpr (L == Monitored) {
            if (afterMonitored())
                return RunEnd::Stop;
        }
        if constexpr (L != Unchecked) {
            if (breakpoints.check(cpu.pc))
                return RunEnd::Stop;
        }
        if (cpu.frameTicks >= tpf)
            return RunEnd::FrameEnd;
        // One test for both: a debugger arriving, or one armed by the
        // instruction, which a less checked loop must hand on.
        if (loopBreak_)
            return loopBreak_ & DebuggerOn ? RunEnd::Yield : RunEnd::Armed;
    }
}

Computer::RunEnd Computer::runInstructions(Level l, uint32_t tpf, bool render, bool mixing)
{
    switch (l) {
    case Monitored: return runInstructions<Monitored>(tpf, render, mixing);
    case Checked: return runInstructions<Checked>(tpf, render, mixing);
    default: return runInstructions<Unchecked>(tpf, render, mixing);
    }
}

void Computer::beforeMonitored()
{
    if (history.recording())
        history.record(memory, cpu.pc);
    if (watchpoints.armed())
        watchpoints.before(cpu);
    if (breakpoints.goalActive())
        breakpoints.beforeStep(cpu);
}

bool Computer::afterMonitored()
{
    WatchHit hit;
    if (watchpoints.armed() && watchpoints.after(cpu, hit)) {
        stopped({StopReason::Watch, hit.id, cpu.pc, hit});
        return true;
    }
    return breakpoints.goalActive() && breakpoints.afterStep(cpu);
}

bool Computer::interruptMonitored(uint16_t spBefore, bool vectorRead)
{
    breakpoints.interruptTaken(spBefore);
    WatchHit hit;
    if (watchpoints.armed() && watchpoints.interrupt(cpu, spBefore, vectorRead, hit)) {
        stopped({StopReason::Watch, hit.id, cpu.pc, hit});
        return true;
    }
    return false;
}

void Computer::stopped(const StopReason& reason)
{
    breakpoints.noteStop(reason);
    breakpoints.clearGoal();
}

bool Computer::runFrame(int expectedDebuggerState, bool render)
{
    if (debuggerActive != expectedDebuggerState) {
        usleep(100);
        return false;
    }
    const uint32_t tpf = config.ticksPerFrame;
    const bool mixing = fastSkip == 0 && soundManager.mixing();
    loopBreak_ &= ~ArmRequest;
    RunEnd end = interruptDue && cpu.frameTicks >= tpf ? RunEnd::FrameEnd : runInstructions(level(), tpf, render, mixing);
    interruptDue = false;
    while (loopBreak_ & ArmRequest) {
        // The instruction that armed the debugger is checked like every later
        // one, at the frame's end too.
        loopBreak_ &= ~ArmRequest;
        if (breakpoints.check(cpu.pc))
            end = RunEnd::Stop;
        else if (end == RunEnd::Armed)
            end = debuggerActive ? RunEnd::Yield : runInstructions(level(), tpf, render, mixing);
    }
    if (render)
        ula.catchUp();
    if (end == RunEnd::Stop && breakpoints.lastStop().kind != StopReason::Step)
        breakpoints.clearGoal();
    if (end != RunEnd::FrameEnd)
        return end == RunEnd::Stop;
    // An accepted interrupt enters its handler as an instruction would, so a
    // breakpoint on the handler's first instruction stops before it runs.
    const uint16_t sp = cpu.sp;
    if (!endOfFrame(tpf))
        return false;
    if (monitored() && interruptMonitored(sp, cpu.im == 2))
        return true;
    if (breakpoints.check(cpu.pc)) {
        breakpoints.clearGoal();
        return true;
    }
    return false;
}

// Out of the frame loop, whose code is faster without the disk traps in it.
void Computer::inShadowRom()
{
    if (cpu.pc >= 0x4000) {
        memory.pagingFlags &= ~(ForceSystem | TrDos | BetaPorts | ShadowRom);
        memory.applyPaging();
    }
    if (config.disk.traps && memory.currentRomSlot() == 2)
        betaDisk.trap(cpu);
}

bool Computer::endOfFrame(uint32_t tpf)
{
    const bool accepted = cpu.iff1;
    if (accepted) {
        uint16_t vector = 0x0038;
        uint32_t ticks = 13;
        if (cpu.im == 2) {
            // The data bus floats at 0xFF.
            const uint16_t at = uint16_t(cpu.i << 8 | 0xFF);
            vector = uint16_t(memory.readByte(at) | memory.readByte(uint16_t(at + 1)) << 8);
            ticks = 19;
        }
        // The acknowledge is an opcode fetch cycle, with its refresh.
        ++cpu.r;
        cpu.push(cpu.pc);
        cpu.frameTicks += ticks;
        cpu.totalTicks += ticks;
        cpu.iff1 = cpu.iff2 = 0;
        cpu.halted = 0;
        cpu.pc = cpu.wz = vector;
        cpu.q = 0;
    }
    // An interrupt that finds iff1 clear is lost, not held over.
    if (fastSkip == 0)
        soundManager.update(int(cpu.frameTicks));
    // Together, so that the machine's clock never jumps: the sound's
    // render above may read it.
    frameTicksTotal += tpf;
    cpu.frameTicks -= tpf;
    return accepted;
}

void Computer::drawStatus(uint32_t fpsTenths)
{
    bus.showState(gfx, debuggerActive == 0);
    if (debuggerActive)
        return;
    if (cpu.haltTicks != 0) {
        const uint32_t tpf = config.ticksPerFrame;
        const uint32_t p = uint32_t(uint64_t(cpu.haltTicks) * 100 / tpf);
        gfx.fillBox(16, 450, int(p), 2, 0xFF0000);
        if (p != 100)
            gfx.fillBox(16 + int(p), 450, 100 - int(p), 2, 0x0000FF);
        cpu.haltTicks = 0;
    }
    char text[32];
    snprintf(text, sizeof text, "%u.%ufps", fpsTenths / 10, fpsTenths % 10);
    gfx.printOutlined(16, 456, text, 0xFFFFFF, 0);
}

int Computer::runStepFrames(const HostInput* input)
{
    if (fastSkip < 0)
        return 0;
    int frame = 0;
    while (frame <= fastSkip) {
        if (!debuggerActive) {
            if (fastSkip == 0) {
                soundManager.startFrame();
                if (input) {
                    mouse.update(input->mouseX, input->mouseY, input->mouseButtons, input->keys);
                    keyboard.update(input->mouseX, input->mouseY, input->mouseButtons, input->keys);
                    mouse.joystick |= input->joystick & 0x1F;
                    for (const int* k = input->extraKeys; k && *k; ++k)
                        keyboard.press(*k);
                }
            }
            if (--flashCounter == 0) {
                ula.toggleFlash();
                flashCounter = 10;
            }
            for (const DeviceRow& row : devices_)
                if (row.timed)
                    row.timed->startFrame();
        }
        const bool stopped = runFrame(0, frame == fastSkip);
        ++frame;
        if (stopped) {
            if (onBreak)
                onBreak(breakTarget);
            break;
        }
    }
    return frame;
}
