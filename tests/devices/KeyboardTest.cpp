#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "config/Settings.h"
#include "devices/KeyMap.h"
#include "devices/Keyboard.h"
#include "bus/DeviceState.h"
#include "bus/IOManager.h"
#include "video/FrameBuffer.h"
#include "support/Scratch.h"

// Readable failure messages for key-map entries.
void PrintTo(const KeyMapEntry& e, std::ostream* os)
{
    *os << "{" << e.host << ", " << e.first << ", " << e.second << "}";
}

namespace {

using Keys = std::array<uint8_t, KeyStateSize>;

// SDL 1.2 key symbols, spelled out here rather than taken from the code.
constexpr int kReturn = 13, kSpace = 32, kEscape = 27, kLCtrl = 306, kRCtrl = 305, kLShift = 304;
constexpr int kKP5 = 261, kLeft = 276;

// The Spectrum's keys, half-row by half-row, the key nearest the edge first.
const char* const zxLayout[8][5] = {
    {"CAP", "Z", "X", "C", "V"}, {"A", "S", "D", "F", "G"}, {"Q", "W", "E", "R", "T"},
    {"1", "2", "3", "4", "5"},   {"0", "9", "8", "7", "6"}, {"P", "O", "I", "U", "Y"},
    {"ENT", "L", "K", "J", "H"}, {"SPC", "SYM", "M", "N", "B"},
};

class KeyboardTest : public ::testing::Test {
protected:
    KeyboardTest() { bus_.addDevice(&kbd_, false); }
    void TearDown() override { restoreDefaultKeyMap(); }

    uint8_t readWith(std::initializer_list<int> held, uint16_t port)
    {
        Keys keys{};
        for (int k : held)
            keys[k] = 1;
        kbd_.update(0, 0, 0, keys.data());
        return bus_.readPort(port);
    }

    IOManager bus_;
    Keyboard kbd_;
};

// What each key of the built-in map presses, named as on the Spectrum's
// keys; any other host key presses nothing.
TEST_F(KeyboardTest, EveryBuiltInKeyPressesItsSpectrumKeys)
{
    struct Case {
        int host;
        std::vector<std::string> zx;
    };
    std::vector<Case> cases;
    for (char c : std::string("1234567890QWERTYUIOPASDFGHJKLZXCVBNM"))
        cases.push_back({std::tolower(c), {std::string(1, c)}});
    const std::vector<Case> others = {
        {kReturn, {"ENT"}},       {kLShift, {"CAP"}},       {303, {"CAP"}},          {308, {"SYM"}},
        {307, {"SYM"}},           {kSpace, {"SPC"}},        {kLCtrl, {"CAP", "SYM"}}, {kRCtrl, {"CAP", "SYM"}},
        {kEscape, {"CAP", "1"}},  {301, {"CAP", "2"}},      {280, {"CAP", "3"}},     {281, {"CAP", "4"}},
        {kLeft, {"CAP", "5"}},    {274, {"CAP", "6"}},      {273, {"CAP", "7"}},     {275, {"CAP", "8"}},
        {8, {"CAP", "0"}},        {';', {"SYM", "O"}},      {'"', {"SYM", "P"}},     {'-', {"SYM", "J"}},
        {'+', {"SYM", "K"}},      {'=', {"SYM", "L"}},      {'/', {"SYM", "V"}},     {',', {"SYM", "N"}},
        {'.', {"SYM", "M"}},
    };
    cases.insert(cases.end(), others.begin(), others.end());

    std::set<int> mapped = {kKP5, 260, 262, 258, 264};  // the joystick's: never the matrix
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        mapped.insert(c.host);
        Keys keys{};
        keys[c.host] = 1;
        kbd_.update(0, 0, 0, keys.data());
        for (int row = 0; row < 8; ++row) {
            uint8_t expected = 0xFF;
            for (const std::string& name : c.zx)
                for (int bit = 0; bit < 5; ++bit)
                    if (name == zxLayout[row][bit])
                        expected &= uint8_t(~(1 << bit));
            EXPECT_EQ(bus_.readPort(uint16_t(0xFFFE & ~(0x100 << row))), expected) << "half-row " << row;
        }
    }

