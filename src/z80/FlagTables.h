#pragma once
// The tables every 8-bit result takes its flags from. Shared by all CPUs and
// read-only while instructions run.

#include <array>
#include <cstdint>

namespace z80 {

// Flag bits of F. Bits 5 and 3 are real flags: every table sets them.
constexpr uint8_t fS = 0x80;
constexpr uint8_t fZ = 0x40;
constexpr uint8_t f5 = 0x20;
constexpr uint8_t fH = 0x10;
constexpr uint8_t f3 = 0x08;
constexpr uint8_t fPV = 0x04;
constexpr uint8_t fN = 0x02;
constexpr uint8_t fC = 0x01;

}  // namespace z80

// Built by buildFlagTables (each Z80Cpu constructor calls it).
extern uint8_t addFlags[2][256][256];  // [carry][operand][A]
extern uint8_t subFlags[2][256][256];  // [carry][A][operand]
extern uint8_t cpFlags[256][256];      // [A][operand]; bits 5 and 3 from the operand
extern uint8_t logicFlags[256];
extern uint8_t rlcaFlags[256];
extern uint8_t rrcaFlags[256];
extern uint8_t rlcValue[256];
extern uint8_t rrcValue[256];

void buildFlagTables();

// Fixed tables, indexed by the operand before the operation.
using ByteTable = std::array<uint8_t, 256>;
extern const ByteTable incFlags;  // C clear: the caller keeps the old C
extern const ByteTable decFlags;
extern const ByteTable rlcFlags;
extern const ByteTable rrcFlags;
extern const std::array<ByteTable, 2> rlFlags;  // [carry in]; [0] serves SLA, [1] SLL
extern const std::array<ByteTable, 2> rrFlags;  // [carry in]; [0] serves SRL
extern const ByteTable sraFlags;
// The whole new AF, indexed A + 256 C + 512 N + 1024 H.
extern const std::array<uint16_t, 2048> daaTable;
extern const std::array<uint8_t, 8> bitMask;
