// AVI files through FFmpeg's libraries. FFmpeg is a large surface for hostile input, so every
// open is narrowed to what a picture viewer needs: the AVI demuxer alone, a short list of video
// decoders, no protocol at all (the bytes come through our own I/O over the file or the memory we
// were given), and limits on the frames counted, the frames decoded for one read, the time one
// read may take and what the demuxer allocates: the file's chunks are walked first
// (AviChunkWalk), and our I/O hands over no frame chunk larger than the stream's frames can be.
#include "imagepack/AviChunkWalk.h"
#include "imagepack/AviFrameGuard.h"
#include "imagepack/ImageLimits.h"
#include "imagepack/LibraryFormats.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr const char* kDemuxers = "avi";
constexpr const char* kDecoders = "mjpeg,rawvideo,mpeg4,h264";
constexpr int kIoBufferSize = 32 * 1024;

// Once for the process: FFmpeg's logging off, and its allocations capped (whatever a file claims,
// no single allocation is larger than a frame of the pixel budget needs).
void SetUpLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(size_t(kMaxAviAllocation));
    });
}

// The time a read may take, checked by the demuxer's interrupt callback and by our own loops.
class TDeadline {
public:
    TDeadline()
        : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(kAviReadMilliseconds)) {
    }
    bool Passed() const { return std::chrono::steady_clock::now() > end_; }
    std::chrono::steady_clock::time_point End() const { return end_; }

private:
    std::chrono::steady_clock::time_point end_;
};

// The file's RIFF chunks as FFmpeg's I/O: reads and seeks by position, nothing else. Whatever
// follows the last chunk is cut off, so trailing bytes are never walked; a read or seek past the
// deadline fails, ending any scan the demuxer makes.
//
// Once the demuxer is open, the frames reach it through the guard, which cuts a read short before
// a frame chunk larger than the stream's frames can be and refuses one that begins there. And the
// demuxer reads a chunk's data in one read straight into the packet when it is larger than its
// buffer: a read larger than the largest chunk it may take (while opening: a header chunk; then:
// a frame) is a claim no valid file makes. Either refusal ends the read.
struct TSourceReader {
    const TByteSource* Source = nullptr;
    const TDeadline* Deadline = nullptr;
    uint64_t Size = 0;
    uint64_t Position = 0;
    uint64_t MaxRead = kMaxAviHeaderChunkBytes;
    TAviFrameGuard Guard;
    bool Refused = false;

    bool Stopped() const { return Refused || Deadline->Passed(); }
    static int Interrupt(void* opaque) { return static_cast<TSourceReader*>(opaque)->Stopped(); }

    static int Read(void* opaque, uint8_t* buffer, int size) {
        auto* self = static_cast<TSourceReader*>(opaque);
        if (self->Stopped()) {
            return AVERROR_EXIT;
        }
        if (uint64_t(std::max(size, 0)) > std::max<uint64_t>(self->MaxRead, kIoBufferSize)) {
            self->Refused = true;
            return AVERROR_INVALIDDATA;
        }
        if (size <= 0 || self->Position >= self->Size) {
            return AVERROR_EOF;
        }
        const size_t wanted =
            size_t(std::min<uint64_t>(uint64_t(size), self->Size - self->Position));
        size_t got = self->Source->ReadSome(self->Position, buffer, wanted);
        if (got == 0) {
            return AVERROR_EOF;
        }
        got = self->Guard.Allowed(self->Position, buffer, got);
        if (got == 0) {
            self->Refused = true;
            return AVERROR_INVALIDDATA;
        }
        self->Position += got;
        return int(got);
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<TSourceReader*>(opaque);
        if (self->Stopped()) {
            return AVERROR_EXIT;
        }
        const int64_t size = int64_t(self->Size);
        int64_t target = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = int64_t(self->Position) + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (target < 0) {
            return AVERROR(EINVAL);
        }
        self->Position = uint64_t(target);
        self->Guard.Seek(self->Position);
        return target;
    }
};

