// Replacing files through a temporary beside them: what must survive a
// write, a refusal and a failure.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "io/SafeWrite.h"
#include "support/Scratch.h"

namespace {

namespace fs = std::filesystem;

class SafeWriteTest : public support::ScratchTest {
protected:
    bool put(const std::string& name, const std::string& text, std::string* reason = nullptr)
    {
        return writeWholeFile(path(name), text.data(), text.size(), reason);
    }
    mode_t modeOf(const std::string& name)
    {
        struct stat st {};
        stat(path(name).c_str(), &st);
        return st.st_mode & 07777;
    }
};

TEST_F(SafeWriteTest, ANewFileGetsTheUsualModeAndNothingElseIsLeft)
{
    const mode_t mask = umask(027);
    const bool ok = put("new.bin", "abc");
    umask(mask);
    ASSERT_TRUE(ok);
    EXPECT_EQ(read("new.bin"), "abc");
    EXPECT_EQ(modeOf("new.bin"), 0640u);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeWriteTest, AReplacedFileKeepsItsMode)
{
    for (const mode_t mode : {0600, 0640, 0604, 0200}) {
        write("old.bin", "old");
        chmod(path("old.bin").c_str(), mode);
        ASSERT_TRUE(put("old.bin", "new")) << std::oct << mode;
        EXPECT_EQ(modeOf("old.bin"), mode) << std::oct << mode;
        chmod(path("old.bin").c_str(), 0600);
        EXPECT_EQ(read("old.bin"), "new");
        EXPECT_EQ(entries(), 1u);
    }
}

// Root too: a file without a write bit says "do not replace me".
TEST_F(SafeWriteTest, AWriteProtectedFileIsRefusedAndUnchanged)
{
    for (const mode_t mode : {0444, 0400, 0555, 0000}) {
        write("locked.bin", "old");
        chmod(path("locked.bin").c_str(), mode);
        std::string reason;
        EXPECT_FALSE(put("locked.bin", "new", &reason)) << std::oct << mode;
        EXPECT_EQ(reason, "the file is write-protected");
        EXPECT_EQ(modeOf("locked.bin"), mode);
        chmod(path("locked.bin").c_str(), 0600);
        EXPECT_EQ(read("locked.bin"), "old");
        EXPECT_EQ(entries(), 1u);
    }
}

// The temporary name must not be one a user's file may already have.
TEST_F(SafeWriteTest, FilesBesideTheTargetAreLeftAlone)
{
    write("game.sna.tmp~", "notes");
    write("game.sna~", "backup");
    fs::create_symlink("thesis.txt", path("game.sna.tmp"));
    write("thesis.txt", "thesis");
    ASSERT_TRUE(put("game.sna", "snapshot"));
    EXPECT_EQ(read("game.sna"), "snapshot");
    EXPECT_EQ(read("game.sna.tmp~"), "notes");
    EXPECT_EQ(read("game.sna~"), "backup");
    EXPECT_EQ(read("thesis.txt"), "thesis");
    EXPECT_EQ(entries(), 5u);
}

TEST_F(SafeWriteTest, ASymbolicLinkIsWrittenThroughToTheFileItNames)
{
    ASSERT_EQ(mkdir(path("sub").c_str(), 0755), 0);
    write("sub/real.bin", "old");
    chmod(path("sub/real.bin").c_str(), 0640);
    struct Case {
        const char* link;
        std::string to;
    };
    const Case cases[] = {
        {"relative.bin", "sub/real.bin"},
        {"absolute.bin", path("sub/real.bin")},
        {"chain.bin", "relative.bin"},
    };
    for (const Case& c : cases) {
        fs::create_symlink(c.to, path(c.link));
        ASSERT_TRUE(put(c.link, c.link)) << c.link;
        EXPECT_TRUE(fs::is_symlink(path(c.link))) << c.link;
        EXPECT_EQ(read("sub/real.bin"), c.link);
        EXPECT_EQ(modeOf("sub/real.bin"), 0640u);
    }
    // A link to a file not there yet makes that file.
    fs::create_symlink("sub/later.bin", path("dangling.bin"));
    ASSERT_TRUE(put("dangling.bin", "made"));
    EXPECT_TRUE(fs::is_symlink(path("dangling.bin")));
    EXPECT_EQ(read("sub/later.bin"), "made");

    // A link to a write-protected file is refused like the file.
    chmod(path("sub/real.bin").c_str(), 0444);
    EXPECT_FALSE(put("relative.bin", "new"));
    chmod(path("sub/real.bin").c_str(), 0644);
    EXPECT_EQ(read("sub/real.bin"), "chain.bin");

    fs::create_symlink("loop2.bin", path("loop1.bin"));
    fs::create_symlink("loop1.bin", path("loop2.bin"));
    EXPECT_FALSE(put("loop1.bin", "x"));
    EXPECT_TRUE(fs::is_symlink(path("loop1.bin")));
}

TEST_F(SafeWriteTest, AFailedWriteLeavesTheTargetAndNoTemporaryFile)
{
    write("keep.bin", "old contents");
    std::string reason;
    {
        support::FileSizeLimit limit(4);
        EXPECT_FALSE(put("keep.bin", "a longer new contents", &reason));
    }
    EXPECT_EQ(reason, strerror(EFBIG));
    EXPECT_EQ(read("keep.bin"), "old contents");
    EXPECT_EQ(entries(), 1u);

    // Dropped, or given up by going away: the same.
    {
        SafeWrite file;
        ASSERT_TRUE(file.open(path("keep.bin")));
        file.write("new", 3);
        file.abort();
        SafeWrite gone;
        ASSERT_TRUE(gone.open(path("keep.bin")));
        gone.write("new", 3);
    }
    EXPECT_EQ(read("keep.bin"), "old contents");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(SafeWriteTest, WhatCannotBeReplacedIsRefused)
{
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {path("folder"), strerror(EISDIR)},
        {path("fifo"), "not a regular file"},
        {path("missing/file.bin"), strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        std::string reason;
        EXPECT_FALSE(writeWholeFile(c.path, "x", 1, &reason)) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }
    EXPECT_TRUE(fs::is_directory(path("folder")));
    EXPECT_TRUE(fs::is_fifo(path("fifo")));
    EXPECT_EQ(entries(), 2u);
}

// A device takes the bytes in place: nothing to replace, nothing to rename.
TEST_F(SafeWriteTest, ADeviceIsWrittenInPlace)
{
    EXPECT_TRUE(writeWholeFile("/dev/null", "x", 1));
    struct stat st {};
    ASSERT_EQ(stat("/dev/full", &st), 0);
    std::string reason;
    EXPECT_FALSE(writeWholeFile("/dev/full", "x", 1, &reason));
    EXPECT_EQ(reason, strerror(ENOSPC));
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "still the device";
}

TEST_F(SafeWriteTest, StreamingWritesAppendAndPatchEarlierBytes)
{
    SafeWrite file;
    ASSERT_TRUE(file.open(path("stream.bin")));
    ASSERT_TRUE(file.write("....body", 8));
    ASSERT_TRUE(file.write("+tail", 5));
    EXPECT_FALSE(exists("stream.bin")) << "nothing at the name until the end";
    ASSERT_TRUE(file.writeAt(0, "HEAD", 4));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(read("stream.bin"), "HEADbody+tail");
    EXPECT_EQ(entries(), 1u);
}

}  // namespace
