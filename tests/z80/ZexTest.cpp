// Frank Cringle's instruction exercisers, run as CP/M programs on the bare
// CPU: zexdoc checks the documented flags, zexall every flag.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ZexRunner.h"
#include "support/Scratch.h"

namespace {

std::string testdataDir()
{
    const char* env = std::getenv("TOVEL_TESTDATA");
    return env && *env ? env : TOVEL_TESTDATA_DEFAULT;
}

struct ZexResult {
    std::string output;  // empty when the program is missing
    uint64_t ticks = 0;
};

ZexResult runExerciser(const std::string& name, bool exact = false)
{
    std::string path = testdataDir() + "/z80/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::vector<uint8_t> program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ZexRunner runner(program);
    runner.rig.cpu.options.exactZ80 = exact;
    runner.echo = true;
    runner.run();
    return {runner.output, runner.rig.cpu.totalTicks};
}

void expectAllGroupsOk(const std::string& output)
{
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    // The last line, whatever line ending the program uses.
    std::string trimmed = output.substr(0, output.find_last_not_of("\r\n") + 1);
    EXPECT_TRUE(trimmed.ends_with("Tests complete")) << output;
    // 67 groups, each ending in OK.
    size_t count = 0;
    for (size_t at = output.find("OK"); at != std::string::npos; at = output.find("OK", at + 2))
        ++count;
    EXPECT_EQ(count, 67u) << output;
}

TEST(Zex, zexdocPassesEveryGroup)
{
    ZexResult result = runExerciser("zexdoc.com");
    if (result.output.empty())
        GTEST_SKIP() << "zexdoc.com not found under " << testdataDir() << "/z80 (set TOVEL_TESTDATA)";
    expectAllGroupsOk(result.output);
    // Every instruction's T-states, summed over the whole run.
    EXPECT_EQ(result.ticks, 46'734'977'142u);
}

// With SYSTEM/ExactZ80 on, bits 5 and 3 follow the chip everywhere.
TEST(Zex, zexallPassesEveryGroupWithTheExactZ80)
{
    ZexResult result = runExerciser("zexall.com", true);
    if (result.output.empty())
        GTEST_SKIP() << "zexall.com not found under " << testdataDir() << "/z80 (set TOVEL_TESTDATA)";
    expectAllGroupsOk(result.output);
}

// zexall also checks bits 5 and 3 everywhere. Seven groups differ from the
// chip on purpose, each for a simpler rule of ours about those two bits:
// BIT takes them from the tested bit of the operand (the chip: from the
// register, or from an internal address latch for (HL) and (IX+d)); CPI and
// CPD from the byte compared; LDI and LDD keep them (the chip derives them
// from A plus the byte). ldd<r> (1) happens to agree. Long; run by hand.
TEST(Zex, DISABLED_zexallDiffersOnlyInTheKnownGroups)
{
    ZexResult result = runExerciser("zexall.com");
    if (result.output.empty())
        GTEST_SKIP() << "zexall.com not found under " << testdataDir() << "/z80 (set TOVEL_TESTDATA)";
    const std::vector<std::string> expectedErrors = {
        "bit n,(<ix,iy>+1)", "bit n,<b,c,d,e,h,l,(hl),a>", "cpd<r>", "cpi<r>",
        "ldd<r> (2)",        "ldi<r> (1)",                 "ldi<r> (2)",
    };
    std::vector<std::string> errors;
    int oks = 0;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        std::erase(line, '\r');
        size_t dots = line.find("..");
        if (dots == std::string::npos)
            continue;
        if (line.find("ERROR") != std::string::npos)
            errors.push_back(line.substr(0, dots));
        else if (line.find("OK") != std::string::npos)
            ++oks;
    }
    EXPECT_EQ(errors, expectedErrors) << result.output;
    EXPECT_EQ(oks, 67 - int(expectedErrors.size()));
    EXPECT_NE(result.output.find("Tests complete"), std::string::npos);
}

}  // namespace
