#include "io/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegularFile(const char* path)
{
    // Opened without blocking and checked on the descriptor itself, so the
    // file cannot be swapped between the check and the open.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    int err = 0;
    if (fstat(fd, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (const int flags = fcntl(fd, F_GETFL); flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        err = errno;
    if (err) {
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

FILE* fopenRegularFile(const char* path)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, "rb");
    if (!f) {
        const int err = errno;
        ::close(fd);
        errno = err;
    }
    return f;
}

std::string openFailure(int error)
{
    // openRegularFile's answer for a FIFO, a device or a socket.
    return error == EINVAL ? "not a regular file" : strerror(error);
}

std::string FileContents::reason() const
{
    if (fault == Fault::Shorter)
        return "the file got shorter";
    return fault == Fault::Open ? openFailure(error) : strerror(error);
}

FileContents readFileUpTo(const char* path, uint64_t limit)
{
    FileContents file;
    const int fd = openRegularFile(path);
    if (fd < 0) {
        file.fault = FileContents::Fault::Open;
        file.error = errno;
        return file;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        file.fault = FileContents::Fault::Read;
        file.error = errno;
        ::close(fd);
        return file;
    }
    file.size = uint64_t(st.st_size);
    // Read to the end, not to the size: a file that does not know its size
    // (those under /proc) still reads whole. One byte past the limit says
    // the file is larger.
    try {
        file.bytes.reserve(size_t(std::min(file.size, limit)));
        uint8_t block[65536];
        for (;;) {
            const uint64_t left = limit - std::min<uint64_t>(limit, file.bytes.size());
            const ssize_t n = ::read(fd, block, left >= sizeof block ? sizeof block : size_t(left) + 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                file.fault = FileContents::Fault::Read;
                file.error = errno;
                break;
            }
            if (n == 0)
                break;
            file.bytes.insert(file.bytes.end(), block, block + n);
            if (file.bytes.size() > limit)
                break;
        }
    } catch (const std::bad_alloc&) {
        file.fault = FileContents::Fault::NoMemory;
        file.error = ENOMEM;
    }
    ::close(fd);
    const bool tooLarge = file.size > limit || file.bytes.size() > limit;
    if (file.fault == FileContents::Fault::None && file.bytes.size() < file.size)
        file.fault = FileContents::Fault::Shorter;
    if (file.fault != FileContents::Fault::None && !(tooLarge && file.fault == FileContents::Fault::Shorter))
        file.bytes.clear();
    else if (file.bytes.size() > limit)
        file.bytes.resize(size_t(limit));
    // Too large is what a reader says even when the part could not be read.
    if (tooLarge)
        file.fault = FileContents::Fault::TooLarge;
    return file;
}
