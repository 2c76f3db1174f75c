#pragma once
// Started from the desktop, Tovel has no folder of its own to start in: it
// works in the user's settings folder, which the first start makes from the
// installed default settings, so that tovel.ini is still read from the
// current folder.

#include <string>
#include <vector>

// $XDG_CONFIG_HOME/tovel, or ~/.config/tovel; empty when neither is set.
std::string userFolder();

// The default settings installed beside the program: BIN/../share/tovel/tovel.ini.
std::string installedSettings();

// Makes `folder` (and its parents) when missing, copies `defaults` into it
// as tovel.ini when it has none, and makes it the current folder. Relative
// file names in `args` are made absolute first, so they still name the same
// files. Empty when done; otherwise why not, and nothing changed but folders.
std::string enterUserFolder(const std::string& folder, const std::string& defaults, std::vector<std::string>& args);
