#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devices/KeyMap.h"
#include "devices/Typist.h"
#include "support/CaseName.h"

// Read as host key numbers.
void PrintTo(const Typist::Stroke& s, std::ostream* os)
{
    *os << "{" << s.keys[0] << "," << s.keys[1] << (s.wait ? " wait " + std::to_string(s.wait) : "")
        << (s.sign ? " sign " + std::to_string(s.sign) : "") << "}";
}

namespace {

using Stroke = Typist::Stroke;

struct ParseCase {
    const char* text;
    std::vector<Stroke> strokes;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class TypistParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(TypistParse, TextBecomesKeyStrokes)
{
    const ParseCase& c = GetParam();
    std::vector<Stroke> strokes;
    std::string error;
    ASSERT_TRUE(Typist::parse(c.text, strokes, error)) << error;
    EXPECT_EQ(strokes, c.strokes) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TypistParse,
    ::testing::Values(ParseCase{"p1\n", {{{'p', 0}}, {{'1', 0}}, {{13, 0}}}},
                      ParseCase{"A", {{{304, 'a'}}}},
                      ParseCase{"{DOWN}{ESC}{LSHIFT}", {{{274, 0}}, {{27, 0}}, {{304, 0}}}},
                      ParseCase{"{down}{Enter}", {{{274, 0}}, {{13, 0}}}},
                      ParseCase{"{SHIFT}{CONTROL}", {{{304, 0}}, {{306, 0}}}},  // both sides: the left key
                      ParseCase{"{{", {{{'{', 0}}}},
                      ParseCase{"{{DOWN}", {{{'{', 0}}, {{304, 'd'}}, {{304, 'o'}}, {{304, 'w'}}, {{304, 'n'}}, {{'}', 0}}}},
                      ParseCase{"a}b", {{{'a', 0}}, {{'}', 0}}, {{'b', 0}}}},
                      ParseCase{"{WAIT 30}a{Wait 0}", {Stroke{{0, 0}, 30}, {{'a', 0}}}},
                      // Signs: Symbol Shift with B, R, P, Z and N, whatever the PC needs for them.
                      ParseCase{"6*7<\":,", {{{'6', 0}}, Stroke{{0, 0}, 0, 240}, {{'7', 0}}, Stroke{{0, 0}, 0, 72},
                                             Stroke{{0, 0}, 0, 161}, Stroke{{0, 0}, 0, 2}, Stroke{{0, 0}, 0, 232}}},
                      ParseCase{"", {}}),
    support::PrintedName{});

TEST(Typist, UnknownNamesAndOpenBracesAreRefused)
{
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c : {Case{"x{NOPE}", "unknown key name {NOPE}"}, Case{"{}", "unknown key name {}"},
                          Case{"ab{DOWN", "'{' without '}' (type a brace as {{)"},
                          Case{"{WAIT}", "{WAIT} needs a number of frames, e.g. {WAIT 50}"},
                          Case{"{WAIT x}", "{WAIT x} needs a number of frames, e.g. {WAIT 50}"},
                          Case{"{WAIT -3}", "{WAIT -3} needs a number of frames, e.g. {WAIT 50}"},
                          Case{"{WAIT 5 0}", "{WAIT 5 0} needs a number of frames, e.g. {WAIT 50}"},
                          Case{"{WAIT 99999999999}", "{WAIT 99999999999} needs a number of frames, e.g. {WAIT 50}"}}) {
        std::vector<Stroke> strokes{{{1, 0}}};
        std::string error;
        EXPECT_FALSE(Typist::parse(c.text, strokes, error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(strokes, (std::vector<Stroke>{{{1, 0}}})) << "left as it was";
    }
}

TEST(Typist, EachStrokeIsHeldThenReleased)
{
    std::vector<Stroke> strokes;
    std::string error;
    ASSERT_TRUE(Typist::parse("A{UP}", strokes, error));
    const Typist typist(strokes, 10);
    EXPECT_EQ(typist.endFrame(), 10 + 2 * (Typist::HoldFrames + Typist::GapFrames));
    std::vector<std::vector<int>> held;
    for (long f = 9; f < typist.endFrame() + 1; ++f) {
        uint8_t keys[KeyStateSize];
        std::fill(keys, keys + KeyStateSize, 7);
        Typist::MatrixKeys matrix{7, 7, 7};
        typist.keysFor(f, keys, matrix);
        EXPECT_EQ(matrix, (Typist::MatrixKeys{0, 0, 0}));
        std::vector<int> down;
        for (int k = 0; k < KeyStateSize; ++k) {
            ASSERT_LE(keys[k], 1);
            if (keys[k])
                down.push_back(k);
        }
        held.push_back(down);
    }
    const std::vector<int> none, shiftA{'a', 304}, up{273};
    std::vector<std::vector<int>> expected{none};
    for (const auto* keys : {&shiftA, &up}) {
        for (int i = 0; i < Typist::HoldFrames; ++i)
            expected.push_back(*keys);
        for (int i = 0; i < Typist::GapFrames; ++i)
            expected.push_back(none);
    }
    expected.push_back(none);
    EXPECT_EQ(held, expected);
}

// {WAIT N} holds no key for N frames between the strokes around it.
TEST(Typist, WaitHoldsNoKeyForItsFrames)
{
    std::vector<Stroke> strokes;
    std::string error;
    ASSERT_TRUE(Typist::parse("a{wait 7}{WAIT 0}b", strokes, error)) << error;
    const Typist typist(strokes, 0);
    const long stroke = Typist::HoldFrames + Typist::GapFrames;
    EXPECT_EQ(typist.endFrame(), 2 * stroke + 7);
    std::string typed;
    for (long f = 0; f < typist.endFrame(); ++f) {
        uint8_t keys[KeyStateSize];
        Typist::MatrixKeys matrix;
        typist.keysFor(f, keys, matrix);
        typed += keys['a'] ? 'a' : keys['b'] ? 'b' : '.';
    }
    const std::string gap(size_t(Typist::GapFrames), '.'), hold(size_t(Typist::HoldFrames), 'a');
    EXPECT_EQ(typed, hold + gap + std::string(7, '.') + std::string(size_t(Typist::HoldFrames), 'b') + gap);
}

// A sign holds Symbol Shift and its key as matrix keys, and no host key.
TEST(Typist, ASignHoldsSymbolShiftAndItsKey)
{
    std::vector<Stroke> strokes;
    std::string error;
    ASSERT_TRUE(Typist::parse("?", strokes, error)) << error;
    const Typist typist(strokes, 0);
    uint8_t keys[KeyStateSize];
    Typist::MatrixKeys matrix;
    typist.keysFor(0, keys, matrix);
    EXPECT_EQ(matrix, (Typist::MatrixKeys{226, 8, 0}));  // SYM, C
    EXPECT_EQ(std::count(keys, keys + KeyStateSize, 1), 0);
    typist.keysFor(Typist::HoldFrames, keys, matrix);
    EXPECT_EQ(matrix, (Typist::MatrixKeys{0, 0, 0})) << "released with the stroke";
}

} // namespace
