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
