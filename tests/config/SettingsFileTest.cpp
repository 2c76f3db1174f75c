#include "config/SettingsFile.h"
#include "config/SettingsSchema.h"

#include "support/Scratch.h"
#include "support/CaseName.h"

#include <filesystem>
#include <fstream>

#include <algorithm>
#include <functional>
#include <unistd.h>

namespace {

class SettingsFile : public support::ScratchTest {
protected:
    void SetUp() override
    {
        s = Settings::defaults();
    }

    // Runs `f` and returns what it printed.
    static std::string output(const std::function<void()>& f)
    {
        ::testing::internal::CaptureStdout();
        f();
        fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    }

    int load(const std::string& name, const std::string& text)
    {
        write(name, text);
        int r = -1;
        ::testing::internal::CaptureStderr();
        printed = output([&] { r = loadSettings(path(name).c_str(), s); });
        errors = ::testing::internal::GetCapturedStderr();
        return r;
    }

    Settings s;
    std::string printed;
    std::string errors;
};

// Runs in the scratch directory, for the functions that always use tovel.ini.
class SettingsFileHere : public SettingsFile {
protected:
    void SetUp() override
    {
        SettingsFile::SetUp();
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(saved_);
        SettingsFile::TearDown();
    }
    std::filesystem::path saved_;
};

TEST_F(SettingsFileHere, NoFileKeepsTheDefaults)
{
    int r = 0;
    EXPECT_EQ(output([&] { r = loadSettings("tovel.ini", s); }), "Reading tovel.ini\nCannot open\n");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(s, Settings::defaults());
    EXPECT_EQ(s.ticksPerFrame, 71680);
    EXPECT_EQ(s.romBasic128, "../../src/pentagon.rom:0");

    EXPECT_EQ(output([&] { r = loadSettings(nullptr, s); }), "Reading (null)\nCannot open\n");
    EXPECT_EQ(r, 1);
}

TEST_F(SettingsFile, SecondFileLoadsOverTheFirst)
{
    ASSERT_EQ(load("tovel.ini", "[SOUND]\nFrequency=22050\nBeeperVolume=10\n[ULA]\nTicksPerLine=228\n"), 0);
    EXPECT_EQ(printed, "Reading " + path("tovel.ini") + "\n");
    ASSERT_EQ(load("other.ini", "[SOUND]\nFrequency=48000\n[MEMORY]\nType=Pent512\n"), 0);
    EXPECT_EQ(s.soundFrequency, 48000);
    EXPECT_EQ(s.beeperVolume, 10);
    EXPECT_EQ(s.ticksPerLine, 228);
    EXPECT_EQ(s.memoryModel, Pent512);
}

// A typo in a later file must not turn a Scorpion into a Pentagon.
TEST_F(SettingsFile, AWordThatIsNoneOfItsWordsKeepsTheField)
{
    ASSERT_EQ(load("tovel.ini", "[MEMORY]\nType=Scorp256\n"), 0);
    ASSERT_EQ(load("other.ini", "[MEMORY]\nType=Scorpion\n"), 0);
    EXPECT_EQ(s.memoryModel, Scorp256);
    EXPECT_NE(printed.find("Setting MEMORY/Type = Scorpion is none of"), std::string::npos) << printed;
}

TEST_F(SettingsFile, NewerVersionIsRefusedWhole)
{
    EXPECT_EQ(load("v.ini", "[MAIN]\nversion=0.2\n[SOUND]\nFrequency=22050\n"), 1);
    EXPECT_EQ(printed, "Reading " + path("v.ini") + "\nUnsupported version 0.200000\n");
    EXPECT_EQ(s, Settings::defaults());

    // Beyond any number, or no number at all: no version this program reads.
    const std::pair<const char*, const char*> strange[] = {
        {"1e999", "inf"}, {"nan", "nan"}, {"inf", "inf"}, {"-nan", "-nan"}};
    for (const auto& [version, shown] : strange) {
        s = Settings::defaults();
        EXPECT_EQ(load("v.ini", std::string("[MAIN]\nversion=") + version + "\n[SOUND]\nFrequency=22050\n"), 1)
            << version;
        EXPECT_EQ(printed, "Reading " + path("v.ini") + "\nUnsupported version " + shown + "\n");
        EXPECT_EQ(s, Settings::defaults()) << version;
    }

    for (const char* version : {"0.1", "0.05", "new", "", "-1e999"}) {
        s = Settings::defaults();
        EXPECT_EQ(load("v.ini", std::string("[MAIN]\nversion=") + version + "\n[SOUND]\nFrequency=22050\n"), 0)
            << version;
        EXPECT_EQ(s.soundFrequency, 22050) << version;
    }
    // Names compare exactly: these are not the version key.
    EXPECT_EQ(load("v.ini", "[main]\nversion=9\n[MAIN]\nVersion=9\n"), 0);
}

struct FormCase {
    const char* what;
    const char* text;
    std::function<void(Settings&)> expect;  // changes the defaults to what the load must give
    const char* said = "";                   // after the "Reading" line
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.what; }

class SettingsForms : public SettingsFile, public ::testing::WithParamInterface<FormCase> {};

TEST_P(SettingsForms, ReadsOverTheDefaults)
{
    ASSERT_EQ(load("forms.ini", GetParam().text), 0);
    Settings expected = Settings::defaults();
    GetParam().expect(expected);
    EXPECT_EQ(s, expected);
    EXPECT_EQ(printed, "Reading " + path("forms.ini") + "\n" + GetParam().said);
    // The load only names the key layout; the programs load it.
    EXPECT_EQ(errors, "");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SettingsForms,
    ::testing::Values(
        FormCase{"int", "[SOUND]\nFrequency= 22050 \n", [](Settings& e) { e.soundFrequency = 22050; }},
        // A value that is not all a number, or past an int, is said and changes nothing.
        FormCase{"bad int", "[SOUND]\nFrequency=fast\nCovoxFBVolume=\nBeeperVolume=1e3\nCovoxDDVolume=22050Hz\n"
                 "AYVolume=1\nVolume=99999999999\n",
                 [](Settings& e) { e.ayVolume[0] = 1; },
                 "Setting SOUND/Frequency = fast is not a whole number in range, keeping 44100\n"
                 "Setting SOUND/CovoxDDVolume = 22050Hz is not a whole number in range, keeping 90\n"
                 "Setting SOUND/CovoxFBVolume =  is not a whole number in range, keeping 90\n"
                 "Setting SOUND/BeeperVolume = 1e3 is not a whole number in range, keeping 90\n"
                 "Setting SOUND/Volume = 99999999999 is not a whole number in range, keeping 100\n"},
        FormCase{"flag", "[VIDEO]\nFullScreen=1\n[ULA]\nEvenM1=7\n",
                 [](Settings& e) { e.fullScreen = 1; e.evenM1 = 7; }},
        FormCase{"text", "[ROMS]\nTRDos =  my trdos.rom  \nSystem=sys.rom:3\n[BETA]\nImagesDir=/tmp\n",
                 [](Settings& e) { e.romTrDos = "my trdos.rom"; e.romSystem = "sys.rom:3"; e.imagesDir = "/tmp"; }},
        FormCase{"empty text", "[ROMS]\nBasic128=\n[SOUND]\nDevice=\n",
                 [](Settings& e) { e.romBasic128 = ""; e.soundDevice = ""; }},
        FormCase{"AYYM", "[SOUND]\nAYYM=YM\n", [](Settings& e) { e.ayIsYm = 1; }},
        FormCase{"AYYM lower case", "[SOUND]\nAYYM=ym\n", [](Settings&) {},
                 "Setting SOUND/AYYM = ym is none of AY or YM, keeping AY\n"},
        FormCase{"Type", "[MEMORY]\nType=Scorp1024\n", [](Settings& e) { e.memoryModel = Scorp1024; }},
        FormCase{"Type lower case", "[MEMORY]\nType=pent512\n", [](Settings&) {},
                 "Setting MEMORY/Type = pent512 is none of Pent128, Pent512, Scorp256, ATM512, Profi1024 or "
                 "Scorp1024, keeping Pent128\n"},
        FormCase{"ResetTo", "[SYSTEM]\nResetTo=TrDOS\n", [](Settings& e) { e.resetTo = ResetTrDos; }},
        FormCase{"ResetTo unknown", "[SYSTEM]\nResetTo=Basic\n", [](Settings&) {},
                 "Setting SYSTEM/ResetTo = Basic is none of Basic128, Basic48, TrDOS, System, Cache or Ram, keeping "
                 "Basic128\n"},
        FormCase{"AYVolume partial", "[SOUND]\nAYVolume=1,2\n",
                 [](Settings& e) { e.ayVolume[0] = 1; e.ayVolume[1] = 2; }},
        FormCase{"AYVolume stops at a bad number", "[SOUND]\nAYVolume=1,x,3,4,5,6\n",
                 [](Settings& e) { e.ayVolume[0] = 1; }},
        FormCase{"AYVolume blank before comma", "[SOUND]\nAYVolume=1 ,2\n", [](Settings& e) { e.ayVolume[0] = 1; }},
        FormCase{"WriteProtect", "[BETA]\nWriteProtect=1, 0,1,1\n",
                 [](Settings& e) { e.writeProtect = {1, 0, 1, 1}; }},
        FormCase{"FullScreenSize width only", "[VIDEO]\nFullScreenSize=800\n",
                 [](Settings& e) { e.fullScreenWidth = 800; }},
        FormCase{"FullScreenSize hex and octal", "[VIDEO]\nFullScreenSize=0x400,01000\n",
                 [](Settings& e) { e.fullScreenWidth = 1024; e.fullScreenHeight = 512; }},
        FormCase{"Palette", "[VIDEO]\nPalette=ff,0x10,zz,1\n",
                 [](Settings& e) { e.palette[0] = 0xFF; e.palette[1] = 0x10; }},
        FormCase{"Palette too wide", "[VIDEO]\nPalette=123456789\n", [](Settings&) {}},
        FormCase{"LEDS", "[LEDS]\nMOUSE=100,20\nAY=-1,0\nKBD=x\nBETA=7\n",
                 [](Settings& e) { e.ledMouse = {100, 20}; e.ledAY = {-1, 0}; e.ledBeta.x = 7; }},
        FormCase{"Keyboard", "[INPUT]\nKeyboard=my.map\n", [](Settings& e) { e.keyMapFile = "my.map"; }},
        FormCase{"headings are case-sensitive", "[sound]\nFrequency=1\n[SOUND]\nfrequency=2\n", [](Settings&) {}},
        FormCase{"comments", "[ULA] ;# timing\n;# TicksPerLine=1\nTicksPerLine=228 ;# Pentagon\n",
                 [](Settings& e) { e.ticksPerLine = 228; }}),
    support::PrintedName{});

TEST_F(SettingsFile, EmptyKeyboardKeepsTheMapAlreadyLoaded)
{
    s.keyMapFile = "first.map";
    ASSERT_EQ(load("k.ini", "[INPUT]\nKeyboard=\n"), 0);
    EXPECT_EQ(s.keyMapFile, "first.map");
}

// What a file says of the key layout, for the programs that load it after
// each file: a name only when the file gives one, even the one already there.
TEST_F(SettingsFile, EachFileReportsTheKeyLayoutItNames)
{
    struct Case {
        const char* what;
        const char* text;
        const char* layout;  // reported
        const char* kept;    // keyMapFile afterwards
        int result;
    };
    const Case cases[] = {
        {"a new name", "[INPUT]\nKeyboard=b.map\n", "b.map", "b.map", 0},
        {"the name already there", "[INPUT]\nKeyboard=a.map\n", "a.map", "a.map", 0},
        {"an empty value", "[INPUT]\nKeyboard=\n", "", "a.map", 0},
        {"no key", "[INPUT]\nSymbols=0\n", "", "a.map", 0},
        {"a refused version", "[MAIN]\nversion=9\n[INPUT]\nKeyboard=b.map\n", "", "a.map", 1},
    };
    const support::SettingsGuard guard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings = Settings::defaults();
        settings.keyMapFile = "a.map";
        write("k.ini", c.text);
        std::string layout = "stale";
        int r = -1;
        ::testing::internal::CaptureStderr();
        output([&] { r = loadSettings(path("k.ini").c_str(), layout); });
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(layout, c.layout);
        EXPECT_EQ(settings.keyMapFile, c.kept);
    }
    std::string layout = "stale";
    output([&] { loadSettings(path("missing.ini").c_str(), layout); });
    EXPECT_EQ(layout, "");
}

