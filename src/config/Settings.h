#pragma once
// The one configuration record: a field per key of the settings file.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum MachineModel : int {
    Pent128 = 0,
    Pent512 = 1,
    Scorp256 = 2,
    ATM512 = 3,
    Profi1024 = 4,
    Scorp1024 = 5,
};

enum ResetTarget : int {
    ResetBasic128 = 0,
    ResetBasic48 = 1,
    ResetTrDos = 2,
    ResetSystem = 3,
    ResetCache = 4,
    ResetRam = 5,
};

struct LedPosition {
    int x;  // -1 hides the indicator
    int y;
    bool operator==(const LedPosition&) const = default;
};

// Whether an indicator is drawn there: its corner must lie in the frame
// buffer, so that the boxes beside it are small offsets that cannot overflow.
bool ledOnScreen(const LedPosition& p);

// The INI words of the two word sets, indexed by value. A word outside the
// set reads as 0.
extern const char* const machineModelWords[6];
extern const char* const resetTargetWords[6];
MachineModel machineModelFromWord(const std::string& word);
ResetTarget resetTargetFromWord(const std::string& word);
const char* machineModelWord(int model);
const char* resetTargetWord(int target);

using Palette = std::array<uint32_t, 16>;

struct Settings {
    // ROMS
    std::string romBasic128;
    std::string romBasic48;
    std::string romTrDos;
    std::string romSystem;

    // SOUND
    std::string soundDevice;
    int soundFrequency;
    int ayIsYm;
    int ay35MHz;
    std::array<int, 6> ayVolume;  // A left, A right, B left, B right, C left, C right
    int soundriveVolume;
    int covoxDDVolume;
    int covoxFBVolume;
    int beeperVolume;
    int soundVolume;   // the output's level in per cent of the machine's own
    int bandLimited;   // 1: levels integrated and filtered, no aliasing
    int turboSound;    // 1: a second AY beside the first

    // VIDEO
    static constexpr int maxPalettes = 8;
    static constexpr int maxPaletteName = 15;
    std::array<std::string, maxPalettes> paletteNames;
    int paletteCount;
    Palette palette;
    int fullScreen;
    int hwSurface;
    int asyncBlit;
    int doubleBuffer;
    int skipFrames;
    int fullScreenWidth;
    int fullScreenHeight;
    int videoScale;        // the window shows the 320 x 240 picture times this
    int screenshotFormat;  // F8 writes 0: BMP, 1: PNG

    // MEMORY
    int memoryModel;
    int cacheSize;

    // SYSTEM
    int resetTo;
    int extCommands;
    // The real chip's MEMPTR, Q and undocumented flags in place of the simpler ones.
    int exactZ80;

    // ULA
    int ticksPerFrame;
    int ticksBeforePaper;
    int ticksPerLine;
    int evenM1;
    // 1: frames take TicksPerFrame T-states of a 3.5 MHz clock, not 20 ms.
    int realClock;

    // BETA
    int interleave;
    // Named backwards: 1 (the default) keeps the drive's delays, 0 drops them.
    int noDelay;
    int traps;
    // 1: a disk opened into drive A resets into TR-DOS, which runs its boot file.
    int autoBoot;
    std::array<int, 4> writeProtect;
    std::string imagesDir;

    // TAPE
    int tapeSound;        // 1: the tape's signal is heard with the speaker
    int tapeTraps;        // 1: the ROM's loader takes standard blocks at once
    int tapeFastForward;  // 1: full host speed while a tape plays
    int tapeAutoStart;    // 1: an opened tape resets into a ROM and starts loading
    int tapeDetectLoader; // 1: the tape moves only while a program reads it as a loader

    // LEDS
    LedPosition ledAY;
    LedPosition ledKeyboard;
    LedPosition ledMouse;
    LedPosition ledBeta;

    // INPUT
    std::string keyMapFile;
    // 1: a sign typed on the PC keyboard types that sign (Symbol Shift with
    // its key); 0: every key presses what the key map puts at its place.
    int typedSymbols;
    // 1: the first game controller drives the Kempston joystick.
    int gamepad;
    // What bit 6 of port #FE reads while no tape plays. 0: always 1. 3: bit 4
    // of the last OUT to #FE, as on Sinclair's issue 3 boards. 2: 1 when bit
    // 3 or bit 4 of it was set, as on issue 2 boards. 1 reads as 0.
    int earBit;

    // DEBUG
    // The TCP port a DeZog client connects to over DZRP; 0: no server.
    int remotePort;
    // 1: the port takes clients from other hosts too, not only 127.0.0.1.
    int remoteAny;

    // PALETTES
    std::array<Palette, maxPalettes> namedPalettes;

    // DEBUG: the symbol file whose labels the debugger shows and takes.
    std::string symbolsFile;

    // Not in the file: the file named on the command line.
    std::string autoloadFile;
    // Not in the file: where the ROM's saves go (--tape-save); empty for a
    // new tovelNNN.tap in the current folder.
    std::string tapeSaveFile;

    // Text values longer than this are cut when read.
    static constexpr size_t maxText = 511;

    static Settings defaults();
    bool operator==(const Settings&) const = default;
};

extern const Palette defaultPalette;

// The one instance. Filled with the defaults before main runs.
extern Settings settings;

// Ranges that code beyond the settings check relies on too.
constexpr int MinSoundFrequency = 50;     // one sample a frame
constexpr int MaxSoundFrequency = 97600;  // a frame fills the sound buffer
// A quarter of the Pentagon's frame up to four times it (a 14 MHz turbo).
// Longer frames take so much host time each that the window stops answering.
constexpr int MinTicksPerFrame = 17920;
constexpr int MaxTicksPerFrame = 286720;
// A line at least as long as the ULA's drawn part of it, and the picture's
// 240 lines within the longest frame.
constexpr int MinTicksPerLine = 160;
constexpr int MaxTicksPerLine = MaxTicksPerFrame / 240;
// The frame buffer's size, which an indicator's corner must lie within.
constexpr int PictureWidth = 640;
constexpr int PictureHeight = 480;
// The Z80's clock, which the machine's own frame rate follows.
constexpr int CpuClockHz = 3500000;
// The output's level: up to four times the machine's own.
constexpr int MaxSoundVolume = 400;

// Values that would divide by zero, hang, draw outside the frame buffer or
// lie beyond what a machine can run fall back to their defaults, one line on
// standard output each, and in `lines` too when given. Returns the number of
// values replaced.
int sanitizeSettings(Settings& s, std::vector<std::string>* lines = nullptr);
