#include "app/KeyLayer.h"

#include <cctype>
#include <cstring>

#include "devices/KeyMap.h"

int translateKey(SDL_Keycode key)
{
    // Printable keys, Backspace, Tab, Return, Escape and Delete carry their
    // character code in both worlds.
    if (key > 0 && key < 128)
        return (key >= 'A' && key <= 'Z') ? key - 'A' + 'a' : int(key);
    switch (key) {
    case SDLK_PAUSE: return KEY_PAUSE;
    case SDLK_CLEAR: return KEY_CLEAR;
    case SDLK_KP_0: return KEY_KP0;
    case SDLK_KP_1: return KEY_KP1;
    case SDLK_KP_2: return KEY_KP2;
    case SDLK_KP_3: return KEY_KP3;
    case SDLK_KP_4: return KEY_KP4;
    case SDLK_KP_5: return KEY_KP5;
    case SDLK_KP_6: return KEY_KP6;
    case SDLK_KP_7: return KEY_KP7;
    case SDLK_KP_8: return KEY_KP8;
    case SDLK_KP_9: return KEY_KP9;
    case SDLK_KP_PERIOD: return KEY_KP_PERIOD;
    case SDLK_KP_DIVIDE: return KEY_KP_DIVIDE;
    case SDLK_KP_MULTIPLY: return KEY_KP_MULTIPLY;
    case SDLK_KP_MINUS: return KEY_KP_MINUS;
    case SDLK_KP_PLUS: return KEY_KP_PLUS;
    case SDLK_KP_ENTER: return KEY_KP_ENTER;
    case SDLK_KP_EQUALS: return KEY_KP_EQUALS;
    case SDLK_UP: return KEY_UP;
    case SDLK_DOWN: return KEY_DOWN;
    case SDLK_RIGHT: return KEY_RIGHT;
    case SDLK_LEFT: return KEY_LEFT;
    case SDLK_INSERT: return KEY_INSERT;
    case SDLK_HOME: return KEY_HOME;
    case SDLK_END: return KEY_END;
    case SDLK_PAGEUP: return KEY_PAGEUP;
    case SDLK_PAGEDOWN: return KEY_PAGEDOWN;
    case SDLK_F1: return KEY_F1;
    case SDLK_F2: return KEY_F2;
    case SDLK_F3: return KEY_F3;
    case SDLK_F4: return KEY_F4;
    case SDLK_F5: return KEY_F5;
    case SDLK_F6: return KEY_F6;
    case SDLK_F7: return KEY_F7;
    case SDLK_F8: return KEY_F8;
    case SDLK_F9: return KEY_F9;
    case SDLK_F10: return KEY_F10;
    case SDLK_F11: return KEY_F11;
    case SDLK_F12: return KEY_F12;
    case SDLK_F13: return KEY_F13;
    case SDLK_F14: return KEY_F14;
    case SDLK_F15: return KEY_F15;
    case SDLK_NUMLOCKCLEAR: return KEY_NUMLOCK;
    case SDLK_CAPSLOCK: return KEY_CAPSLOCK;
    case SDLK_SCROLLLOCK: return KEY_SCROLLOCK;
    case SDLK_RSHIFT: return KEY_RSHIFT;
    case SDLK_LSHIFT: return KEY_LSHIFT;
    case SDLK_RCTRL: return KEY_RCTRL;
    case SDLK_LCTRL: return KEY_LCTRL;
    case SDLK_RALT: return KEY_RALT;
    case SDLK_LALT: return KEY_LALT;
    case SDLK_RGUI: return KEY_RSUPER;
    case SDLK_LGUI: return KEY_LSUPER;
    case SDLK_MODE: return KEY_MODE;
    case SDLK_APPLICATION: return KEY_COMPOSE;
    case SDLK_HELP: return KEY_HELP;
    case SDLK_PRINTSCREEN: return KEY_PRINT;
    case SDLK_SYSREQ: return KEY_SYSREQ;
    case SDLK_MENU: return KEY_MENU;
    case SDLK_POWER: return KEY_POWER;
    case SDLK_UNDO: return KEY_UNDO;
    default: return 0;
    }
}

unsigned translateMod(Uint16 mod)
{
    // Shift, Ctrl, Alt, Meta, Num, Caps and Mode sit at the same bits.
    return mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_GUI | KMOD_NUM | KMOD_CAPS | KMOD_MODE);
}

uint16_t keyCharacter(int sym, unsigned mod)
{
    if (sym < 32 || sym >= 127)
        return (sym == KEY_BACKSPACE || sym == KEY_TAB || sym == KEY_RETURN || sym == KEY_ESCAPE) ? sym : 0;
    const bool shift = mod & KMOD_SHIFT;
    if (sym >= 'a' && sym <= 'z')
        return (shift != bool(mod & KMOD_CAPS)) ? sym - 'a' + 'A' : sym;
    if (!shift)
        return sym;
    static const char plain[] = "1234567890-=[]\\;',./`";
    static const char shifted[] = "!@#$%^&*()_+{}|:\"<>?~";
    for (int i = 0; plain[i]; ++i)
        if (plain[i] == sym)
            return uint8_t(shifted[i]);
    return sym;
}

int debuggerKey(const KeySym& key)
{
    const int c = key.unicode;
    const bool sign = c > 32 && c < 127 && !isalnum(c);
    return key.sym > 32 && key.sym < 127 && sign ? c : key.sym;
}

namespace {

// The sign a key types with the modifiers held; the keypad's four
// operators type theirs.
uint16_t typedSign(int sym, unsigned mod)
{
    switch (sym) {
    case KEY_KP_PLUS: return '+';
    case KEY_KP_MINUS: return '-';
    case KEY_KP_MULTIPLY: return '*';
    case KEY_KP_DIVIDE: return '/';
    default: break;
    }
    const uint16_t c = keyCharacter(sym, mod);
    return signKey(c) ? c : 0;
}

}  // namespace

KeySym KeyState::onEvent(const SDL_KeyboardEvent& e, bool typed)
{
    const int sym = translateKey(e.keysym.sym);
    const unsigned mod = translateMod(e.keysym.mod);
    if (sym > 0 && sym < KEY_LAST) {
        const bool down = e.state == SDL_PRESSED;
        keys_[sym] = down;
        // The sign is decided at the press: letting go of Shift first must
        // not turn '"' into a half-typed '\''.
        if (!down)
            sign_[sym] = 0;
        else if (!e.repeat)
            sign_[sym] = typed ? typedSign(sym, mod) : 0;
    }
    return {sym, mod, keyCharacter(sym, mod)};
}

void KeyState::clear()
{
    std::memset(keys_, 0, sizeof keys_);
    std::memset(sign_, 0, sizeof sign_);
}

void KeyState::machineInput(uint8_t* keys, int (&extra)[2 * MaxSigns + 1]) const
{
    std::memcpy(keys, keys_, sizeof keys_);
    int n = 0;
    for (int sym = 0; sym < KEY_LAST; ++sym) {
        if (!keys_[sym] || !sign_[sym])
            continue;
        keys[sym] = 0;
        if (n < 2 * MaxSigns) {
            extra[n++] = ZX_SYM;
            extra[n++] = signKey(sign_[sym]);
        }
    }
    extra[n] = 0;
    // Caps Shift with Symbol Shift is another mode altogether.
    if (n)
        keys[KEY_LSHIFT] = keys[KEY_RSHIFT] = 0;
}
