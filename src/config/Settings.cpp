#include "config/Settings.h"
#include "config/SettingsSchema.h"

#include <cstdio>
#include <string_view>

const char* const machineModelWords[6] = {"Pent128", "Pent512", "Scorp256", "ATM512", "Profi1024", "Scorp1024"};
const char* const screenshotFormatWords[2] = {"bmp", "png"};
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

namespace schema {
namespace {

// The fields a row can point at.
template <int Settings::*M>
Field one(Settings& s)
{
    return {{&(s.*M)}, 1};
}

template <int Settings::*A, int Settings::*B>
Field two(Settings& s)
{
    return {{&(s.*A), &(s.*B)}, 2};
}

template <LedPosition Settings::*M>
Field position(Settings& s)
{
    return {{&(s.*M).x, &(s.*M).y}, 2};
}

template <auto M>
Field list(Settings& s)
{
    Field f;
    for (int& v : s.*M)
        f.ints[size_t(f.count++)] = &v;
    return f;
}

template <std::string Settings::*M>
Field textField(Settings& s)
{
    return {{}, 0, &(s.*M)};
}

template <Palette Settings::*M>
Field colourField(Settings& s)
{
    return {{}, 0, nullptr, &(s.*M)};
}

Field none(Settings&) { return {}; }

const char* const chipWords[2] = {"AY", "YM"};
const char* const channelNames[6] = {"A left", "A right", "B left", "B right", "C left", "C right"};
const char* const sizeNames[2] = {"width", "height"};

using S = Settings;
using enum Kind;

// Levels in per cent, as the options dialog's sliders show them.
constexpr int MaxLevel = 100;

constexpr Row table[] = {
    {"ROMS", "Basic128", Text, textField<&S::romBasic128>, {.text = "../../src/pentagon.rom:0"}, true},
    {"ROMS", "Basic48", Text, textField<&S::romBasic48>, {.text = "../../src/pentagon.rom:1"}, true},
    {"ROMS", "TRDos", Text, textField<&S::romTrDos>, {.text = "../../src/trdos.rom"}, true},
    {"ROMS", "System", Text, textField<&S::romSystem>, {.text = ""}, true},

    {"SOUND", "Device", Text, textField<&S::soundDevice>, {.text = "/dev/dsp"}, true},
    {"SOUND", "Frequency", Int, one<&S::soundFrequency>, {{44100}}, true, Check::Range, MinSoundFrequency,
     MaxSoundFrequency},
    {"SOUND", "AYYM", Switch, one<&S::ayIsYm>, {{0}}, true, Check::None, 0, 0, nullptr, chipWords, 2},
    {"SOUND", "AY35MHz", Int, one<&S::ay35MHz>, {{0}}, true},
    {"SOUND", "AYVolume", IntList, list<&S::ayVolume>, {{90, 10, 50, 50, 10, 90}}, true, Check::Range, 0, MaxLevel,
     channelNames},
    {"SOUND", "SoundriveVolume", Int, one<&S::soundriveVolume>, {{90}}, true, Check::Range, 0, MaxLevel},
    {"SOUND", "CovoxDDVolume", Int, one<&S::covoxDDVolume>, {{90}}, true, Check::Range, 0, MaxLevel},
    {"SOUND", "CovoxFBVolume", Int, one<&S::covoxFBVolume>, {{90}}, true, Check::Range, 0, MaxLevel},
    {"SOUND", "BeeperVolume", Int, one<&S::beeperVolume>, {{90}}, true, Check::Range, 0, MaxLevel},
    // The sum of the devices' levels at 100, as the machine's own mixer adds them.
    {"SOUND", "Volume", Int, one<&S::soundVolume>, {{100}}, true, Check::Range, 0, MaxSoundVolume},
    {"SOUND", "BandLimited", Int, one<&S::bandLimited>, {{1}}, true},
    {"SOUND", "TurboSound", Int, one<&S::turboSound>, {{0}}, true},

    // The names come first: the PALETTES heading is read by them. Split by
    // hand, as no other key is (see the reader).
    {"VIDEO", "Palettes", PaletteNames, none, {}},
    {"VIDEO", "Palette", Colours, colourField<&S::palette>, {.colours = &defaultPalette}, true, Check::Colour},
    {"VIDEO", "FullScreen", Int, one<&S::fullScreen>, {{0}}, true},
    {"VIDEO", "HWSurface", Int, one<&S::hwSurface>, {{1}}, true},
    {"VIDEO", "AsyncBlit", Int, one<&S::asyncBlit>, {{0}}, true},
    {"VIDEO", "DoubleBuffer", Int, one<&S::doubleBuffer>, {{1}}, true},
    // Fast mode runs this many frames a step between looks at the keyboard.
    {"VIDEO", "SkipFrames", Int, one<&S::skipFrames>, {{32}}, true, Check::Range, 0, 999},
    // A window this small or this large cannot be opened sensibly; each half
    // stands on its own, so a good width survives a bad height.
    {"VIDEO", "FullScreenSize", IntList, two<&S::fullScreenWidth, &S::fullScreenHeight>, {{640, 480}}, false,
     Check::Range, 1, 16384, sizeNames},
    // Whole numbers only, so that every machine pixel stays a sharp square;
    // recordings take the same size.
    {"VIDEO", "Scale", Int, one<&S::videoScale>, {{2}}, true, Check::Range, 1, 4},
    {"VIDEO", "ScreenshotFormat", Word, one<&S::screenshotFormat>, {{0}}, true, Check::None, 0, 0, nullptr,
     screenshotFormatWords, 2},

    {"MEMORY", "Type", Word, one<&S::memoryModel>, {{Pent128}}, true, Check::None, 0, 0, nullptr,
     machineModelWords, 6},
    // The cache RAM is 16 KB; the memory bounds the size again at each access.
    {"MEMORY", "Cache", Int, one<&S::cacheSize>, {{8192}}, true, Check::Range, 0, 16384},

    {"SYSTEM", "ResetTo", Word, one<&S::resetTo>, {{ResetBasic128}}, true, Check::None, 0, 0, nullptr,
     resetTargetWords, 6},
    {"SYSTEM", "ExtCommands", Int, one<&S::extCommands>, {{1}}, true},
    {"SYSTEM", "ExactZ80", Int, one<&S::exactZ80>, {{0}}, true},

    {"ULA", "TicksPerFrame", Int, one<&S::ticksPerFrame>, {{71680}}, true, Check::Range, MinTicksPerFrame,
     MaxTicksPerFrame},
    // The paper may start anywhere in the longest frame.
    {"ULA", "TicksBeforePaper", Int, one<&S::ticksBeforePaper>, {{17989}}, true, Check::Range, 0,
     MaxTicksPerFrame},
    // A line at least as long as its drawn part, and the picture's lines
    // within the longest frame.
    {"ULA", "TicksPerLine", Int, one<&S::ticksPerLine>, {{224}}, true, Check::Range, MinTicksPerLine,
     MaxTicksPerLine},
    {"ULA", "EvenM1", Int, one<&S::evenM1>, {{0}}, true},
    {"ULA", "RealClock", Int, one<&S::realClock>, {{0}}, true},

    // The three sector orders there are.
    {"BETA", "Interleave", Int, one<&S::interleave>, {{0}}, true, Check::Range, 0, 2},
    {"BETA", "NoDelay", Int, one<&S::noDelay>, {{1}}, true},
    {"BETA", "Traps", Int, one<&S::traps>, {{1}}, true},
    {"BETA", "AutoBoot", Int, one<&S::autoBoot>, {{1}}, true},
    {"BETA", "WriteProtect", IntList, list<&S::writeProtect>, {{0, 0, 0, 0}}},
    {"BETA", "ImagesDir", Text, textField<&S::imagesDir>, {.text = "/mnt/D/Spectrum/Images"}},

    {"TAPE", "Sound", Int, one<&S::tapeSound>, {{1}}, true},
    {"TAPE", "Traps", Int, one<&S::tapeTraps>, {{1}}, true},
    {"TAPE", "FastForward", Int, one<&S::tapeFastForward>, {{1}}, true},
    {"TAPE", "AutoStart", Int, one<&S::tapeAutoStart>, {{1}}, true},
    {"TAPE", "DetectLoader", Int, one<&S::tapeDetectLoader>, {{1}}, true},

    {"LEDS", "AY", IntList, position<&S::ledAY>, {{2, 2}}, false, Check::OnScreen},
    {"LEDS", "KBD", IntList, position<&S::ledKeyboard>, {{32, 8}}, false, Check::OnScreen},
    {"LEDS", "MOUSE", IntList, position<&S::ledMouse>, {{64, 8}}, false, Check::OnScreen},
    {"LEDS", "BETA", IntList, position<&S::ledBeta>, {{528, 8}}, false, Check::OnScreen},

    // An empty value keeps the map already loaded, so the name stays too.
    {"INPUT", "Keyboard", Text, textField<&S::keyMapFile>, {.text = ""}, false, Check::None, 0, 0, nullptr, nullptr, 0,
     true},
    {"INPUT", "Symbols", Int, one<&S::typedSymbols>, {{1}}},
    {"INPUT", "Gamepad", Int, one<&S::gamepad>, {{1}}, true},
    {"INPUT", "EarBit", Int, one<&S::earBit>, {{0}}, true, Check::Range, 0, 3},

    {"DEBUG", "RemotePort", Int, one<&S::remotePort>, {{0}}, false, Check::Range, 0, 65535},
    {"DEBUG", "RemoteAny", Int, one<&S::remoteAny>, {{0}}},
    // Read when the debugger is made; empty: no labels.
    {"DEBUG", "Symbols", Text, textField<&S::symbolsFile>, {.text = ""}},
};

}  // namespace

std::span<const Row> rows() { return table; }

const Row* find(const char* section, const char* key)
{
    for (const Row& row : table)
        if (std::string_view(row.section) == section && std::string_view(row.key) == key)
            return &row;
    return nullptr;
}

std::string text(const Row& row, const Settings& s)
{
    const Field f = row.field(const_cast<Settings&>(s));
    switch (row.kind) {
    case Int:
        return std::to_string(*f.ints[0]);
    case Text:
        return *f.text;
    case Word: {
        const int v = *f.ints[0];
        return row.words[v >= 0 && v < row.wordCount ? v : 0];
    }
    case Switch:
        return row.words[*f.ints[0] != 0 ? 1 : 0];
    case IntList: {
        std::string out;
        for (int i = 0; i < f.count; ++i) {
            if (i)
                out += ',';
            out += std::to_string(*f.ints[size_t(i)]);
        }
        return out;
    }
    case Colours: {
        std::string out;
        char hex[16];
        for (size_t i = 0; i < f.colours->size(); ++i) {
            snprintf(hex, sizeof hex, i ? ",%lx" : "%lx", static_cast<unsigned long>((*f.colours)[i]));
            out += hex;
        }
        return out;
    }
    case PaletteNames:
        break;
    }
    return {};
}

namespace {

class Reporter {
public:
    explicit Reporter(std::vector<std::string>* lines) : lines_(lines) {}

