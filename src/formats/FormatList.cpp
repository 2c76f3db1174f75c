#include "formats/FormatList.h"

#include "formats/FileFormats.h"

namespace {

struct KindText {
    FileKind kind;
    const char* what;
};

constexpr KindText kinds[] = {
    {FileKind::Snapshot, "snapshots: the whole machine"},
    {FileKind::DiskImage, "TR-DOS disks and Hobeta files, into drive A, where a disk\n"
                          "boots; name.trd:1 puts it in drive B, :2 in C, :3 in D"},
    {FileKind::Tape, "tapes, which start loading by themselves"},
};

constexpr size_t Column = 26;

// The description in a column of its own, also on its further lines.
std::string line(const std::string& extensions, const std::string& what)
{
    std::string text = "  " + extensions;
    text.append(text.size() < Column ? Column - text.size() : 2, ' ');
    for (char c : what)
        text += c == '\n' ? "\n" + std::string(Column, ' ') : std::string(1, c);
    return text + "\n";
}

}  // namespace

std::string formatListText()
{
    std::string text;
    for (const KindText& k : kinds) {
        std::string extensions;
        for (const FileFormat& f : fileFormats()) {
            if (f.kind != k.kind)
                continue;
            // A '?' stands for any character: Hobeta's .$B, .$C and the like.
            std::string e = f.extension;
            if (e.find('?') != std::string::npos)
                e = ".$B .$C ...";
            extensions += (extensions.empty() ? "" : " ") + e;
        }
        text += line(extensions, k.what);
    }
    text += line(".zip .gz", "an archive holding one of these");
    return text;
}
