#include "formats/Archive.h"

#include <zip.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "disk/DiskModel.h"
#include "formats/FileFormats.h"
#include "io/InputFile.h"
#include "io/Text.h"
#include "machine/Computer.h"

namespace {

struct Member {
    std::string name;  // as the archive has it, folders and all
    uint64_t size;     // what the archive says it inflates to
    zip_uint64_t index;
};

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string extensionOf(const std::string& name)
{
    const std::string base = baseName(name);
    const size_t dot = base.rfind('.');
    return dot == std::string::npos ? std::string() : lower(base.substr(dot));
}

// A name one of the table's rows opens: its extension matches, '?' any one character.
bool opensByName(const std::string& name)
{
    const std::string ext = extensionOf(name);
    for (const FileFormat& f : fileFormats()) {
        const std::string pattern(f.extension);
        if (ext.size() != pattern.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < ext.size() && same; ++i)
            same = pattern[i] == '?' || pattern[i] == ext[i];
        if (same)
            return true;
    }
    return false;
}

bool isGzip(const std::string& path) { return extensionOf(path) == ".gz"; }

// A .gz holds one file: the archive's name without ".gz". Its size is the
// trailer's, which counts modulo 4 GB, so reading stops at the limit anyway.
std::optional<std::vector<Member>> listGzip(const char* path, std::string& reason)
{
    FILE* f = fopenRegularFile(path);
    if (!f) {
        reason = "failed to open! (" + openFailure(errno) + ")";
        return std::nullopt;
    }
    uint8_t head[2] = {}, tail[4] = {};
    const bool magic = fread(head, 1, 2, f) == 2 && head[0] == 0x1F && head[1] == 0x8B;
    const bool sized = fseek(f, -4, SEEK_END) == 0 && fread(tail, 1, 4, f) == 4;
    fclose(f);
    if (!magic || !sized) {
        reason = "not a gzip file!";
        return std::nullopt;
    }
    const std::string inner = baseName(path).substr(0, baseName(path).size() - 3);
    if (!opensByName(inner))
        return std::vector<Member>{};
    const uint64_t size = tail[0] | tail[1] << 8 | tail[2] << 16 | uint64_t(tail[3]) << 24;
    return std::vector<Member>{{inner, size, 0}};
}

std::optional<std::vector<Member>> listZip(zip_t* zip)
{
    std::vector<Member> members;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            continue;
        const std::string name = st.name;
        if (name.empty() || name.back() == '/' || !opensByName(name))
            continue;
        members.push_back({name, st.size, zip_uint64_t(i)});
    }
    return members;
}

zip_t* openZip(const char* path, std::string& reason)
{
    int error = 0;
    zip_t* zip = zip_open(path, ZIP_RDONLY, &error);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        reason = error == ZIP_ER_NOZIP ? "not a zip archive!" : std::string("cannot read the archive! (") + zip_error_strerror(&e) + ")";
        zip_error_fini(&e);
    }
    return zip;
}

// The members of either kind; nothing, with the reason, when unreadable.
std::optional<std::vector<Member>> listArchive(const char* path, std::string& reason)
{
    if (isGzip(path))
        return listGzip(path, reason);
    zip_t* zip = openZip(path, reason);
    if (!zip)
        return std::nullopt;
    std::optional<std::vector<Member>> members = listZip(zip);
    zip_discard(zip);
    return members;
}

