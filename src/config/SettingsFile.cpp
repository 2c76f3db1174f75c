#include "config/SettingsFile.h"

#include "devices/Keyboard.h"
#include "ini/NumberScan.h"
#include "ini/ini.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* commentToken = ";#";
constexpr int textBuffer = 512;

class Reader {
public:
    explicit Reader(ini_t* ini) : ini_(ini) {}

    bool heading(const char* name) { return ini_findHeading(ini_, name) == 0; }

    // The trimmed value of a key, at most 511 characters of it.
    bool text(const char* key, std::string& out)
    {
        char buffer[textBuffer];
        if (ini_findKey(ini_, key) != 0 || ini_getText(ini_, buffer, sizeof buffer) < 0)
            return false;
        out = buffer;
        return true;
    }

    void integer(const char* key, int& field)
    {
        if (ini_findKey(ini_, key) == 0)
            ini_getInt(ini_, &field);
    }

    void intList(const char* key, int* fields, int count)
    {
        std::string v;
        if (text(key, v))
            scanIntegerList(v.c_str(), fields, count);
    }

    void colours(const char* key, Palette& palette)
    {
        std::string v;
        if (text(key, v))
            scanHexList(v.c_str(), palette.data(), int(palette.size()));
    }

    void led(const char* key, LedPosition& led)
    {
        int xy[2] = {led.x, led.y};
        intList(key, xy, 2);
        led = {xy[0], xy[1]};
    }

private:
    ini_t* ini_;
};

// "a,b,c": names exactly as they stand between the commas. A comma at the
// end adds no name; an empty name ends the list for every reader.
void splitPaletteNames(const std::string& text, Settings& s)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    if (names.size() > size_t(Settings::maxPalettes))
        printf("VIDEO/Palettes: only the first %i palettes are used\n", Settings::maxPalettes);
    for (int i = 0; i < Settings::maxPalettes; ++i) {
        std::string name = size_t(i) < names.size() ? names[i] : std::string();
        if (name.size() > size_t(Settings::maxPaletteName)) {
            name.resize(Settings::maxPaletteName);
            printf("VIDEO/Palettes: name cut to %s\n", name.c_str());
        }
        s.paletteNames[i] = name;
    }
    s.paletteCount = 0;
    while (s.paletteCount < Settings::maxPalettes && !s.paletteNames[s.paletteCount].empty())
        ++s.paletteCount;
}

void readRoms(Reader& r, Settings& s)
{
    r.text("Basic128", s.romBasic128);
    r.text("Basic48", s.romBasic48);
    r.text("TRDos", s.romTrDos);
    r.text("System", s.romSystem);
}

void readSound(Reader& r, Settings& s)
{
    std::string v;
    r.text("Device", s.soundDevice);
    r.integer("Frequency", s.soundFrequency);
    if (r.text("AYYM", v))
        s.ayIsYm = v == "YM";
    r.integer("AY35MHz", s.ay35MHz);
    r.intList("AYVolume", s.ayVolume.data(), int(s.ayVolume.size()));
    r.integer("SoundriveVolume", s.soundriveVolume);
    r.integer("CovoxDDVolume", s.covoxDDVolume);
    r.integer("CovoxFBVolume", s.covoxFBVolume);
    r.integer("BeeperVolume", s.beeperVolume);
}

void readVideo(Reader& r, Settings& s)
{
    std::string v;
    if (r.text("Palettes", v))
        splitPaletteNames(v, s);
    r.colours("Palette", s.palette);
    r.integer("FullScreen", s.fullScreen);
    r.integer("HWSurface", s.hwSurface);
    r.integer("AsyncBlit", s.asyncBlit);
    r.integer("DoubleBuffer", s.doubleBuffer);
    r.integer("SkipFrames", s.skipFrames);
    int size[2] = {s.fullScreenWidth, s.fullScreenHeight};
    r.intList("FullScreenSize", size, 2);
    s.fullScreenWidth = size[0];
    s.fullScreenHeight = size[1];
}

void readMemory(Reader& r, Settings& s)
{
    std::string v;
    if (r.text("Type", v))
        s.memoryModel = machineModelFromWord(v);
    r.integer("Cache", s.cacheSize);
}

void readSystem(Reader& r, Settings& s)
{
    std::string v;
    if (r.text("ResetTo", v))
        s.resetTo = resetTargetFromWord(v);
    r.integer("ExtCommands", s.extCommands);
}

void readUla(Reader& r, Settings& s)
{
    r.integer("TicksPerFrame", s.ticksPerFrame);
    r.integer("TicksBeforePaper", s.ticksBeforePaper);
    r.integer("TicksPerLine", s.ticksPerLine);
    r.integer("EvenM1", s.evenM1);
}

void readBeta(Reader& r, Settings& s)
{
    r.integer("Interleave", s.interleave);
    r.integer("NoDelay", s.noDelay);
    r.integer("Traps", s.traps);
    r.intList("WriteProtect", s.writeProtect.data(), int(s.writeProtect.size()));
    r.text("ImagesDir", s.imagesDir);
}

void readLeds(Reader& r, Settings& s)
{
    r.led("AY", s.ledAY);
    r.led("KBD", s.ledKeyboard);
    r.led("MOUSE", s.ledMouse);
    r.led("BETA", s.ledBeta);
}

void readInput(Reader& r, Settings& s)
{
    std::string v;
    // An empty value keeps the map already loaded, so the name stays too.
    if (r.text("Keyboard", v) && !v.empty()) {
        s.keyMapFile = v;
        // A file that cannot be read keeps the map as it is.
        Keyboard::loadLayout(s.keyMapFile);
    }
    r.integer("Symbols", s.typedSymbols);
}

