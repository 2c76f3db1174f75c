/*
 * Turns a BASIC command into the key strokes that enter it, and tells from the ROM's bytes whether
 * a keyword goes in by one key. The answer of romTakesKeywordsByKey() is meant for the byKey
 * argument of basicCommand().
 */
#include "tape/TypedCommand.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "devices/KeyMap.h"

namespace {

// A letter's or a digit's key, or 0.
int keyCode(char key)
{
    // The cast matters: toupper and isalnum are undefined for a negative char.
    const char name[2] = {char(std::toupper(static_cast<unsigned char>(key))), 0};
    return std::isalnum(static_cast<unsigned char>(key)) ? zxKeyCode(name) : 0;
}

std::optional<TapeDeck::Stroke> strokeFor(char c)
{
    if (c == ' ')
        return TapeDeck::Stroke{{ZX_SPC, 0}};
    // Must come before the plain key test, since keyCode() ignores case and would lose the shift.
    if (std::isupper(static_cast<unsigned char>(c)))
        return TapeDeck::Stroke{{ZX_CAP, keyCode(c)}};
    if (const int code = keyCode(c))
        return TapeDeck::Stroke{{code, 0}};
    if (const int key = signKey(c))
        return TapeDeck::Stroke{{ZX_SYM, key}};
    return std::nullopt;
}

}  // namespace

bool romTakesKeywordsByKey(const uint8_t* rom)
{
    // K-DECODE at 0x0333 and the keyword a K-mode letter makes (ADD A,#A5).
    static constexpr uint8_t decode[] = {0x7B, 0xFE, 0x3A, 0x38, 0x2F, 0x0D, 0xFA, 0x4F, 0x03, 0x28, 0x03, 0xC6, 0x4F, 0xC9};
    static constexpr uint8_t keyword[] = {0xC6, 0xA5, 0xC9};
    // The image must hold at least 0x0367 bytes, where the second comparison ends.
    return rom && std::equal(std::begin(decode), std::end(decode), rom + 0x0333) &&
           std::equal(std::begin(keyword), std::end(keyword), rom + 0x0364);
}

std::optional<std::vector<TapeDeck::Stroke>> basicCommand(const BasicKeyword& keyword, bool byKey,
                                                          std::string_view text)
{
    std::vector<TapeDeck::Stroke> strokes;
    // RUN with text "10" is 4 strokes by key (R, 1, 0, Enter) and 7 spelt out.
    std::string typed = byKey ? std::string() : std::string(keyword.spelt) + " ";
    if (byKey)
        strokes.push_back({{keyCode(keyword.key), 0}});
    typed += text;
    for (const char c : typed) {
        const std::optional<TapeDeck::Stroke> s = strokeFor(c);
        if (!s)
            return std::nullopt;
        strokes.push_back(*s);
    }
    strokes.push_back({{ZX_ENT, 0}});
    return strokes;
}