struct TFormatCloser {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
struct TIoCloser {
    void operator()(AVIOContext* io) const {
        if (io) {
            av_freep(&io->buffer);
        }
        avio_context_free(&io);
    }
};
struct TCodecCloser {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct TPacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct TFrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct TScaleCloser {
    void operator()(SwsContext* ctx) const { sws_freeContext(ctx); }
};

bool IsAllowedCodec(AVCodecID id) {
    return id == AV_CODEC_ID_MJPEG || id == AV_CODEC_ID_RAWVIDEO || id == AV_CODEC_ID_MPEG4 ||
           id == AV_CODEC_ID_H264;
}

QString CodecText(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_MJPEG:
        return QStringLiteral("MJPEG");
    case AV_CODEC_ID_RAWVIDEO:
        return QStringLiteral("uncompressed");
    case AV_CODEC_ID_MPEG4:
        return QStringLiteral("MPEG-4");
    case AV_CODEC_ID_H264:
        return QStringLiteral("H.264");
    default:
        return QString();
    }
}

// The most a frame chunk of this stream can hold: a raw frame's rows exactly (bottom-up rows of
// the bit depth, each padded to 4 bytes, or the pixel format's planes when that is more); a
// compressed frame's bound for its pixels. Never more than FFmpeg may allocate at once.
uint64_t MaxFrameChunkBytes(const AVCodecParameters& par) {
    const uint64_t pixels = uint64_t(par.width) * uint64_t(par.height);
    if (pixels > kMaxAviAllocation) {
        return kMaxAviAllocation;
    }
    if (par.codec_id != AV_CODEC_ID_RAWVIDEO) {
        return std::min(pixels * kMaxAviCompressedBytesPerPixel + kAviFrameHeaderBytes,
                        kMaxAviAllocation);
    }
    // Raw pixels have at most 64 bits; a stream that does not say has 32.
    const uint64_t bits = par.bits_per_coded_sample > 0
                              ? std::min<uint64_t>(uint64_t(par.bits_per_coded_sample), 64)
                              : 32;
    const uint64_t rows = (uint64_t(par.width) * bits + 31) / 32 * 4 * uint64_t(par.height);
    const int planes = par.format >= 0 ? av_image_get_buffer_size(AVPixelFormat(par.format),
                                                                  par.width, par.height, 1)
                                       : 0;
    return std::min(std::max<uint64_t>(rows, uint64_t(std::max(planes, 0))), kMaxAviAllocation);
}

// One AVI file opened on a byte source, with its first video stream found.
class TAviFile {
public:
    bool Open(const TByteSource& source, TImageError& error) {
        SetUpLibraries();
        TAviChunkWalk walk;
        if (!WalkAviChunks(source, deadline_.End(), walk)) {
            error = TImageError::Damaged;
            return false;
        }
        reader_.Source = &source;
        reader_.Deadline = &deadline_;
        reader_.Size = walk.End;
        fileSize_ = reader_.Size;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
        if (!buffer) {
            error = TImageError::TooLarge;
            return false;
        }
        io_.reset(avio_alloc_context(buffer, kIoBufferSize, 0, &reader_, &TSourceReader::Read,
                                     nullptr, &TSourceReader::Seek));
        if (!io_) {
            av_free(buffer);
            error = TImageError::TooLarge;
            return false;
        }
        AVFormatContext* ctx = avformat_alloc_context();
        if (!ctx) {
            error = TImageError::TooLarge;
            return false;
        }
        ctx->pb = io_.get();
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
        ctx->format_whitelist = av_strdup(kDemuxers);
        ctx->codec_whitelist = av_strdup(kDecoders);
        ctx->protocol_whitelist = av_strdup("file");
        ctx->interrupt_callback.callback = &TSourceReader::Interrupt;
        ctx->interrupt_callback.opaque = &reader_;
        // On failure the context is freed by the call; our I/O stays ours.
        if (avformat_open_input(&ctx, nullptr, av_find_input_format(kDemuxers), nullptr) < 0) {
            error = TImageError::Damaged;
            return false;
        }
        format_.reset(ctx);
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            AVStream* st = ctx->streams[i];
            if (stream_ == nullptr && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                stream_ = st;
            } else {
                st->discard = AVDISCARD_ALL;
            }
        }
        if (stream_ == nullptr || !IsAllowedCodec(stream_->codecpar->codec_id) ||
            stream_->codecpar->width <= 0 || stream_->codecpar->height <= 0) {
            error = TImageError::Damaged;
            return false;
        }
        reader_.MaxRead = MaxFrameChunkBytes(*stream_->codecpar);
        // What the demuxer read ahead while opening is dropped, so that every frame reaches it
        // through the guard.
        AVIOContext* io = io_.get();
        const int64_t next = avio_tell(io);
        io->buf_ptr = io->buf_end = io->buffer;
        io->pos = next;
        io->eof_reached = 0;
        reader_.Position = uint64_t(std::max<int64_t>(next, 0));
        reader_.Guard.Start(source, reader_.Position, fileSize_, stream_->index, ctx->nb_streams,
                            reader_.MaxRead);
        return CountFrames(error);
    }

