#pragma once
// Reads a recording back through FFmpeg's own demuxers and decoders, as a
// player would: its streams, every picture and every sound sample.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace support {

struct VideoFile {
    std::string error;  // empty when the file could be read through
    std::string videoCodec, audioCodec;  // FFmpeg's names; empty for a missing stream
    int width = 0, height = 0;
    double frameRate = 0;  // of the video stream
    int sampleRate = 0;
    int frameCount = 0;  // pictures decoded
    // The pictures asked for by number, and the last one under -1:
    // 0x00RRGGBB, row after row.
    std::map<int, std::vector<uint32_t>> frames;
    // Interleaved left and right, 16-bit.
    std::vector<int16_t> samples;
};

VideoFile readVideoFile(const std::string& path, const std::vector<int>& keep = {});

}  // namespace support