TEST_F(SettingsFile, LongTextIsCut)
{
    const std::string rom(600, 'r');
    ASSERT_EQ(load("long.ini", "[ROMS]\nBasic48=" + rom + "\n"), 0);
    EXPECT_EQ(s.romBasic48, rom.substr(0, 511));
}

TEST_F(SettingsFile, UnusableValuesFallBack)
{
    ASSERT_EQ(load("bad.ini", "[ULA]\nTicksPerFrame=0\nTicksPerLine=228\n"), 0);
    EXPECT_EQ(s.ticksPerFrame, 71680);
    EXPECT_EQ(s.ticksPerLine, 228);
    EXPECT_NE(printed.find("ULA/TicksPerFrame"), std::string::npos) << printed;
}

struct PaletteCase {
    const char* palettes;
    std::vector<std::string> names;
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << '"' << c.palettes << '"'; }

class SettingsPalettes : public SettingsFile, public ::testing::WithParamInterface<PaletteCase> {};

TEST_P(SettingsPalettes, SplitAtCommas)
{
    s.paletteNames = {"old1", "old2", "old3", "old4", "old5", "old6", "old7", "old8"};
    ASSERT_EQ(load("p.ini", std::string("[VIDEO]\nPalettes=") + GetParam().palettes + "\n"), 0);
    const auto& names = GetParam().names;
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(s.paletteNames[i], names[i]) << i;
    EXPECT_EQ(s.paletteCount, int(std::find(names.begin(), names.end(), "") - names.begin()));
}

