// libFuzzer target for archives: the input is written as a .zip or a .gz
// and opened as a file named on the command line is. Besides the sanitizers
// (a message kept past the stream that owned it shows here) it checks that an
// archive refused leaves the drives and the deck empty, as they were.
//
// Byte 0 bit 0 chooses a .zip (0) or a gzipped .trd (1); the rest is the file.
// Scratch files go to /dev/shm.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/Settings.h"
#include "formats/FileFormats.h"
#include "machine/Computer.h"
#include "sound/SoundOutput.h"
#include "video/FrameBuffer.h"

namespace {

FrameBuffer gfx;
std::unique_ptr<Computer> machine;
std::string dir;

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "archive_fuzz: %s\n", what);
        abort();
    }
}

bool empty(Computer& c)
{
    for (const DiskImage& d : c.betaDisk.disks.drives)
        if (d.buffer)
            return false;
    return !c.tape.loaded();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    settings = Settings::defaults();
    settings.romBasic128 = settings.romBasic48 = settings.romTrDos = "";
    settings.autoBoot = 0;
    settings.tapeAutoStart = 0;
    settings.soundDevice = "none";
    machine = std::make_unique<Computer>(gfx, std::make_unique<SNDWav>());
    char scratch[] = "/dev/shm/archive_fuzz-XXXXXX";
    check(mkdtemp(scratch) != nullptr, "no scratch folder");
    dir = scratch;
    // Nothing the loaders say is of interest here.
    check(freopen("/dev/null", "w", stdout) != nullptr, "no /dev/null");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Computer& c = *machine;
    const std::string path = dir + (data[0] & 1 ? "/game.trd.gz" : "/game.zip");
    FILE* f = fopen(path.c_str(), "wb");
    check(f && fwrite(data + 1, 1, size - 1, f) == size - 1 && fclose(f) == 0, "cannot write the input");
    const int result = openFile(c, path.c_str());
    check(result != NotLoaded || empty(c), "a refused archive changed the machine");
    for (int d = 0; d < DriveCount; ++d)
        c.betaDisk.disks.ejectDisk(d);
    c.tape.eject();
    unlink(path.c_str());
    return 0;
}
