/*
 * Turns emulated frames and sound samples into a video file with FFmpeg. start() picks the codecs
 * from the file name and builds an Encoder. addFrame() scales and encodes one picture, while
 * addSamples() passes sound through a resampler and a fifo that cuts it into frames of the codec's
 * size. Both paths meet in Encoder::encode(), whose packets go through the muxer to writePacket()
 * and seek(), and so into a SafeWrite file. finish() empties each stage in order and commits the
 * file. A failure after start() has opened it destroys the Encoder, and the uncommitted file with
 * it.
 */
#include "video/Recorder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_map>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "config/Settings.h"
#include "io/SafeWrite.h"
#include "video/FrameBuffer.h"

namespace {

// T-states a second: a frame of 70000 lasts 70000 / 3500000 = 1/50 s.
constexpr int CpuClock = 3500000;

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The pixel format also picks the path in addFrame(): PAL8 goes through the palette, BGR0 is
// written straight into the frame, YUV420P is converted by swscale.
struct Choice {
    const char* muxer;
    const char* video;
    const char* videoName;  // for a message
    AVPixelFormat pixels;
    const char* audio;      // null: picture only
    const char* audioName;
};

// The entries are static, so the pointer stays valid for good. Null, for Kind::None, is what
// start() reports as a bad file name.
const Choice* choiceFor(Recorder::Kind kind)
{
    static const Choice mp4{"mp4", "libx264", "H.264", AV_PIX_FMT_YUV420P, "aac", "AAC"};
    static const Choice mkv{"matroska", "ffv1", "FFV1", AV_PIX_FMT_BGR0, "flac", "FLAC"};
    static const Choice webm{"webm", "libvpx-vp9", "VP9", AV_PIX_FMT_YUV420P, "libopus", "Opus"};
    static const Choice gif{"gif", "gif", "GIF", AV_PIX_FMT_PAL8, nullptr, nullptr};
    switch (kind) {
    case Recorder::Kind::Mp4: return &mp4;
    case Recorder::Kind::Mkv: return &mkv;
    case Recorder::Kind::Webm: return &webm;
    case Recorder::Kind::Gif: return &gif;
    case Recorder::Kind::None: break;
    }
    return nullptr;
}

}  // namespace

// Everything FFmpeg holds for one recording.
struct Recorder::Encoder {
    SafeWrite file;
    // The muxer's place in the file and the bytes written so far. position never exceeds size:
    // seek() refuses to go past the end, and writePacket() raises both.
    uint64_t position = 0, size = 0;
    // FFmpeg hands back only an error number, so the reason SafeWrite gave is kept here for
    // ioError().
    std::string writeError;

    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    // Both streams belong to format and go with it, so the destructor does not free them.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    // Stays null unless the codec takes YUV420P, which addFrame() relies on.
    SwsContext* colours = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;

    int scale = 2;
    // The length of one frame in seconds. It is also the video time base, so a picture's pts is
    // simply its frame number.
    AVRational frameTime{1, 50};
    int sampleRate = 44100;
    std::vector<uint32_t> scaled;  // the picture at its size, BGR0
    std::vector<int> columns;      // the frame buffer column of each picture column
    std::array<uint32_t, 16> palette{};
    std::unordered_map<uint32_t, uint8_t> nearest;  // colour -> palette index
    uint32_t lastColour = 0xFFFFFFFF;  // no colour: the high byte is never set
    uint8_t lastIndex = 0;
    bool skipSamples = true;    // the first batch is the frame before
    int64_t samplesIn = 0;      // at sampleRate
    int64_t samplesOut = 0;     // at the codec's rate: the next frame's pts

