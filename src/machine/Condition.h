#pragma once
// A condition on the machine's state, as typed for a breakpoint or a
// watchpoint: parsed once into a short program, then evaluated only where
// the machine may stop (a marked address, a watched access).
//
//   A == #3F && (HL) != 0        b@(HL), w@(SP), w(#5C00): byte / word at
//   BC >= 4000 or Z              numbers: 123, #7B, $7B, 0x7B, 7Bh, %1111011
//   not NZ and IX + 3 == SCREEN  $ alone is PC; labels from the symbol table
//
// Names: A F B C D E H L I R IXH IXL IYH IYL, AF BC DE HL IX IY SP PC, the
// alternate set with a quote (A' HL'), the flag bits SF ZF HF PF VF NF CF
// (1 or 0), the conditions Z NZ NC PO PE P M (C is the register; the carry
// is CF or "not NC"). Operators, loosest first: || or, && and, == = != <>
// < <= > >=, |, ^, &, + -, * /, unary - ! ~ not. Parentheses read a byte of
// memory; square brackets group. Values are 32-bit; any non-zero is true.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Symbols;
class Z80Cpu;

class Condition {
public:
    // Empty: always holds.
    Condition() = default;

    // The condition, or nothing with error saying what and at which column
    // (from 1). Blank text is the empty condition. Labels are looked up in
    // symbols when given.
    static std::optional<Condition> parse(std::string_view text, std::string& error,
                                          const Symbols* symbols = nullptr);

    bool empty() const { return code_.empty(); }
    // As typed, trimmed.
    const std::string& text() const { return text_; }

    int32_t evaluate(const Z80Cpu& cpu) const;
    bool holds(const Z80Cpu& cpu) const { return code_.empty() || evaluate(cpu) != 0; }

    enum class Op : uint8_t;
    struct Step {
        Op op;
        uint8_t arg;
        int32_t value;
    };

private:
    std::vector<Step> code_;
    std::string text_;
};