    Keys rest{};
    for (int k = 0; k < KeyStateSize; ++k)
        rest[k] = !mapped.count(k);
    kbd_.update(0, 0, 0, rest.data());
    EXPECT_EQ(bus_.readPort(0x00FE), 0xFF);
}

TEST_F(KeyboardTest, MatrixReadsThroughTheDefaultMap)
{
    struct Case {
        const char* what;
        std::vector<int> held;
        uint16_t port;
        uint8_t expected;
    };
    const std::vector<Case> cases = {
        {"space on its half-row", {kSpace}, 0x7FFE, 0xFE},
        {"space, other half-row", {kSpace}, 0xFEFE, 0xFF},
        {"all half-rows at once", {'t'}, 0x00FE, 0xEF},
        {"all half-rows, several keys", {'q', kReturn, 'm'}, 0x00FE, 0xFA},
        {"no half-row selected", {'q', kSpace}, 0xFFFE, 0xFF},
        {"any even port", {'z'}, 0xFE00, 0xFD},
        {"ctrl: caps shift", {kLCtrl}, 0xFEFE, 0xFE},
        {"ctrl: symbol shift", {kLCtrl}, 0x7FFE, 0xFD},
        {"right ctrl too", {kRCtrl}, 0x7EFE, 0xFC},
        {"escape: caps + 1", {kEscape}, 0xF6FE, 0xFE},
        {"cursor left: caps + 5", {kLeft}, 0xF7FE, 0xEF},
        {"joystick keys leave the matrix", {kKP5, 262, 260, 258, 264}, 0x00FE, 0xFF},
        {"two keys on one bit", {kLShift, kLCtrl}, 0xFEFE, 0xFE},
        {"nothing held", {}, 0x00FE, 0xFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Keys keys{};
        for (int k : c.held)
            keys[k] = 1;
        kbd_.update(0, 0, 0, keys.data());
        EXPECT_EQ(bus_.readPort(c.port), c.expected);
    }
}

TEST_F(KeyboardTest, OddPortsAreNotAnswered)
{
    uint8_t v = 0x42;
    for (uint16_t port : {0x00FF, 0x7FFF, 0xFEFD, 0x0001}) {
        EXPECT_FALSE(kbd_.readPort(port, &v)) << port;
        EXPECT_EQ(v, 0x42);
    }
    EXPECT_TRUE(kbd_.writePort(0x00FE, 0));
}

TEST_F(KeyboardTest, EveryZxKeyNameSitsOnItsHalfRowAndBit)
{
    for (int row = 0; row < 8; ++row) {
        for (int bit = 0; bit < 5; ++bit) {
            SCOPED_TRACE(zxLayout[row][bit]);
            keyMap[0] = {'a', zxKeyCode(zxLayout[row][bit]), 0};
            keyMap[1].host = -1;
            const uint16_t only = uint16_t(0xFFFE & ~(0x100 << row));
            EXPECT_EQ(readWith({'a'}, only), uint8_t(0xFF & ~(1 << bit)));
            EXPECT_EQ(readWith({'a'}, uint16_t(only | (0x100 << row))), 0xFF);
        }
    }
}

TEST_F(KeyboardTest, ReleasedKeysComeBackAndHostCodesOutOfRangeAreIgnored)
{
    EXPECT_EQ(readWith({'q'}, 0xFBFE), 0xFE);
    EXPECT_EQ(readWith({}, 0xFBFE), 0xFF);

    keyMap[0] = {5000, ZX_Q, 0};
    keyMap[1] = {-7, ZX_W, 0};
    keyMap[2] = {'e', ZX_E, 0};
    keyMap[3].host = -1;
    Keys keys;
    keys.fill(1);
    kbd_.update(0, 0, 0, keys.data());
    EXPECT_EQ(bus_.readPort(0xFBFE), 0xFB);
    // A key-state value other than 1 is not a held key.
    keys.fill(2);
    kbd_.update(0, 0, 0, keys.data());
    EXPECT_EQ(bus_.readPort(0xFBFE), 0xFF);
}

TEST_F(KeyboardTest, IndicatorsShowTheScannedHalfRowsOnce)
{
    kbd_.options.led = {100, 50};
    FrameBuffer gfx;
    auto ledColour = [&](int i) { return gfx.pixel(100 + (i & 1) * 16, 50 + (i / 2) * 4); };

    bus_.readPort(0xFEFE);  // half-row 0: bit 6
    bus_.readPort(0xF7FE);  // half-row 3: bit 0
    kbd_.showState(gfx, true);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ledColour(i), (i == 6 || i == 0) ? 0xFFFF00u : 0x0000FFu) << i;
    EXPECT_EQ(kbd_.ledBits, 0);
    // Box of 12 x 2: the pixel past it stays as it was.
    EXPECT_EQ(gfx.pixel(100 + 11, 51), 0xFFFF00u);
    EXPECT_EQ(gfx.pixel(100 + 12, 50), 0u);
    EXPECT_EQ(gfx.pixel(100, 52), 0u);

    kbd_.showState(gfx, true);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ledColour(i), 0x0000FFu) << i;

    bus_.readPort(0x00FE);
    kbd_.showState(gfx, true);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ledColour(i), 0xFFFF00u) << i;
}

