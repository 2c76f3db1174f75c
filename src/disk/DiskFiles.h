#pragma once
// The TR-DOS disk image files, read into and written from the drives' model.
// DiskModel's own entries (loadTrd, saveTrd, ...) and the rows of the file
// format table call these; each reports on standard output as DiskModel's
// entry says.

#include <cstdint>
#include <optional>
#include <vector>

class DiskModel;

int loadTrd(DiskModel& model, const char* path, int drive);
int saveTrd(DiskModel& model, const char* path, int drive);
int loadScl(DiskModel& model, const char* path, int drive);
int addSclFile(DiskModel& model, int drive, const uint8_t* header, const uint8_t* data);
int loadHobeta(DiskModel& model, const char* path, int drive);
// A disk image file whole, reported after "Loading %s: ".
std::optional<std::vector<uint8_t>> readDiskFile(const char* path);
