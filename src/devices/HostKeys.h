#pragma once
// The classic (SDL 1.2) key-symbol numbers every part of the program speaks:
// the key map and its names, the host key-state array, the window's key
// layer and the headless typist. Digits and lower-case letters are their own
// characters ('1', 'q'); keys that type another character carry its code.

enum HostKey : int {
    KEY_BACKSPACE = 8, KEY_TAB = 9, KEY_CLEAR = 12, KEY_RETURN = 13, KEY_PAUSE = 19, KEY_ESCAPE = 27,
    KEY_SPACE = 32, KEY_QUOTEDBL = 34, KEY_QUOTE = 39, KEY_PLUS = 43, KEY_COMMA = 44, KEY_MINUS = 45,
    KEY_PERIOD = 46, KEY_SLASH = 47, KEY_SEMICOLON = 59, KEY_EQUALS = 61, KEY_LEFTBRACKET = 91,
    KEY_BACKSLASH = 92, KEY_RIGHTBRACKET = 93, KEY_BACKQUOTE = 96, KEY_DELETE = 127,
    KEY_KP0 = 256, KEY_KP1 = 257, KEY_KP2 = 258, KEY_KP3 = 259, KEY_KP4 = 260, KEY_KP5 = 261, KEY_KP6 = 262,
    KEY_KP7 = 263, KEY_KP8 = 264, KEY_KP9 = 265, KEY_KP_PERIOD = 266, KEY_KP_DIVIDE = 267,
    KEY_KP_MULTIPLY = 268, KEY_KP_MINUS = 269, KEY_KP_PLUS = 270, KEY_KP_ENTER = 271, KEY_KP_EQUALS = 272,
    KEY_UP = 273, KEY_DOWN = 274, KEY_RIGHT = 275, KEY_LEFT = 276, KEY_INSERT = 277, KEY_HOME = 278,
    KEY_END = 279, KEY_PAGEUP = 280, KEY_PAGEDOWN = 281, KEY_F1 = 282, KEY_F2 = 283, KEY_F3 = 284,
    KEY_F4 = 285, KEY_F5 = 286, KEY_F6 = 287, KEY_F7 = 288, KEY_F8 = 289, KEY_F9 = 290, KEY_F10 = 291,
    KEY_F11 = 292, KEY_F12 = 293, KEY_F13 = 294, KEY_F14 = 295, KEY_F15 = 296,
    KEY_NUMLOCK = 300, KEY_CAPSLOCK = 301, KEY_SCROLLOCK = 302, KEY_RSHIFT = 303, KEY_LSHIFT = 304,
    KEY_RCTRL = 305, KEY_LCTRL = 306, KEY_RALT = 307, KEY_LALT = 308, KEY_RMETA = 309, KEY_LMETA = 310,
    KEY_LSUPER = 311, KEY_RSUPER = 312, KEY_MODE = 313, KEY_COMPOSE = 314, KEY_HELP = 315, KEY_PRINT = 316,
    KEY_SYSREQ = 317, KEY_BREAK = 318, KEY_MENU = 319, KEY_POWER = 320, KEY_EURO = 321, KEY_UNDO = 322,
    KEY_LAST = 323,  // entries of a key-state array
};
