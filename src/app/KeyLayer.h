#pragma once
// Everything past this layer speaks the classic key-symbol numbers (Return
// 13, Up 273, F1 282, keypad 0 256 ...) and modifier bits; SDL 2 codes stop here.

#include <SDL.h>
#include <cstdint>

enum : int {
    KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_RETURN = 13, KEY_PAUSE = 19, KEY_ESCAPE = 27, KEY_DELETE = 127,
    KEY_KP0 = 256, KEY_KP_PERIOD = 266, KEY_KP_DIVIDE = 267, KEY_KP_MULTIPLY = 268, KEY_KP_MINUS = 269,
    KEY_KP_PLUS = 270, KEY_KP_ENTER = 271, KEY_KP_EQUALS = 272,
    KEY_UP = 273, KEY_DOWN = 274, KEY_RIGHT = 275, KEY_LEFT = 276, KEY_INSERT = 277, KEY_HOME = 278,
    KEY_END = 279, KEY_PAGEUP = 280, KEY_PAGEDOWN = 281, KEY_F1 = 282, KEY_F2 = 283, KEY_F3 = 284,
    KEY_F4 = 285, KEY_F5 = 286, KEY_F6 = 287, KEY_F7 = 288, KEY_F8 = 289, KEY_F9 = 290, KEY_F10 = 291,
    KEY_F11 = 292, KEY_F12 = 293, KEY_F13 = 294, KEY_F14 = 295, KEY_F15 = 296,
    KEY_NUMLOCK = 300, KEY_CAPSLOCK = 301, KEY_SCROLLOCK = 302, KEY_RSHIFT = 303, KEY_LSHIFT = 304,
    KEY_RCTRL = 305, KEY_LCTRL = 306, KEY_RALT = 307, KEY_LALT = 308, KEY_RMETA = 309, KEY_LMETA = 310,
    KEY_LSUPER = 311, KEY_RSUPER = 312, KEY_MODE = 313, KEY_COMPOSE = 314, KEY_HELP = 315, KEY_PRINT = 316,
    KEY_SYSREQ = 317, KEY_BREAK = 318, KEY_MENU = 319, KEY_POWER = 320, KEY_EURO = 321, KEY_UNDO = 322,
    KEY_LAST = 323,
};

// The key record a key-down hands on: code, modifier bits, character.
struct KeySym {
    int sym;
    unsigned mod;
    uint16_t unicode;
};

// 0 for keys that have no classic number.
int translateKey(SDL_Keycode key);
// The classic modifier bits are SDL 2's, minus the bits SDL 2 added.
unsigned translateMod(Uint16 mod);
// The character a key types on a US layout, 0 when none.
uint16_t keyCharacter(int sym, unsigned mod);

// Held keys repeat their key-down after 500 ms and then every 30 ms; the
// system's own repeats are ignored so that the timing is ours.
class KeyRepeat {
public:
    static constexpr uint32_t Delay = 500;
    static constexpr uint32_t Interval = 30;

    void press(const KeySym& key, uint32_t nowMs)
    {
        held_ = key;
        active_ = true;
        due_ = nowMs + Delay;
    }
    void release(int sym)
    {
        if (active_ && held_.sym == sym)
            active_ = false;
    }
    // True, with the key to repeat, when a repeat is due at nowMs.
    bool poll(uint32_t nowMs, KeySym* key)
    {
        if (!active_ || int32_t(nowMs - due_) < 0)
            return false;
        due_ += Interval;
        if (int32_t(nowMs - due_) > 0)
            due_ = nowMs + Interval;  // after a stall, do not fire a burst
        *key = held_;
        return true;
    }

private:
    KeySym held_{};
    bool active_ = false;
    uint32_t due_ = 0;
};

// The key-state array of the classic numbers, kept from SDL 2's events.
class KeyState {
public:
    // Returns the translated key record; sym 0 when the key has no number.
    KeySym onEvent(const SDL_KeyboardEvent& e);
    const uint8_t* keys() const { return keys_; }
    bool held(int sym) const { return sym > 0 && sym < KEY_LAST && keys_[sym]; }
    void clear();

private:
    uint8_t keys_[KEY_LAST] = {};
};