    // Runs after a failed start() too, with only some members set; the FFmpeg calls made without a
    // check accept null. The I/O buffer is freed through io because FFmpeg may have replaced the
    // one start() allocated, and io is freed here because avformat_free_context() leaves a custom
    // one alone.
    ~Encoder()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&picture);
        av_frame_free(&sound);
        av_packet_free(&packet);
        sws_freeContext(colours);
        swr_free(&resampler);
        if (fifo)
            av_audio_fifo_free(fifo);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avformat_free_context(format);
        file.abort();
    }

    // FFmpeg writes through these: appended, or over what the muxer wrote
    // before (an MP4's index, a Matroska file's length).
    static int writePacket(void* opaque, uint8_t* data, int size)
    {
        auto* e = static_cast<Encoder*>(opaque);
        const uint64_t n = uint64_t(size);
        bool ok = true;
        if (e->position < e->size) {
            // A write may straddle the old end. With size 1000, position 990 and 30 bytes, 10
            // overwrite what is there and 20 are appended.
            const uint64_t over = std::min(n, e->size - e->position);
            ok = e->file.writeAt(e->position, data, size_t(over));
            if (ok && over < n)
                ok = e->file.write(data + over, size_t(n - over));
        } else {
            ok = e->file.write(data, size_t(n));
        }
        if (!ok) {
            e->writeError = e->file.reason();
            return AVERROR(EIO);
        }
        e->position += n;
        e->size = std::max(e->size, e->position);
        return size;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* e = static_cast<Encoder*>(opaque);
        // A question about the size, not a move: position must stay as it is.
        if (whence & AVSEEK_SIZE)
            return int64_t(e->size);
        whence &= ~AVSEEK_FORCE;
        int64_t to = offset;
        if (whence == SEEK_CUR)
            to += int64_t(e->position);
        else if (whence == SEEK_END)
            to += int64_t(e->size);
        else if (whence != SEEK_SET)
            return AVERROR(EINVAL);
        // Only over what exists: a gap would have to be filled.
        if (to < 0 || uint64_t(to) > e->size)
            return AVERROR(EINVAL);
        // Going exactly to the end is allowed, and the next write then appends.
        e->position = uint64_t(to);
        return to;
    }

    std::string ioError(int code) const { return writeError.empty() ? avError(code) : writeError; }

    // Sends a frame (null: the end) and writes every packet that comes out.
    int encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame)
    {
        // Each call takes out all the packets that are ready, so the codec has room again when the
        // next frame is sent.
        int r = avcodec_send_frame(codec, frame);
        if (r < 0)
            return r;
        while ((r = avcodec_receive_packet(codec, packet)) >= 0) {
            // The muxer may have chosen its own time base in the header. Frame 3 at 1/50 becomes
            // 60 in a stream that counts milliseconds.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves it blank, so the one packet serves the whole
            // recording.
            r = av_interleaved_write_frame(format, packet);
            if (r < 0)
                return r;
            // Writes are buffered, so a full disk may show here and not in the muxer's own result.
            if (io->error < 0)
                return io->error;
        }
        // EAGAIN means the codec wants more input, EOF that it has been emptied after a null
        // frame; both are the normal end of the loop.
        return r == AVERROR(EAGAIN) || r == AVERROR_EOF ? 0 : r;
    }

    uint8_t paletteIndex(uint32_t colour)
    {
        // Runs of one colour are the rule.
        if (colour == lastColour)
            return lastIndex;
        // lastColour and lastIndex must change together; both returns below set the index.
        lastColour = colour;
        auto it = nearest.find(colour);
        if (it != nearest.end())
            return lastIndex = it->second;
        return lastIndex = nearestIndex(colour);
    }

    uint8_t nearestIndex(uint32_t colour)
    {
        // A colour outside the palette (the debugger's, a menu's) shows as
        // the palette colour nearest to it.
        int best = 0;
        // Negative means nothing compared yet. The distance is the sum of the squared differences
        // of the three colour bytes: 0x0000D0 is 49 away from 0x0000D7 but 43264 from black. On a
        // tie the lower index wins.
        long bestDistance = -1;
        for (int i = 0; i < 16; ++i) {
            long d = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const long c = long((colour >> shift) & 0xFF) - long((palette[size_t(i)] >> shift) & 0xFF);
                d += c * c;
            }
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        // Remembered for the rest of the recording, which is valid because the palette does not
        // change after start().
        nearest.emplace(colour, uint8_t(best));
        return uint8_t(best);
    }

    // Audio frames of the codec's size out of the fifo; at the end, what is
    // left, padded when the codec takes only whole frames.
    int drainAudio(bool last)
    {
        const bool variable = audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
        // A codec that takes any size, or names none, gets 1024 samples at a time. With 1024 and
        // 2500 samples waiting, two frames go out and 452 stay until more arrive or last is set.
        const int frameSize = audio->frame_size > 0 && !variable ? audio->frame_size : 1024;
        const bool smallLast = variable || (audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
        while (av_audio_fifo_size(fifo) >= frameSize || (last && av_audio_fifo_size(fifo) > 0)) {
            const int have = std::min(frameSize, av_audio_fifo_size(fifo));
            // Only the final frame can be short. If the codec refuses short ones, 452 samples are
            // sent as 1024, the other 572 silent.
            const int n = have < frameSize && !smallLast ? frameSize : have;
            // A new buffer for each frame, as the encoder may still hold the previous one.
            av_frame_unref(sound);
            sound->nb_samples = n;
            sound->format = audio->sample_fmt;
            sound->sample_rate = audio->sample_rate;
            av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
            int r = av_frame_get_buffer(sound, 0);
            if (r < 0)
                return r;
            // The whole frame is silenced before the samples are read in, so any padding after
            // them is silence and not leftover memory.
            av_samples_set_silence(sound->data, 0, n, audio->ch_layout.nb_channels, audio->sample_fmt);
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), have) != have)
                return AVERROR(EINVAL);
            // The audio time base is one sample at the codec's rate, so the running count is the
            // time stamp.
            sound->pts = samplesOut;
            samplesOut += n;
            r = encode(audio, audioStream, sound);
            if (r < 0)
                return r;
        }
        return 0;
    }

    // Input samples (null: silence) through the resampler into the fifo.
    int takeSamples(const uint32_t* samples, int count)
    {
        std::vector<uint32_t> silence;
        if (!samples) {
            silence.assign(size_t(std::max(count, 0)), 0u);
            samples = silence.data();
        }
        // An upper limit that includes what the resampler still holds from earlier calls, so the
        // output always fits.
        const int room = swr_get_out_samples(resampler, count);
        if (room < 0)
            return room;
        uint8_t** out = nullptr;
        // At least one sample, because FFmpeg refuses to allocate a buffer for none.
        int r = av_samples_alloc_array_and_samples(&out, nullptr, audio->ch_layout.nb_channels, std::max(room, 1),
                                                   audio->sample_fmt, 0);
        if (r < 0)
            return r;
        // One plane only: each 32-bit value is a left and right pair of 16-bit samples, side by
        // side in memory.
        const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(samples)};
        // Null input asks the resampler for what it holds back. finish() uses this by calling with
        // a count of 0.
        const int made = swr_convert(resampler, out, room, count ? in : nullptr, count);
        r = made < 0 ? made : av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), made);
        // The planes share one block that starts at out[0]; the pointer array is separate. Both
        // are freed before the result is checked, so an error leaks nothing.
        av_freep(&out[0]);
        av_freep(&out);
        if (r < 0)
            return r;
        // Counted at the input rate, before resampling, so that finish() can compare it with the
        // picture's length.
        samplesIn += count;
        return drainAudio(false);
    }
};

