#include "machine/Symbols.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "io/InputFile.h"

namespace {

// A symbol file far larger than any program's would be no symbol file.
constexpr uint64_t MaxFileSize = 64u << 20;

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

bool isNameStart(char c) { return isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@'; }

bool isName(std::string_view s)
{
    if (s.empty() || !isNameStart(s[0]))
        return false;
    for (char c : s)
        if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@' || c == '$' || c == '?' ||
              c == '!'))
            return false;
    return true;
}

// bareHex: a number without a mark is hex. Values up to 32 bits.
std::optional<uint32_t> parseNumber(std::string_view s, bool bareHex)
{
    int base = bareHex ? 16 : 10;
    if (!s.empty() && (s[0] == '#' || s[0] == '$')) {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && (s.back() == 'h' || s.back() == 'H') && isdigit(static_cast<unsigned char>(s[0]))) {
        base = 16;
        s.remove_suffix(1);
    }
    if (s.empty() || s.size() > 10)
        return std::nullopt;
    uint64_t value = 0;
    for (char c : s) {
        int d = isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : isxdigit(static_cast<unsigned char>(c)) ? toupper(static_cast<unsigned char>(c)) - 'A' + 10
                                                           : 99;
        if (d >= base)
            return std::nullopt;
        value = value * uint64_t(base) + uint64_t(d);
    }
    if (value > 0xFFFFFFFFu)
        return std::nullopt;
    return uint32_t(value);
}

std::vector<std::string_view> words(std::string_view s)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && isspace(static_cast<unsigned char>(s[i])))
            ++i;
        size_t j = i;
        while (j < s.size() && !isspace(static_cast<unsigned char>(s[j])))
            ++j;
        if (j > i)
            out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (toupper(static_cast<unsigned char>(a[i])) != toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct Label {
    std::string_view name;
    uint32_t value;
};

// One line in one of the forms, else nothing.
std::optional<Label> parseLine(std::string_view line)
{
    if (const size_t semicolon = line.find(';'); semicolon != std::string_view::npos)
        line = line.substr(0, semicolon);
    line = trim(line);
    if (line.empty())
        return std::nullopt;
    // LABEL = NNNN, LABEL == NNNN? only one '='.
    if (const size_t eq = line.find('='); eq != std::string_view::npos) {
        std::string_view name = trim(line.substr(0, eq));
        if (!name.empty() && name.back() == ':')
            name.remove_suffix(1);
        const auto value = parseNumber(trim(line.substr(eq + 1)), false);
        if (isName(name) && value)
            return Label{name, *value};
        return std::nullopt;
    }
    auto w = words(line);
    // LABEL: EQU NNNN, LABEL EQU NNNN.
    if (w.size() == 3 && equalNoCase(w[1], "EQU")) {
        std::string_view name = w[0];
        if (name.back() == ':')
            name.remove_suffix(1);
        const auto value = parseNumber(w[2], false);
        if (isName(name) && value)
            return Label{name, *value};
        return std::nullopt;
    }
    // NNNN LABEL, NNNN: LABEL.
    if (w.size() == 2) {
        std::string_view number = w[0];
        if (number.back() == ':')
            number.remove_suffix(1);
        const auto value = parseNumber(number, true);
        if (value && isName(w[1]))
            return Label{w[1], *value};
    }
    return std::nullopt;
}

}  // namespace

bool Symbols::load(const std::string& path, std::string& error, Loaded* loaded)
{
    const FileContents file = readFileUpTo(path.c_str(), MaxFileSize);
    if (!file) {
        error = file.fault == FileContents::Fault::TooLarge ? "larger than a symbol file can be" : file.reason();
        return false;
    }
    Symbols fresh;
    const Loaded counts =
        fresh.add(std::string_view(reinterpret_cast<const char*>(file.bytes.data()), file.bytes.size()));
    *this = std::move(fresh);
    if (loaded)
        *loaded = counts;
    return true;
}

Symbols::Loaded Symbols::add(std::string_view text)
{
    Loaded counts;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const auto label = parseLine(line);
        if (label && label->value <= 0xFFFF) {
            add(std::string(label->name), uint16_t(label->value));
            ++counts.labels;
        } else if (!trim(line.substr(0, line.find(';'))).empty()) {
            ++counts.skipped;
        }
    }
    return counts;
}

void Symbols::add(const std::string& name, uint16_t address)
{
    const auto old = byName_.find(name);
    if (old != byName_.end()) {
        const auto shown = byAddress_.find(old->second);
        if (shown != byAddress_.end() && shown->second == name)
            byAddress_.erase(shown);
    }
    byName_[name] = address;
    byAddress_.emplace(address, name);  // the first name of an address stays
}

void Symbols::clear()
{
    byName_.clear();
    byAddress_.clear();
}

std::optional<uint16_t> Symbols::address(std::string_view name) const
{
    if (const auto it = byName_.find(std::string(name)); it != byName_.end())
        return it->second;
    for (const auto& [n, a] : byName_)
        if (equalNoCase(n, name))
            return a;
    return std::nullopt;
}

const std::string* Symbols::name(uint16_t address) const
{
    const auto it = byAddress_.find(address);
    return it == byAddress_.end() ? nullptr : &it->second;
}

std::optional<uint16_t> Symbols::parseAddress(std::string_view text) const
{
    text = trim(text);
    // A sign after the first character splits off an offset.
    const size_t sign = text.find_first_of("+-", 1);
    std::string_view head = trim(text.substr(0, sign));
    int32_t offset = 0;
    if (sign != std::string_view::npos) {
        const auto n = parseNumber(trim(text.substr(sign + 1)), true);
        if (!n || *n > 0xFFFF)
            return std::nullopt;
        offset = text[sign] == '-' ? -int32_t(*n) : int32_t(*n);
    }
    std::optional<uint32_t> base;
    if (const auto label = address(head))
        base = *label;
    else if (const auto n = parseNumber(head, true); n && *n <= 0xFFFF)
        base = *n;
    if (!base)
        return std::nullopt;
    return uint16_t(int32_t(*base) + offset);
}

std::string Symbols::describe(uint16_t address, unsigned reach) const
{
    auto it = byAddress_.upper_bound(address);
    if (it == byAddress_.begin())
        return {};
    --it;
    const unsigned distance = unsigned(address - it->first);
    if (distance > reach)
        return {};
    return distance ? it->second + "+" + std::to_string(distance) : it->second;
}
