#pragma once
// The Z80 disassembler behind the debugger's code panel and
// tovel-headless --disassemble: lower-case Zilog syntax, hexadecimal numbers
// in capitals, the undocumented forms by their usual names (hx, lx, sli,
// rlc b,(ix+05)).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Memory;

namespace disasm {

// The bytes of the address space as the processor would fetch them.
using ByteReader = std::function<uint8_t(uint16_t)>;

// The text of the instruction at address, laid out as the panel shows it;
// returns the address of the next instruction.
uint16_t disassemble(const Memory& memory, uint16_t address, std::string& text);
uint16_t disassemble(const ByteReader& read, uint16_t address, std::string& text);

// The instruction's bytes: all of them up to four, else ".." and the last three.
std::string formatBytes(const Memory& memory, uint16_t address, unsigned length);

// The instruction start before address: the last one of a forward walk from
// 16 bytes earlier, or, when that walk steps over address, of the earliest
// walk from nearer that ends on it.
uint16_t previous(const Memory& memory, uint16_t address);

// The first line of a ten-line view that puts address on its sixth line.
// Bytes can read as different instructions from different starts: of the
// walks that end on address, the one whose five lines show the most wanted
// addresses (the program counter, breakpoints) is taken.
uint16_t topFor(const Memory& memory, uint16_t address, const std::function<bool(uint16_t)>& wanted = {});

// A number the text of an instruction shows, as the assembler needs to know it.
enum class FieldKind : uint8_t {
    Byte,          // 8-bit operand, two hex digits
    Word,          // 16-bit operand, four hex digits, low byte first
    Displacement,  // signed index displacement, "+05" or "-80"
    Target,        // relative jump target, four hex digits
};

struct Field {
    FieldKind kind;
    unsigned offset;  // of its byte from the instruction's first byte
};

// Marks that stand in the text of a form for the value of the next field.
constexpr char FieldMark = '\x01';

// An instruction's shape: its text with a FieldMark for every number, the
// numbers in the order the text shows them, and its length.
struct Form {
    std::string text;
    std::vector<Field> fields;
    unsigned length;
};

// The form of the instruction whose fixed bytes are given; the bytes at
// field offsets are not read.
Form formOf(const std::vector<uint8_t>& bytes);

}  // namespace disasm
