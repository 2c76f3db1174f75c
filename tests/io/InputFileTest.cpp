#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "io/InputFile.h"
#include "support/Scratch.h"

namespace {

using InputFile = support::ScratchTest;

TEST_F(InputFile, OnlyARegularFileOpens)
{
    const std::string regular = write("a.rom", "abc");
    const std::string fifo = path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With a writer at the other end a blocking open would return at once,
    // so this sees the check itself; the programs' tests see that nothing blocks.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string tty = ptsname(terminal);

    struct Case {
        std::string name;
        int err;  // 0: opens
    };
    const Case cases[] = {
        {regular, 0},       {path(), EISDIR},        {fifo, EINVAL},       {tty, EINVAL},
        {"/dev/zero", EINVAL}, {"/dev/null", EINVAL}, {path("missing"), ENOENT}, {regular + "/x", ENOTDIR},
    };
    for (const Case& c : cases) {
        errno = 0;
        const int fd = openRegularFile(c.name.c_str());
        if (c.err == 0) {
            ASSERT_GE(fd, 0) << c.name;
            char buf[8];
            EXPECT_EQ(::read(fd, buf, sizeof buf), 3) << c.name;
            EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.name;
            EXPECT_EQ(errno, c.err) << c.name;
        }
        FILE* f = fopenRegularFile(c.name.c_str());
        EXPECT_EQ(f != nullptr, c.err == 0) << c.name;
        if (f)
            fclose(f);
    }
    ::close(writer);
    ::close(terminal);
}

}  // namespace
