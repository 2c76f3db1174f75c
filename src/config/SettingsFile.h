#pragma once
// Loading the settings record from a settings file and saving it back.

#include "config/Settings.h"

#include <string>

// Reads `fileName` over the values already in the record. 0 when the file was
// read to the end; 1 when it could not be opened or its version is too new,
// and then the record is untouched. Progress goes to standard output.
int loadSettings(const char* fileName, Settings& s);
int loadSettings(const char* fileName);  // into `settings`
// Into `settings`; keyLayout receives the key-layout file that this file
// names under INPUT/Keyboard, empty when it names none. The caller loads it
// with Keyboard::loadLayout.
int loadSettings(const char* fileName, std::string& keyLayout);

// Writes the saved fields into the keys that tovel.ini already holds; adds no
// heading and no key. 0 on success; 1 when the file could not be opened for
// update, a value could not be written or the rewrite failed (the old file
// then stays as it was).
// written, when given, receives the number of keys written.
int saveSettings(const char* fileName, const Settings& s, int* written = nullptr);
int saveSettings(int* written = nullptr);  // `settings` into tovel.ini
