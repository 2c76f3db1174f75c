#include "config/UserFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

std::string userFolder()
{
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return std::string(config) + "/tovel";
    const char* home = getenv("HOME");
    return home && *home ? std::string(home) + "/.config/tovel" : std::string();
}

std::string installedSettings()
{
    std::error_code e;
    const fs::path self = fs::read_symlink("/proc/self/exe", e);
    return e ? std::string() : (self.parent_path().parent_path() / "share/tovel/tovel.ini").string();
}

namespace {

bool readable(const std::string& path, std::string* text = nullptr)
{
    std::error_code e;
    if (path.empty() || !fs::is_regular_file(path, e))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    if (text) {
        std::stringstream s;
        s << in.rdbuf();
        *text = s.str();
    }
    return true;
}

}  // namespace

std::string makeUserSettings(const std::string& folder, const std::string& defaults, bool* made)
{
    if (made)
        *made = false;
    if (folder.empty())
        return "no folder for your settings: neither XDG_CONFIG_HOME nor HOME is set";
    std::error_code e;
    const std::string ini = (fs::path(folder) / "tovel.ini").string();
    if (fs::exists(ini, e))
        return {};
    fs::create_directories(folder, e);
    if (e)
        return "cannot make " + folder + ": " + e.message();
    std::string text;
    if (!readable(defaults, &text))
        text = builtInSettingsText;
    // Written whole beside it, then linked into place: a second Tovel
    // starting at the same moment, or a file the user made meanwhile, is
    // never overwritten, and no half-written file is ever read.
    std::string temporary = ini + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return "cannot write in " + folder + ": " + strerror(errno);
    // mkstemp makes it for the owner alone; a settings file is as any other.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    const int writeErrno = errno;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        unlink(temporary.c_str());
        return "cannot write " + ini + ": " + strerror(written ? errno : writeErrno);
    }
    const bool linked = link(temporary.c_str(), ini.c_str()) == 0;
    const int linkErrno = errno;
    unlink(temporary.c_str());
    if (!linked && linkErrno != EEXIST)
        return "cannot make " + ini + ": " + strerror(linkErrno);
    if (made)
        *made = linked;
    return {};
}

SettingsChoice chooseSettingsFile(bool make, const std::string& folder, const std::string& defaults)
{
    std::error_code e;
    // A tovel.ini here that cannot be read is still the one meant: its
    // reader says why.
    if (fs::exists(fs::symlink_status("tovel.ini", e)))
        return {"tovel.ini", {}};
    const std::string own = folder.empty() ? std::string() : (fs::path(folder) / "tovel.ini").string();
    if (!own.empty() && fs::exists(own, e))
        return {own, {}};
    const bool haveDefaults = readable(defaults);
    if (make) {
        bool made = false;
        const std::string problem = makeUserSettings(folder, defaults, &made);
        if (problem.empty())
            return {own, made ? "Made your settings file " + own + " from " +
                                    (haveDefaults ? defaults : std::string("the built-in defaults"))
                              : std::string()};
        if (haveDefaults)
            return {defaults, "Cannot keep settings of your own (" + problem + "): reading the defaults"};
        return {{}, "Cannot keep settings of your own (" + problem + "): using the built-in defaults"};
    }
    if (haveDefaults)
        return {defaults, {}};
    return {};
}

std::string enterUserFolder(const std::string& folder, const std::string& defaults, std::vector<std::string>& args)
{
    const std::string problem = makeUserSettings(folder, defaults);
    if (!problem.empty())
        return problem;
    std::error_code e;
    for (std::string& a : args)
        if (!a.empty() && a[0] != '-' && a[0] != '/')
            a = (fs::current_path(e) / a).string();
    fs::current_path(folder, e);
    if (e)
        return "cannot work in " + folder + ": " + e.message();
    return {};
}
