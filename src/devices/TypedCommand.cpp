#include "devices/TypedCommand.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>


namespace {

// Matrix codes: half-row * 32 + key bit.
constexpr int CapsShift = 0 * 32 + 1, SymbolShift = 7 * 32 + 2, Enter = 6 * 32 + 1, Space = 7 * 32 + 1;

// The keys of each half-row from bit 0 up, as the ULA reads them.
constexpr const char* HalfRows[8] = {"\0zxcv", "asdfg", "qwert", "12345", "09876", "poiuy", "\0lkjh", "\0\0mnb"};

int keyCode(char key)
{
    for (int row = 0; row < 8; ++row)
        for (int bit = 0; bit < 5; ++bit)
            if (HalfRows[row][bit] == key && key != 0)
                return row * 32 + (1 << bit);
    return 0;
}

// The symbols on the keys with Symbol Shift, as the editor types them in L mode.
constexpr std::array<std::pair<char, char>, 24> Symbols = {{
    {'!', '1'}, {'@', '2'}, {'#', '3'}, {'$', '4'}, {'%', '5'}, {'&', '6'}, {'\'', '7'}, {'(', '8'}, {')', '9'},
    {'_', '0'}, {'"', 'p'}, {';', 'o'}, {':', 'z'}, {'?', 'c'}, {'/', 'v'}, {'*', 'b'}, {',', 'n'}, {'.', 'm'},
    {'-', 'j'}, {'+', 'k'}, {'=', 'l'}, {'^', 'h'}, {'<', 'r'}, {'>', 't'},
}};

std::optional<TapeDeck::Stroke> strokeFor(char c)
{
    if (c == ' ')
        return TapeDeck::Stroke{{Space, 0}};
    if (std::isupper(static_cast<unsigned char>(c)))
        return TapeDeck::Stroke{{CapsShift, keyCode(char(std::tolower(static_cast<unsigned char>(c))))}};
    if (const int code = keyCode(c))
        return TapeDeck::Stroke{{code, 0}};
    for (const auto& [symbol, key] : Symbols)
        if (symbol == c)
            return TapeDeck::Stroke{{SymbolShift, keyCode(key)}};
    return std::nullopt;
}

}  // namespace

bool romTakesKeywordsByKey(const uint8_t* rom)
{
    // K-DECODE at 0x0333 and the keyword a K-mode letter makes (ADD A,#A5).
    static constexpr uint8_t decode[] = {0x7B, 0xFE, 0x3A, 0x38, 0x2F, 0x0D, 0xFA, 0x4F, 0x03, 0x28, 0x03, 0xC6, 0x4F, 0xC9};
    static constexpr uint8_t keyword[] = {0xC6, 0xA5, 0xC9};
    return rom && std::equal(std::begin(decode), std::end(decode), rom + 0x0333) &&
           std::equal(std::begin(keyword), std::end(keyword), rom + 0x0364);
}

std::optional<std::vector<TapeDeck::Stroke>> basicCommand(const BasicKeyword& keyword, bool byKey,
                                                          std::string_view text)
{
    std::vector<TapeDeck::Stroke> strokes;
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
    strokes.push_back({{Enter, 0}});
    return strokes;
}
