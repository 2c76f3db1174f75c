#include "devices/KeyMap.h"

#include <array>
#include <cstring>

namespace {

// SDL 1.2 key symbols used by the built-in map.
enum : int {
    K_BACKSPACE = 8, K_RETURN = 13, K_ESCAPE = 27, K_SPACE = 32, K_QUOTEDBL = 34, K_QUOTE = 39,
    K_PLUS = 43, K_COMMA = 44, K_MINUS = 45, K_PERIOD = 46, K_SLASH = 47, K_SEMICOLON = 59,
    K_EQUALS = 61, K_KP2 = 258, K_KP4 = 260, K_KP5 = 261, K_KP6 = 262, K_KP8 = 264,
    K_UP = 273, K_DOWN = 274, K_RIGHT = 275, K_LEFT = 276, K_PAGEUP = 280, K_PAGEDOWN = 281,
    K_CAPSLOCK = 301, K_RSHIFT = 303, K_LSHIFT = 304, K_RCTRL = 305, K_LCTRL = 306,
    K_RALT = 307, K_LALT = 308,
};

constexpr int key(char c)
{
    return c;  // digits and lower-case letters are their own symbols
}

}  // namespace

constexpr KeyMapEntry defaultKeyMap[DefaultKeyMapEntries] = {
    {key('1'), ZX_1, 0}, {key('2'), ZX_2, 0}, {key('3'), ZX_3, 0}, {key('4'), ZX_4, 0},
    {key('5'), ZX_5, 0}, {key('6'), ZX_6, 0}, {key('7'), ZX_7, 0}, {key('8'), ZX_8, 0},
    {key('9'), ZX_9, 0}, {key('0'), ZX_0, 0},
    {key('q'), ZX_Q, 0}, {key('w'), ZX_W, 0}, {key('e'), ZX_E, 0}, {key('r'), ZX_R, 0},
    {key('t'), ZX_T, 0}, {key('y'), ZX_Y, 0}, {key('u'), ZX_U, 0}, {key('i'), ZX_I, 0},
    {key('o'), ZX_O, 0}, {key('p'), ZX_P, 0},
    {key('a'), ZX_A, 0}, {key('s'), ZX_S, 0}, {key('d'), ZX_D, 0}, {key('f'), ZX_F, 0},
    {key('g'), ZX_G, 0}, {key('h'), ZX_H, 0}, {key('j'), ZX_J, 0}, {key('k'), ZX_K, 0},
    {key('l'), ZX_L, 0},
    {K_RETURN, ZX_ENT, 0},
    {K_LSHIFT, ZX_CAP, 0}, {K_RSHIFT, ZX_CAP, 0},
    {key('z'), ZX_Z, 0}, {key('x'), ZX_X, 0}, {key('c'), ZX_C, 0}, {key('v'), ZX_V, 0},
    {key('b'), ZX_B, 0}, {key('n'), ZX_N, 0}, {key('m'), ZX_M, 0},
    {K_LALT, ZX_SYM, 0}, {K_RALT, ZX_SYM, 0},
    {K_SPACE, ZX_SPC, 0},
    {K_LCTRL, ZX_CAP, ZX_SYM}, {K_RCTRL, ZX_CAP, ZX_SYM},
    {K_ESCAPE, ZX_CAP, ZX_1}, {K_CAPSLOCK, ZX_CAP, ZX_2}, {K_PAGEUP, ZX_CAP, ZX_3},
    {K_PAGEDOWN, ZX_CAP, ZX_4}, {K_LEFT, ZX_CAP, ZX_5}, {K_DOWN, ZX_CAP, ZX_6},
    {K_UP, ZX_CAP, ZX_7}, {K_RIGHT, ZX_CAP, ZX_8}, {K_BACKSPACE, ZX_CAP, ZX_0},
    {K_SEMICOLON, ZX_SYM, ZX_O}, {K_QUOTEDBL, ZX_SYM, ZX_P}, {K_MINUS, ZX_SYM, ZX_J},
    {K_PLUS, ZX_SYM, ZX_K}, {K_EQUALS, ZX_SYM, ZX_L}, {K_SLASH, ZX_SYM, ZX_V},
    {K_COMMA, ZX_SYM, ZX_N}, {K_PERIOD, ZX_SYM, ZX_M},
    // Keypad 6 is Kempston left and keypad 4 right, as the old layout had it.
    {K_KP6, KLEFT, 0}, {K_KP4, KRIGHT, 0}, {K_KP2, KDOWN, 0}, {K_KP8, KUP, 0}, {K_KP5, KFIRE, 0},
};

namespace {

constexpr std::array<KeyMapEntry, KeyMapEntries> makeDefaultKeyMap()
{
    std::array<KeyMapEntry, KeyMapEntries> map{};
    for (int i = 0; i < DefaultKeyMapEntries; ++i)
        map[i] = defaultKeyMap[i];
    map[DefaultKeyMapEntries].host = -1;
    return map;
}

}  // namespace

