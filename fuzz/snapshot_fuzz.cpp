// libFuzzer target for the .z80 and .szx readers and writers.
//
// Byte 0 bit 0 chooses what the rest is: a .z80 file (0) or an .szx file
// (1). Besides the sanitizers the target checks that every file the reader
// takes is written back (in .z80 when the format holds the model, and in
// .szx always) to a file that reads as the same machine, and that every
// refusal gives a reason.

#include "formats/Snapshots.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "snapshot_fuzz: %s\n", what);
        abort();
    }
}

bool sameMachine(const MachineImage& a, const MachineImage& b)
{
    if (a.model != b.model || a.pages.size() != b.pages.size())
        return false;
    for (size_t n = 0; n < a.pages.size(); ++n) {
        const uint8_t* pa = imagePage(a, int(n));
        const uint8_t* pb = imagePage(b, int(n));
        for (size_t k = 0; k < Memory::PageSize; ++k)
            if ((pa ? pa[k] : 0) != (pb ? pb[k] : 0))
                return false;
    }
    return a.af == b.af && a.bc == b.bc && a.de == b.de && a.hl == b.hl && a.afAlt == b.afAlt &&
           a.bcAlt == b.bcAlt && a.deAlt == b.deAlt && a.hlAlt == b.hlAlt && a.ix == b.ix && a.iy == b.iy &&
           a.sp == b.sp && a.i == b.i && a.r == b.r && a.im == b.im && a.iff1 == b.iff1 && a.iff2 == b.iff2 &&
           a.border == b.border && a.port7FFD == b.port7FFD && a.ay == b.ay && a.ayIndex == b.ayIndex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool szx = data[0] & 1;
    const std::vector<uint8_t> file(data + 1, data + size);
    MachineImage image;
    std::string why;
    if (!(szx ? readSzx(file, image, why) : readZ80(file, image, why))) {
        check(!why.empty(), "a refusal without a reason");
        return 0;
    }
    check(int(image.pages.size()) == Memory::pagesOf(image.model), "not one entry per page of the model");
    for (const std::vector<uint8_t>& page : image.pages)
        check(page.empty() || page.size() == Memory::PageSize, "a page that is not 16 KB");

    std::vector<uint8_t> out;
    MachineImage back;
    writeSzx(image, out);
    check(readSzx(out, back, why), "an .szx written does not read");
    // Both formats keep a halted processor on its HALT.
    check(sameMachine(image, back) && back.pc == uint16_t(image.pc - image.halted),
          "an .szx written reads as another machine");
    if (writeZ80(image, out, why)) {
        check(readZ80(out, back, why), "a .z80 written does not read");
        check(sameMachine(image, back) && back.pc == uint16_t(image.pc - image.halted),
              "a .z80 written reads as another machine");
    }
    return 0;
}
