/*
 * Answers the disk code's questions with no user present, printing fixed replies and deriving an
 * unused save name from the loaded file's name.
 */
#include "disk/HostUi.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

bool exists(const std::string& path)
{
    // lstat does not follow links, so a dangling symbolic link also counts as taken.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

HostUi::Answer HeadlessUi::askSaveChanged(int drive, const std::string&)
{
    printf("Drive %c changed. Save? Yes\n", 'A' + drive);
    return Answer::Yes;
}

std::string HeadlessUi::askSaveName(int drive, const std::string& imageName)
{
    // With no slash, npos + 1 wraps to 0 and the whole name is kept.
    std::string stem = imageName.substr(imageName.rfind('/') + 1);
    if (const size_t dot = stem.rfind('.'); dot != std::string::npos && dot > 0)
        stem.resize(dot);
    if (stem.empty())
        stem = std::string("drive-") + char('A' + drive);
    else
        stem += ".changed";
    std::string name = stem + ".trd";
    // disks/game.trd gives game.changed.trd, then game.changed-2.trd.
    for (int n = 2; exists(name); ++n)
        name = stem + "-" + std::to_string(n) + ".trd";
    return name;
}

void HeadlessUi::cannotSave(const std::string& path) { printf("Cannot save %s\n", path.c_str()); }

int HostUi::askProgram(const std::vector<std::string>& names, std::vector<std::string>& notes)
{
    // Guards names[0] below.
    if (names.empty())
        return -1;
    notes.push_back("The disk holds " + std::to_string(names.size()) + " programs and no boot: the first, \"" +
                    names[0] + "\"");
    return 0;
}
