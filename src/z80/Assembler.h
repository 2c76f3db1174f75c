#pragma once
// The disassembler's text read back into bytes: what the debugger's code
// panel shows can be typed over a line to change the code there.
//
// Letters may be in either case and blanks are free between operands.
// Numbers are hexadecimal as the panel shows them ("4000", "FE"), and may
// carry "#", "$" or "0x" in front or "h" behind. A lone name of a register
// is that register ("cp c"); write "cp 0c" for the number, though "AF",
// "BC" and "DE" in capitals are the numbers the panel shows. The index
// displacement reads "(ix+05)", "(ix-80)" or "(ix)"; a relative jump names
// its target address. add, adc and sbc take the accumulator written out too
// ("add a,05" as "add 05").
//
// Some texts stand for several encodings; the assembler gives one of them:
// - an instruction after a run of DD and FD prefixes: only the last prefix;
// - a DD or FD prefix that changes nothing shown (DD 00, DD 47, DD 18 e,
//   DD EB, and DD or FD before any ED instruction): no prefix;
// - ld (nn),hl and ld hl,(nn) as ED 63 / ED 6B: 22 / 2A;
// - neg, retn, reti, im 0, im 1, im 2, im 0/1 at their mirrors: ED 44, 45,
//   4D, 46, 56, 5E, 4E;
// - nop*, every ED opcode without a function: ED 00;
// - bit n,(ix+d) with a register field other than 6: the field 6.

#include <cstdint>
#include <string>
#include <vector>

namespace disasm {

// The bytes of the instruction written in text, for the address it will sit
// at. False, with a short reason in error and bytes untouched, when the
// text is no instruction or a number does not fit.
bool assemble(const std::string& text, uint16_t address, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace disasm
