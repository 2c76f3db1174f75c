#include "devices/Keyboard.h"

#include "bus/DeviceState.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <vector>

#include "config/Settings.h"
#include "devices/KeyMap.h"
#include "io/InputFile.h"
#include "video/FrameBuffer.h"

Keyboard::Keyboard() = default;

void Keyboard::update(int, int, int, const uint8_t* keys)
{
    for (uint8_t& row : rows)
        row = 0xFF;
    forEachHeldEntry(keys, [this](const KeyMapEntry& e) {
        // Joystick codes, above 255, are the mouse's.
        if (e.first > 0 && e.first <= 255)
            rows[e.first >> 5] &= uint8_t(~(e.first & 31));
        if (e.second > 0 && e.second <= 255)
            rows[e.second >> 5] &= uint8_t(~(e.second & 31));
    });
}

bool Keyboard::readPort(uint16_t port, uint8_t* value)
{
    if (port & 0x0001)
        return false;
    if (readWatch)
        readWatch(watchTarget);
    uint8_t result = 0xFF;
    for (int row = 0; row < 8; ++row) {
        if (!(port & (0x100 << row))) {
            ledBits |= ledBit[row];
            result &= rows[row];
        }
    }
    *value = uint8_t((result & 0xBF) | ear());
    return true;
}

uint8_t Keyboard::ear() const
{
    if (earSource)
        return earSource(earTarget);
    switch (options.earBit) {
    case 3: return lastOut & 0x10 ? 0x40 : 0;
    case 2: return lastOut & 0x18 ? 0x40 : 0;
    default: return 0x40;
    }
}

void Keyboard::showState(FrameBuffer& gfx, bool running)
{
    const LedPosition pos = options.led;
    if (!running || !ledOnScreen(pos))
        return;
    for (int i = 0; i < 8; ++i) {
        gfx.fillBox(pos.x + (i & 1) * 16, pos.y + (i / 2) * 4, 12, 2, (ledBits & 1) ? 0xFFFF00 : 0x0000FF);
        ledBits >>= 1;
    }
}

namespace {

// One line without its newline, as std::getline gives it; false at the end.
bool readLine(FILE* f, std::string& line)
{
    line.clear();
    int c;
    while ((c = getc(f)) != EOF && c != '\n')
        line += char(c);
    return c == '\n' || !line.empty();
}

// The space-separated fields of a layout line, upper-cased.
std::vector<std::string> fieldsOf(const std::string& line)
{
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start) {
            std::string f = line.substr(start, i - start);
            for (char& c : f)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            fields.push_back(std::move(f));
        }
    }
    return fields;
}

// The left and right keys a two-key name stands for.
bool splitPair(int code, int* left, int* right)
{
    switch (code) {
    case -KEY_LCTRL: *left = KEY_LCTRL; *right = KEY_RCTRL; return true;
    case -KEY_LALT: *left = KEY_LALT; *right = KEY_RALT; return true;
    case -KEY_LSUPER: *left = KEY_LSUPER; *right = KEY_RSUPER; return true;
    case -KEY_LSHIFT: *left = KEY_LSHIFT; *right = KEY_RSHIFT; return true;
    default: return false;
    }
}

}  // namespace

int Keyboard::loadLayout(const std::string& fileName)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> in(fopenRegularFile(fileName.c_str()), fclose);
    if (!in) {
        // Standard error: standard output carries only the settings load's own lines.
        fprintf(stderr, "Keyboard layout %s cannot be opened, keeping the key map\n", fileName.c_str());
        return 1;
    }
    keyMap.fill(KeyMapEntry{0, 0, 0});
    // Room is kept for a two-key name and the end mark.
    constexpr int lastStart = KeyMapEntries - 2;
    int count = 0;
    std::string line;
    while (count < lastStart && readLine(in.get(), line)) {
        // A file written with CR LF line ends reads the same.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const size_t comment = line.rfind(';');
        if (comment != std::string::npos)
            line.erase(comment);
        const std::vector<std::string> f = fieldsOf(line);
        if (f.size() < 2)
            continue;
        const int host = hostKeyCode(f[0].c_str());
        const int first = zxKeyCode(f[1].c_str());
        const int second = f.size() > 2 ? zxKeyCode(f[2].c_str()) : 0;
        if (host == 0 || first == 0 || (f.size() > 2 && second == 0))
            continue;
        int left, right;
        if (splitPair(host, &left, &right)) {
            keyMap[count++] = {left, first, second};
            keyMap[count++] = {right, first, second};
        } else {
            keyMap[count++] = {host, first, second};
        }
    }
    keyMap[count].host = -1;
    return 0;
}

namespace {

template <class Self, class IO>
void describeKeyboard(Self& keyboard, IO& io)
{
    io.raw(keyboard.rows, sizeof keyboard.rows);
    io.u32(keyboard.ledBits);
    io.check(unsigned(keyboard.ledBits) < 0x100);
    // Records of earlier builds end before it.
    if (io.more())
        io.u8(keyboard.lastOut);
    else if constexpr (IO::Reading)
        keyboard.lastOut = 0;
}

}  // namespace

void Keyboard::saveState(StateWriter& out) const { describeKeyboard(*this, out); }

bool Keyboard::loadState(StateReader& in)
{
    describeKeyboard(*this, in);
    return !in.failed();
}