    void Describe(TImageInfo& info) const {
        info = TImageInfo();
        info.Type = ioAVI;
        info.Width = stream_->codecpar->width;
        info.Height = stream_->codecpar->height;
        info.BitsPerSample = 8;
        info.SamplesPerPixel = 3;
        info.FrameCount = frames_;
        info.Compression = CodecText(stream_->codecpar->codec_id);
    }

    int Frames() const { return frames_; }

    // Frame `frame` into a 24-bit picture: from the key frame at or before it, decoding forward.
    bool Decode(int frame, const TReadOptions& options, QImage& image, TImageError& error) {
        const AVCodecParameters* par = stream_->codecpar;
        if (!CheckImageSize(uint64_t(par->width), uint64_t(par->height), options, error)) {
            return false;
        }
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        std::unique_ptr<AVCodecContext, TCodecCloser> decoder(avcodec_alloc_context3(codec));
        if (!codec || !decoder || avcodec_parameters_to_context(decoder.get(), par) < 0) {
            error = TImageError::Damaged;
            return false;
        }
        decoder->thread_count = 1;
        decoder->codec_whitelist = av_strdup(kDecoders);
        // A frame may not be much larger than the stream says it is (the decoders' aligned and
        // scratch buffers are counted too), nor than the budget.
        const uint64_t declared = (uint64_t(par->width) + 128) * (uint64_t(par->height) + 128);
        decoder->max_pixels = int64_t(
            std::min<uint64_t>(options.MaxPixels, std::max<uint64_t>(4 * declared, 1 << 20)));
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
            error = TImageError::Damaged;
            return false;
        }
        const int64_t start = stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
        const int64_t target = start + frame;
        int64_t next = start; // the timestamp of the next frame when the stream gives none
        if (frame > 0) {
            const int key = av_index_search_timestamp(stream_, target, AVSEEK_FLAG_BACKWARD);
            // Without an index entry to land on, the frames are decoded from the start.
            if (key >= 0 &&
                av_seek_frame(format_.get(), stream_->index, target, AVSEEK_FLAG_BACKWARD) >= 0) {
                next = avformat_index_get_entry(stream_, key)->timestamp;
            }
        }
        std::unique_ptr<AVPacket, TPacketCloser> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, TFrameCloser> picture(av_frame_alloc());
        if (!packet || !picture) {
            error = TImageError::TooLarge;
            return false;
        }
        bool draining = false;
        for (int steps = 0; steps <= kMaxAviDecodeSteps && !reader_.Stopped();) {
            const int received = avcodec_receive_frame(decoder.get(), picture.get());
            if (received == 0) {
                int64_t ts = picture->best_effort_timestamp;
                if (ts == AV_NOPTS_VALUE) {
                    ts = next;
                }
                next = ts + 1;
                if (ts >= target) {
                    return Convert(*picture, options, image, error);
                }
                av_frame_unref(picture.get());
                continue;
            }
            if (received != AVERROR(EAGAIN) || draining) {
                break;
            }
            const int read = av_read_frame(format_.get(), packet.get());
            if (read < 0) {
                draining = true;
                avcodec_send_packet(decoder.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream_->index) {
                ++steps;
                // A packet the decoder refuses is passed over, as a damaged frame is.
                avcodec_send_packet(decoder.get(), packet.get());
            }
            av_packet_unref(packet.get());
        }
        error = TImageError::Damaged;
        return false;
    }

private:
    // The frames of the video stream: its index entries that lie inside the file (and are no
    // larger than a frame can be) when it has an index, else what its headers say, which must
    // fit the cap and the file.
    bool CountFrames(TImageError& error) {
        const int entries = avformat_index_get_entries_count(stream_);
        int inside = 0;
        for (; inside < entries && inside < kMaxAviFrames; ++inside) {
            const AVIndexEntry* entry = avformat_index_get_entry(stream_, inside);
            if (entry == nullptr || entry->pos < 0 ||
                !InRange(fileSize_, uint64_t(entry->pos), uint64_t(entry->size)) ||
                uint64_t(entry->size) > reader_.MaxRead) {
                break;
            }
        }
        if (entries > 0) {
            frames_ = std::max(1, inside);
            return true;
        }
        // Every frame takes a chunk header of 8 bytes at least.
        int64_t claimed = stream_->nb_frames;
        if (claimed <= 0 && stream_->duration != AV_NOPTS_VALUE) {
            claimed = stream_->duration;
        }
        if (claimed > kMaxAviFrames || uint64_t(std::max<int64_t>(claimed, 0)) > fileSize_ / 8) {
            error = TImageError::Damaged;
            return false;
        }
        frames_ = int(std::max<int64_t>(claimed, 1));
        return true;
    }

