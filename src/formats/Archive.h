#pragma once
// Software comes zipped: a .zip holding files Tovel opens, or a .gz of a
// single one, opens as the file inside. Nothing is inflated beyond the
// largest file any format reads, so a small archive cannot fill the memory.

#include <cstddef>
#include <string>
#include <vector>

#include "io/Outcome.h"

class Computer;
enum class Boot;

// An SCL archive of 255 files of 255 sectors: no file Tovel opens is larger.
inline constexpr size_t LargestOpenedFile = 8 + 1 + 255 * 14 + 255 * 255 * 256 + 4;

// Whether the name ends in ".zip" or ".gz", in any letter case.
bool isArchive(const std::string& path);

// The files inside that Tovel opens, in the archive's order; empty when
// there are none or the archive cannot be read (opening it says why).
std::vector<std::string> archivedFiles(const char* path);

// Opens the file `member` of the archive (the first that Tovel opens when
// empty, saying which) as openOutcome opens a file of its name, *boot and
// all. A disk keeps the member's name beside the archive, where a changed
// disk is offered to be saved.
Outcome openArchive(Computer& computer, const char* path, const std::string& member = {}, Boot* boot = nullptr);
