#pragma once
// What the window says over the picture when the machine lacks a ROM it
// needs: which file, why, and how to mend it.

#include <cstdint>
#include <string>
#include <vector>

class Computer;

// Where Debian's free ROM package puts the OpenSE BASIC images.
inline constexpr const char* FreeRomFolder = "/usr/share/spectrum-roms/";

// Where the box with these lines goes: centred in the frame buffer, the
// lines from (textX, textY) 16 pixels apart.
struct NoticeLayout {
    int x, y, width, height;
    int textX, textY;
};
inline constexpr uint32_t NoticeBackground = 0x800000;
NoticeLayout noticeLayout(const std::vector<std::string>& lines);

// The lines of the box for the slots the machine starts from (both BASIC
// ROMs, and the slot SYSTEM/ResetTo names); none when every one loaded.
std::vector<std::string> missingRomNotice(const Computer& computer, const std::string& settingsFile);
// The same for the TR-DOS ROM, when a disk was opened without one.
std::vector<std::string> missingTrDosNotice(const Computer& computer, const std::string& settingsFile);
