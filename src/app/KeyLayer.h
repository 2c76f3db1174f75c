#pragma once
// Everything past this layer speaks the classic key-symbol numbers (Return
// 13, Up 273, F1 282, keypad 0 256 ...) and modifier bits; SDL 2 codes stop here.

#include <SDL.h>
#include <algorithm>
#include <cstdint>

#include "devices/HostKeys.h"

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
// What the debugger is handed: the key symbol, but the sign a shifted key
// types ("(" for Shift+9), so that its editors can take "(ix+05)". Letters
// stay lower case, as their symbols are.
int debuggerKey(const KeySym& key);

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
    void cancel() { active_ = false; }
    // Milliseconds from nowMs until the next repeat is due (0 when it is),
    // -1 when no key repeats.
    int32_t msUntilDue(uint32_t nowMs) const
    {
        if (!active_)
            return -1;
        return std::max<int32_t>(int32_t(due_ - nowMs), 0);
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
    // Signs held at once that the machine is shown.
    static constexpr int MaxSigns = 4;

    // Returns the translated key record; sym 0 when the key has no number.
    // With typed set, a key that types a sign types that sign.
    KeySym onEvent(const SDL_KeyboardEvent& e, bool typed = false);
    const uint8_t* keys() const { return keys_; }
    bool held(int sym) const { return sym > 0 && sym < KEY_LAST && keys_[sym]; }
    void clear();

    // What the machine is shown: keys without the keys held for signs (and
    // without Shift while one is), and the matrix keys of those signs,
    // ended by 0.
    void machineInput(uint8_t* keys, int (&extra)[2 * MaxSigns + 1]) const;

private:
    uint8_t keys_[KEY_LAST] = {};
    uint16_t sign_[KEY_LAST] = {};  // the sign a held key types, 0 for none
};