TEST_F(KeyboardTest, IndicatorsHiddenOrInTheDebuggerDrawNothing)
{
    FrameBuffer gfx;
    kbd_.options.led = {-1, 8};
    bus_.readPort(0x00FE);
    kbd_.showState(gfx, true);
    kbd_.options.led = {32, 8};
    kbd_.showState(gfx, false);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(gfx.pixel(x, y), 0u);
    // Drawn off the edge, they are clipped.
    kbd_.options.led = {635, 478};
    kbd_.showState(gfx, true);
    EXPECT_EQ(gfx.pixel(639, 479), 0xFFFF00u);
}

TEST_F(KeyboardTest, IndicatorsWithTheirCornerOffTheScreenDrawNothing)
{
    // The far ones would overflow working out the boxes beside the corner.
    const LedPosition positions[] = {{INT_MAX, 8}, {8, INT_MAX}, {INT_MAX - 15, INT_MAX - 11}, {-2, 8}, {640, 0}};
    for (const LedPosition& p : positions) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        FrameBuffer gfx;
        kbd_.options.led = p;
        bus_.readPort(0x00FE);
        kbd_.showState(gfx, true);
        for (int y = 0; y < FrameBuffer::Height; ++y)
            for (int x = 0; x < FrameBuffer::Width; ++x)
                ASSERT_EQ(gfx.pixel(x, y), 0u) << x << "," << y;
    }
}

// With no tape playing, bit 6 reads what INPUT/EarBit makes of the last
// write to #FE: always 1; bit 4 of it (issue 3); bit 3 or bit 4 (issue 2).
TEST_F(KeyboardTest, EarBitFollowsTheLastWriteToFEAsTheSettingSays)
{
    struct Case {
        int earBit;
        uint8_t out;
        uint8_t read;
    };
    const Case cases[] = {
        {0, 0x00, 0xFF}, {0, 0x18, 0xFF}, {1, 0x00, 0xFF},
        {3, 0x00, 0xBF}, {3, 0x07, 0xBF}, {3, 0x08, 0xBF}, {3, 0x10, 0xFF}, {3, 0xEF, 0xBF},
        {2, 0x00, 0xBF}, {2, 0x08, 0xFF}, {2, 0x10, 0xFF}, {2, 0x18, 0xFF}, {2, 0xE7, 0xBF},
    };
    for (const Case& c : cases) {
        kbd_.options.earBit = c.earBit;
        bus_.writePort(0x00FE, c.out);
        bus_.writePort(0x00FF, uint8_t(c.out ^ 0x18));  // not #FE: not heard
        EXPECT_EQ(readWith({}, 0x7FFE), c.read) << "EarBit " << c.earBit << " after OUT " << std::hex << int(c.out);
    }
    // The keys read as before beside it.
    kbd_.options.earBit = 3;
    bus_.writePort(0x00FE, 0x00);
    EXPECT_EQ(readWith({'q'}, 0xFBFE), 0xBE);
    bus_.writePort(0x00FE, 0x10);
    EXPECT_EQ(readWith({'q'}, 0xFBFE), 0xFE);
}

