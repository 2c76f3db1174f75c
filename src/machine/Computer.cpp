#include "machine/Computer.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

#include "config/Settings.h"
#include "formats/FileFormats.h"
#include "io/InputFile.h"
#include "video/FrameBuffer.h"

Computer::Computer(FrameBuffer& screen, std::unique_ptr<SoundOutput> sound)
    : gfx(screen),
      soundManager(std::move(sound)),
      ula(this, bus, screen),
      betaDisk(this, bus),
      memory(this, bus),
      cpu(memory, bus),  // its reset resets every device built so far
      debugger(*this),
      keyboard(this, bus),
      mouse(this, bus),
      dac(this, bus, soundManager),
      ay(this, bus, soundManager),
      dma(this, bus, soundManager, memory)
{
    ula.setScreenSource(memory.screenPagePointer());
    memory.setScreenWatcher(&ula);
    ula.setClock(&cpu.frameTicks);
    cpu.debugger = &debugger;
    const std::string* roms[4] = {&settings.romBasic128, &settings.romBasic48, &settings.romTrDos,
                                  &settings.romSystem};
    for (int slot = 0; slot < 4; ++slot)
        if (!roms[slot]->empty())
            loadRom(roms[slot]->c_str(), slot);
}

Computer::~Computer() = default;

void Computer::reset() { reset(ResetTarget(settings.resetTo)); }

void Computer::reset(ResetTarget target)
{
    // The CPU's reset already resets the bus, but before it clears its own
    // registers; a device reset again after it starts from the CPU's
    // power-on state. The bus resets the memory into the setting's target;
    // a memory reset sets every paging register, so one more into `target`
    // leaves what resetting into it alone would.
    cpu.reset();
    bus.reset();
    memory.resetTo(target);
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

void Computer::loadRom(const char* path, int slot)
{
    const RomPath rom = splitRomPath(path);
    printf("Loading ROM %s : ", path);
    constexpr uint64_t PageSize = Memory::PageSize;
    // The page wanted and those before it; a larger file is fine.
    const bool pageValid = rom.page >= 0 && uint64_t(rom.page) <= uint64_t(std::numeric_limits<off_t>::max()) / PageSize - 1;
    const uint64_t end = pageValid ? (uint64_t(rom.page) + 1) * PageSize : 0;
    const FileContents file = pageValid ? readFileUpTo(rom.file.c_str(), end) : FileContents{};
    uint8_t* dest = memory.romPage(slot);
    if (!pageValid || file.bytes.size() < end || !dest) {
        puts("Failed!");
        return;
    }
    std::copy(file.bytes.end() - PageSize, file.bytes.end(), dest);
    puts("Ok!");
}

int Computer::loadSnapshot(const char* path) { return loadSna(*this, path); }

int Computer::saveSnapshot(const char* path) { return saveSna(*this, path); }

template <bool Checking>
Computer::RunEnd Computer::runInstructions(uint32_t tpf, bool render, bool mixing)
{
    // The length is tested only after an instruction, so a frame entered at
    // or past it (the length was just shortened) still runs one.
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
        if (pagingFlags & ShadowRom)
            inShadowRom();
        if ((pagingFlags & TrDosArmed) && (cpu.pc >> 8) == 0x3D) {
            pagingFlags |= TrDos;
            memory.applyPaging();
        }
        cpu.step();
        if (render)
            ula.reach(int(cpu.frameTicks));
        if (mixing)
            soundManager.update(int(cpu.frameTicks));
        if constexpr (Checking) {
            if (debugger.check(cpu.pc))
                return RunEnd::Stop;
        }
        if (cpu.frameTicks >= tpf)
            return RunEnd::FrameEnd;
        // One test for both: a debugger arriving, or one armed by the
        // instruction, which the unchecked loop must hand on.
        if (loopBreak_)
            return loopBreak_ & DebuggerOn ? RunEnd::Yield : RunEnd::Armed;
    }
}

bool Computer::runFrame(int expectedDebuggerState, bool render)
{
    if (debuggerActive != expectedDebuggerState) {
        usleep(100);
        return false;
    }
    const uint32_t tpf = uint32_t(settings.ticksPerFrame);
    const bool mixing = fastSkip == 0 && soundManager.mixing();
    loopBreak_ &= ~ArmRequest;
    RunEnd end = debugger.armed() ? runInstructions<true>(tpf, render, mixing)
                                  : runInstructions<false>(tpf, render, mixing);
    while (loopBreak_ & ArmRequest) {
        // The instruction that armed the debugger is checked like every later
        // one, at the frame's end too.
        loopBreak_ &= ~ArmRequest;
        if (debugger.check(cpu.pc))
            end = RunEnd::Stop;
        else if (end == RunEnd::Armed)
            end = debuggerActive ? RunEnd::Yield : runInstructions<true>(tpf, render, mixing);
    }
    if (render)
        ula.catchUp();
    if (end != RunEnd::FrameEnd)
        return end == RunEnd::Stop;
    // An accepted interrupt enters its handler as an instruction would, so a
    // breakpoint on the handler's first instruction stops before it runs.
    return endOfFrame(tpf) && debugger.check(cpu.pc);
}

// Out of the frame loop, whose code is faster without the disk traps in it.
void Computer::inShadowRom()
{
    if (cpu.pc >= 0x4000) {
        pagingFlags &= ~(ForceSystem | TrDos | BetaPorts | ShadowRom);
        memory.applyPaging();
    }
    if (settings.traps && memory.currentRomSlot() == 2)
        betaDisk.trap(cpu);
}

bool Computer::endOfFrame(uint32_t tpf)
{
    frameTicksTotal += tpf;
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
        cpu.push(cpu.pc);
        cpu.frameTicks += ticks;
        cpu.totalTicks += ticks;
        cpu.iff1 = cpu.iff2 = 0;
        cpu.halted = 0;
        cpu.pc = vector;
    }
    // An interrupt that finds iff1 clear is lost, not held over.
    if (fastSkip == 0)
        soundManager.update(int(cpu.frameTicks));
    cpu.frameTicks -= tpf;
    return accepted;
}

void Computer::drawStatus(uint32_t fpsTenths)
{
    bus.showState(gfx, debuggerActive == 0);
    if (debuggerActive)
        return;
    if (cpu.haltTicks != 0) {
        const uint32_t tpf = uint32_t(settings.ticksPerFrame);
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
                    for (const int* k = input->extraKeys; k && *k; ++k)
                        keyboard.press(*k);
                }
            }
            if (--flashCounter == 0) {
                ula.toggleFlash();
                flashCounter = 10;
            }
            ula.startFrame();
        }
        const bool stopped = runFrame(0, frame == fastSkip);
        ++frame;
        if (stopped) {
            debugger.enter();
            break;
        }
    }
    return frame;
}
