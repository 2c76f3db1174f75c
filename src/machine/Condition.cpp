#include "machine/Condition.h"

#include <cctype>
#include <cstring>

#include "machine/Symbols.h"
#include "z80/Z80Cpu.h"

enum class Condition::Op : uint8_t {
    Number,
    Register,  // arg: a Reg
    Flag,      // arg: the mask; value: 1 wants it set, 0 clear
    Byte,
    Word,
    Negate,
    Not,
    Complement,
    // Binary operators, in the order of binaryOps below.
    Or, And, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual,
    BitOr, BitXor, BitAnd, Add, Subtract, Multiply, Divide,
};

namespace {

using Op = Condition::Op;

enum Reg : uint8_t {
    rA, rF, rB, rC, rD, rE, rH, rL, rI, rR, rIXH, rIXL, rIYH, rIYL,
    rAF, rBC, rDE, rHL, rIX, rIY, rSP, rPC,
    rA2, rF2, rB2, rC2, rD2, rE2, rH2, rL2, rAF2, rBC2, rDE2, rHL2,
};

struct Name {
    const char* text;
    Reg reg;
};

constexpr Name registerNames[] = {
    {"A", rA}, {"F", rF}, {"B", rB}, {"C", rC}, {"D", rD}, {"E", rE}, {"H", rH}, {"L", rL},
    {"I", rI}, {"R", rR}, {"IXH", rIXH}, {"IXL", rIXL}, {"IYH", rIYH}, {"IYL", rIYL},
    {"XH", rIXH}, {"XL", rIXL}, {"YH", rIYH}, {"YL", rIYL},
    {"AF", rAF}, {"BC", rBC}, {"DE", rDE}, {"HL", rHL}, {"IX", rIX}, {"IY", rIY}, {"SP", rSP}, {"PC", rPC},
    {"A'", rA2}, {"F'", rF2}, {"B'", rB2}, {"C'", rC2}, {"D'", rD2}, {"E'", rE2}, {"H'", rH2}, {"L'", rL2},
    {"AF'", rAF2}, {"BC'", rBC2}, {"DE'", rDE2}, {"HL'", rHL2},
};

struct FlagName {
    const char* text;
    uint8_t mask;
    bool set;
};

constexpr FlagName flagNames[] = {
    {"SF", 0x80, true}, {"ZF", 0x40, true}, {"HF", 0x10, true}, {"PF", 0x04, true}, {"VF", 0x04, true},
    {"NF", 0x02, true}, {"CF", 0x01, true}, {"Z", 0x40, true}, {"NZ", 0x40, false}, {"NC", 0x01, false},
    {"PE", 0x04, true}, {"PO", 0x04, false}, {"M", 0x80, true}, {"P", 0x80, false},
};

struct BinaryOp {
    const char* text;  // longer spellings first where one starts another
    int level;         // tighter binds higher
    Op op;
};

constexpr BinaryOp binaryOps[] = {
    {"||", 1, Op::Or},       {"&&", 2, Op::And},      {"==", 3, Op::Equal},     {"!=", 3, Op::NotEqual},
    {"<>", 3, Op::NotEqual}, {"<=", 3, Op::LessEqual}, {">=", 3, Op::GreaterEqual}, {"<", 3, Op::Less},
    {">", 3, Op::Greater},   {"=", 3, Op::Equal},     {"|", 4, Op::BitOr},      {"^", 5, Op::BitXor},
    {"&", 6, Op::BitAnd},    {"+", 7, Op::Add},       {"-", 7, Op::Subtract},   {"*", 8, Op::Multiply},
    {"/", 8, Op::Divide},
};

constexpr int MaxDepth = 32;      // nesting of brackets and unary operators
constexpr size_t MaxSteps = 256;  // a condition longer than this is no condition

bool equalNoCase(std::string_view a, const char* b)
{
    const size_t n = strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (toupper(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(toupper(static_cast<unsigned char>(c)));
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
}

// 'text', built by appending: the operator+ chain draws a false warning from GCC 12.
std::string quoted(std::string_view text)
{
    std::string out;
    out += '\'';
    out.append(text);
    out += '\'';
    return out;
}

class Parser {
public:
    Parser(std::string_view text, const Symbols* symbols) : text(text), symbols(symbols) {}

    bool run(std::vector<Condition::Step>& code)
    {
        skipSpace();
        if (!expression(1, 0))
            return false;
        skipSpace();
        if (at < text.size())
            return fail(quoted(text.substr(at, 1)) + " where an operator or the end was expected");
        code = std::move(out);
        return true;
    }

    std::string error;

private:
    bool fail(const std::string& why)
    {
        if (error.empty())
            error = "column " + std::to_string(at + 1) + ": " + why;
        return false;
    }

    void skipSpace()
    {
        while (at < text.size() && isspace(static_cast<unsigned char>(text[at])))
            ++at;
    }

    bool emit(Op op, uint8_t arg = 0, int32_t value = 0)
    {
        if (out.size() >= MaxSteps)
            return fail("the condition is too long");
        out.push_back({op, arg, value});
        return true;
    }

    bool startsWord(std::string_view word) const
    {
        if (!equalNoCase(text.substr(at, word.size()), std::string(word).c_str()))
            return false;
        const size_t end = at + word.size();
        return end >= text.size() || !(isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_');
    }

    // The binary operator at the cursor, if any; word operators too.
    const BinaryOp* peekBinary(size_t& length) const
    {
        static constexpr BinaryOp orWord{"or", 1, Op::Or}, andWord{"and", 2, Op::And};
        if (startsWord("OR")) {
            length = 2;
            return &orWord;
        }
        if (startsWord("AND")) {
            length = 3;
            return &andWord;
        }
        for (const BinaryOp& b : binaryOps) {
            const size_t n = strlen(b.text);
            if (text.substr(at, n) == b.text) {
                length = n;
                return &b;
            }
        }
        return nullptr;
    }

    // Precedence climbing: operands and operators at least as tight as level.
    bool expression(int level, int depth)
    {
        if (!unary(depth))
            return false;
        for (;;) {
            skipSpace();
            size_t length = 0;
            const BinaryOp* b = peekBinary(length);
            if (!b || b->level < level)
                return true;
            at += length;
            skipSpace();
            if (!expression(b->level + 1, depth))
                return false;
            if (!emit(b->op))
                return false;
        }
    }

    bool unary(int depth)
    {
        if (depth >= MaxDepth)
            return fail("nested too deeply");
        skipSpace();
        if (at >= text.size())
            return fail("the condition ends where a value was expected");
        Op op;
        const char c = text[at];
        if (c == '-')
            op = Op::Negate, ++at;
        else if (c == '~')
            op = Op::Complement, ++at;
        else if (c == '!' && text.substr(at, 2) != "!=")
            op = Op::Not, ++at;
        else if (startsWord("NOT"))
            op = Op::Not, at += 3;
        else
            return primary(depth);
        return unary(depth + 1) && emit(op);
    }

    bool bracketed(char close, int depth)
    {
        ++at;
        skipSpace();
        if (!expression(1, depth + 1))
            return false;
        skipSpace();
        if (at >= text.size() || text[at] != close)
            return fail(quoted(std::string_view(&close, 1)) + " expected");
        ++at;
        return true;
    }

    bool primary(int depth)
    {
        const char c = text[at];
        if (c == '(')
            return bracketed(')', depth) && emit(Op::Byte);
        if (c == '[')
            return bracketed(']', depth);
        if (isdigit(static_cast<unsigned char>(c)) || c == '#' || c == '%' ||
            (c == '$' && at + 1 < text.size() && digitValue(text[at + 1]) < 16))
            return number();
        if (c == '$') {
            ++at;
            return emit(Op::Register, rPC);
        }
        if (isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.')
            return name(depth);
        return fail(quoted(text.substr(at, 1)) + " where a value was expected");
    }

    bool number()
    {
        const size_t start = at;
        int base = 10;
        if (text[at] == '#' || text[at] == '$')
            base = 16, ++at;
        else if (text[at] == '%')
            base = 2, ++at;
        else if (text.substr(at, 2) == "0x" || text.substr(at, 2) == "0X")
            base = 16, at += 2;
        size_t end = at;
        while (end < text.size() && isalnum(static_cast<unsigned char>(text[end])))
            ++end;
        std::string_view digits = text.substr(at, end - at);
        if (base == 10 && !digits.empty() && (digits.back() == 'h' || digits.back() == 'H')) {
            base = 16;
            digits.remove_suffix(1);
        }
        uint32_t value = 0;
        for (char d : digits) {
            const int v = digitValue(d);
            if (v >= base || value > 0xFFFFFF) {
                at = start;
                return fail(quoted(text.substr(start, end - start)) + " is not a number");
            }
            value = value * uint32_t(base) + uint32_t(v);
        }
        if (digits.empty())
            return fail("digits expected");
        at = end;
        return emit(Op::Number, 0, int32_t(value));
    }

    bool name(int depth)
    {
        size_t end = at;
        while (end < text.size() && (isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                     text[end] == '.'))
            ++end;
        if (end < text.size() && text[end] == '\'')
            ++end;
        const std::string_view word = text.substr(at, end - at);
        const size_t start = at;
        at = end;
        // b@(e), w@(e), b(e), w(e): memory.
        const bool memoryWord = equalNoCase(word, "W") || equalNoCase(word, "WORD");
        const bool memoryByte = equalNoCase(word, "B") || equalNoCase(word, "BYTE");
        if (memoryWord || memoryByte) {
            size_t look = at;
            if (look < text.size() && text[look] == '@')
                ++look;
            if (look < text.size() && text[look] == '(') {
                at = look;
                return bracketed(')', depth) && emit(memoryWord ? Op::Word : Op::Byte);
            }
        }
        for (const Name& n : registerNames)
            if (equalNoCase(word, n.text))
                return emit(Op::Register, n.reg);
        for (const FlagName& f : flagNames)
            if (equalNoCase(word, f.text))
                return emit(Op::Flag, f.mask, f.set);
        if (symbols) {
            if (const auto address = symbols->address(word))
                return emit(Op::Number, 0, *address);
        }
        at = start;
        return fail("unknown name " + quoted(word));
    }

    std::string_view text;
    const Symbols* symbols;
    size_t at = 0;
    std::vector<Condition::Step> out;
};

int32_t registerValue(const Z80Cpu& c, uint8_t reg)
{
    switch (reg) {
    case rA: return c.af >> 8;
    case rF: return c.af & 0xFF;
    case rB: return c.bc >> 8;
    case rC: return c.bc & 0xFF;
    case rD: return c.de >> 8;
    case rE: return c.de & 0xFF;
    case rH: return c.hl >> 8;
    case rL: return c.hl & 0xFF;
    case rI: return c.i;
    case rR: return (c.r & 0x7F) | c.r7;
    case rIXH: return c.ix >> 8;
    case rIXL: return c.ix & 0xFF;
    case rIYH: return c.iy >> 8;
    case rIYL: return c.iy & 0xFF;
    case rAF: return c.af;
    case rBC: return c.bc;
    case rDE: return c.de;
    case rHL: return c.hl;
    case rIX: return c.ix;
    case rIY: return c.iy;
    case rSP: return c.sp;
    case rPC: return c.pc;
    case rA2: return c.afAlt >> 8;
    case rF2: return c.afAlt & 0xFF;
    case rB2: return c.bcAlt >> 8;
    case rC2: return c.bcAlt & 0xFF;
    case rD2: return c.deAlt >> 8;
    case rE2: return c.deAlt & 0xFF;
    case rH2: return c.hlAlt >> 8;
    case rL2: return c.hlAlt & 0xFF;
    case rAF2: return c.afAlt;
    case rBC2: return c.bcAlt;
    case rDE2: return c.deAlt;
    case rHL2: return c.hlAlt;
    default: return 0;
    }
}

}  // namespace

std::optional<Condition> Condition::parse(std::string_view text, std::string& error, const Symbols* symbols)
{
    while (!text.empty() && isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    Condition condition;
    condition.text_ = std::string(text);
    error.clear();
    if (text.empty())
        return condition;
    Parser parser(text, symbols);
    if (!parser.run(condition.code_)) {
        error = parser.error;
        return std::nullopt;
    }
    return condition;
}

int32_t Condition::evaluate(const Z80Cpu& cpu) const
{
    // The parser bounds the program's length, and so the stack's depth.
    int32_t stack[MaxSteps];
    int top = -1;
    for (const Step& s : code_) {
        switch (s.op) {
        case Op::Number: stack[++top] = s.value; continue;
        case Op::Register: stack[++top] = registerValue(cpu, s.arg); continue;
        case Op::Flag: stack[++top] = ((cpu.af & s.arg) != 0) == (s.value != 0); continue;
        case Op::Byte: stack[top] = cpu.memory.readByte(uint16_t(stack[top])); continue;
        case Op::Word:
            stack[top] = cpu.memory.readByte(uint16_t(stack[top])) |
                         cpu.memory.readByte(uint16_t(stack[top] + 1)) << 8;
            continue;
        case Op::Negate: stack[top] = int32_t(0u - uint32_t(stack[top])); continue;
        case Op::Not: stack[top] = !stack[top]; continue;
        case Op::Complement: stack[top] = ~stack[top]; continue;
        default: break;
        }
        const int32_t b = stack[top--];
        int32_t& a = stack[top];
        switch (s.op) {
        case Op::Or: a = a || b; break;
        case Op::And: a = a && b; break;
        case Op::Equal: a = a == b; break;
        case Op::NotEqual: a = a != b; break;
        case Op::Less: a = a < b; break;
        case Op::LessEqual: a = a <= b; break;
        case Op::Greater: a = a > b; break;
        case Op::GreaterEqual: a = a >= b; break;
        case Op::BitOr: a |= b; break;
        case Op::BitXor: a ^= b; break;
        case Op::BitAnd: a &= b; break;
        case Op::Add: a = int32_t(uint32_t(a) + uint32_t(b)); break;
        case Op::Subtract: a = int32_t(uint32_t(a) - uint32_t(b)); break;
        case Op::Multiply: a = int32_t(uint32_t(a) * uint32_t(b)); break;
        // Nothing to stop on: a division by zero gives 0.
        case Op::Divide: a = b == 0 || (a == INT32_MIN && b == -1) ? 0 : a / b; break;
        default: break;
        }
    }
    return top >= 0 ? stack[top] : 0;
}