Recorder::Kind Recorder::kindOf(const std::string& path)
{
    // A dot in a directory name is no extension: "run.mp4/clip" gives None, and so does a name
    // that ends in a dot.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return Kind::None;
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(tolower(static_cast<unsigned char>(c)));
    if (ext == "mp4")
        return Kind::Mp4;
    if (ext == "mkv")
        return Kind::Mkv;
    if (ext == "webm")
        return Kind::Webm;
    if (ext == "gif")
        return Kind::Gif;
    return Kind::None;
}

Recorder::Options Recorder::optionsFor(const Settings& s, int sampleRate)
{
    Options o;
    o.scale = s.videoScale;
    // Without the real clock the 0 makes start() use exactly 50 frames a second.
    o.frameTicks = s.realClock ? s.ticksPerFrame : 0;
    o.sampleRate = sampleRate;
    o.palette = s.palette;
    return o;
}

// The constructor and destructor are defined here because unique_ptr needs the complete Encoder,
// which the header only declares.
Recorder::Recorder() = default;

// A recording still running is dropped, not completed; only finish() keeps it.
Recorder::~Recorder()
{
    close();
}

bool Recorder::active() const
{
    return enc_ != nullptr;
}

double Recorder::seconds() const
{
    // Uses nothing of the Encoder, so the length can still be read after close().
    return double(frames_) * frameSeconds_;
}

void Recorder::close()
{
    enc_.reset();  // drops the temporary file unless it was committed
}

bool Recorder::fail(const std::string& why)
{
    // The message is put together before close() destroys the Encoder it may come from. Callers
    // must not touch their Encoder reference after this.
    error_ = "Cannot record " + path_ + ": " + why;
    close();
    return false;
}

