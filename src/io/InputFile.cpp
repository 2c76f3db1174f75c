#include "io/InputFile.h"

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

std::string FileContents::reason() const
{
    return fault == Fault::Shorter ? "the file got shorter" : strerror(error);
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
    const bool tooLarge = file.size > limit;
    const uint64_t wanted = tooLarge ? limit : file.size;
    try {
        file.bytes.resize(size_t(wanted));
    } catch (const std::bad_alloc&) {
        file.fault = tooLarge ? FileContents::Fault::TooLarge : FileContents::Fault::NoMemory;
        file.error = ENOMEM;
        ::close(fd);
        return file;
    }
    size_t got = 0;
    while (got < file.bytes.size()) {
        const ssize_t n = ::read(fd, file.bytes.data() + got, file.bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            file.fault = n < 0 ? FileContents::Fault::Read : FileContents::Fault::Shorter;
            file.error = n < 0 ? errno : 0;
            file.bytes.clear();
            break;
        }
        got += size_t(n);
    }
    ::close(fd);
    // Too large is what a reader says even when the part could not be read.
    if (tooLarge)
        file.fault = FileContents::Fault::TooLarge;
    return file;
}