    bool Convert(const AVFrame& frame, const TReadOptions& options, QImage& image,
                 TImageError& error) {
        if (frame.width <= 0 || frame.height <= 0 || frame.format < 0 ||
            !CheckImageSize(uint64_t(frame.width), uint64_t(frame.height), options, error)) {
            if (error == TImageError::None) {
                error = TImageError::Damaged;
            }
            return false;
        }
        std::unique_ptr<SwsContext, TScaleCloser> scale(
            sws_getContext(frame.width, frame.height, AVPixelFormat(frame.format), frame.width,
                           frame.height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr));
        QImage out(frame.width, frame.height, QImage::Format_RGB888);
        if (!scale || out.isNull()) {
            error = scale ? TImageError::TooLarge : TImageError::Damaged;
            return false;
        }
        uint8_t* planes[4] = {out.bits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(out.bytesPerLine()), 0, 0, 0};
        if (sws_scale(scale.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) !=
            frame.height) {
            error = TImageError::Damaged;
            return false;
        }
        image = std::move(out);
        return true;
    }

    TSourceReader reader_{};
    TDeadline deadline_;
    uint64_t fileSize_ = 0;
    // Closed in this order: the demuxer, then the I/O it read through.
    std::unique_ptr<AVIOContext, TIoCloser> io_;
    std::unique_ptr<AVFormatContext, TFormatCloser> format_;
    AVStream* stream_ = nullptr;
    int frames_ = 1;
};

} // namespace

bool IsAviMagic(const uint8_t* data, size_t size) {
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "AVI ", 4) == 0;
}

bool ProbeAvi(const TByteSource& source, TImageInfo& info) {
    TAviFile file;
    TImageError error = TImageError::None;
    if (!file.Open(source, error)) {
        return false;
    }
    file.Describe(info);
    return true;
}

bool ReadAviSource(const TByteSource& source, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error) {
    image = QImage();
    info = TImageInfo();
    error = TImageError::None;
    TAviFile file;
    if (!file.Open(source, error)) {
        return false;
    }
    file.Describe(info);
    if (options.Frame < 0 || options.Frame >= file.Frames()) {
        error = TImageError::Damaged;
        return false;
    }
    TReadProgress progress(options);
    if (!file.Decode(options.Frame, options, image, error)) {
        image = QImage();
        return false;
    }
    progress.Finish();
    return true;
}

bool ReadAvi(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    const TMemorySource source(data, size);
    return ReadAviSource(source, options, image, info, error);
}
