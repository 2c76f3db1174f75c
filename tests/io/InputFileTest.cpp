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

// The readers of snapshots, disk images, ROMs and INI files tell these apart
// in their messages; a ROM page or an INI file up to its end mark is taken
// from the first bytes of a file that is too large.
TEST_F(InputFile, ReadFileUpToGivesTheWholeFileOrSaysWhyNot)
{
    using Fault = FileContents::Fault;
    const std::string abc = write("abc", "abc");
    const std::string empty = write("empty", "");
    struct Case {
        std::string name;
        uint64_t limit;
        Fault fault;
        int error;
        std::string bytes;
    };
    const Case cases[] = {
        {abc, 3, Fault::None, 0, "abc"},
        {abc, 100, Fault::None, 0, "abc"},
        {abc, 2, Fault::TooLarge, 0, "ab"},
        {abc, 0, Fault::TooLarge, 0, ""},
        {empty, 0, Fault::None, 0, ""},
        {path("missing"), 10, Fault::Open, ENOENT, ""},
        {path(), 10, Fault::Open, EISDIR, ""},
        {"/dev/zero", 10, Fault::Open, EINVAL, ""},
    };
    for (const Case& c : cases) {
        const FileContents file = readFileUpTo(c.name.c_str(), c.limit);
        EXPECT_EQ(file.fault, c.fault) << c.name << " " << c.limit;
        EXPECT_EQ(bool(file), c.fault == Fault::None) << c.name;
        EXPECT_EQ(file.error, c.error) << c.name;
        EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), c.bytes) << c.name << " " << c.limit;
        if (c.fault == Fault::None || c.fault == Fault::TooLarge) {
            EXPECT_EQ(file.size, c.name == abc ? 3u : 0u) << c.name;
        }
    }
    EXPECT_EQ(readFileUpTo(path("missing").c_str(), 1).reason(), "No such file or directory");
    // A file that states no size, as under /proc, is read to its end all the same.
    const FileContents status = readFileUpTo("/proc/self/status", 1 << 20);
    EXPECT_EQ(status.fault, Fault::None);
    EXPECT_EQ(status.size, 0u);
    EXPECT_NE(std::string(status.bytes.begin(), status.bytes.end()).find("Name:"), std::string::npos);
    EXPECT_EQ(readFileUpTo("/proc/self/status", 4).fault, Fault::TooLarge);
}

}  // namespace
