#pragma once
// Records the run as a video file through FFmpeg's libraries: one picture
// for each emulated frame, at the machine's frame rate, and the output
// stage's samples beside it. The picture is the 320 x 240 machine picture
// (the frame buffer holds it doubled) times a whole number, each pixel a
// sharp block. The file goes through SafeWrite: a recording that fails
// leaves no broken file and no earlier file harmed.
//
//   .mp4   H.264 (libx264) and AAC, for any player
//   .mkv   FFV1 and FLAC: lossless, every pixel and sample as the machine made it
//   .webm  VP9 (libvpx) and Opus
//   .gif   picture only, in the machine's sixteen colours

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class FrameBuffer;
struct Settings;

class Recorder {
public:
    enum class Kind { None, Mp4, Mkv, Webm, Gif };
    // By the name's extension, in any letter case.
    static Kind kindOf(const std::string& path);

    static constexpr int MinScale = 1;
    static constexpr int MaxScale = 4;

    struct Options {
        int scale = 2;           // the picture is 320 x 240 times this
        int frameTicks = 0;      // 0: 50 frames a second; else T-states of the 3.5 MHz clock a frame
        int sampleRate = 44100;  // of the samples handed to addSamples
        std::array<uint32_t, 16> palette{};  // a GIF's colours, 0x00RRGGBB
    };
    // The scale, frame rate and colours the settings give, for sound at sampleRate.
    static Options optionsFor(const Settings& s, int sampleRate);

    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // False, and error() says why, when the file cannot be started: an
    // unknown extension, an encoder this FFmpeg lacks, a file that cannot be
    // made.
    bool start(const std::string& path, const Options& options);
    // The picture of the frame just run. False once the recording has
    // failed (a full disk): it is then over, and error() says why.
    bool addFrame(const FrameBuffer& picture);
    // Output-stage samples as the sound back-end takes them (left in bits
    // 0-15, right in 16-31); null for silence. Samples are handed over at
    // the start of the next frame, so the first batch after start belongs to
    // the frame before the recording and is left out.
    bool addSamples(const uint32_t* samples, int count);
    // Completes the file and puts it in place; false, with error(), when it
    // could not be written. The sound is filled up with silence to the
    // length of the picture.
    bool finish();

    bool active() const;
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    int64_t frames() const { return frames_; }
    // The length of what was recorded, in the video's own time; it stays
    // after finish().
    double seconds() const;

private:
    struct Encoder;
    bool fail(const std::string& why);
    void close();

    std::unique_ptr<Encoder> enc_;
    std::string path_;
    std::string error_;
    int64_t frames_ = 0;
    double frameSeconds_ = 0.02;
};

// The recorded picture's size at a scale. Nearest neighbour: its pixel x
// shows frame buffer column x * 2 / scale, and so for rows.
inline int recordedWidth(int scale) { return 320 * scale; }
inline int recordedHeight(int scale) { return 240 * scale; }