bool Recorder::start(const std::string& path, const Options& options)
{
    // A recording in progress is given up without being completed.
    close();
    path_ = path;
    error_.clear();
    frames_ = 0;
    frameSeconds_ = options.frameTicks > 0 ? double(options.frameTicks) / CpuClock : 1.0 / 50;
    // The encoders' own reports (libx264's statistics at the end) are not
    // for our users; what fails is said in error().
    av_log_set_level(AV_LOG_ERROR);
    const Choice* choice = choiceFor(kindOf(path));
    if (!choice)
        return fail("the name must end in .mp4, .mkv, .webm or .gif");
    if (options.scale < MinScale || options.scale > MaxScale)
        return fail("the scale must be 1 to 4");
    const AVCodec* videoCodec = avcodec_find_encoder_by_name(choice->video);
    if (!videoCodec)
        return fail(std::string("this FFmpeg has no ") + choice->videoName + " encoder (" + choice->video + ")");
    const AVCodec* audioCodec = nullptr;
    if (choice->audio) {
        audioCodec = avcodec_find_encoder_by_name(choice->audio);
        if (!audioCodec)
            return fail(std::string("this FFmpeg has no ") + choice->audioName + " encoder (" + choice->audio + ")");
    }

    // The name, scale and encoders were checked first, so a refusal up to here has opened no file.
    // From now on the Encoder's destructor clears up whatever has been built.
    enc_ = std::make_unique<Encoder>();
    Encoder& e = *enc_;
    e.scale = options.scale;
    e.palette = options.palette;
    e.sampleRate = options.sampleRate;
    // Reduced to lowest terms: 69888 T-states become 312/15625 s. Without ticks the default 1/50
    // stays.
    if (options.frameTicks > 0)
        av_reduce(&e.frameTime.num, &e.frameTime.den, options.frameTicks, CpuClock, INT32_MAX);
    const int width = recordedWidth(e.scale), height = recordedHeight(e.scale);

    if (!e.file.open(path))
        return fail(e.file.reason());
    if (avformat_alloc_output_context2(&e.format, nullptr, choice->muxer, nullptr) < 0 || !e.format)
        return fail(std::string("this FFmpeg cannot write ") + choice->muxer + " files");
    constexpr int BufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av_malloc(BufferSize));
    // The callbacks get the Encoder's address, which holds because it lives on the heap behind
    // enc_. The buffer belongs to io only once this succeeds, hence the separate free below.
    e.io = avio_alloc_context(buffer, BufferSize, 1, &e, nullptr, &Encoder::writePacket, &Encoder::seek);
    if (!e.io) {
        av_free(buffer);
        return fail("out of memory");
    }
    e.format->pb = e.io;
    // Tells FFmpeg that pb is ours to close.
    e.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    // The picture.
    e.video = avcodec_alloc_context3(videoCodec);
    e.video->width = width;
    e.video->height = height;
    e.video->pix_fmt = choice->pixels;
    e.video->time_base = e.frameTime;
    e.video->framerate = av_inv_q(e.frameTime);
    e.video->sample_aspect_ratio = {1, 1};
    if (choice->pixels == AV_PIX_FMT_YUV420P) {
        // These labels match swscale's default RGB conversion, BT.601 in limited range; a player
        // that assumed something else would show shifted colours.
        e.video->color_range = AVCOL_RANGE_MPEG;
        e.video->colorspace = AVCOL_SPC_SMPTE170M;
        e.video->color_primaries = AVCOL_PRI_SMPTE170M;
        e.video->color_trc = AVCOL_TRC_SMPTE170M;
        e.video->gop_size = 250;
    }
    // Such containers keep the codec's setup data in their header, so the flag must be set before
    // the codec is opened.
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Every core the host has: the encoder runs beside the machine.
    e.video->thread_count = 0;
    AVDictionary* opts = nullptr;
    if (!strcmp(choice->video, "libx264")) {
        // Fast enough to keep up with a demo that changes the whole screen
        // every frame, beside the machine; flat areas and hard edges keep
        // well at this quality.
        av_dict_set(&opts, "preset", "superfast", 0);
        av_dict_set(&opts, "crf", "18", 0);
    } else if (!strcmp(choice->video, "libvpx-vp9")) {
        av_dict_set(&opts, "deadline", "realtime", 0);
        av_dict_set(&opts, "cpu-used", "8", 0);
        av_dict_set(&opts, "crf", "24", 0);
        // With no target bit rate, crf alone decides VP9's quality.
        av_dict_set(&opts, "b", "0", 0);
        av_dict_set(&opts, "row-mt", "1", 0);
    } else if (!strcmp(choice->video, "ffv1")) {
        av_dict_set(&opts, "level", "3", 0);
        av_dict_set(&opts, "slices", "4", 0);
    } else if (!strcmp(choice->video, "gif")) {
        // Only what changed since the last picture is stored.
        av_dict_set(&opts, "gifflags", "+transdiff+offsetting", 0);
    }
    int r = avcodec_open2(e.video, videoCodec, &opts);
    av_dict_free(&opts);
    if (r < 0)
        return fail(std::string("cannot start the ") + choice->videoName + " encoder: " + avError(r));
    e.videoStream = avformat_new_stream(e.format, nullptr);
    if (!e.videoStream || avcodec_parameters_from_context(e.videoStream->codecpar, e.video) < 0)
        return fail("out of memory");
    // Only a wish: avformat_write_header() may change it, which is why encode() rescales.
    e.videoStream->time_base = e.video->time_base;
    e.videoStream->avg_frame_rate = e.video->framerate;
    e.videoStream->r_frame_rate = e.video->framerate;

    e.picture = av_frame_alloc();
    e.picture->format = choice->pixels;
    e.picture->width = width;
    e.picture->height = height;
    if (av_frame_get_buffer(e.picture, 0) < 0)
        return fail("out of memory");
    e.scaled.assign(size_t(width) * size_t(height), 0);
    // At scale 3 the columns run 0, 0, 1, 2, 2, 3. Columns 0 and 1 hold the same machine pixel, so
    // each one comes out three wide.
    for (int x = 0; x < width; ++x)
        e.columns.push_back(x * 2 / e.scale);
    if (choice->pixels == AV_PIX_FMT_YUV420P) {
        // The size stays the same; only the colours are converted.
        e.colours = sws_getContext(width, height, AV_PIX_FMT_BGR0, width, height, AV_PIX_FMT_YUV420P, SWS_POINT,
                                   nullptr, nullptr, nullptr);
        if (!e.colours)
            return fail("cannot convert the colours");
    }

    // The sound.
    if (audioCodec) {
        e.audio = avcodec_alloc_context3(audioCodec);
        int rate = options.sampleRate;
        if (audioCodec->supported_samplerates) {
            // The rate itself when the codec takes it, else 48000 when it
            // does, else the codec's first.
            bool found = false, has48 = false;
            for (const int* s = audioCodec->supported_samplerates; *s; ++s) {
                found |= *s == rate;
                has48 |= *s == 48000;
            }
            // Opus does not list 44100, for example, so it gets 48000 and the resampler makes up
            // the difference.
            if (!found)
                rate = has48 ? 48000 : audioCodec->supported_samplerates[0];
        }
        e.audio->sample_rate = rate;
        e.audio->sample_fmt = audioCodec->sample_fmts ? audioCodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&e.audio->ch_layout, &stereo);
        e.audio->time_base = {1, rate};
        // FLAC is lossless, so a bit rate would mean nothing to it.
        if (strcmp(choice->audio, "flac"))
            e.audio->bit_rate = 160000;
        if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
            e.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        r = avcodec_open2(e.audio, audioCodec, nullptr);
        if (r < 0)
            return fail(std::string("cannot start the ") + choice->audioName + " encoder: " + avError(r));
        e.audioStream = avformat_new_stream(e.format, nullptr);
        if (!e.audioStream || avcodec_parameters_from_context(e.audioStream->codecpar, e.audio) < 0)
            return fail("out of memory");
        e.audioStream->time_base = e.audio->time_base;
        // Needed even when the rates agree, since the codec may want another sample format than
        // the 16-bit input.
        r = swr_alloc_set_opts2(&e.resampler, &e.audio->ch_layout, e.audio->sample_fmt, rate, &stereo,
                                AV_SAMPLE_FMT_S16, options.sampleRate, 0, nullptr);
        if (r < 0 || swr_init(e.resampler) < 0)
            return fail("cannot convert the sound");
        // 4096 is only the starting size; the fifo grows when more is written.
        e.fifo = av_audio_fifo_alloc(e.audio->sample_fmt, 2, 4096);
        e.sound = av_frame_alloc();
        if (!e.fifo || !e.sound)
            return fail("out of memory");
    }
    e.packet = av_packet_alloc();
    if (!e.packet)
        return fail("out of memory");

    // Must come after both streams are set up, as the header describes them, and before the first
    // packet.
    r = avformat_write_header(e.format, nullptr);
    if (r < 0)
        return fail(e.ioError(r));
    return true;
}