// A playing tape drives the bit whatever the setting and the last write.
TEST_F(KeyboardTest, APlayingTapeDrivesTheEarBit)
{
    static uint8_t level;
    kbd_.earSource = [](void* l) { return *static_cast<uint8_t*>(l); };
    kbd_.earTarget = &level;
    for (int earBit : {0, 2, 3}) {
        kbd_.options.earBit = earBit;
        for (uint8_t out : {0x00, 0x18}) {
            bus_.writePort(0x00FE, out);
            level = 0;
            EXPECT_EQ(readWith({}, 0x7FFE), 0xBF) << earBit;
            level = 0x40;
            EXPECT_EQ(readWith({}, 0x7FFE), 0xFF) << earBit;
        }
    }
}

// The last write is part of the machine's state; a reset forgets it, and a
// state saved before it was kept loads with none.
TEST_F(KeyboardTest, TheLastWriteToFEIsSavedAndReset)
{
    kbd_.options.earBit = 3;
    bus_.writePort(0x00FE, 0x10);
    StateWriter saved;
    kbd_.saveState(saved);
    bus_.reset();
    EXPECT_EQ(readWith({}, 0x7FFE), 0xBF) << "reset";
    StateReader in(saved.bytes.data(), saved.bytes.size());
    ASSERT_TRUE(kbd_.loadState(in));
    EXPECT_TRUE(in.finished());
    EXPECT_EQ(readWith({}, 0x7FFE), 0xFF) << "loaded";

    StateWriter older;
    older.putBytes(kbd_.rows, sizeof kbd_.rows);
    older.put32(0);
    StateReader oldIn(older.bytes.data(), older.bytes.size());
    ASSERT_TRUE(kbd_.loadState(oldIn));
    EXPECT_TRUE(oldIn.finished());
    EXPECT_EQ(readWith({}, 0x7FFE), 0xBF) << "an earlier build's record";
}

TEST_F(KeyboardTest, ResetKeepsTheMatrix)
{
    readWith({'q'}, 0xFFFE);
    bus_.reset();
    EXPECT_EQ(bus_.readPort(0xFBFE), 0xFE);
}

// --- Layout files ---

class LayoutTest : public ::testing::Test {
protected:
    void TearDown() override { restoreDefaultKeyMap(); }

    // A folder of the test's own: suites running side by side never share a file.
    std::string write(const std::string& content) { return scratch_.write("layout.txt", content); }

    std::vector<KeyMapEntry> entries() const
    {
        std::vector<KeyMapEntry> out;
        for (int i = 0; i < KeyMapEntries && keyMap[i].host != -1; ++i)
            out.push_back(keyMap[i]);
        return out;
    }

    support::ScratchDir scratch_;
};

TEST_F(LayoutTest, MissingFileOrDirectoryKeepsTheMap)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(Keyboard::loadLayout(testing::TempDir() + "no/such/layout.txt"), 1);
    EXPECT_EQ(Keyboard::loadLayout(testing::TempDir()), 1);
    EXPECT_EQ(Keyboard::loadLayout(""), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(err.find("Keyboard layout " + testing::TempDir() + "no/such/layout.txt cannot be opened"),
              std::string::npos)
        << err;
    ASSERT_EQ(entries().size(), size_t(DefaultKeyMapEntries));
    for (int i = 0; i < DefaultKeyMapEntries; ++i)
        EXPECT_EQ(keyMap[i], defaultKeyMap[i]);
}

