#include "z80/FlagTables.h"

#include <array>

using namespace z80;

namespace {

constexpr uint8_t sz53(unsigned x)
{
    x &= 0xFF;
    return uint8_t((x & (fS | f5 | f3)) | (x == 0 ? fZ : 0));
}

constexpr uint8_t parity(unsigned x)
{
    x &= 0xFF;
    x ^= x >> 4;
    x ^= x >> 2;
    x ^= x >> 1;
    return (x & 1) ? 0 : fPV;
}

constexpr uint8_t sz53p(unsigned x)
{
    return sz53(x) | parity(x);
}

template <typename F>
constexpr std::array<uint8_t, 256> table256(F entry)
{
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v)
        t[v] = entry(v);
    return t;
}

constexpr uint16_t daaEntry(unsigned index)
{
    unsigned a = index & 0xFF;
    bool carry = index & 0x100;
    bool subtract = index & 0x200;
    bool half = index & 0x400;
    unsigned low = a & 0x0F;
    unsigned correction = 0;
    if (half || low > 9)
        correction |= 0x06;
    if (carry || a > 0x99) {
        correction |= 0x60;
        carry = true;
    }
    unsigned result = (subtract ? a - correction : a + correction) & 0xFF;
    bool newHalf = subtract ? (half && low < 6) : (low > 9);
    unsigned f = sz53p(result) | (newHalf ? fH : 0) | (subtract ? fN : 0) | (carry ? fC : 0);
    return uint16_t(result << 8 | f);
}

constexpr std::array<uint16_t, 2048> makeDaaTable()
{
    std::array<uint16_t, 2048> t{};
    for (unsigned k = 0; k < 2048; ++k)
        t[k] = daaEntry(k);
    return t;
}

}  // namespace

constexpr ByteTable incFlags = table256([](unsigned v) {
    return uint8_t(sz53(v + 1) | ((v & 0x0F) == 0x0F ? fH : 0) | (v == 0x7F ? fPV : 0));
});
constexpr ByteTable decFlags = table256([](unsigned v) {
    return uint8_t(sz53(v - 1) | ((v & 0x0F) == 0 ? fH : 0) | (v == 0x80 ? fPV : 0) | fN);
});
constexpr ByteTable rlcFlags = table256([](unsigned v) { return uint8_t(sz53p(v << 1 | v >> 7) | v >> 7); });
constexpr ByteTable rrcFlags = table256([](unsigned v) { return uint8_t(sz53p(v >> 1 | v << 7) | (v & 1)); });
constexpr std::array<ByteTable, 2> rlFlags = {
    table256([](unsigned v) { return uint8_t(sz53p(v << 1) | v >> 7); }),
    table256([](unsigned v) { return uint8_t(sz53p(v << 1 | 1) | v >> 7); }),
};
constexpr std::array<ByteTable, 2> rrFlags = {
    table256([](unsigned v) { return uint8_t(sz53p(v >> 1) | (v & 1)); }),
    table256([](unsigned v) { return uint8_t(sz53p(v >> 1 | 0x80) | (v & 1)); }),
};
constexpr ByteTable sraFlags = table256([](unsigned v) { return uint8_t(sz53p(v >> 1 | (v & 0x80)) | (v & 1)); });
constexpr std::array<uint16_t, 2048> daaTable = makeDaaTable();
constexpr std::array<uint8_t, 8> bitMask = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80};

uint8_t addFlags[2][256][256];
uint8_t subFlags[2][256][256];
uint8_t cpFlags[256][256];
uint8_t logicFlags[256];
uint8_t rlcaFlags[256];
uint8_t rrcaFlags[256];
uint8_t rlcValue[256];
uint8_t rrcValue[256];

void buildFlagTables()
{
    for (unsigned carry = 0; carry < 2; ++carry) {
        for (unsigned x = 0; x < 256; ++x) {
            for (unsigned y = 0; y < 256; ++y) {
                // addFlags: operand x, accumulator y.
                unsigned sum = y + x + carry;
                int signedSum = int8_t(y) + int8_t(x) + int(carry);
                addFlags[carry][x][y] = uint8_t(sz53(sum) | (sum > 0xFF ? fC : 0) |
                                                (((carry + (y & 0x0F) + (x & 0x0F)) & 0x10) ? fH : 0) |
                                                (signedSum < -128 || signedSum > 127 ? fPV : 0));
                // subFlags: accumulator x, operand y.
                int difference = int(x) - int(y) - int(carry);
                unsigned result = unsigned(difference) & 0xFF;
                int signedDifference = int8_t(x) - int8_t(y) - int(carry);
                subFlags[carry][x][y] =
                    uint8_t(sz53(result) | (difference < 0 ? fC : 0) |
                            ((int(x & 0x0F) - int(result & 0x0F) - int(carry)) & 0x10 ? fH : 0) |
                            (signedDifference < -128 || signedDifference > 127 ? fPV : 0) | fN);
            }
        }
    }
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned n = 0; n < 256; ++n)
            cpFlags[a][n] = uint8_t((subFlags[0][a][n] & ~(f5 | f3)) | (n & (f5 | f3)));
    for (unsigned v = 0; v < 256; ++v) {
        logicFlags[v] = sz53p(v);
        rlcaFlags[v] = rlcFlags[v] & 0x3B;
        rrcaFlags[v] = rrcFlags[v] & 0x3B;
        rlcValue[v] = uint8_t(v << 1 | v >> 7);
        rrcValue[v] = uint8_t(v >> 1 | v << 7);
    }
}
