/*
 * Reads a run of length-prefixed blocks into a playable tape, and builds one such block for
 * saving. parseTap() walks the file with a single offset and gives up at the first block that does
 * not fit, so a damaged file yields no partial tape. tapBlock() works the other way and supplies
 * the length and checksum itself.
 */
#include "tape/Tap.h"

#include <cstdio>

std::optional<TapeImage> parseTap(std::span<const uint8_t> file, std::string& why)
{
    TapeImage image;
    size_t at = 0;
    while (at < file.size()) {
        const size_t number = image.blocks.size() + 1;
        if (file.size() - at < 2) {
            why = "block " + std::to_string(number) + " is cut off in its length (1 byte left at offset " +
                  std::to_string(at) + ")";
            return std::nullopt;
        }
        // Low byte first: 0x13 0x00 is 19, a header's length.
        const size_t length = file[at] | size_t(file[at + 1]) << 8;
        at += 2;
        if (length > file.size() - at) {
            why = "block " + std::to_string(number) + " is " + std::to_string(length) +
                  " bytes long but the file ends " + std::to_string(file.size() - at) + " bytes after its start";
            return std::nullopt;
        }
        if (length == 0) {
            // Some writers leave empty blocks; there is nothing in them to play.
            image.notes.push_back("Block " + std::to_string(number) + " is empty and was skipped");
            continue;
        }
        const std::span<const uint8_t> bytes = file.subspan(at, length);
        at += length;
        TapeBlock block = standardBlock(std::vector<uint8_t>(bytes.begin(), bytes.end()), RomTiming::PauseMs);
        block.description = describeRomBlock(bytes);
        // The index is taken before the push, so it is that of the block about to be added.
        image.order.push_back(uint32_t(image.blocks.size()));
        image.blocks.push_back(std::move(block));
    }
    if (image.blocks.empty()) {
        why = file.empty() ? "the file is empty" : "it holds no block with anything in it";
        return std::nullopt;
    }
    return image;
}

std::vector<uint8_t> tapBlock(uint8_t flag, std::span<const uint8_t> data)
{
    // Counts the flag and checksum but not the two length bytes: 17 bytes of data give 19.
    const size_t length = data.size() + 2;
    std::vector<uint8_t> out;
    out.reserve(length + 2);
    out.push_back(uint8_t(length));
    out.push_back(uint8_t(length >> 8));
    out.push_back(flag);
    uint8_t sum = flag;
    for (uint8_t b : data) {
        out.push_back(b);
        sum ^= b;
    }
    out.push_back(sum);
    return out;
}