// A member's bytes, never more than LargestOpenedFile of them.
std::optional<std::vector<uint8_t>> inflate(const char* path, const Member& m, std::string& reason)
{
    std::vector<uint8_t> bytes;
    auto tooLarge = [&] {
        reason = m.name + " is too large! (no file Tovel opens holds more than " + std::to_string(LargestOpenedFile) +
                 " bytes)";
        return std::nullopt;
    };
    uint8_t buffer[65536];
    if (isGzip(path)) {
        const int fd = openRegularFile(path);
        gzFile gz = fd < 0 ? nullptr : gzdopen(fd, "rb");
        if (!gz) {
            if (fd >= 0)
                close(fd);
            reason = "failed to open!";
            return std::nullopt;
        }
        int n;
        while ((n = gzread(gz, buffer, sizeof buffer)) > 0 && bytes.size() <= LargestOpenedFile)
            bytes.insert(bytes.end(), buffer, buffer + n);
        int code = Z_OK;
        // gzclose frees the message, which begins with the descriptor's
        // made-up name.
        std::string error = gzerror(gz, &code);
        gzclose(gz);
        if (error.starts_with("<fd:") && error.find(">: ") != std::string::npos)
            error.erase(0, error.find(">: ") + 3);
        if (bytes.size() > LargestOpenedFile)
            return tooLarge();
        if (n < 0 || (code != Z_OK && code != Z_STREAM_END)) {
            reason = "the archive is damaged! (" + error + ")";
            return std::nullopt;
        }
        return bytes;
    }
    zip_t* zip = openZip(path, reason);
    if (!zip)
        return std::nullopt;
    zip_file_t* file = zip_fopen_index(zip, m.index, 0);
    if (!file) {
        reason = std::string("cannot unpack ") + m.name + "! (" + zip_strerror(zip) + ")";
        zip_discard(zip);
        return std::nullopt;
    }
    zip_int64_t n;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0 && bytes.size() <= LargestOpenedFile)
        bytes.insert(bytes.end(), buffer, buffer + n);
    if (n < 0)
        reason = std::string("cannot unpack ") + m.name + "! (" + zip_file_strerror(file) + ")";
    zip_fclose(file);
    zip_discard(zip);
    if (bytes.size() > LargestOpenedFile)
        return tooLarge();
    if (n < 0)
        return std::nullopt;
    return bytes;
}

}  // namespace

bool isArchive(const std::string& path)
{
    const std::string ext = extensionOf(path);
    return ext == ".zip" || ext == ".gz";
}

std::vector<std::string> archivedFiles(const char* path)
{
    std::string reason;
    const std::optional<std::vector<Member>> members = listArchive(path, reason);
    std::vector<std::string> names;
    if (members)
        for (const Member& m : *members)
            names.push_back(m.name);
    return names;
}

Outcome openArchive(Computer& computer, const char* path, const std::string& member, Boot* boot)
{
    std::string reason;
    const std::optional<std::vector<Member>> members = listArchive(path, reason);
    std::string which;  // said first when the archive holds more than the file opened
    auto refuse = [&](const std::string& why) {
        Outcome o = Outcome::refused("Loading " + std::string(path) + ": " + why + ", nothing loaded");
        if (!which.empty())
            o.leading.push_back(which);
        return o;
    };
    if (!members)
        return refuse(reason);
    if (members->empty())
        return refuse("it holds no file Tovel opens");
    const Member* chosen = &members->front();
    if (!member.empty()) {
        chosen = nullptr;
        for (const Member& m : *members)
            if (m.name == member)
                chosen = &m;
        if (!chosen)
            return refuse("it holds no " + member);
    } else if (members->size() > 1) {
        which = "Loading " + std::string(path) + ": " + chosen->name + ", the first of its " +
                std::to_string(members->size()) + " files";
    }
    // Refused before a byte is inflated when the archive owns up to the size.
    if (chosen->size > LargestOpenedFile)
        return refuse(chosen->name + " is too large! (" + std::to_string(chosen->size) +
                      " bytes; no file Tovel opens holds more than " + std::to_string(LargestOpenedFile) + ")");
    const std::optional<std::vector<uint8_t>> bytes = inflate(path, *chosen, reason);
    if (!bytes)
        return refuse(reason);

    // The loaders read files: the member goes into a folder of its own under
    // its own name, which picks the loader. A ':' would name a drive.
    std::string name = baseName(chosen->name);
    for (char& c : name)
        if (c == ':')
            c = '_';
    const char* tmp = getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/tovel-XXXXXX";
    if (!mkdtemp(dir.data()))
        return refuse(std::string("no folder to unpack into! (") + strerror(errno) + ")");
    const std::string inner = dir + "/" + name;
    FILE* out = fopen(inner.c_str(), "wb");
    const bool written = out && fwrite(bytes->data(), 1, bytes->size(), out) == bytes->size();
    if (out && fclose(out) != 0)
        out = nullptr;
    Outcome result;
    if (!written || !out) {
        result = refuse("cannot unpack into " + dir);
    } else {
        result = openOutcome(computer, inner.c_str(), boot);
        // Said of the archive and its member, not of the private folder.
        result.rename(inner, std::string(path) + "/" + chosen->name);
        if (!which.empty())
            result.leading.insert(result.leading.begin(), which);
        // A disk from the archive is saved beside it, under its own name.
        const std::string archiveDir = std::string(path).substr(0, std::string(path).rfind('/') + 1);
        for (std::string& image : computer.betaDisk.disks.imageName)
            if (image == inner)
                image = archiveDir + name;
    }
    unlink(inner.c_str());
    rmdir(dir.c_str());
    return result;
}
