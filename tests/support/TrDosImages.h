#pragma once
// TR-DOS disks of our own making: files laid out as TR-DOS lays them, as a
// TRD image and as an SCL archive, and the BASIC programs that go in them.

#include <cstdint>
#include <string>
#include <vector>

namespace support {

struct TrDosFile {
    std::string name;  // up to 8 characters
    char type;  // 'B' BASIC, 'C' code
    uint16_t start;  // code: the address; BASIC: the program's length with its variables
    uint16_t length;  // code: the length; BASIC: the program's length
    std::vector<uint8_t> data;  // sectors * 256 bytes at most
    uint8_t sectors;
};

// Code: its bytes in as few sectors as hold them, unless sectors says more.
TrDosFile codeFile(const std::string& name, uint16_t start, std::vector<uint8_t> bytes, uint8_t sectors = 0);
// A program that runs from autostartLine when loaded, in its first sector
// unless sectors says more.
TrDosFile basicFile(const std::string& name, const std::vector<uint8_t>& program, uint16_t autostartLine,
                    uint8_t sectors = 1);

// An 80-cylinder double-sided disk with the files one after another from
// logical track 1, as TR-DOS writes them.
std::vector<uint8_t> trdImage(const std::vector<TrDosFile>& files, const std::string& title = "tovel");
std::vector<uint8_t> sclImage(const std::vector<TrDosFile>& files);
// One file as a Hobeta file: its 17-byte header with the checksum, then its sectors.
std::vector<uint8_t> hobetaImage(const TrDosFile& file);
// The TRD position (logical track * 16 + sector) where file k begins.
unsigned trdPosition(const std::vector<TrDosFile>& files, size_t k);

// A tokenised BASIC program, line by line: tokens and characters as bytes,
// numbers with their hidden five-byte form.
class Basic {
public:
    static constexpr uint8_t Code = 0xAF, Usr = 0xC0, Cat = 0xCF, Format = 0xD0, Rem = 0xEA, Load = 0xEF,
                             Print = 0xF5, Save = 0xF8, Randomize = 0xF9, Clear = 0xFD;

    Basic& line(uint16_t number);
    Basic& operator()(std::initializer_list<uint8_t> bytes);
    Basic& text(const std::string& characters);
    Basic& number(uint16_t n);
    // RANDOMIZE USR 15619: REM: and the TR-DOS command that follows; TR-DOS
    // takes it only as the first statement of its line, and its numbers as
    // plain text, as the editor leaves them after REM.
    Basic& trDos();
    std::vector<uint8_t> program() const;

private:
    std::vector<std::vector<uint8_t>> lines_;
};

}  // namespace support