bool Recorder::addFrame(const FrameBuffer& fb)
{
    if (!enc_)
        return false;
    Encoder& e = *enc_;
    const int width = recordedWidth(e.scale), height = recordedHeight(e.scale);
    // The encoder may still hold the last picture; this then gives the frame a buffer of its own,
    // so drawing cannot alter a picture not yet encoded.
    int r = av_frame_make_writable(e.picture);
    if (r < 0)
        return fail(avError(r));
    // Nearest neighbour: a machine pixel becomes a whole block.
    std::vector<int>& columns = e.columns;
    const uint32_t* pixels = fb.pixels();
    for (int y = 0; y < height; ++y) {
        // Rows are chosen as the columns are: at scale 4, rows 0 to 3 read frame buffer rows 0, 0,
        // 1, 1.
        const uint32_t* from = pixels + (y * 2 / e.scale) * FrameBuffer::Width;
        if (e.video->pix_fmt == AV_PIX_FMT_PAL8) {
            uint8_t* to = e.picture->data[0] + y * e.picture->linesize[0];
            for (int x = 0; x < width; ++x)
                to[x] = e.paletteIndex(from[columns[size_t(x)]] & 0xFFFFFF);
        } else {
            // FFV1 takes the pixels as they are, straight into its frame, whose rows may be longer
            // than the picture; YUV goes through scaled first.
            uint32_t* to = e.video->pix_fmt == AV_PIX_FMT_BGR0
                               ? reinterpret_cast<uint32_t*>(e.picture->data[0] + y * e.picture->linesize[0])
                               : e.scaled.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x)
                to[x] = from[columns[size_t(x)]];
        }
    }
    if (e.video->pix_fmt == AV_PIX_FMT_PAL8) {
        // A PAL8 frame carries its palette in the second plane, 256 entries with alpha on top.
        // Those past the sixteen are opaque black, and paletteIndex() never gives them.
        auto* colours = reinterpret_cast<uint32_t*>(e.picture->data[1]);
        std::fill(colours, colours + 256, 0xFF000000u);
        for (int i = 0; i < 16; ++i)
            colours[i] = 0xFF000000u | (e.palette[size_t(i)] & 0xFFFFFF);
    } else if (e.colours) {
        const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(e.scaled.data())};
        const int inStride[] = {width * 4};
        sws_scale(e.colours, in, inStride, 0, height, e.picture->data, e.picture->linesize);
    }
    e.picture->pts = frames_;
    r = e.encode(e.video, e.videoStream, e.picture);
    if (r < 0)
        return fail(e.ioError(r));
    ++frames_;
    return true;
}

