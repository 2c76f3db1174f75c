#include "machine/Computer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "config/Settings.h"
#include "video/FrameBuffer.h"

Computer::Computer(FrameBuffer& screen) : gfx(screen), memory(this, bus)
{
    const std::string* roms[4] = {&settings.romBasic128, &settings.romBasic48, &settings.romTrDos,
                                  &settings.romSystem};
    for (int slot = 0; slot < 4; ++slot)
        if (!roms[slot]->empty())
            loadRom(roms[slot]->c_str(), slot);
}

Computer::~Computer() = default;

void Computer::reset()
{
    frameTicks = 0;
    haltTicks = 0;
    bus.reset();
}

RomPath splitRomPath(const std::string& path)
{
    const size_t colon = path.rfind(':');
    if (colon == std::string::npos)
        return {path, 0};
    return {path.substr(0, colon), strtol(path.c_str() + colon + 1, nullptr, 10)};
}

void Computer::loadRom(const char* path, int slot)
{
    const RomPath rom = splitRomPath(path);
    const int fd = ::open(rom.file.c_str(), O_RDONLY);
    printf("Loading ROM %s : ", path);
    if (fd < 0) {
        puts("Failed!");
        return;
    }
    uint8_t buffer[16384];
    ssize_t got = 0;
    // A negative or absurd page cannot be seeked to: such a slot reads nothing.
    if (rom.page >= 0 && rom.page < (1L << 16) && lseek(fd, off_t(rom.page) << 14, SEEK_SET) >= 0) {
        while (got < ssize_t(sizeof buffer)) {
            const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
            if (n <= 0)
                break;
            got += n;
        }
    }
    ::close(fd);
    // A short file fills only the start of the slot; the rest keeps what it held.
    if (uint8_t* dest = memory.romPage(slot))
        std::copy(buffer, buffer + got, dest);
    puts("Ok!");
}

bool Computer::runFrame(int expectedDebuggerState, bool render)
{
    (void)render;
    if (debuggerActive != expectedDebuggerState) {
        usleep(100);
        return false;
    }
    const uint32_t tpf = uint32_t(settings.ticksPerFrame);
    frameTicks += tpf;
    frameTicksTotal += tpf;
    frameTicks -= tpf;
    return false;
}

void Computer::drawStatus(uint32_t fpsTenths)
{
    bus.showState(gfx, debuggerActive == 0);
    if (debuggerActive)
        return;
    if (haltTicks != 0) {
        const uint32_t tpf = uint32_t(settings.ticksPerFrame);
        const uint32_t p = uint32_t(uint64_t(haltTicks) * 100 / tpf);
        gfx.fillBox(16, 450, int(p), 2, 0xFF0000);
        if (p != 100)
            gfx.fillBox(16 + int(p), 450, 100 - int(p), 2, 0x0000FF);
        haltTicks = 0;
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
            (void)input;
            if (--flashCounter == 0)
                flashCounter = 10;
        }
        const bool stopped = runFrame(0, frame == fastSkip);
        ++frame;
        if (stopped)
            break;
    }
    return frame;
}
