#pragma once
// The questions the disk code asks its user: whether to save a changed disk
// that is being ejected, under which name, that saving failed, and which
// program of a disk without a boot to run. The window answers them with
// dialogs; a run without one with HeadlessUi.

#include <string>
#include <vector>

class HostUi {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~HostUi() = default;
    // "Drive %1 changed. Save?" with the drive's letter, about the disk
    // loaded from imageName (empty when it came from no file).
    virtual Answer askSaveChanged(int drive, const std::string& imageName) = 0;
    // The name to save drive's disk under, loaded from imageName (empty when
    // it came from no file); empty: none given.
    virtual std::string askSaveName(int drive, const std::string& imageName) = 0;
    // "Cannot save %1" with the name.
    virtual void cannotSave(const std::string& path) = 0;
    // Which of an opened disk's BASIC programs (two or more) to run: its
    // index, or -1 for none. Unless asked otherwise the first, said in notes.
    virtual int askProgram(const std::vector<std::string>& names, std::vector<std::string>& notes);
};

// Never discards a changed disk: says Yes and saves it under a new name in
// the current folder, the loaded file's name with ".changed" (and a number
// when that is taken) before ".trd", or "drive-A.trd" and the like. Nothing
// that exists is overwritten. Every answer is printed.
class HeadlessUi : public HostUi {
public:
    Answer askSaveChanged(int drive, const std::string& imageName) override;
    std::string askSaveName(int drive, const std::string& imageName) override;
    void cannotSave(const std::string& path) override;
};