INSTANTIATE_TEST_SUITE_P(Names, SettingsPalettes,
                         ::testing::Values(PaletteCase{"Warm,Cold,Grey", {"Warm", "Cold", "Grey", ""}},
                                           PaletteCase{"Warm, Cold", {"Warm", " Cold", ""}},
                                           PaletteCase{"Warm,Cold,", {"Warm", "Cold", ""}},
                                           PaletteCase{"Warm,,Grey", {"Warm", "", "Grey", ""}},
                                           PaletteCase{"", {""}},
                                           PaletteCase{"a,b,c,d,e,f,g,h,i", {"a", "b", "c", "d", "e", "f", "g", "h"}},
                                           PaletteCase{"ThisNameIsMuchTooLong", {"ThisNameIsMuchT", ""}}),
    support::PrintedName{});

TEST_F(SettingsFile, NamedPalettes)
{
    ASSERT_EQ(load("p.ini",
                   "[VIDEO]\nPalettes=Warm, Cold,Grey\n"
                   "[PALETTES]\nWarm=1,2,3\nCold=4\nGrey=ffffff,x,5\n"),
              0);
    EXPECT_EQ(s.namedPalettes[0][0], 1u);
    EXPECT_EQ(s.namedPalettes[0][2], 3u);
    EXPECT_EQ(s.namedPalettes[0][3], 0u);
    EXPECT_EQ(s.namedPalettes[1][0], 0u);  // " Cold" is not the key "Cold"
    EXPECT_EQ(s.namedPalettes[2][0], 0xFFFFFFu);
    EXPECT_EQ(s.namedPalettes[2][2], 0u);
}

