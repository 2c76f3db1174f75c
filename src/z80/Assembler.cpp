#include "z80/Assembler.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "io/Text.h"
#include "z80/Disassembler.h"

namespace disasm {

namespace {

// An instruction's form split as the assembler compares it: the mnemonic,
// and the operands without blanks, with a FieldMark for every number.
struct Pattern {
    std::string mnemonic;
    std::string operands;
    std::vector<Field> fields;
    unsigned length;
    std::vector<uint8_t> fixed;  // the bytes that are not numbers
};

// Mnemonic and operands of a line of text: the first word, then everything
// after it without blanks.
void split(const std::string& text, std::string& mnemonic, std::string& operands)
{
    size_t i = 0;
    while (i < text.size() && isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const size_t start = i;
    while (i < text.size() && !isspace(static_cast<unsigned char>(text[i])))
        ++i;
    mnemonic = lower(text.substr(start, i - start));
    operands.clear();
    for (; i < text.size(); ++i)
        if (!isspace(static_cast<unsigned char>(text[i])))
            operands += text[i];
}

// Every instruction the disassembler can show, once each, the preferred
// encoding of a text first.
std::vector<Pattern> buildPatterns()
{
    std::vector<std::vector<uint8_t>> encodings;
    const auto isPrefix = [](unsigned op) { return op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD; };
    for (unsigned op = 0; op < 256; ++op)
        if (!isPrefix(op))
            encodings.push_back({uint8_t(op)});
    for (unsigned op = 0; op < 256; ++op)
        encodings.push_back({0xCB, uint8_t(op)});
    for (unsigned op = 0; op < 256; ++op)
        encodings.push_back({0xED, uint8_t(op)});
    for (uint8_t prefix : {0xDD, 0xFD}) {
        for (unsigned op = 0; op < 256; ++op)
            if (!isPrefix(op))
                encodings.push_back({prefix, uint8_t(op)});
        // The register field 6 first: the documented encoding of bit n,(ix+d).
        for (unsigned op = 6; op < 256; op += 8)
            encodings.push_back({prefix, 0xCB, 0, uint8_t(op)});
        for (unsigned op = 0; op < 256; ++op)
            if ((op & 7) != 6)
                encodings.push_back({prefix, 0xCB, 0, uint8_t(op)});
        for (unsigned op = 0; op < 256; ++op)
            encodings.push_back({prefix, 0xED, uint8_t(op)});
    }

    std::vector<Pattern> patterns;
    std::unordered_set<std::string> seen;
    for (const auto& bytes : encodings) {
        const Form form = formOf(bytes);
        if (!seen.insert(form.text).second)
            continue;
        Pattern p;
        split(form.text, p.mnemonic, p.operands);
        p.fields = form.fields;
        p.length = form.length;
        p.fixed = bytes;
        patterns.push_back(std::move(p));
    }
    return patterns;
}

enum class Match { No, Yes, OutOfRange, JumpTooFar };

// Reads a number of the text at i: hex digits, optionally "#", "$" or "0x"
// before or "h" after. A lone register name is no number, but for the
// capitals the panel shows.
bool readNumber(const std::string& s, size_t& i, uint32_t& value, bool& tooBig)
{
    size_t j = i;
    bool marked = false;
    if (j < s.size() && (s[j] == '#' || s[j] == '$')) {
        ++j;
        marked = true;
    } else if (j + 1 < s.size() && s[j] == '0' && (s[j + 1] == 'x' || s[j + 1] == 'X') && j + 2 < s.size() &&
               isxdigit(static_cast<unsigned char>(s[j + 2]))) {
        j += 2;
        marked = true;
    }
    const size_t digits = j;
    uint64_t v = 0;
    while (j < s.size() && isxdigit(static_cast<unsigned char>(s[j]))) {
        const char c = char(tolower(static_cast<unsigned char>(s[j])));
        v = std::min<uint64_t>(v * 16 + unsigned(c <= '9' ? c - '0' : c - 'a' + 10), 0x100000000ull);
        ++j;
    }
    if (j == digits)
        return false;
    const std::string token = s.substr(digits, j - digits);
    if (!marked && j < s.size() && (s[j] == 'h' || s[j] == 'H')) {
        ++j;
        marked = true;
    }
    if (!marked) {
        static const std::unordered_set<std::string> registerNames = {"a", "b", "c", "d", "e", "af", "bc", "de"};
        if (registerNames.count(lower(token)) && !(token == "AF" || token == "BC" || token == "DE"))
            return false;
    }
    tooBig = v > 0xFFFF;
    value = uint32_t(v);
    i = j;
    return true;
}

// Compares the operands with a pattern and fills in the numbers.
Match matchOperands(const Pattern& p, const std::string& s, uint16_t address, std::vector<uint8_t>& bytes)
{
    bytes = p.fixed;
    bytes.resize(p.length, 0);
    Match range = Match::Yes;
    size_t i = 0;
    size_t field = 0;
    for (char c : p.operands) {
        if (c != FieldMark) {
            if (i >= s.size() || tolower(static_cast<unsigned char>(s[i])) != c)
                return Match::No;
            ++i;
            continue;
        }
        const Field& f = p.fields[field++];
        int sign = 1;
        if (f.kind == FieldKind::Displacement) {
            if (i < s.size() && (s[i] == '+' || s[i] == '-'))
                sign = s[i++] == '-' ? -1 : 1;
            else if (i < s.size() && s[i] == ')') {
                bytes[f.offset] = 0;  // "(ix)"
                continue;
            } else
                return Match::No;
        }
        uint32_t v = 0;
        bool tooBig = false;
        if (!readNumber(s, i, v, tooBig))
            return Match::No;
        switch (f.kind) {
        case FieldKind::Byte:
            if (tooBig || v > 0xFF)
                range = Match::OutOfRange;
            bytes[f.offset] = uint8_t(v);
            break;
        case FieldKind::Word:
            if (tooBig)
                range = Match::OutOfRange;
            bytes[f.offset] = uint8_t(v);
            bytes[f.offset + 1] = uint8_t(v >> 8);
            break;
        case FieldKind::Displacement: {
            const long d = sign * long(v);
            if (tooBig || d < -128 || d > 127)
                range = Match::OutOfRange;
            bytes[f.offset] = uint8_t(d);
            break;
        }
        case FieldKind::Target: {
            const int d = int16_t(uint16_t(v - (address + f.offset + 1)));
            if (tooBig)
                range = Match::OutOfRange;
            else if (d < -128 || d > 127)
                range = Match::JumpTooFar;
            bytes[f.offset] = uint8_t(d);
            break;
        }
        }
    }
    return i == s.size() ? range : Match::No;
}

}  // namespace

bool assemble(const std::string& text, uint16_t address, std::vector<uint8_t>& bytes, std::string& error)
{
    static const std::vector<Pattern> patterns = buildPatterns();
    std::string mnemonic, operands;
    split(text, mnemonic, operands);
    if (mnemonic.empty()) {
        error = "nothing to assemble";
        return false;
    }
    // The panel writes "add 05", the usual syntax "add a,05": both are taken
    // for the three whose 16-bit forms name their register.
    std::vector<std::string> readings{operands};
    if ((mnemonic == "add" || mnemonic == "adc" || mnemonic == "sbc") && operands.size() > 2 &&
        lower(operands.substr(0, 2)) == "a,")
        readings.push_back(operands.substr(2));
    Match best = Match::No;
    std::vector<uint8_t> out;
    for (const std::string& reading : readings) {
        for (const Pattern& p : patterns) {
            if (p.mnemonic != mnemonic)
                continue;
            const Match m = matchOperands(p, reading, address, out);
            if (m == Match::Yes) {
                bytes = out;
                return true;
            }
            if (best == Match::No)
                best = m;
        }
    }
    error = best == Match::OutOfRange   ? "number out of range"
            : best == Match::JumpTooFar ? "jump out of range"
                                        : "unknown instruction";
    return false;
}

}  // namespace disasm
