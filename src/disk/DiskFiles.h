#pragma once
// The TR-DOS disk image files, read into and written from the drives' model.
// DiskModel's own entries (loadTrd, saveTrd, ...) and the rows of the file
// format table call these; the entries print what they return.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/Outcome.h"

class DiskModel;

Outcome loadTrd(DiskModel& model, const char* path, int drive);
Outcome saveTrd(DiskModel& model, const char* path, int drive);
Outcome loadScl(DiskModel& model, const char* path, int drive);
int addSclFile(DiskModel& model, int drive, const uint8_t* header, const uint8_t* data);
Outcome loadHobeta(DiskModel& model, const char* path, int drive);
// A disk image file whole; nothing, with why it cannot be read ("failed to
// open! (...)"), when it cannot.
std::optional<std::vector<uint8_t>> readDiskFile(const char* path, std::string& why);