// Reading a FIFO would block until a writer came; /dev/zero never ends.
TEST_F(LayoutTest, DevicesAndFifosAreRefusedLikeMissingFiles)
{
    const std::string fifo = scratch_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& name : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Keyboard::loadLayout(name), 1) << name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Keyboard layout " + name + " cannot be opened, keeping the key map\n");
    }
    ASSERT_EQ(entries().size(), size_t(DefaultKeyMapEntries));
    for (int i = 0; i < DefaultKeyMapEntries; ++i)
        EXPECT_EQ(keyMap[i], defaultKeyMap[i]);
}

TEST_F(LayoutTest, LinesBecomeEntries)
{
    struct Case {
        const char* line;
        std::vector<KeyMapEntry> expected;
    };
    const std::vector<Case> cases = {
        {"LCONTROL CAP SYM", {{306, 1, 226}}},
        {"lcontrol cap sym", {{306, 1, 226}}},
        {"   Q   W   E   and more", {{'q', 66, 68}}},
        {"Q W ; a comment", {{'q', 66, 0}}},
        {"N5 KFIRE", {{261, 0x104, 0}}},
        {"ENTER ENT", {{13, 193, 0}}},
        {"ALT SYM", {{308, 226, 0}, {307, 226, 0}}},
        {"CONTROL CAP SYM", {{306, 1, 226}, {305, 1, 226}}},
        {"WIN KUP", {{311, 0x103, 0}, {312, 0x103, 0}}},
        {"SHIFT CAP", {{304, 1, 0}, {303, 1, 0}}},
        {"Q", {}},
        {"Q ; W", {}},
        {"FOO W", {}},
        {"Q FOO", {}},
        {"Q W FOO", {}},
        {"Q\tW", {}},
        {"", {}},
        {"      ", {}},
        {"; only a comment", {}},
        {"CONTROL", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(Keyboard::loadLayout(write(std::string(c.line) + "\n")), 0);
        EXPECT_EQ(entries(), c.expected);
    }
}

TEST_F(LayoutTest, BadLinesDropOnlyThemselves)
{
    ASSERT_EQ(Keyboard::loadLayout(write("Q W\nBOGUS LINE\nE R T\nZ\nSPACE SPC\n")), 0);
    const std::vector<KeyMapEntry> expected = {{'q', 66, 0}, {'e', 72, 80}, {32, 225, 0}};
    EXPECT_EQ(entries(), expected);
}

TEST_F(LayoutTest, LineEnds)
{
    ASSERT_EQ(Keyboard::loadLayout(write("Q W\nE R")), 0);
    EXPECT_EQ(entries().size(), 2u);
    ASSERT_EQ(Keyboard::loadLayout(write("Q W\r\nE R ; comment\r\nT Y U\r\n")), 0);
    const std::vector<KeyMapEntry> expected = {{'q', 66, 0}, {'e', 72, 0}, {'t', 176, 168}};
    EXPECT_EQ(entries(), expected);
}

TEST_F(LayoutTest, HostNamesAndTheirCodes)
{
    std::set<std::string> names;
    for (const auto& k : hostKeyNames)
        names.insert(k.name);
    EXPECT_EQ(names.size(), size_t(HostKeyNameCount));

    struct Case {
        const char* name;
        int code;
    };
    const Case cases[] = {
        {"ESC", 27},     {"F1", 282},      {"F12", 293},   {"TIL", 96},      {"MINUS", 45},   {"PLUS", 61},
        {"BACKSL", 92},  {"BACK", 8},      {"PRSCR", 316}, {"SCLOCK", 302},  {"PAUSE", 19},   {"NUMLOCK", 300},
        {"TAB", 9},      {"LB", 91},       {"RB", 93},     {"INS", 277},     {"HOME", 278},   {"PGUP", 280},
        {"CAPS", 301},   {"COL", 59},      {"QUOTE", 39},  {"ENTER", 13},    {"DEL", 127},    {"END", 279},
        {"PGDN", 281},   {"COMMA", 44},    {"POINT", 46},  {"SLASH", 47},    {"UP", 273},     {"DOWN", 274},
        {"LEFT", 276},   {"RIGHT", 275},   {"N0", 256},    {"N9", 265},      {"NP", 266},     {"GRDIV", 267},
        {"GRMUL", 268},  {"GRSUB", 269},   {"GRADD", 270}, {"GRENTER", 271}, {"LWIN", 311},   {"RWIN", 312},
        {"LSHIFT", 304}, {"RSHIFT", 303},  {"LALT", 308},  {"RALT", 307},    {"LCONTROL", 306}, {"RCONTROL", 305},
        {"SPACE", 32},   {"A", 'a'},       {"Z", 'z'},     {"0", '0'},       {"9", '9'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Keyboard::loadLayout(write(std::string(c.name) + " CAP\n")), 0);
        ASSERT_EQ(entries().size(), 1u);
        EXPECT_EQ(keyMap[0].host, c.code);
    }
    // Every name in the table is accepted by a layout line.
    for (const auto& k : hostKeyNames) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(Keyboard::loadLayout(write(std::string(k.name) + " SPC")), 0);
        EXPECT_EQ(entries().size(), k.code < 0 ? 2u : 1u);
    }
    for (const auto& k : zxKeyNames) {
        SCOPED_TRACE(k.name);
        ASSERT_EQ(Keyboard::loadLayout(write(std::string("Q ") + k.name)), 0);
        EXPECT_EQ(entries().size(), 1u);
    }
}

