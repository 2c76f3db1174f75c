#include "app/UserFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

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

std::string enterUserFolder(const std::string& folder, const std::string& defaults, std::vector<std::string>& args)
{
    if (folder.empty())
        return "no settings folder: neither XDG_CONFIG_HOME nor HOME is set";
    std::error_code e;
    fs::create_directories(folder, e);
    if (e)
        return "cannot make " + folder + ": " + e.message();
    const fs::path ini = fs::path(folder) / "tovel.ini";
    if (!fs::exists(ini, e)) {
        if (defaults.empty() || !fs::copy_file(defaults, ini, e) || e)
            return "cannot copy the default settings " + defaults + " into " + folder +
                   (e ? ": " + e.message() : std::string());
    }
    for (std::string& a : args)
        if (!a.empty() && a[0] != '-' && a[0] != '/')
            a = (fs::current_path(e) / a).string();
    fs::current_path(folder, e);
    if (e)
        return "cannot work in " + folder + ": " + e.message();
    return {};
}
