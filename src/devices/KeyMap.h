#pragma once
// The key map: which one or two Spectrum matrix keys, or Kempston joystick
// directions, each host key presses. Host keys are SDL 1.2 key-symbol
// numbers; the host side keeps a key-state array indexed by them.

#include <array>
#include <cstdint>

#include "devices/HostKeys.h"

// Entries of the host key-state array (SDL 1.2 numbers 0-322).
constexpr int KeyStateSize = KEY_LAST;

// A matrix code is half-row * 32 + key mask; above 255, 0x100 + the bit of
// the Kempston joystick byte.
enum ZxKey : int {
    ZX_CAP = 1, ZX_Z = 2, ZX_X = 4, ZX_C = 8, ZX_V = 16,
    ZX_A = 33, ZX_S = 34, ZX_D = 36, ZX_F = 40, ZX_G = 48,
    ZX_Q = 65, ZX_W = 66, ZX_E = 68, ZX_R = 72, ZX_T = 80,
    ZX_1 = 97, ZX_2 = 98, ZX_3 = 100, ZX_4 = 104, ZX_5 = 112,
    ZX_0 = 129, ZX_9 = 130, ZX_8 = 132, ZX_7 = 136, ZX_6 = 144,
    ZX_P = 161, ZX_O = 162, ZX_I = 164, ZX_U = 168, ZX_Y = 176,
    ZX_ENT = 193, ZX_L = 194, ZX_K = 196, ZX_J = 200, ZX_H = 208,
    ZX_SPC = 225, ZX_SYM = 226, ZX_M = 228, ZX_N = 232, ZX_B = 240,
    KRIGHT = 0x100, KLEFT = 0x101, KDOWN = 0x102, KUP = 0x103, KFIRE = 0x104,
};

struct KeyMapEntry {
    int32_t host;    // SDL 1.2 key symbol; -1 ends the table
    int32_t first;   // matrix or joystick code
    int32_t second;  // 0 for none

    bool operator==(const KeyMapEntry&) const = default;
};

constexpr int KeyMapEntries = 256;
static_assert(sizeof(KeyMapEntry) * KeyMapEntries == 3072);

// The one key map, read by the keyboard and the mouse, ended by host -1.
extern std::array<KeyMapEntry, KeyMapEntries> keyMap;

// Calls fn(entry) for each entry of the key map whose host key is held in
// `keys` (KeyStateSize entries, 1 for held), up to the end mark. Host codes
// outside the array are skipped.
template <typename Fn>
inline void forEachHeldEntry(const uint8_t* keys, Fn&& fn)
{
    for (const KeyMapEntry& e : keyMap) {
        if (e.host == -1)
            break;
        if (e.host >= 0 && e.host < KeyStateSize && keys[e.host] == 1)
            fn(e);
    }
}

// The built-in map: 66 entries.
constexpr int DefaultKeyMapEntries = 66;
extern const KeyMapEntry defaultKeyMap[DefaultKeyMapEntries];
void restoreDefaultKeyMap();

struct KeyName {
    const char* name;
    int code;
};

// The names a layout file may use. The four negative host codes stand for
// a left and a right key together.
constexpr int HostKeyNameCount = 107;
constexpr int ZxKeyNameCount = 45;
extern const KeyName hostKeyNames[HostKeyNameCount];
extern const KeyName zxKeyNames[ZxKeyNameCount];

// The code of an upper-case name, or 0 when the table has no such name.
int hostKeyCode(const char* name);
int zxKeyCode(const char* name);

// The key that types a sign together with Symbol Shift, as printed on the
// Spectrum's keys; 0 for a character the Spectrum types otherwise or not
// at all. The window and the typist of scripted runs both type by it.
int signKey(int character);
