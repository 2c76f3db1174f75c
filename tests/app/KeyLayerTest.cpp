#include <gtest/gtest.h>

#include "app/KeyLayer.h"
#include "devices/KeyMap.h"

#include <set>
#include <utility>
#include <vector>

namespace {

TEST(KeyLayer, TranslatesSdl2KeysToClassicNumbers)
{
    struct Case {
        SDL_Keycode sdl2;
        int classic;
    };
    const Case cases[] = {
        {SDLK_a, 'a'}, {SDLK_z, 'z'}, {SDLK_0, '0'}, {SDLK_SPACE, ' '}, {SDLK_QUOTE, '\''},
        {SDLK_BACKSPACE, 8}, {SDLK_TAB, 9}, {SDLK_RETURN, 13}, {SDLK_ESCAPE, 27}, {SDLK_DELETE, 127},
        {SDLK_PAUSE, 19}, {SDLK_KP_0, 256}, {SDLK_KP_9, 265}, {SDLK_KP_PERIOD, 266}, {SDLK_KP_ENTER, 271},
        {SDLK_KP_EQUALS, 272}, {SDLK_UP, 273}, {SDLK_DOWN, 274}, {SDLK_RIGHT, 275}, {SDLK_LEFT, 276},
        {SDLK_INSERT, 277}, {SDLK_HOME, 278}, {SDLK_END, 279}, {SDLK_PAGEUP, 280}, {SDLK_PAGEDOWN, 281},
        {SDLK_F1, 282}, {SDLK_F4, 285}, {SDLK_F8, 289}, {SDLK_F11, 292}, {SDLK_F12, 293}, {SDLK_F15, 296},
        {SDLK_NUMLOCKCLEAR, 300}, {SDLK_CAPSLOCK, 301}, {SDLK_SCROLLLOCK, 302}, {SDLK_RSHIFT, 303},
        {SDLK_LSHIFT, 304}, {SDLK_RCTRL, 305}, {SDLK_LCTRL, 306}, {SDLK_RALT, 307}, {SDLK_LALT, 308},
        {SDLK_PRINTSCREEN, 316}, {SDLK_MENU, 319},
        {SDLK_AUDIOPLAY, 0}, {SDLK_F24, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translateKey(c.sdl2), c.classic) << SDL_GetKeyName(c.sdl2);
}

// The window's keys and the key map's numbers must meet: a layout line or a
// built-in entry naming a key that no SDL 2 key turns into is dead.
TEST(KeyLayer, EveryKeyTheKeyMapCanNameCanBePressed)
{
    std::set<int> pressable;
    for (SDL_Keycode k = 1; k < 128; ++k)
        pressable.insert(translateKey(k));
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
        pressable.insert(translateKey(SDL_SCANCODE_TO_KEYCODE(SDL_Scancode(sc))));
    for (const KeyName& n : hostKeyNames) {
        // A negative code stands for the left key and its right-hand twin.
        const int code = n.code < 0 ? -n.code : n.code;
        EXPECT_TRUE(pressable.count(code)) << n.name << " " << code;
        EXPECT_LT(code, KeyStateSize) << n.name;
    }
    for (const KeyMapEntry& e : defaultKeyMap)
        EXPECT_TRUE(pressable.count(e.host)) << e.host;
}

SDL_KeyboardEvent keyEvent(SDL_Keycode sym, Uint16 mod, bool down)
{
    SDL_KeyboardEvent e{};
    e.keysym.sym = sym;
    e.keysym.mod = mod;
    e.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

// A key-down hands on SDL 2's modifiers with left and right kept apart, as
// the hot keys tell them, and types by them; Scroll Lock, which SDL 2
// added, is dropped and changes nothing.
TEST(KeyLayer, AKeyDownHandsOnItsModifiersButScrollLock)
{
    struct Case {
        Uint16 sdl;
        unsigned mod;
        uint16_t typed;
    };
    const Case cases[] = {
        {KMOD_NONE, 0, '9'},
        {KMOD_LSHIFT, KMOD_LSHIFT, '('},
        {KMOD_RSHIFT | KMOD_SCROLL, KMOD_RSHIFT, '('},
        {KMOD_SCROLL, 0, '9'},
        {KMOD_LALT | KMOD_RALT, KMOD_LALT | KMOD_RALT, '9'},
        {KMOD_RCTRL | KMOD_NUM | KMOD_SCROLL, KMOD_RCTRL | KMOD_NUM, '9'},
        {KMOD_CAPS | KMOD_LGUI | KMOD_MODE, KMOD_CAPS | KMOD_LGUI | KMOD_MODE, '9'},
    };
    for (const Case& c : cases) {
        KeyState state;
        const KeySym key = state.onEvent(keyEvent(SDLK_9, c.sdl, true));
        EXPECT_EQ(key.sym, '9');
        EXPECT_EQ(key.mod, c.mod) << std::hex << c.sdl;
        EXPECT_EQ(key.unicode, c.typed) << std::hex << c.sdl;
    }
}

// With typed signs, Shift+' types '"': the machine is shown Symbol Shift
// and P in place of the keys held, Shift included, until the key itself is
// let go, even when Shift goes first. Without them it sees the keys.
TEST(KeyLayer, AShiftedSignReachesTheMachineAsSymbolShiftAndItsKey)
{
    uint8_t keys[KEY_LAST];
    int signs[2 * KeyState::MaxSigns + 1];
    KeyState state;
    auto shown = [&] {
        state.machineInput(keys, signs);
        std::vector<int> held;
        for (int sym = 0; sym < KEY_LAST; ++sym)
            if (keys[sym])
                held.push_back(sym);
        std::vector<int> extra;
        for (int i = 0; signs[i]; ++i)
            extra.push_back(signs[i]);
        return std::make_pair(held, extra);
    };
    using Shown = std::pair<std::vector<int>, std::vector<int>>;
    const Shown sign{{}, {ZX_SYM, ZX_P}};

    state.onEvent(keyEvent(SDLK_LSHIFT, KMOD_LSHIFT, true), true);
    EXPECT_EQ(shown(), Shown({KEY_LSHIFT}, {}));
    state.onEvent(keyEvent(SDLK_QUOTE, KMOD_LSHIFT, true), true);
    EXPECT_EQ(shown(), sign);
    state.onEvent(keyEvent(SDLK_LSHIFT, KMOD_NONE, false), true);
    EXPECT_EQ(shown(), sign) << "the sign stays what the press typed";
    state.onEvent(keyEvent(SDLK_QUOTE, KMOD_NONE, false), true);
    EXPECT_EQ(shown(), Shown({}, {}));

    state.onEvent(keyEvent(SDLK_RSHIFT, KMOD_RSHIFT, true));
    state.onEvent(keyEvent(SDLK_QUOTE, KMOD_RSHIFT, true));
    EXPECT_EQ(shown(), Shown({'\'', KEY_RSHIFT}, {}));
}

TEST(KeyLayer, CharactersFollowShiftAndCapsLock)
{
    EXPECT_EQ(keyCharacter('a', 0), 'a');
    EXPECT_EQ(keyCharacter('a', KMOD_LSHIFT), 'A');
    EXPECT_EQ(keyCharacter('a', KMOD_CAPS), 'A');
    EXPECT_EQ(keyCharacter('a', KMOD_CAPS | KMOD_RSHIFT), 'a');
    EXPECT_EQ(keyCharacter('\'', KMOD_LSHIFT), '"');
    EXPECT_EQ(keyCharacter('=', KMOD_RSHIFT), '+');
    EXPECT_EQ(keyCharacter(KEY_RETURN, 0), 13);
    EXPECT_EQ(keyCharacter(KEY_F1, 0), 0);
}

TEST(KeyLayer, TheDebuggerGetsTheSignsShiftTypes)
{
    struct Case {
        int sym;
        unsigned mod;
        int key;
    };
    const Case cases[] = {
        {'9', KMOD_LSHIFT, '('}, {'0', KMOD_RSHIFT, ')'}, {'=', KMOD_LSHIFT, '+'}, {'3', KMOD_LSHIFT, '#'},
        {'9', 0, '9'},           {'a', KMOD_LSHIFT, 'a'}, {'a', KMOD_CAPS, 'a'},  {',', 0, ','},
        {KEY_RETURN, KMOD_LSHIFT, KEY_RETURN}, {KEY_F9, KMOD_LSHIFT, KEY_F9},     {KEY_KP8, KMOD_NUM, KEY_KP8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(debuggerKey({c.sym, c.mod, keyCharacter(c.sym, c.mod)}), c.key) << c.sym << " " << c.mod;
}

TEST(KeyLayer, KeyStateFollowsPressAndRelease)
{
    KeyState state;
    SDL_KeyboardEvent e{};
    e.keysym.sym = SDLK_F4;
    e.keysym.mod = KMOD_LALT;
    e.state = SDL_PRESSED;
    const KeySym key = state.onEvent(e);
    EXPECT_EQ(key.sym, KEY_F4);
    EXPECT_EQ(key.mod, unsigned(KMOD_LALT));
    EXPECT_TRUE(state.held(KEY_F4));
    e.state = SDL_RELEASED;
    state.onEvent(e);
    EXPECT_FALSE(state.held(KEY_F4));
    EXPECT_FALSE(state.held(0));
    EXPECT_FALSE(state.held(KEY_LAST));
}

TEST(KeyLayer, HeldKeyRepeatsAfter500msThenEvery30ms)
{
    KeyRepeat repeat;
    KeySym key;
    repeat.press({'q', 0, 'q'}, 1000);
    EXPECT_FALSE(repeat.poll(1499, &key));
    ASSERT_TRUE(repeat.poll(1500, &key));
    EXPECT_EQ(key.sym, 'q');
    EXPECT_FALSE(repeat.poll(1529, &key));
    EXPECT_TRUE(repeat.poll(1530, &key));
    EXPECT_TRUE(repeat.poll(1560, &key));
    // A long stall gives one repeat, not a burst.
    EXPECT_TRUE(repeat.poll(3000, &key));
    EXPECT_FALSE(repeat.poll(3001, &key));
    // Releasing another key leaves the held one repeating; releasing it stops.
    repeat.release('w');
    EXPECT_TRUE(repeat.poll(3030, &key));
    repeat.release('q');
    EXPECT_FALSE(repeat.poll(9000, &key));
    // The clock wraps.
    repeat.press({'e', 0, 'e'}, 0xFFFFFF00u);
    EXPECT_FALSE(repeat.poll(0xFFFFFFF0u, &key));
    EXPECT_TRUE(repeat.poll(0xFFFFFF00u + 500, &key));
}

}  // namespace