TEST_F(LayoutTest, ReadingStopsBeforeTheTableOverflows)
{
    std::string many;
    for (int i = 0; i < 400; ++i)
        many += "Q W\n";
    ASSERT_EQ(Keyboard::loadLayout(write(many)), 0);
    EXPECT_EQ(entries().size(), 254u);
    EXPECT_EQ(keyMap[254].host, -1);

    // A two-key name on the last line fills the table up to the end mark.
    std::string full;
    for (int i = 0; i < 253; ++i)
        full += "Q W\n";
    full += "SHIFT CAP\nE R\n";
    ASSERT_EQ(Keyboard::loadLayout(write(full)), 0);
    EXPECT_EQ(entries().size(), 255u);
    EXPECT_EQ(keyMap[254].host, 303);
    EXPECT_EQ(keyMap[255].host, -1);
}

TEST_F(LayoutTest, LongAndStrangeLinesDoNoHarm)
{
    std::string junk;
    junk += std::string(100000, 'Q') + "\n";
    for (int i = 0; i < 2000; ++i)
        junk += "Q W ";
    junk += "\n";
    std::string binary;
    for (int c = 0; c < 256; ++c)
        binary += char(c);
    junk += binary + binary + "\n";
    junk += std::string(5000, ';') + "\n";
    junk += std::string(5000, ' ') + "E R\n";
    ASSERT_EQ(Keyboard::loadLayout(write(junk)), 0);
    const std::vector<KeyMapEntry> expected = {{'q', 66, 65}, {'e', 72, 0}};
    EXPECT_EQ(entries(), expected);
}

TEST_F(LayoutTest, EmptyFileLeavesAnEmptyMap)
{
    ASSERT_EQ(Keyboard::loadLayout(write("")), 0);
    EXPECT_TRUE(entries().empty());
    IOManager bus;
    Keyboard kbd;
    bus.addDevice(&kbd, false);
    Keys keys;
    keys.fill(1);
    kbd.update(0, 0, 0, keys.data());
    EXPECT_EQ(bus.readPort(0x00FE), 0xFF);
}

TEST_F(LayoutTest, LoadedMapDrivesTheMatrix)
{
    ASSERT_EQ(Keyboard::loadLayout(write("; swap\nLCONTROL CAP SYM\nA B\n")), 0);
    IOManager bus;
    Keyboard kbd;
    bus.addDevice(&kbd, false);
    Keys keys{};
    keys['a'] = 1;
    keys[306] = 1;
    keys['q'] = 1;  // no longer mapped
    kbd.update(0, 0, 0, keys.data());
    EXPECT_EQ(bus.readPort(0x7FFE), 0xED);  // B and SYM
    EXPECT_EQ(bus.readPort(0xFEFE), 0xFE);  // CAP
    EXPECT_EQ(bus.readPort(0xFBFE), 0xFF);
}

}  // namespace