// Built at compile time, so it holds the built-in map before any code runs.
constinit std::array<KeyMapEntry, KeyMapEntries> keyMap = makeDefaultKeyMap();

void restoreDefaultKeyMap()
{
    keyMap = makeDefaultKeyMap();
}

const KeyName hostKeyNames[HostKeyNameCount] = {
    {"ESC", 27}, {"F1", 282}, {"F2", 283}, {"F3", 284}, {"F4", 285}, {"F5", 286}, {"F6", 287},
    {"F7", 288}, {"F8", 289}, {"F9", 290}, {"F10", 291}, {"F11", 292}, {"F12", 293},
    {"TIL", 96}, {"1", '1'}, {"2", '2'}, {"3", '3'}, {"4", '4'}, {"5", '5'}, {"6", '6'},
    {"7", '7'}, {"8", '8'}, {"9", '9'}, {"0", '0'}, {"MINUS", 45}, {"PLUS", 61}, {"BACKSL", 92},
    {"BACK", 8}, {"PRSCR", 316}, {"SCLOCK", 302}, {"PAUSE", 19}, {"NUMLOCK", 300}, {"GRDIV", 267},
    {"GRMUL", 268}, {"GRSUB", 269},
    {"TAB", 9}, {"Q", 'q'}, {"W", 'w'}, {"E", 'e'}, {"R", 'r'}, {"T", 't'}, {"Y", 'y'},
    {"U", 'u'}, {"I", 'i'}, {"O", 'o'}, {"P", 'p'}, {"LB", 91}, {"RB", 93}, {"INS", 277},
    {"HOME", 278}, {"PGUP", 280}, {"N7", 263}, {"N8", 264}, {"N9", 265}, {"GRADD", 270},
    {"CAPS", 301}, {"A", 'a'}, {"S", 's'}, {"D", 'd'}, {"F", 'f'}, {"G", 'g'}, {"H", 'h'},
    {"J", 'j'}, {"K", 'k'}, {"L", 'l'}, {"COL", 59}, {"QUOTE", 39}, {"ENTER", 13}, {"DEL", 127},
    {"END", 279}, {"PGDN", 281}, {"N4", 260}, {"N5", 261}, {"N6", 262},
    {"LSHIFT", 304}, {"Z", 'z'}, {"X", 'x'}, {"C", 'c'}, {"V", 'v'}, {"B", 'b'}, {"N", 'n'},
    {"M", 'm'}, {"COMMA", 44}, {"POINT", 46}, {"SLASH", 47}, {"RSHIFT", 303}, {"UP", 273},
    {"N1", 257}, {"N2", 258}, {"N3", 259}, {"GRENTER", 271},
    {"LCONTROL", 306}, {"LWIN", 311}, {"LALT", 308}, {"SPACE", 32}, {"RALT", 307}, {"RWIN", 312},
    {"RCONTROL", 305}, {"LEFT", 276}, {"DOWN", 274}, {"RIGHT", 275}, {"N0", 256}, {"NP", 266},
    {"CONTROL", -306}, {"ALT", -308}, {"WIN", -311}, {"SHIFT", -304},
};

const KeyName zxKeyNames[ZxKeyNameCount] = {
    {"1", ZX_1}, {"2", ZX_2}, {"3", ZX_3}, {"4", ZX_4}, {"5", ZX_5},
    {"6", ZX_6}, {"7", ZX_7}, {"8", ZX_8}, {"9", ZX_9}, {"0", ZX_0},
    {"Q", ZX_Q}, {"W", ZX_W}, {"E", ZX_E}, {"R", ZX_R}, {"T", ZX_T},
    {"Y", ZX_Y}, {"U", ZX_U}, {"I", ZX_I}, {"O", ZX_O}, {"P", ZX_P},
    {"A", ZX_A}, {"S", ZX_S}, {"D", ZX_D}, {"F", ZX_F}, {"G", ZX_G},
    {"H", ZX_H}, {"J", ZX_J}, {"K", ZX_K}, {"L", ZX_L}, {"ENT", ZX_ENT},
    {"CAP", ZX_CAP}, {"Z", ZX_Z}, {"X", ZX_X}, {"C", ZX_C}, {"V", ZX_V},
    {"B", ZX_B}, {"N", ZX_N}, {"M", ZX_M}, {"SYM", ZX_SYM}, {"SPC", ZX_SPC},
    {"KLEFT", KLEFT}, {"KRIGHT", KRIGHT}, {"KUP", KUP}, {"KDOWN", KDOWN}, {"KFIRE", KFIRE},
};

namespace {

int lookUp(const KeyName* table, int count, const char* name)
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp(table[i].name, name) == 0)
            return table[i].code;
    return 0;
}

}  // namespace

int hostKeyCode(const char* name)
{
    return lookUp(hostKeyNames, HostKeyNameCount, name);
}

int zxKeyCode(const char* name)
{
    return lookUp(zxKeyNames, ZxKeyNameCount, name);
}