void readNamedPalettes(Reader& r, Settings& s)
{
    for (int i = 0; i < Settings::maxPalettes && !s.paletteNames[i].empty(); ++i)
        r.colours(s.paletteNames[i].c_str(), s.namedPalettes[i]);
}

}  // namespace

int loadSettings(const char* fileName, Settings& s)
{
    ini_t* ini = ini_openFile(fileName, "ri", commentToken);
    printf("Reading %s\n", fileName ? fileName : "(null)");
    if (!ini) {
        puts("Cannot open");
        return 1;
    }

    // A version that is not a number at all (nan), or beyond any number,
    // cannot be one this program reads.
    double version;
    if (ini_findHeading(ini, "MAIN") == 0 && ini_findKey(ini, "version") == 0 && ini_getReal(ini, &version) == 0 &&
        !(version <= 0.1)) {
        printf("Unsupported version %s\n", formatReal(version).c_str());
        ini_closeFile(ini);
        return 1;
    }

    // Work on a copy so that the record changes in one go.
    Settings loaded = s;
    Reader r(ini);
    struct Section {
        const char* name;
        void (*read)(Reader&, Settings&);
    };
    static const Section sections[] = {
        {"ROMS", readRoms},     {"SOUND", readSound}, {"VIDEO", readVideo}, {"MEMORY", readMemory},
        {"SYSTEM", readSystem}, {"ULA", readUla},     {"BETA", readBeta},   {"LEDS", readLeds},
        {"INPUT", readInput},   {"PALETTES", readNamedPalettes},
    };
    for (const Section& section : sections)
        if (r.heading(section.name))
            section.read(r, loaded);
    ini_closeFile(ini);

    // Values that cannot work fall back to their defaults, each with a line.
    sanitizeSettings(loaded);
    s = loaded;
    return 0;
}

int loadSettings(const char* fileName) { return loadSettings(fileName, settings); }

namespace {

std::string intList(const int* values, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        out += std::to_string(values[i]);
    }
    return out;
}

std::string colourList(const Palette& palette)
{
    std::string out;
    char hex[16];
    for (size_t i = 0; i < palette.size(); ++i) {
        snprintf(hex, sizeof hex, i ? ",%lx" : "%lx", static_cast<unsigned long>(palette[i]));
        out += hex;
    }
    return out;
}

class Writer {
public:
    explicit Writer(ini_t* ini) : ini_(ini) {}

    bool heading(const char* name)
    {
        heading_ = name;
        return ini_findHeading(ini_, name) == 0;
    }

    void text(const char* key, const std::string& value)
    {
        if (ini_findKey(ini_, key) != 0)
            return;
        if (ini_putText(ini_, value.c_str()) != 0) {
            printf("Cannot write %s/%s\n", heading_, key);
            failed_ = true;
        } else {
            ++written_;
        }
    }

    void integer(const char* key, int value) { text(key, std::to_string(value)); }

    bool failed() const { return failed_; }
    int written() const { return written_; }

private:
    ini_t* ini_;
    const char* heading_ = "";
    bool failed_ = false;
    int written_ = 0;
};

}  // namespace

int saveSettings(const char* fileName, const Settings& s, int* written)
{
    if (written)
        *written = 0;
    ini_t* ini = ini_openFile(fileName, "ai", commentToken);
    printf("Writing %s\n", fileName ? fileName : "(null)");
    if (!ini) {
        puts("Cannot open");
        return 1;
    }

    Writer w(ini);
    if (w.heading("SOUND")) {
        w.text("Device", s.soundDevice);
        w.integer("Frequency", s.soundFrequency);
        w.text("AYYM", s.ayIsYm ? "YM" : "AY");
        w.integer("AY35MHz", s.ay35MHz);
        w.text("AYVolume", intList(s.ayVolume.data(), int(s.ayVolume.size())));
        w.integer("SoundriveVolume", s.soundriveVolume);
        w.integer("CovoxDDVolume", s.covoxDDVolume);
        w.integer("CovoxFBVolume", s.covoxFBVolume);
        w.integer("BeeperVolume", s.beeperVolume);
    }
    if (w.heading("VIDEO")) {
        w.text("Palette", colourList(s.palette));
        w.integer("FullScreen", s.fullScreen);
        w.integer("HWSurface", s.hwSurface);
        w.integer("AsyncBlit", s.asyncBlit);
        w.integer("DoubleBuffer", s.doubleBuffer);
        w.integer("SkipFrames", s.skipFrames);
    }
    if (w.heading("MEMORY")) {
        w.text("Type", machineModelWord(s.memoryModel));
        w.integer("Cache", s.cacheSize);
    }
    if (w.heading("SYSTEM")) {
        w.text("ResetTo", resetTargetWord(s.resetTo));
        w.integer("ExtCommands", s.extCommands);
    }
    if (w.heading("ULA")) {
        w.integer("TicksPerFrame", s.ticksPerFrame);
        w.integer("TicksBeforePaper", s.ticksBeforePaper);
        w.integer("TicksPerLine", s.ticksPerLine);
        w.integer("EvenM1", s.evenM1);
    }
    if (w.heading("BETA")) {
        w.integer("Interleave", s.interleave);
        w.integer("NoDelay", s.noDelay);
        w.integer("Traps", s.traps);
    }

    if (ini_closeFile(ini) != 0) {
        puts("Cannot write");
        return 1;
    }
    if (written)
        *written = w.written();
    return w.failed() ? 1 : 0;
}

int saveSettings(int* written) { return saveSettings("tovel.ini", settings, written); }