// ---------------------------------------------------------------- save

const char* const fileWithComments =
    ";# my settings\n"
    "[ROMS]\n"
    "Basic128 = mine.rom:0   ;# keep this\n"
    "[MEMORY]\n"
    "Type=Pent128\n"
    "[SOUND]\n"
    "AYYM=AY\n"
    "AYVolume=1,2,3,4,5,6\n"
    "[VIDEO]\n"
    "Palette=0\n"
    "Palettes=A,B\n";

// Every saved key goes into the file: in place where the file has it, with
// the file's comments, order and spacing kept; after its heading's last key
// (aligned with them) or under a heading of its own where the file lacks it.
TEST_F(SettingsFileHere, SaveWritesEveryKeyAndKeepsTheFile)
{
    write("tovel.ini", std::string(fileWithComments) + "[ULA]\nTicksPerFrame   =71680 ;# Pentagon\n");
    s.memoryModel = Scorp1024;
    s.ayIsYm = 1;
    s.ticksPerFrame = 70000;
    s.ticksPerLine = 228;
    s.palette[1] = 0xABCDEF;
    s.tapeTraps = 0;  // no TAPE heading in the file
    s.romBasic128 = "theirs.rom:1";  // the ROMs tab's images are kept too
    int r = -1;
    EXPECT_EQ(output([&] { r = saveSettings("tovel.ini", s); }), "Writing tovel.ini\n");
    EXPECT_EQ(r, 0);
    const std::string saved = read("tovel.ini");
    EXPECT_TRUE(saved.starts_with(";# my settings\n"
                                  "[ROMS]\n"
                                  "Basic128 = theirs.rom:1   ;# keep this\n"
                                  "Basic48  =../../src/pentagon.rom:1\n"
                                  "TRDos    =../../src/trdos.rom\n"
                                  "System   =\n"
                                  "[MEMORY]\n"
                                  "Type=Scorp1024\n"
                                  "Cache=8192\n"
                                  "[SOUND]\n"
                                  "AYYM=YM\n"
                                  "AYVolume=90,10,50,50,10,90\n"
                                  "Device=/dev/dsp\n"))
        << saved;
    EXPECT_NE(saved.find("[ULA]\nTicksPerFrame   =70000 ;# Pentagon\nTicksBeforePaper=17989\nTicksPerLine    =228\n"),
              std::string::npos)
        << saved;
    EXPECT_NE(saved.find("\n\n[TAPE]\nSound=1\nTraps=0\n"), std::string::npos) << saved;

    // Read back, every saved key has the value saved.
    Settings back = Settings::defaults();
    ASSERT_EQ(loadSettings(path("tovel.ini").c_str(), back), 0);
    for (const schema::Row& row : schema::rows()) {
        if (row.saved) {
            EXPECT_EQ(schema::text(row, back), schema::text(row, s)) << row.section << "/" << row.key;
        }
    }
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SettingsFileHere, SaveGoesToTovelIniAndReadsBack)
{
    std::filesystem::copy_file(std::string(TOVEL_SOURCE_DIR) + "/tovel.ini", "tovel.ini");
    const support::SettingsGuard guard;
    settings = Settings::defaults();
    settings.memoryModel = ATM512;
    settings.resetTo = ResetRam;
    settings.soundDevice = "ALSA";
    settings.ayVolume = {1, 2, 3, 4, 5, 6};
    settings.noDelay = 0;
    settings.skipFrames = 5;
    settings.romBasic48 = "/home/me/48.rom";
    settings.ledMouse = {1, 1};  // never saved
    int r = -1;
    EXPECT_EQ(output([&] { r = saveSettings(); }), "Writing tovel.ini\n");
    EXPECT_EQ(r, 0);

    Settings expected = settings;
    expected.ledMouse = Settings::defaults().ledMouse;
    ASSERT_EQ(load("tovel.ini", read("tovel.ini")), 0);
    EXPECT_EQ(s, expected);
}

