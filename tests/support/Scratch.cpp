#include "support/Scratch.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>
#include <unistd.h>

namespace support {

namespace {

// A test program, and every program it starts, keeps its settings in a home
// of its own, never the user's ~/.config: made before any test runs, and
// gone when the program that made it ends. A child that runs the test
// program again (a death test) inherits it.
class ScratchHome {
public:
    ScratchHome()
    {
        const char* inherited = getenv("TOVEL_TEST_HOME");
        if (inherited && *inherited)
            return;
        std::string pattern = ::testing::TempDir() + "tovel-home-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp " + pattern);
        dir_ = pattern;
        owner_ = getpid();
        setenv("TOVEL_TEST_HOME", dir_.c_str(), 1);
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ + "/.config").c_str(), 1);
    }
    ~ScratchHome()
    {
        // A forked child that exits runs this too: only the maker removes it.
        std::error_code ec;
        if (!dir_.empty() && getpid() == owner_)
            std::filesystem::remove_all(dir_, ec);
    }
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

private:
    std::string dir_;
    pid_t owner_ = 0;
};

const ScratchHome scratchHome;

}  // namespace

ScratchDir::ScratchDir()
{
    std::string pattern = ::testing::TempDir() + "tovel-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp " + pattern);
    dir_ = pattern;
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
}

std::string ScratchDir::write(const std::string& name, const std::string& text) const
{
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
}

std::string ScratchDir::read(const std::string& name) const
{
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool ScratchDir::exists(const std::string& name) const
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path(name), ec));
}

size_t ScratchDir::entries() const
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_))
        ++n;
    return n;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
}

std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

InFolder::InFolder(const std::string& dir)
{
    char* old = getcwd(nullptr, 0);
    EXPECT_NE(old, nullptr);
    old_ = old ? old : ".";
    free(old);
    EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
}

InFolder::~InFolder() { EXPECT_EQ(chdir(old_.c_str()), 0) << old_; }

}  // namespace support
