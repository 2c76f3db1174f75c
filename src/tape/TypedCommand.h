#pragma once
// A command typed into 48K BASIC's editor as a person at the keyboard types
// it. The Sinclair ROM and its kin take a keyword on one key at the start
// of a line (J is LOAD, R is RUN); OpenSE BASIC and other ROMs with a
// tokeniser take it spelt out, letter by letter.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tape/TapeDeck.h"

// Whether this 48K BASIC ROM image enters keywords on one key: it holds the
// Sinclair ROM's key decoding, which makes a letter in K mode a keyword.
bool romTakesKeywordsByKey(const uint8_t* rom);

struct BasicKeyword {
    char key;  // the key that enters it in K mode
    const char* spelt;
};
inline constexpr BasicKeyword LoadKeyword{'j', "load"}, RunKeyword{'r', "run"};

// The keyword, by its key or spelt out and a space, then text key by key
// and Enter. Nothing when text holds a character that no key of the
// editor types (only letters, digits, space and the symbols on keys).
std::optional<std::vector<TapeDeck::Stroke>> basicCommand(const BasicKeyword& keyword, bool byKey,
                                                          std::string_view text);
