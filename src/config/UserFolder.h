#pragma once
// Where the settings come from. tovel.ini in the current folder comes first,
// so a folder of its own (a checkout, a games folder) keeps its settings;
// without one the user's own file is used, $XDG_CONFIG_HOME/tovel/tovel.ini
// (~/.config/tovel/tovel.ini), which tovel makes on its first start from the
// installed default settings, or from the copy built into the program.

#include <string>
#include <vector>

// $XDG_CONFIG_HOME/tovel, or ~/.config/tovel; empty when neither is set.
std::string userFolder();

// The default settings installed beside the program: BIN/../share/tovel/tovel.ini.
std::string installedSettings();

// The default settings file as this repository ships it, built into the program.
extern const char* const builtInSettingsText;

struct SettingsChoice {
    // The file to read; empty: none, the built-in values stay.
    std::string path;
    // A line to print after the file's own "Reading" line: how it was made,
    // or why the user's own could not be. Empty when there is nothing to say.
    std::string note;
};

// The settings file to use from the current folder. With make, a user
// without a file of their own gets one, made from `defaults` when that file
// can be read, else from the built-in text; without make nothing is written
// and the defaults file is read instead.
SettingsChoice chooseSettingsFile(bool make, const std::string& folder = userFolder(),
                                  const std::string& defaults = installedSettings());

// Makes folder/tovel.ini from `defaults` (or the built-in text) when it is
// missing, never over a file that is there. Empty when the file is there
// afterwards; otherwise why not. made tells whether this call made it.
std::string makeUserSettings(const std::string& folder, const std::string& defaults, bool* made = nullptr);

// --home: makes the user's file as above and makes its folder the current
// one. Relative file names in `args` are made absolute first, so they still
// name the same files. Empty when done; otherwise why not, and nothing
// changed but the folder and file made.
std::string enterUserFolder(const std::string& folder, const std::string& defaults, std::vector<std::string>& args);
