#include "config/Settings.h"

#include "video/FrameBuffer.h"
#include "video/ULA.h"

#include <cstdio>

const char* const machineModelWords[6] = {"Pent128", "Pent512", "Scorp256", "ATM512", "Profi1024", "Scorp1024"};
const char* const resetTargetWords[6] = {"Basic128", "Basic48", "TrDOS", "System", "Cache", "Ram"};

namespace {
int wordIndex(const char* const (&words)[6], const std::string& word)
{
    for (int i = 0; i < 6; ++i)
        if (word == words[i])
            return i;
    return 0;
}
}  // namespace

MachineModel machineModelFromWord(const std::string& word) { return MachineModel(wordIndex(machineModelWords, word)); }
ResetTarget resetTargetFromWord(const std::string& word) { return ResetTarget(wordIndex(resetTargetWords, word)); }
const char* machineModelWord(int model) { return machineModelWords[model >= 0 && model < 6 ? model : 0]; }
const char* resetTargetWord(int target) { return resetTargetWords[target >= 0 && target < 6 ? target : 0]; }

const Palette defaultPalette = {
    0x000000, 0x000080, 0x800000, 0x800080, 0x008000, 0x008080, 0x808000, 0x808080,
    0x000000, 0x0000FF, 0xFF0000, 0xFF00FF, 0x00FF00, 0x00FFFF, 0xFFFF00, 0xFFFFFF,
};

Settings Settings::defaults()
{
    Settings s{};
    s.romBasic128 = "../../src/pentagon.rom:0";
    s.romBasic48 = "../../src/pentagon.rom:1";
    s.romTrDos = "../../src/trdos.rom";
    s.romSystem = "";

    s.soundDevice = "/dev/dsp";
    s.soundFrequency = 44100;
    s.ayIsYm = 0;
    s.ay35MHz = 0;
    s.ayVolume = {90, 10, 50, 50, 10, 90};
    s.soundriveVolume = 90;
    s.covoxDDVolume = 90;
    s.covoxFBVolume = 90;
    s.beeperVolume = 90;

    s.paletteCount = 0;
    s.palette = defaultPalette;
    s.fullScreen = 0;
    s.hwSurface = 1;
    s.asyncBlit = 0;
    s.doubleBuffer = 1;
    s.skipFrames = 32;
    s.fullScreenWidth = 640;
    s.fullScreenHeight = 480;

    s.memoryModel = Pent128;
    s.cacheSize = 8192;

    s.resetTo = ResetBasic128;
    s.extCommands = 1;

    s.ticksPerFrame = 71680;
    s.ticksBeforePaper = 17989;
    s.ticksPerLine = 224;
    s.evenM1 = 0;

    s.interleave = 0;
    s.noDelay = 1;
    s.traps = 1;
    s.writeProtect = {0, 0, 0, 0};
    s.imagesDir = "/mnt/D/Spectrum/Images";

    s.ledAY = {2, 2};
    s.ledKeyboard = {32, 8};
    s.ledMouse = {64, 8};
    s.ledBeta = {528, 8};

    s.keyMapFile = "";
    s.typedSymbols = 1;
    for (auto& p : s.namedPalettes)
        p.fill(0);
    s.autoloadFile = "";
    return s;
}

Settings settings = Settings::defaults();

bool ledOnScreen(const LedPosition& p)
{
    return p.x >= 0 && p.x < FrameBuffer::Width && p.y >= 0 && p.y < FrameBuffer::Height;
}

