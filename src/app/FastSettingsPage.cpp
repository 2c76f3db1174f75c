#include "app/FastMenu.h"
#include "config/Settings.h"

namespace {

constexpr MenuItem radio(const char* label, int x, int y, int* target, int value, int width = 20)
{
    return {label, ItemRadio, 0, target, nullptr, x, y, width, 0, nullptr, nullptr, value};
}

constinit MenuRing<32> fastSettingsItems({
    {"Memory", ItemFrame, 0, nullptr, nullptr, 1, 1, 24, 10, nullptr, nullptr, 0},
    radio("Pentagon &128k", 2, 2, &settings.memoryModel, Pent128),
    radio("Scorpion 25&6k", 2, 3, &settings.memoryModel, Scorp256),
    radio("Pentagon 51&2k", 2, 4, &settings.memoryModel, Pent512),
    radio("&ATM Turbo 512k", 2, 5, &settings.memoryModel, ATM512),
    radio("&Profi 1024k", 2, 6, &settings.memoryModel, Profi1024),
    radio("Scorpion 102&4k", 2, 7, &settings.memoryModel, Scorp1024),
    {"System", ItemFrame, 0, nullptr, nullptr, 25, 1, 24, 10, nullptr, nullptr, 0},
    radio("Reset to Basic4&8", 26, 2, &settings.resetTo, ResetBasic48),
    // One cell wider than the others, or its last digit would be cut off.
    radio("Reset to &Basic128", 26, 3, &settings.resetTo, ResetBasic128, 21),
    radio("Reset to &TrDOS", 26, 4, &settings.resetTo, ResetTrDos),
    radio("Reset to &Cache", 26, 5, &settings.resetTo, ResetCache),
    radio("Reset to &RAM", 26, 6, &settings.resetTo, ResetRam),
    {"&Ext commands set", ItemCheck, 0, &settings.extCommands, nullptr, 26, 8, 20, 0, nullptr, nullptr, 0},
    {"E&xact Z80", ItemCheck, 0, &settings.exactZ80, nullptr, 26, 9, 20, 0, nullptr, nullptr, 0},
    {"Sound", ItemFrame, 0, nullptr, nullptr, 1, 11, 48, 3, nullptr, nullptr, 0},
    {"Turbo&Sound", ItemCheck, 0, &settings.turboSound, nullptr, 2, 12, 15, 0, nullptr, nullptr, 0},
    {"Band-&limited", ItemCheck, 0, &settings.bandLimited, nullptr, 17, 12, 17, 0, nullptr, nullptr, 0},
    {"Real cloc&k", ItemCheck, 0, &settings.realClock, nullptr, 34, 12, 14, 0, nullptr, nullptr, 0},
    {"Tape", ItemFrame, 0, nullptr, nullptr, 1, 14, 48, 5, nullptr, nullptr, 0},
    {"Loa&d at once", ItemCheck, 0, &settings.tapeTraps, nullptr, 2, 15, 22, 0, nullptr, nullptr, 0},
    {"&Fast forward", ItemCheck, 0, &settings.tapeFastForward, nullptr, 25, 15, 22, 0, nullptr, nullptr, 0},
    {"A&uto start", ItemCheck, 0, &settings.tapeAutoStart, nullptr, 2, 16, 22, 0, nullptr, nullptr, 0},
    {"Tape s&ound", ItemCheck, 0, &settings.tapeSound, nullptr, 25, 16, 22, 0, nullptr, nullptr, 0},
    {"&Wait for loader", ItemCheck, 0, &settings.tapeDetectLoader, nullptr, 2, 17, 22, 0, nullptr, nullptr, 0},
    {"Disks, input and window", ItemFrame, 0, nullptr, nullptr, 1, 19, 48, 4, nullptr, nullptr, 0},
    {"Boot d&isks", ItemCheck, 0, &settings.autoBoot, nullptr, 2, 20, 22, 0, nullptr, nullptr, 0},
    {"&Gamepad", ItemCheck, 0, &settings.gamepad, nullptr, 25, 20, 22, 0, nullptr, nullptr, 0},
    // The digits are the models' hot letters already.
    radio("Window 1x", 2, 21, &settings.videoScale, 1, 14),
    radio("2x", 16, 21, &settings.videoScale, 2, 7),
    radio("3x", 23, 21, &settings.videoScale, 3, 7),
    radio("4x", 30, 21, &settings.videoScale, 4, 7),
});

}  // namespace

// Opens on the first model: the highlight moves on from the frame.
constinit MenuPage fastSettingsPage = {"Fast settings", &fastSettingsItems.items[0], 15, 6, 50, 24,
                             0xFFFFFF, 0x808080, 0x0000FF};
