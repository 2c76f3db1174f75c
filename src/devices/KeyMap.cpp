#include "devices/KeyMap.h"

#include <array>
#include <cstring>

namespace {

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
    {KEY_RETURN, ZX_ENT, 0},
    {KEY_LSHIFT, ZX_CAP, 0}, {KEY_RSHIFT, ZX_CAP, 0},
    {key('z'), ZX_Z, 0}, {key('x'), ZX_X, 0}, {key('c'), ZX_C, 0}, {key('v'), ZX_V, 0},
    {key('b'), ZX_B, 0}, {key('n'), ZX_N, 0}, {key('m'), ZX_M, 0},
    {KEY_LALT, ZX_SYM, 0}, {KEY_RALT, ZX_SYM, 0},
    {KEY_SPACE, ZX_SPC, 0},
    {KEY_LCTRL, ZX_CAP, ZX_SYM}, {KEY_RCTRL, ZX_CAP, ZX_SYM},
    {KEY_ESCAPE, ZX_CAP, ZX_1}, {KEY_CAPSLOCK, ZX_CAP, ZX_2}, {KEY_PAGEUP, ZX_CAP, ZX_3},
    {KEY_PAGEDOWN, ZX_CAP, ZX_4}, {KEY_LEFT, ZX_CAP, ZX_5}, {KEY_DOWN, ZX_CAP, ZX_6},
    {KEY_UP, ZX_CAP, ZX_7}, {KEY_RIGHT, ZX_CAP, ZX_8}, {KEY_BACKSPACE, ZX_CAP, ZX_0},
    {KEY_SEMICOLON, ZX_SYM, ZX_O}, {KEY_QUOTEDBL, ZX_SYM, ZX_P}, {KEY_MINUS, ZX_SYM, ZX_J},
    {KEY_PLUS, ZX_SYM, ZX_K}, {KEY_EQUALS, ZX_SYM, ZX_L}, {KEY_SLASH, ZX_SYM, ZX_V},
    {KEY_COMMA, ZX_SYM, ZX_N}, {KEY_PERIOD, ZX_SYM, ZX_M},
    // Keypad 6 is Kempston left and keypad 4 right, as the old layout had it.
    {KEY_KP6, KLEFT, 0}, {KEY_KP4, KRIGHT, 0}, {KEY_KP2, KDOWN, 0}, {KEY_KP8, KUP, 0}, {KEY_KP5, KFIRE, 0},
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
    {"ESC", KEY_ESCAPE}, {"F1", KEY_F1}, {"F2", KEY_F2}, {"F3", KEY_F3}, {"F4", KEY_F4}, {"F5", KEY_F5},
    {"F6", KEY_F6}, {"F7", KEY_F7}, {"F8", KEY_F8}, {"F9", KEY_F9}, {"F10", KEY_F10}, {"F11", KEY_F11},
    {"F12", KEY_F12}, {"TIL", KEY_BACKQUOTE}, {"1", '1'}, {"2", '2'}, {"3", '3'}, {"4", '4'}, {"5", '5'},
    {"6", '6'}, {"7", '7'}, {"8", '8'}, {"9", '9'}, {"0", '0'}, {"MINUS", KEY_MINUS}, {"PLUS", KEY_EQUALS},
    {"BACKSL", KEY_BACKSLASH}, {"BACK", KEY_BACKSPACE}, {"PRSCR", KEY_PRINT}, {"SCLOCK", KEY_SCROLLOCK},
    {"PAUSE", KEY_PAUSE}, {"NUMLOCK", KEY_NUMLOCK}, {"GRDIV", KEY_KP_DIVIDE}, {"GRMUL", KEY_KP_MULTIPLY},
    {"GRSUB", KEY_KP_MINUS}, {"TAB", KEY_TAB}, {"Q", 'q'}, {"W", 'w'}, {"E", 'e'}, {"R", 'r'}, {"T", 't'},
    {"Y", 'y'}, {"U", 'u'}, {"I", 'i'}, {"O", 'o'}, {"P", 'p'}, {"LB", KEY_LEFTBRACKET}, {"RB", KEY_RIGHTBRACKET},
    {"INS", KEY_INSERT}, {"HOME", KEY_HOME}, {"PGUP", KEY_PAGEUP}, {"N7", KEY_KP7}, {"N8", KEY_KP8},
    {"N9", KEY_KP9}, {"GRADD", KEY_KP_PLUS}, {"CAPS", KEY_CAPSLOCK}, {"A", 'a'}, {"S", 's'}, {"D", 'd'}, {"F", 'f'},
    {"G", 'g'}, {"H", 'h'}, {"J", 'j'}, {"K", 'k'}, {"L", 'l'}, {"COL", KEY_SEMICOLON}, {"QUOTE", KEY_QUOTE},
    {"ENTER", KEY_RETURN}, {"DEL", KEY_DELETE}, {"END", KEY_END}, {"PGDN", KEY_PAGEDOWN}, {"N4", KEY_KP4},
    {"N5", KEY_KP5}, {"N6", KEY_KP6}, {"LSHIFT", KEY_LSHIFT}, {"Z", 'z'}, {"X", 'x'}, {"C", 'c'}, {"V", 'v'},
    {"B", 'b'}, {"N", 'n'}, {"M", 'm'}, {"COMMA", KEY_COMMA}, {"POINT", KEY_PERIOD}, {"SLASH", KEY_SLASH},
    {"RSHIFT", KEY_RSHIFT}, {"UP", KEY_UP}, {"N1", KEY_KP1}, {"N2", KEY_KP2}, {"N3", KEY_KP3},
    {"GRENTER", KEY_KP_ENTER}, {"LCONTROL", KEY_LCTRL}, {"LWIN", KEY_LSUPER}, {"LALT", KEY_LALT},
    {"SPACE", KEY_SPACE}, {"RALT", KEY_RALT}, {"RWIN", KEY_RSUPER}, {"RCONTROL", KEY_RCTRL}, {"LEFT", KEY_LEFT},
    {"DOWN", KEY_DOWN}, {"RIGHT", KEY_RIGHT}, {"N0", KEY_KP0}, {"NP", KEY_KP_PERIOD}, {"CONTROL", -KEY_LCTRL},
    {"ALT", -KEY_LALT}, {"WIN", -KEY_LSUPER}, {"SHIFT", -KEY_LSHIFT},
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

int signKey(int c)
{
    // Symbol Shift with the key that has the sign printed on it.
    switch (c) {
    case '!': return ZX_1;
    case '@': return ZX_2;
    case '#': return ZX_3;
    case '$': return ZX_4;
    case '%': return ZX_5;
    case '&': return ZX_6;
    case '\'': return ZX_7;
    case '(': return ZX_8;
    case ')': return ZX_9;
    case '_': return ZX_0;
    case '<': return ZX_R;
    case '>': return ZX_T;
    case ';': return ZX_O;
    case '"': return ZX_P;
    case '^': return ZX_H;
    case '-': return ZX_J;
    case '+': return ZX_K;
    case '=': return ZX_L;
    case ':': return ZX_Z;
    case '?': return ZX_C;
    case '/': return ZX_V;
    case '*': return ZX_B;
    case ',': return ZX_N;
    case '.': return ZX_M;
    default: return 0;
    }
}