    template <class... Values>
    void say(const char* format, Values... values)
    {
        char line[160];
        snprintf(line, sizeof line, format, values...);
        puts(line);
        if (lines_)
            lines_->push_back(line);
        ++replaced_;
    }

    int replaced() const { return replaced_; }

private:
    std::vector<std::string>* lines_;
    int replaced_ = 0;
};

void checkColours(Palette& palette, const Palette& def, const std::string& name, Reporter& r)
{
    for (size_t i = 0; i < palette.size(); ++i) {
        if (palette[i] <= 0xFFFFFF)
            continue;
        r.say("Setting %s colour %i = %lx cannot work, using %lx", name.c_str(), int(i),
              static_cast<unsigned long>(palette[i]), static_cast<unsigned long>(def[i]));
        palette[i] = def[i];
    }
}

}  // namespace

int sanitize(const Row& row, Settings& s, std::vector<std::string>* lines)
{
    Reporter r(lines);
    const std::string name = std::string(row.section) + "/" + row.key;
    const Field f = row.field(s);
    switch (row.check) {
    case Check::None:
        break;
    case Check::Range:
        for (int i = 0; i < f.count; ++i) {
            int& v = *f.ints[size_t(i)];
            if (v >= row.low && v <= row.high)
                continue;
            const int def = row.def.ints[size_t(i)];
            const std::string part = row.partNames ? name + " " + row.partNames[i] : name;
            r.say("Setting %s = %i cannot work, using %i", part.c_str(), v, def);
            v = def;
        }
        break;
    case Check::OnScreen: {
        int& x = *f.ints[0];
        int& y = *f.ints[1];
        if (x == -1 || ledOnScreen({x, y}))
            break;
        r.say("Setting %s = %i,%i cannot work, using %i,%i", name.c_str(), x, y, row.def.ints[0], row.def.ints[1]);
        x = row.def.ints[0];
        y = row.def.ints[1];
        break;
    }
    case Check::Colour:
        checkColours(*f.colours, *row.def.colours, name, r);
        break;
    }
    return r.replaced();
}

}  // namespace schema

