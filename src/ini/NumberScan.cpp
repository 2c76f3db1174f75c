#include "ini/NumberScan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstring>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// Digits of one base; fails on none or on a magnitude above `limit`.
bool scanDigits(const char*& p, int base, unsigned long long limit, unsigned long long& out)
{
    const char* q = p;
    unsigned long long v = 0;
    while (digitValue(*q) < base) {
        const unsigned d = unsigned(digitValue(*q));
        if (v > (limit - d) / unsigned(base))
            return false;
        v = v * unsigned(base) + d;
        ++q;
    }
    if (q == p)
        return false;
    p = q;
    out = v;
    return true;
}

// Optional sign, then the digits; `base` 0 picks it from the prefix.
bool scanSigned(const char*& p, int base, long long lo, long long hi, long long& out)
{
    const char* q = p;
    while (isSpace(*q))
        ++q;
    bool negative = false;
    if (*q == '+' || *q == '-')
        negative = *q++ == '-';
    if (base == 0) {
        if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && digitValue(q[2]) < 16) {
            base = 16;
            q += 2;
        } else {
            base = q[0] == '0' ? 8 : 10;
        }
    }
    const unsigned long long limit =
        negative ? 0ULL - static_cast<unsigned long long>(lo) : static_cast<unsigned long long>(hi);
    unsigned long long magnitude;
    if (!scanDigits(q, base, limit, magnitude))
        return false;
    p = q;
    out = negative ? static_cast<long long>(0ULL - magnitude) : static_cast<long long>(magnitude);
    return true;
}

// The power of ten of the first significant digit of a well-formed decimal
// number in [p, end): 2 for "123", -3 for "0.00123", 4 for "1.5e4".
long decimalExponent(const char* p, const char* end)
{
    if (*p == '-' || *p == '+')
        ++p;
    long before = 0;  // significant digits before the point
    long zeros = 0;   // zeros after the point before the first significant digit
    bool significant = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        significant = significant || *p != '0';
        if (significant)
            ++before;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (!significant && *p == '0')
                ++zeros;
            else
                significant = true;
        }
    }
    long exponent = 0;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), 100000000L);
        if (negative)
            exponent = -exponent;
    }
    return (before > 0 ? before - 1 : -zeros - 1) + exponent;
}

}  // namespace

bool scanDecimal(const char*& p, long long lo, long long hi, long long& out) { return scanSigned(p, 10, lo, hi, out); }

bool scanInteger(const char*& p, int& out)
{
    long long v;
    if (!scanSigned(p, 0, INT_MIN, INT_MAX, v))
        return false;
    out = int(v);
    return true;
}

bool scanHex(const char*& p, uint32_t& out)
{
    const char* q = p;
    while (isSpace(*q))
        ++q;
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && digitValue(q[2]) < 16)
        q += 2;
    unsigned long long v;
    if (!scanDigits(q, 16, 0xFFFFFFFFULL, v))
        return false;
    p = q;
    out = uint32_t(v);
    return true;
}

bool scanReal(const char*& p, double& out)
{
    const char* q = p;
    while (isSpace(*q))
        ++q;
    if (*q == '+' && q[1] != '-')
        ++q;
    double v;
    const auto [end, ec] = std::from_chars(q, q + strlen(q), v);
    if (ec == std::errc::result_out_of_range && end != q) {
        // As "%lf" reads it: too large is infinite, too small zero.
        v = decimalExponent(q, end) > 0 ? HUGE_VAL : 0.0;
        if (*q == '-')
            v = -v;
    } else if (ec != std::errc()) {
        return false;
    }
    p = end;
    out = v;
    return true;
}

int scanIntegerList(const char* text, int* fields, int count)
{
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && *p++ != ',')
            return i;
        if (!scanInteger(p, fields[i]))
            return i;
    }
    return count;
}

int scanHexList(const char* text, uint32_t* fields, int count)
{
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && *p++ != ',')
            return i;
        if (!scanHex(p, fields[i]))
            return i;
    }
    return count;
}

std::string formatReal(double value)
{
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (ec != std::errc())
        return "0.000000";
    return std::string(buffer, end);
}
