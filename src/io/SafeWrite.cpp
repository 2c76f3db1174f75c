#include "io/SafeWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MaxLinks = 40;  // as the kernel allows in one path
constexpr size_t MaxTempStem = 200;  // room for the suffix within a name's 255 bytes

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t newFileMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string followLinks(const std::string& path)
{
    std::string p = path;
    for (int hops = 0; hops < MaxLinks; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = readlink(p.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size())
            return p;
        const std::string to(link.data(), size_t(n));
        p = to[0] == '/' ? to : folderOf(p) + "/" + to;
    }
    return p;
}

bool isWriteProtected(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    return (st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0;
}

bool SafeWrite::fail(const std::string& why)
{
    if (!failed_)
        reason_ = why;
    failed_ = true;
    return false;
}

bool SafeWrite::failFromErrno() { return fail(strerror(errno)); }

bool SafeWrite::open(const std::string& path)
{
    abort();
    failed_ = false;
    reason_.clear();

    target_ = followLinks(path);
    struct stat st;
    const bool exists = lstat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        return failFromErrno();
    if (exists) {
        if (S_ISLNK(st.st_mode))
            return fail(strerror(ELOOP));
        if (S_ISCHR(st.st_mode)) {
            fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
            return fd_ >= 0 || failFromErrno();
        }
        if (S_ISDIR(st.st_mode))
            return fail(strerror(EISDIR));
        if (!S_ISREG(st.st_mode))
            return fail("not a regular file");
        if (isWriteProtected(target_))
            return fail("the file is write-protected");
    }

    temp_ = folderOf(target_) + "/" + nameOf(target_).substr(0, MaxTempStem) + ".XXXXXX";
    fd_ = mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temp_.clear();
        return failFromErrno();
    }
    if (exists) {
        // Root saving over a user's file must leave it theirs. The mode comes
        // after, as a change of owner clears the set-id bits.
        if (fchown(fd_, st.st_uid, st.st_gid) != 0) {
            // Only root may give a file away; anyone else's copy stays theirs.
        }
    }
    if (fchmod(fd_, exists ? st.st_mode & 07777 : newFileMode()) != 0) {
        failFromErrno();
        abort();
        return false;
    }
    return true;
}

bool SafeWrite::write(const void* data, size_t size)
{
    if (fd_ < 0 || failed_)
        return fail(reason_.empty() ? "not open" : reason_);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? failFromErrno() : fail(strerror(EIO));
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool SafeWrite::writeAt(uint64_t offset, const void* data, size_t size)
{
    if (fd_ < 0 || failed_)
        return fail(reason_.empty() ? "not open" : reason_);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, p, size, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? failFromErrno() : fail(strerror(EIO));
        p += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}

bool SafeWrite::commit()
{
    if (fd_ < 0)
        return fail(reason_.empty() ? "not open" : reason_);
    // A device cannot be synced; what it took, it took.
    if (!failed_ && fsync(fd_) != 0 && !(temp_.empty() && errno == EINVAL))
        failFromErrno();
    if (::close(fd_) != 0)
        failFromErrno();
    fd_ = -1;
    if (!temp_.empty()) {
        if (!failed_ && rename(temp_.c_str(), target_.c_str()) != 0)
            failFromErrno();
        if (failed_)
            unlink(temp_.c_str());
        temp_.clear();
    }
    return !failed_;
}

void SafeWrite::abort()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!temp_.empty())
        unlink(temp_.c_str());
    temp_.clear();
}

bool writeWholeFile(const std::string& path, const void* data, size_t size, std::string* reason)
{
    SafeWrite file;
    const bool ok = file.open(path) && file.write(data, size) && file.commit();
    if (!ok && reason)
        *reason = file.reason();
    return ok;
}

std::string freeNumberedName(const std::string& prefix, const std::string& extension)
{
    for (int n = 0; n < 100000; ++n) {
        char digits[8];
        snprintf(digits, sizeof digits, "%03d", n);
        std::string name = prefix + digits + extension;
        struct stat st;
        if (lstat(name.c_str(), &st) != 0)
            return name;
    }
    return {};
}
