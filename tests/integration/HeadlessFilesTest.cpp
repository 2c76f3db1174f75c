// tovel-headless given files it cannot use.

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/Run.h"
#include "support/Scratch.h"

namespace {

// Runs tovel-headless in dir. A program blocked on a file is killed long
// before the test's own limit.
RunResult headless(const support::ScratchDir& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), TOVEL_HEADLESS_BIN);
    return runProgram(args, dir.path(), {}, 0, 30000);
}

// A FIFO would block the open until a writer came, and none comes.
TEST(HeadlessFiles, AFifoIsRefusedByEveryReaderWithoutBlocking)
{
    struct Case {
        const char* fifo;
        const char* ini;  // tovel.ini, unless the FIFO is tovel.ini
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
        {"tovel.ini", nullptr, {}, "Reading tovel.ini\nCannot open\n"},
        {"more.ini", "", {"-c", "more.ini"}, "Reading more.ini\nCannot open\n"},
        {"pipe.rom", "[ROMS]\nBasic128=pipe.rom\nBasic48=\nTRDos=\n", {}, "Loading ROM pipe.rom : Failed!\n"},
        {"keys", "[INPUT]\nKeyboard=keys\n", {}, "Keyboard layout keys cannot be opened"},
        {"game.sna", "", {"game.sna"}, "Loading game.sna: failed!\n"},
    };
    for (const Case& c : cases) {
        const support::ScratchDir dir;
        ASSERT_EQ(::mkfifo(dir.path(c.fifo).c_str(), 0600), 0) << c.fifo;
        if (c.ini)
            dir.write("tovel.ini", c.ini);
        std::vector<std::string> args = {"--frames", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = headless(dir, args);
        EXPECT_LT(r.status, 128) << c.fifo << " blocked the program:\n" << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << c.fifo << ":\n" << r.out;
    }
}

}  // namespace
