// Frank Cringle's instruction exercisers, run as CP/M programs on the bare
// CPU: zexdoc checks the documented flags, zexall every flag.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ZexRunner.h"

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

ZexResult runExerciser(const std::string& name)
{
    std::string path = testdataDir() + "/z80/" + name;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return {};
    std::vector<uint8_t> program((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ZexRunner runner(program);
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

// Bits 5 and 3 of a few instruction groups follow simpler rules than the
// chip's; run by hand to see which groups those are.
TEST(Zex, DISABLED_zexall)
{
    ZexResult result = runExerciser("zexall.com");
    if (result.output.empty())
        GTEST_SKIP() << "zexall.com not found under " << testdataDir() << "/z80 (set TOVEL_TESTDATA)";
    expectAllGroupsOk(result.output);
}

}  // namespace
