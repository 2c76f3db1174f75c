#include "support/VideoFile.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace support {

namespace {

struct Reader {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* colours = nullptr;
    SwrContext* resampler = nullptr;
    int videoIndex = -1, audioIndex = -1;

    ~Reader()
    {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(colours);
        swr_free(&resampler);
        avformat_close_input(&format);
    }

    static AVCodecContext* open(const AVStream* stream)
    {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (c && (avcodec_parameters_to_context(c, stream->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0))
            avcodec_free_context(&c);
        return c;
    }

    void takePicture(VideoFile& out, const std::vector<int>& keep)
    {
        const int n = out.frameCount++;
        const bool wanted = std::find(keep.begin(), keep.end(), n) != keep.end();
        std::vector<uint32_t> pixels(size_t(frame->width) * size_t(frame->height));
        colours = sws_getCachedContext(colours, frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                       frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
        uint8_t* to[] = {reinterpret_cast<uint8_t*>(pixels.data())};
        const int stride[] = {frame->width * 4};
        sws_scale(colours, frame->data, frame->linesize, 0, frame->height, to, stride);
        for (uint32_t& p : pixels)
            p &= 0xFFFFFF;
        if (wanted)
            out.frames[n] = pixels;
        out.frames[-1] = std::move(pixels);
    }

    void takeSound(VideoFile& out)
    {
        if (!resampler) {
            AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
            swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                                AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
            swr_init(resampler);
        }
        std::vector<int16_t> part(size_t(frame->nb_samples) * 2 + 64);
        uint8_t* to[] = {reinterpret_cast<uint8_t*>(part.data())};
        const int made = swr_convert(resampler, to, frame->nb_samples + 32,
                                     const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (made > 0)
            out.samples.insert(out.samples.end(), part.begin(), part.begin() + made * 2);
    }

    // Everything the decoder gives for one packet (null: the end).
    void decode(AVCodecContext* c, const AVPacket* p, VideoFile& out, const std::vector<int>& keep)
    {
        if (avcodec_send_packet(c, p) < 0)
            return;
        while (avcodec_receive_frame(c, frame) >= 0) {
            if (c == video)
                takePicture(out, keep);
            else
                takeSound(out);
            av_frame_unref(frame);
        }
    }
};

}  // namespace

VideoFile readVideoFile(const std::string& path, const std::vector<int>& keep)
{
    VideoFile out;
    // A decoder's remarks about the file are no failure of the test.
    av_log_set_level(AV_LOG_FATAL);
    Reader r;
    if (avformat_open_input(&r.format, path.c_str(), nullptr, nullptr) < 0) {
        out.error = "cannot open " + path;
        return out;
    }
    if (avformat_find_stream_info(r.format, nullptr) < 0) {
        out.error = "no streams in " + path;
        return out;
    }
    r.videoIndex = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    r.audioIndex = av_find_best_stream(r.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (r.videoIndex >= 0) {
        const AVStream* s = r.format->streams[r.videoIndex];
        out.videoCodec = avcodec_get_name(s->codecpar->codec_id);
        out.width = s->codecpar->width;
        out.height = s->codecpar->height;
        out.frameRate = av_q2d(s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate);
        r.video = Reader::open(s);
    }
    if (r.audioIndex >= 0) {
        const AVStream* s = r.format->streams[r.audioIndex];
        out.audioCodec = avcodec_get_name(s->codecpar->codec_id);
        out.sampleRate = s->codecpar->sample_rate;
        r.audio = Reader::open(s);
    }
    r.frame = av_frame_alloc();
    r.packet = av_packet_alloc();
    while (av_read_frame(r.format, r.packet) >= 0) {
        if (r.packet->stream_index == r.videoIndex && r.video)
            r.decode(r.video, r.packet, out, keep);
        else if (r.packet->stream_index == r.audioIndex && r.audio)
            r.decode(r.audio, r.packet, out, keep);
        av_packet_unref(r.packet);
    }
    if (r.video)
        r.decode(r.video, nullptr, out, keep);
    if (r.audio)
        r.decode(r.audio, nullptr, out, keep);
    return out;
}

}  // namespace support
