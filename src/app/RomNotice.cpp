#include "app/RomNotice.h"

#include <algorithm>
#include <filesystem>

#include "config/Settings.h"
#include "machine/Computer.h"
#include "video/FrameBuffer.h"

namespace {

constexpr size_t Width = 72;  // characters of the box's lines
constexpr int TrDosSlot = 2;

struct Slot {
    const char* key;
    const char* what;
    const std::string Settings::*name;
};

constexpr Slot slots[4] = {
    {"Basic128", "128K ROM", &Settings::romBasic128},
    {"Basic48", "48K BASIC ROM", &Settings::romBasic48},
    {"TRDos", "TR-DOS ROM", &Settings::romTrDos},
    {"System", "System ROM", &Settings::romSystem},
};

// The middle of a long text left out, so that its end (the file's name) shows.
std::string fit(const std::string& text, size_t width)
{
    if (text.size() <= width)
        return text;
    const size_t head = (width - 3) / 3;
    return text.substr(0, head) + "..." + text.substr(text.size() - (width - 3 - head));
}

void describe(std::vector<std::string>& lines, const Computer& computer, int slot)
{
    const std::string& name = settings.*slots[slot].name;
    if (name.empty()) {
        lines.push_back(fit(std::string("  ") + slots[slot].what + ": [ROMS] " + slots[slot].key + " names no file", Width));
        return;
    }
    lines.push_back(fit(std::string("  ") + slots[slot].what + ": " + name, Width));
    lines.push_back(fit("    " + computer.romFailures[size_t(slot)], Width));
}

void howToMend(std::vector<std::string>& lines, const std::string& settingsFile)
{
    lines.push_back("");
    lines.push_back("Press F1 and name your ROM images on the ROMs tab.");
    if (!settingsFile.empty())
        lines.push_back(fit("Settings file: " + settingsFile, Width));
}

}  // namespace

NoticeLayout noticeLayout(const std::vector<std::string>& lines)
{
    constexpr int Line = 16, Margin = 12, Char = 8;
    size_t widest = 0;
    for (const std::string& l : lines)
        widest = std::max(widest, l.size());
    NoticeLayout n{};
    n.width = int(widest) * Char + 2 * Margin;
    n.height = int(lines.size()) * Line + 2 * Margin;
    n.x = std::max(0, (FrameBuffer::Width - n.width) / 2);
    n.y = std::max(0, (FrameBuffer::Height - n.height) / 2);
    n.textX = n.x + Margin;
    n.textY = n.y + Margin;
    return n;
}

std::vector<std::string> missingRomNotice(const Computer& computer, const std::string& settingsFile)
{
    std::vector<int> needed = {0, 1};
    if (settings.resetTo == ResetTrDos)
        needed.push_back(TrDosSlot);
    else if (settings.resetTo == ResetSystem)
        needed.push_back(3);
    std::vector<std::string> lines;
    for (int slot : needed) {
        if (settings.*slots[slot].name != "" && computer.romFailures[size_t(slot)].empty())
            continue;
        if (lines.empty())
            lines.push_back("The machine cannot start without its ROM:");
        describe(lines, computer, slot);
    }
    if (lines.empty())
        return lines;
    howToMend(lines, settingsFile);
    std::error_code e;
    const std::string free = std::string(FreeRomFolder) + "opense.rom";
    if (std::filesystem::exists(free, e))
        lines.push_back("The free OpenSE BASIC (48K) is " + free);
    else
        lines.push_back("The free OpenSE BASIC (48K): sudo apt install opense-basic");
    return lines;
}

std::vector<std::string> missingTrDosNotice(const Computer& computer, const std::string& settingsFile)
{
    std::vector<std::string> lines = {"No TR-DOS ROM to boot from: the disk is in drive A."};
    describe(lines, computer, TrDosSlot);
    howToMend(lines, settingsFile);
    lines.push_back("A TR-DOS ROM image is your own (a Pentagon's, a Scorpion's or");
    lines.push_back("a Beta Disk interface's); none comes with Tovel or Debian.");
    return lines;
}
