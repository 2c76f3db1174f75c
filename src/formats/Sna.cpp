// .sna snapshots: the 27-byte register header and the RAM pages, in the 48K
// form (49179 bytes) or the 128K form (131103 or 147487 bytes).

#include <cstring>
#include <string>
#include <vector>

#include "config/Settings.h"
#include "formats/FileFormats.h"
#include "formats/MachineImage.h"
#include "io/InputFile.h"
#include "io/LittleEndian.h"
#include "io/SafeWrite.h"
#include "machine/Computer.h"

namespace {

constexpr size_t HeaderSize = 27;
constexpr size_t PageSize = Memory::PageSize;
constexpr size_t Size48 = HeaderSize + 3 * PageSize;  // 49179
constexpr size_t Extension = 4;
constexpr size_t Size128 = Size48 + Extension + 5 * PageSize;      // 131103
constexpr size_t Size128Twice = Size48 + Extension + 6 * PageSize;  // 147487
constexpr int OtherPages[6] = {0, 1, 3, 4, 6, 7};

}  // namespace

Outcome loadSna(Computer& c, const char* path)
{
    const std::string head = "Loading " + std::string(path) + ": ";
    const FileContents file = readFileUpTo(path, Size128Twice);
    if (!file && file.fault != FileContents::Fault::TooLarge)
        return Outcome::refused(head + "failed! (" + file.reason() + ")");
    const size_t size = file.bytes.size();
    if (!file || (size != Size48 && size != Size128 && size != Size128Twice)) {
        const std::string has = file ? std::to_string(size) : "more than " + std::to_string(Size128Twice);
        return Outcome::refused(head + "Wrong file! (" + has + " bytes; a .sna has " + std::to_string(Size48) + ", " +
                                std::to_string(Size128) + " or " + std::to_string(Size128Twice) + ")");
    }
    const bool is128 = size != Size48;
    const uint8_t* h = file.bytes.data();

    // The machine becomes the file's: a Pentagon 128 that resets into what
    // the file ran.
    c.setModel(Pent128);
    c.config.resetTo = !is128 ? ResetBasic48 : h[Size48 + 3] ? ResetTrDos : ResetBasic128;
    c.reset();

    c.cpu.i = h[0];
    c.cpu.hlAlt = get16(h + 1);
    c.cpu.deAlt = get16(h + 3);
    c.cpu.bcAlt = get16(h + 5);
    c.cpu.afAlt = get16(h + 7);
    c.cpu.hl = get16(h + 9);
    c.cpu.de = get16(h + 11);
    c.cpu.bc = get16(h + 13);
    c.cpu.iy = get16(h + 15);
    c.cpu.ix = get16(h + 17);
    c.cpu.iff1 = c.cpu.iff2 = h[19] ? 1 : 0;
    c.cpu.r = h[20];
    c.cpu.r7 = h[20] & 0x80;
    c.cpu.af = get16(h + 21);
    c.cpu.sp = get16(h + 23);
    c.cpu.im = h[25];
    c.ula.writePort(0xFE, h[26]);  // the ULA alone: no other device may hear it

    const uint8_t port = is128 ? h[Size48 + 2] : 0x30;
    const int topPage = is128 ? port & 7 : 0;
    c.memory.beforeDirectWrite();
    memcpy(c.memory.ramPage(5), h + HeaderSize, PageSize);
    memcpy(c.memory.ramPage(2), h + HeaderSize + PageSize, PageSize);
    memcpy(c.memory.ramPage(topPage), h + HeaderSize + 2 * PageSize, PageSize);

    if (is128) {
        c.cpu.pc = get16(h + Size48);
        // The file holds as many further pages as it holds: a 131103-byte file
        // with page 2 or 5 on top has none left for page 7, which keeps its contents.
        size_t at = Size48 + Extension;
        for (int page : OtherPages) {
            if (page == topPage)
                continue;
            if (at + PageSize > size)
                break;
            memcpy(c.memory.ramPage(page), h + at, PageSize);
            at += PageSize;
        }
    } else {
        c.cpu.pc = uint16_t(c.memory.readByte(c.cpu.sp) | c.memory.readByte(uint16_t(c.cpu.sp + 1)) << 8);
        c.cpu.sp = uint16_t(c.cpu.sp + 2);
    }
    c.bus.writePort(0x7FFD, port);

    c.cpu.frameTicks = 0;
    c.ula.startFrame();
    c.soundManager.startFrame();
    return Outcome::done(head + "Ok!");
}