TEST_F(SettingsFileHere, SaveWithoutTovelIniAddsNothing)
{
    int r = -1;
    EXPECT_EQ(output([&] { r = saveSettings(); }), "Writing tovel.ini\nCannot open\n");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(entries(), 0u);
}

TEST_F(SettingsFileHere, SaveReportsAFailedRewriteAndKeepsTheFile)
{
    write("tovel.ini", fileWithComments);
    s.memoryModel = Scorp1024;
    int r = -1;
    std::string out;
    {
        support::FileSizeLimit limit(64);  // room for the captured output, not for the file
        out = output([&] { r = saveSettings("tovel.ini", s); });
    }
    EXPECT_EQ(out, "Writing tovel.ini\nCannot write\n");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(read("tovel.ini"), fileWithComments);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SettingsFileHere, SaveRefusesATextThatWouldBreakTheFile)
{
    write("tovel.ini", "[SOUND]\nDevice=OSS\nFrequency=44100\n");
    s.soundDevice = "ALSA\nFrequency=1";
    int r = -1;
    EXPECT_EQ(output([&] { r = saveSettings("tovel.ini", s); }), "Writing tovel.ini\nCannot write SOUND/Device\n");
    EXPECT_EQ(r, 1);
    EXPECT_TRUE(read("tovel.ini").starts_with("[SOUND]\nDevice=OSS\nFrequency=44100\n")) << read("tovel.ini");
    EXPECT_EQ(read("tovel.ini").find("ALSA"), std::string::npos);
}

// ---------------------------------------------------------------- the shipped file

TEST_F(SettingsFile, ShippedTovelIniIsTheDefaultsWithOpenSeRoms)
{
    const std::string shipped = std::string(TOVEL_SOURCE_DIR) + "/tovel.ini";
    int r = -1;
    const std::string out = output([&] { r = loadSettings(shipped.c_str(), s); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, "Reading " + shipped + "\n");
    Settings expected = Settings::defaults();
    expected.romBasic128 = "/usr/share/spectrum-roms/opense-stub.rom";
    expected.romBasic48 = "/usr/share/spectrum-roms/opense.rom";
    expected.romTrDos = "";
    expected.romSystem = "";
    EXPECT_EQ(s, expected);

    // It holds every key a save writes: saving its own values changes not a byte.
    std::ifstream in(shipped);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    write("tovel.ini", text);
    ASSERT_EQ(output([&] { r = saveSettings(path("tovel.ini").c_str(), expected); }).find("Cannot"), std::string::npos);
    EXPECT_EQ(read("tovel.ini"), text);
}

}  // namespace