Settings Settings::defaults()
{
    // Everything the table leaves out starts empty or 0: the palettes' names
    // and colours, and the file named on the command line.
    Settings s{};
    for (const schema::Row& row : schema::rows()) {
        const schema::Field f = row.field(s);
        for (int i = 0; i < f.count; ++i)
            *f.ints[size_t(i)] = row.def.ints[size_t(i)];
        if (f.text)
            *f.text = row.def.text;
        if (f.colours)
            *f.colours = *row.def.colours;
    }
    return s;
}

Settings settings = Settings::defaults();

bool ledOnScreen(const LedPosition& p)
{
    return p.x >= 0 && p.x < PictureWidth && p.y >= 0 && p.y < PictureHeight;
}

int sanitizeSettings(Settings& s, std::vector<std::string>* lines)
{
    const Settings d = Settings::defaults();
    const schema::Row* palette = schema::find("VIDEO", "Palette");
    const schema::Row* paper = schema::find("ULA", "TicksBeforePaper");
    const schema::Row* line = schema::find("ULA", "TicksPerLine");
    int replaced = 0;
    for (const schema::Row& row : schema::rows()) {
        // The lines keep the order they always had: the paper's start after
        // the line's length, though the file is read the other way round.
        if (&row == paper)
            continue;
        replaced += schema::sanitize(row, s, lines);
        if (&row == line)
            replaced += schema::sanitize(*paper, s, lines);
        // The named palettes have no rows of their own: their keys are their names.
        if (&row == palette) {
            schema::Reporter r(lines);
            for (int p = 0; p < Settings::maxPalettes; ++p)
                schema::checkColours(s.namedPalettes[size_t(p)], d.namedPalettes[size_t(p)],
                                     "PALETTES/" + s.paletteNames[size_t(p)], r);
            replaced += r.replaced();
        }
    }
    return replaced;
}