Outcome saveSna(Computer& c, const char* path)
{
    const std::string head = "Saving " + std::string(path) + " : ";
    // The format has a byte for #7FFD alone: a page the other ports bring
    // in at 0xC000 has no place in it.
    const int topPage = c.memory.pageC000;
    if (topPage > 7)
        return Outcome::refused(head + "Failed! RAM page " + std::to_string(topPage) + " at #C000 cannot be kept in a snapshot");
    // The 48K form keeps PC on the stack; it needs a locked 48K machine
    // and a stack whose two bytes below SP are RAM.
    const uint16_t pushedAt = uint16_t(c.cpu.sp - 2);
    const bool is48 = c.memory.port7FFD == 0x30 && !(c.memory.pagingFlags & TrDos) && pushedAt >= 0x4000 &&
                      uint16_t(pushedAt + 1) >= 0x4000;

    SafeWrite file;
    if (!file.open(path))
        return Outcome::refused(head + "Failed!");

    std::vector<uint8_t> out(is48 ? Size48 : Size48 + Extension);
    uint8_t* h = out.data();
    h[0] = c.cpu.i;
    put16(h + 1, c.cpu.hlAlt);
    put16(h + 3, c.cpu.deAlt);
    put16(h + 5, c.cpu.bcAlt);
    put16(h + 7, c.cpu.afAlt);
    put16(h + 9, c.cpu.hl);
    put16(h + 11, c.cpu.de);
    put16(h + 13, c.cpu.bc);
    put16(h + 15, c.cpu.iy);
    put16(h + 17, c.cpu.ix);
    h[19] = c.cpu.iff1 ? 0xFF : 0x00;
    h[20] = uint8_t((c.cpu.r & 0x7F) + c.cpu.r7);
    put16(h + 21, c.cpu.af);
    put16(h + 23, is48 ? pushedAt : c.cpu.sp);
    h[25] = c.cpu.im;
    h[26] = c.ula.border() & 7;  // the colour; the speaker and tape bits mislead readers

    memcpy(h + HeaderSize, c.memory.ramPage(5), PageSize);
    memcpy(h + HeaderSize + PageSize, c.memory.ramPage(2), PageSize);
    memcpy(h + HeaderSize + 2 * PageSize, c.memory.ramPage(topPage), PageSize);
    if (is48) {
        // Pushed into the file only: saving leaves the running machine's
        // memory as it was, whether or not the save succeeds.
        h[HeaderSize + pushedAt - 0x4000] = uint8_t(c.cpu.pc);
        h[HeaderSize + uint16_t(pushedAt + 1) - 0x4000] = uint8_t(c.cpu.pc >> 8);
    } else {
        put16(h + Size48, c.cpu.pc);
        h[Size48 + 2] = uint8_t(c.memory.port7FFD);
        h[Size48 + 3] = (c.memory.pagingFlags & TrDos) ? 1 : 0;
        for (int page : OtherPages)
            if (page != topPage)
                out.insert(out.end(), c.memory.ramPage(page), c.memory.ramPage(page) + PageSize);
    }

    if (!file.write(out.data(), out.size()) || !file.commit())
        return Outcome::refused(head + "Failed!");
    // Saved, but what the format cannot hold is not in the file.
    const std::string lost = imageLosses(captureMachine(c), {8, false, false, true, false});
    return lost.empty() ? Outcome::done(head + "Ok!") : Outcome{Outcome::Partial, head + lost, {}, {}};
}

// The machine's own entries for .sna files live with the format, so that the
// machine's folder needs none of the file formats above it.
int Computer::loadSnapshot(const char* path) { return printLoad(loadSna(*this, path)); }

int Computer::saveSnapshot(const char* path) { return printSave(saveSna(*this, path)); }
