// libFuzzer target for the .tzx and .csw readers and the tape player.
//
// Byte 0 bit 0 chooses what the rest is: a .tzx file (0) or a .csw file
// (1). Besides the sanitizers the target checks that every refusal gives a
// reason, that an accepted tape's play order only names its blocks, that
// only blocks with the ROM's timings offer their bytes to a trap, and that
// the player gets through the tape (up to a bound) without a fault.

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "tape/Csw.h"
#include "tape/TapePlayer.h"
#include "tape/Tzx.h"

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "tzx_fuzz: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool csw = data[0] & 1;
    const std::span<const uint8_t> file(data + 1, size - 1);
    std::string why;
    auto image = csw ? parseCsw(file, why) : parseTzx(file, why);
    if (!image) {
        check(!why.empty(), "a refusal without a reason");
        return 0;
    }
    for (const uint32_t i : image->order)
        check(i < image->blocks.size(), "the play order names a block the tape does not have");
    for (const TapeBlock& b : image->blocks) {
        check(b.romData.empty() || b.id == 0x10 || b.id == 0x11, "a block not at the ROM's timings offers a trap its bytes");
        check(!b.description.empty() || b.id == 0x30, "a block without a description");
    }
    TapePlayer player;
    player.insert(std::move(*image));
    const bool is48K = data[0] & 2;
    for (int n = 0; n < 200000 && !player.atEnd(); ++n) {
        if (n % 1000 == 0 && player.nextLoadable())
            player.skipLoaded();
        player.next(is48K);
    }
    return 0;
}
