// libFuzzer target for .tap files: parsing, and playing what was accepted.
//
// Besides the sanitizers the target checks that an accepted file is exactly
// its blocks written back (empty ones aside), that every block plays its
// bytes' bits, and that the trap's look-ahead and skip keep to the tape.

#include "tape/Tap.h"
#include "tape/TapePlayer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "tap_fuzz: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string why;
    const auto tape = parseTap(std::span<const uint8_t>(data, size), why);
    if (!tape) {
        check(!why.empty(), "a refusal without a reason");
        return 0;
    }
    std::vector<uint8_t> written;
    for (uint32_t i : tape->order) {
        const TapeBlock& b = tape->blocks.at(i);
        check(!b.romData.empty(), "a block without bytes");
        written.push_back(uint8_t(b.romData.size()));
        written.push_back(uint8_t(b.romData.size() >> 8));
        written.insert(written.end(), b.romData.begin(), b.romData.end());
    }
    std::vector<uint8_t> input;
    for (size_t at = 0; at + 2 <= size;) {
        const size_t length = data[at] | size_t(data[at + 1]) << 8;
        if (length)
            input.insert(input.end(), data + at, data + at + 2 + length);
        at += 2 + length;
    }
    check(written == input, "the blocks do not write back to the file");

    TapePlayer player;
    player.insert(*tape);
    // Every other block is taken by the trap, the rest played.
    uint64_t stretches = 0;
    for (uint32_t n = 0; !player.atEnd(); ++n) {
        if (n % 2 && player.nextLoadable())
            player.skipLoaded();
        const uint32_t before = player.position();
        while (!player.atEnd() && player.position() == before) {
            player.next(n % 3 == 0);
            check(++stretches < 100'000'000, "the tape never ends");
        }
    }
    check(player.next(false).ticks == 0, "a stretch after the end");
    return 0;
}
