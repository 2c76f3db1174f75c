#pragma once
// Every file the program produces is written through here. The new contents
// go to a fresh temporary file beside the target and replace the target by a
// rename only once all of them are on disk, so a failure at any point leaves
// the old file whole and no half-written one behind. A name that is a
// symbolic link is written through to the file it names; a file that is
// replaced keeps its mode and owner; a file without write permission is
// refused, even for root. A character device (/dev/null) is written in
// place, as there is nothing to replace.

#include <cstddef>
#include <cstdint>
#include <string>

class SafeWrite {
public:
    SafeWrite() = default;
    ~SafeWrite() { abort(); }
    SafeWrite(const SafeWrite&) = delete;
    SafeWrite& operator=(const SafeWrite&) = delete;

    // Starts a new file at path; false when it cannot (see reason()).
    bool open(const std::string& path);
    // Appends; false once anything has failed.
    bool write(const void* data, size_t size);
    // Overwrites bytes already written, e.g. a header known only at the end.
    bool writeAt(uint64_t offset, const void* data, size_t size);
    // Puts the file in place. False when any step failed; the target is
    // then as it was and the temporary file is gone.
    bool commit();
    // Drops what was written; the target stays as it was.
    void abort();

    bool isOpen() const { return fd_ >= 0; }
    // Why the first failing step failed, for a message.
    const std::string& reason() const { return reason_; }

private:
    bool fail(const std::string& why);
    bool failFromErrno();

    int fd_ = -1;
    std::string temp_;  // empty while writing a device in place
    std::string target_;
    std::string reason_;
    bool failed_ = false;
};

// The whole buffer as the new contents of path. On failure, false and, when
// reason is given, why.
bool writeWholeFile(const std::string& path, const void* data, size_t size, std::string* reason = nullptr);

// The file a write to path lands on: symbolic links followed, also one that
// names a file that does not exist yet.
std::string followLinks(const std::string& path);

// An existing file that must not be replaced: no write bit in its mode (root
// would write it anyway), or no write permission for us.
bool isWriteProtected(const std::string& path);

// The first of PREFIX000EXTENSION, PREFIX001EXTENSION, ... up to 99999 that
// names nothing yet, so a new file never replaces an earlier one; empty when
// every one is taken.
std::string freeNumberedName(const std::string& prefix, const std::string& extension);