bool Recorder::addSamples(const uint32_t* samples, int count)
{
    if (!enc_)
        return false;
    Encoder& e = *enc_;
    // Tested before the skip below, so an empty batch does not use up the one that is to be left
    // out.
    if (!e.audio || count <= 0)
        return true;
    if (e.skipSamples) {
        e.skipSamples = false;
        return true;
    }
    const int r = e.takeSamples(samples, count);
    return r < 0 ? fail(e.ioError(r)) : true;
}

bool Recorder::finish()
{
    // True when nothing was started or it is already finished, false when the recording failed
    // earlier.
    if (!enc_)
        return error_.empty();
    Encoder& e = *enc_;
    int r = 0;
    if (e.audio) {
        // The last frame's samples would come with the next frame: silence
        // fills the sound up to the picture's end.
        const int64_t wanted = av_rescale_q(frames_, e.frameTime, {1, e.sampleRate});
        if (wanted > e.samplesIn)
            r = e.takeSamples(nullptr, int(std::min<int64_t>(wanted - e.samplesIn, INT32_MAX)));
        // The order matters: the resampler empties into the fifo, the fifo into the encoder, and
        // the encoder into the muxer. Each can be emptied for good only after the one before it.
        if (r >= 0)
            r = e.takeSamples(nullptr, 0);  // what the resampler holds
        if (r >= 0)
            r = e.drainAudio(true);
        if (r >= 0)
            r = e.encode(e.audio, e.audioStream, nullptr);
    }
    // Encoders such as libx264 hold pictures back to look ahead; the null frame brings them out.
    if (r >= 0)
        r = e.encode(e.video, e.videoStream, nullptr);
    // Writes out the packets still queued for interleaving and completes the index or lengths,
    // going back in the file where the format needs it.
    if (r >= 0)
        r = av_write_trailer(e.format);
    if (r >= 0) {
        // The last bytes may still be in the I/O buffer. The flush returns nothing, so a failed
        // write shows only in io->error.
        avio_flush(e.io);
        r = e.io->error;
    }
    if (r < 0)
        return fail(e.ioError(r));
    // Only now, with every byte written, does the file take its place.
    if (!e.file.commit())
        return fail(e.file.reason());
    close();
    return true;
}