int sanitizeSettings(Settings& s, std::vector<std::string>* lines)
{
    const Settings d = Settings::defaults();
    int replaced = 0;
    auto say = [&](const char* format, auto... values) {
        char line[160];
        snprintf(line, sizeof line, format, values...);
        puts(line);
        if (lines)
            lines->push_back(line);
        ++replaced;
    };
    auto fallBack = [&](int& field, int def, const char* name, bool bad) {
        if (!bad)
            return;
        say("Setting %s = %i cannot work, using %i", name, field, def);
        field = def;
    };
    auto range = [&](int& field, int def, const char* name, int low, int high) {
        fallBack(field, def, name, field < low || field > high);
    };
    // Flags (FullScreen, HWSurface, AsyncBlit, DoubleBuffer, AY35MHz,
    // ExtCommands, EvenM1, NoDelay, Traps, WriteProtect) work with any
    // number: 0 is off, the rest on. The words (AYYM, Type, ResetTo) cannot
    // read as anything outside their sets.
    range(s.soundFrequency, d.soundFrequency, "SOUND/Frequency", MinSoundFrequency, MaxSoundFrequency);
    // Levels in per cent, as the options dialog's sliders show them.
    static const char* const channels[6] = {"SOUND/AYVolume A left",  "SOUND/AYVolume A right",
                                            "SOUND/AYVolume B left",  "SOUND/AYVolume B right",
                                            "SOUND/AYVolume C left",  "SOUND/AYVolume C right"};
    for (size_t i = 0; i < s.ayVolume.size(); ++i)
        range(s.ayVolume[i], d.ayVolume[i], channels[i], 0, 100);
    range(s.soundriveVolume, d.soundriveVolume, "SOUND/SoundriveVolume", 0, 100);
    range(s.covoxDDVolume, d.covoxDDVolume, "SOUND/CovoxDDVolume", 0, 100);
    range(s.covoxFBVolume, d.covoxFBVolume, "SOUND/CovoxFBVolume", 0, 100);
    range(s.beeperVolume, d.beeperVolume, "SOUND/BeeperVolume", 0, 100);

    // A colour is 0x00RRGGBB; a high byte would show in screenshots.
    auto colours = [&](Palette& palette, const Palette& def, const std::string& name) {
        for (size_t i = 0; i < palette.size(); ++i) {
            if (palette[i] <= 0xFFFFFF)
                continue;
            say("Setting %s colour %i = %lx cannot work, using %lx", name.c_str(), int(i),
                static_cast<unsigned long>(palette[i]), static_cast<unsigned long>(def[i]));
            palette[i] = def[i];
        }
    };
    colours(s.palette, d.palette, "VIDEO/Palette");
    for (int p = 0; p < Settings::maxPalettes; ++p)
        colours(s.namedPalettes[p], d.namedPalettes[p], "PALETTES/" + s.paletteNames[p]);
    // Fast mode runs this many frames a step between looks at the keyboard.
    range(s.skipFrames, d.skipFrames, "VIDEO/SkipFrames", 0, 999);
    // A window this small or this large cannot be opened sensibly; each half
    // stands on its own, so a good width survives a bad height.
    range(s.fullScreenWidth, d.fullScreenWidth, "VIDEO/FullScreenSize width", 1, 16384);
    range(s.fullScreenHeight, d.fullScreenHeight, "VIDEO/FullScreenSize height", 1, 16384);

    // The cache RAM is 16 KB; the memory bounds the size again at each access.
    range(s.cacheSize, d.cacheSize, "MEMORY/Cache", 0, 16384);

    range(s.ticksPerFrame, d.ticksPerFrame, "ULA/TicksPerFrame", MinTicksPerFrame, MaxTicksPerFrame);
    // A line at least as long as its drawn part, and the picture's lines
    // within the longest frame; the paper may start anywhere in that frame.
    range(s.ticksPerLine, d.ticksPerLine, "ULA/TicksPerLine", ULA::LineTicks, MaxTicksPerFrame / ULA::Lines);
    range(s.ticksBeforePaper, d.ticksBeforePaper, "ULA/TicksBeforePaper", 0, MaxTicksPerFrame);

    // The three sector orders there are.
    range(s.interleave, d.interleave, "BETA/Interleave", 0, 2);

    auto led = [&](LedPosition& field, LedPosition def, const char* name) {
        if (field.x == -1 || ledOnScreen(field))
            return;
        say("Setting %s = %i,%i cannot work, using %i,%i", name, field.x, field.y, def.x, def.y);
        field = def;
    };
    led(s.ledAY, d.ledAY, "LEDS/AY");
    led(s.ledKeyboard, d.ledKeyboard, "LEDS/KBD");
    led(s.ledMouse, d.ledMouse, "LEDS/MOUSE");
    led(s.ledBeta, d.ledBeta, "LEDS/BETA");
    return replaced;
}
