#pragma once
// Scratch folders, the settings guard and a whole-file reader, shared by every
// test program. One definition each: two classes of one name in one test
// program break a Debug build.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/Settings.h"

namespace support {

// A fresh folder under the test temporary directory, removed with all it
// holds when the object goes, even after a test took its permissions away.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // The folder itself, without a trailing slash.
    const std::string& path() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string operator/(const std::string& name) const { return path(name); }

    // Writes `text` into the named file and returns its path.
    std::string write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    size_t entries() const;

private:
    std::string dir_;
};

// Settings are global; a guard puts back what it found.
class SettingsGuard {
public:
    SettingsGuard() : saved_(settings) {}
    ~SettingsGuard() { settings = saved_; }
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;

private:
    Settings saved_;
};

// A test that starts from the default settings and leaves the old ones behind it.
class DefaultSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { settings = Settings::defaults(); }

private:
    SettingsGuard guard_;
};

// A test with a scratch folder of its own.
class ScratchTest : public ::testing::Test, protected ScratchDir {};

// Caps the size of the files this process writes, so that a write fails as on
// a full disk, for root too; the signal such a write raises is ignored
// meanwhile. Both are put back when the object goes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

// Makes dir the current folder and goes back when the object goes.
class InFolder {
public:
    explicit InFolder(const std::string& dir);
    ~InFolder();
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::string old_;
};

// The whole file, or nothing when it cannot be read.
std::vector<uint8_t> readFile(const std::string& path);

}  // namespace support
