// AVI files through FFmpeg's libraries. FFmpeg is a large surface for hostile input, so every
// open is narrowed to what a picture viewer needs: the AVI demuxer alone, a short list of video
// decoders, no protocol at all (the bytes come through our own I/O over the file or the memory we
// were given), and limits on the frames counted, the time one read may take and what the demuxer
// allocates: the file's chunks are walked first
// (AviChunkWalk), and our I/O hands over no frame chunk larger than the stream's frames can be.
#include "imagepack/AviChunkWalk.h"
#include "imagepack/AviFrameGuard.h"
#include "imagepack/ImageLimits.h"
#include "imagepack/LibraryFormats.h"
#include "platform/ByteOrder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

constexpr const char* kDemuxers = "avi";
constexpr const char* kDecoders = "mjpeg,rawvideo,mpeg4,h264";
constexpr int kIoBufferSize = 32 * 1024;

// The time one read may take; tests shorten it.
std::atomic<int> gReadMilliseconds{kAviReadMilliseconds};
// How many files this thread has opened, for tests that check that stepping through frames keeps
// one file open (thumbnails are read on other threads meanwhile).
thread_local uint64_t tFilesOpened = 0;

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
    TDeadline() { Restart(); }
    // A file kept open between reads gives each read the whole time again.
    void Restart() {
        end_ = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(gReadMilliseconds.load(std::memory_order_relaxed));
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

// The fewest bytes an uncompressed frame of the stream can have (rows unpadded); 0 for fewer than 8
// bits a pixel (palette formats pack rows their own way) or when the stream is not uncompressed.
uint64_t MinRawFrameBytes(const AVCodecParameters& par) {
    if (par.codec_id != AV_CODEC_ID_RAWVIDEO || par.bits_per_coded_sample < 8) {
        return 0;
    }
    return uint64_t(std::abs(int64_t(par.width))) * uint64_t(std::abs(int64_t(par.height))) *
           uint64_t(par.bits_per_coded_sample) / 8;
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
        info.Compression =
            unreadable_.isEmpty() ? CodecText(stream_->codecpar->codec_id) : unreadable_;
    }

    int Frames() const { return frames_; }

    // A stream that says it is uncompressed while its first frame is shorter than an uncompressed
    // frame holds another coding under the tag of none (some tools write QuickTime Animation so):
    // it is named when its frame is recognised, and not read.
    void InspectRawFrames() {
        const AVCodecParameters* par = stream_->codecpar;
        const uint64_t rawBytes = MinRawFrameBytes(*par);
        if (par->codec_id != AV_CODEC_ID_RAWVIDEO || rawBytes == 0 ||
            avformat_index_get_entries_count(stream_) <= 0) {
            return;
        }
        const AVIndexEntry* first = avformat_index_get_entry(stream_, 0);
        if (first == nullptr || first->pos < 0 || uint64_t(first->size) >= rawBytes) {
            return;
        }
        // The index points at the frame's chunk header; its data follow the 8 bytes.
        uint8_t head[6];
        const bool animation =
            first->size >= int(sizeof head) &&
            reader_.Source->ReadAt(uint64_t(first->pos) + 8, head, sizeof head) &&
            (LoadBe32(head) & 0x3FFFFFFF) == uint32_t(first->size) &&
            (LoadBe16(head + 4) == 0 || LoadBe16(head + 4) == 8);
        unreadable_ = animation ? QStringLiteral("QuickTime Animation (not readable)")
                                : QStringLiteral("unknown coding (not readable)");
    }

    void SetDecoderThreads(int threads) { threads_ = std::max(1, threads); }
    // True when the demuxer was stopped inside a read, or cannot seek back to where a read must
    // begin: it is opened afresh before the next one.
    bool NeedsReopen() const { return broken_; }
    // True when the last read failed only for want of a seek back (a file without an index read
    // from its start again): a fresh demuxer reads it.
    bool SeekFailed() const { return seekFailed_; }

    // Frame `frame` into a 24-bit picture. The decoder and its place in the stream are kept
    // between calls: a frame ahead of the last one decoded is reached by decoding on from there,
    // unless a key frame lies closer to it; any other frame from the key frame at or before it.
    // With MinWidth and MinHeight set the picture may come reduced to any size that covers them.
    bool Decode(int frame, const TReadOptions& options, QImage& image, TImageError& error) {
        deadline_.Restart();
        if (!unreadable_.isEmpty()) {
            error = TImageError::Unsupported;
            return false;
        }
        TDecodePlan plan;
        if (!PlanDecode(options, plan, error) || !PrepareDecoder(plan, error)) {
            return false;
        }
        const int64_t target = StartTime() + frame;
        if ((!positioned_ || target < next_ || KeyFrameTime(target) > next_) &&
            !SeekBefore(target, error)) {
            return false;
        }
        std::unique_ptr<AVPacket, TPacketCloser> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, TFrameCloser> picture(av_frame_alloc());
        if (!packet || !picture) {
            error = TImageError::TooLarge;
            return false;
        }
        bool draining = false;
        while (!reader_.Stopped()) {
            const int received = avcodec_receive_frame(decoder_.get(), picture.get());
            if (received == 0) {
                decodedAny_ = true;
                int64_t ts = picture->best_effort_timestamp;
                if (ts == AV_NOPTS_VALUE) {
                    ts = next_;
                }
                next_ = ts + 1;
                if (ts >= target) {
                    return Convert(*picture, options, plan, image, error);
                }
                av_frame_unref(picture.get());
                continue;
            }
            if (received != AVERROR(EAGAIN) || draining) {
                break;
            }
            const int read = av_read_frame(format_.get(), packet.get());
            if (read < 0) {
                if (reader_.Stopped()) {
                    broken_ = true;
                    break;
                }
                draining = true;
                avcodec_send_packet(decoder_.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream_->index) {
                // A packet the decoder refuses is passed over, as a damaged frame is.
                avcodec_send_packet(decoder_.get(), packet.get());
            }
            av_packet_unref(packet.get());
        }
        // Stopped between two steps by the clock, the decoder stays where it is and the next read
        // goes on from there; anything else starts again from a key frame. When our I/O was
        // stopped inside the demuxer (by the clock, or refusing a frame chunk no frame can fill),
        // the demuxer may have handed on a cut packet and holds the error: the file is opened
        // afresh.
        const bool slow = deadline_.Passed() && !reader_.Refused;
        if (reader_.Refused || (slow && (io_->error != 0 || io_->eof_reached))) {
            broken_ = true;
        }
        positioned_ = slow && !broken_ && !draining;
        // A stream that decodes, only too slowly for one read, is not damaged.
        error = slow && decodedAny_ ? TImageError::TooSlow : TImageError::Damaged;
        return false;
    }

private:
    // How one read decodes: at which reduction, into what size, within how many pixels.
    struct TDecodePlan {
        int Lowres = 0; // the decoder's own reduction, by 2^Lowres
        int OutWidth = 0;
        int OutHeight = 0;
        int64_t MaxPixels = 0;
    };

    // A read at full size needs the whole picture within the pixel budget. A reduced read (a
    // thumbnail) needs only the decoded frame within the working budget: the decoder reduces
    // where it can (MJPEG by 2, 4 or 8), and the conversion reduces the rest.
    bool PlanDecode(const TReadOptions& options, TDecodePlan& plan, TImageError& error) const {
        const AVCodecParameters* par = stream_->codecpar;
        const uint64_t width = uint64_t(par->width), height = uint64_t(par->height);
        // A frame may not be much larger than the stream says it is (the decoders' aligned and
        // scratch buffers are counted too).
        const uint64_t declared = 4 * (width + 128) * (height + 128);
        const double scale = options.MinWidth > 0 && options.MinHeight > 0
                                 ? std::max(double(options.MinWidth) / double(width),
                                            double(options.MinHeight) / double(height))
                                 : 1.0;
        if (scale >= 1.0) {
            if (!CheckImageSize(width, height, options, error)) {
                return false;
            }
            plan.OutWidth = par->width;
            plan.OutHeight = par->height;
            plan.MaxPixels = int64_t(
                std::min<uint64_t>(options.MaxPixels, std::max<uint64_t>(declared, 1 << 20)));
            return true;
        }
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        const int maxLowres = codec ? codec->max_lowres : 0;
        while (plan.Lowres < std::min(maxLowres, 3) &&
               (width >> (plan.Lowres + 1)) >= uint64_t(options.MinWidth) &&
               (height >> (plan.Lowres + 1)) >= uint64_t(options.MinHeight)) {
            ++plan.Lowres;
        }
        const uint64_t step = uint64_t(1) << plan.Lowres;
        const uint64_t decodedPixels = ((width + step - 1) / step) * ((height + step - 1) / step);
        const int pixelBytes =
            par->format >= 0 ? std::max(1, av_get_padded_bits_per_pixel(
                                               av_pix_fmt_desc_get(AVPixelFormat(par->format))) /
                                               8)
                             : 3;
        plan.OutWidth = std::max(1, int(std::ceil(double(width) * scale)));
        plan.OutHeight = std::max(1, int(std::ceil(double(height) * scale)));
        if (!CheckWorkingBuffer(decodedPixels * uint64_t(pixelBytes), options, error) ||
            !CheckImageSize(uint64_t(plan.OutWidth), uint64_t(plan.OutHeight), options, error)) {
            return false;
        }
        // The decoder checks its pixel limit against the frame before its own reduction.
        plan.MaxPixels = int64_t(std::min<uint64_t>(std::max<uint64_t>(declared, 1 << 20),
                                                    WorkingBudget(options) << (2 * plan.Lowres)));
        return true;
    }

    // The decoder for the plan: the one kept when it was made for the same plan.
    bool PrepareDecoder(const TDecodePlan& plan, TImageError& error) {
        if (decoder_ && plan.Lowres == plan_.Lowres && plan.MaxPixels == plan_.MaxPixels) {
            plan_ = plan;
            return true;
        }
        decoder_.reset();
        positioned_ = false;
        const AVCodecParameters* par = stream_->codecpar;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        std::unique_ptr<AVCodecContext, TCodecCloser> decoder(avcodec_alloc_context3(codec));
        if (!codec || !decoder || avcodec_parameters_to_context(decoder.get(), par) < 0) {
            error = TImageError::Damaged;
            return false;
        }
        decoder->thread_count = threads_;
        decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        decoder->codec_whitelist = av_strdup(kDecoders);
        decoder->max_pixels = plan.MaxPixels;
        decoder->lowres = plan.Lowres;
        if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
            error = TImageError::Damaged;
            return false;
        }
        decoder_ = std::move(decoder);
        plan_ = plan;
        return true;
    }

    int64_t StartTime() const {
        return stream_->start_time == AV_NOPTS_VALUE ? 0 : stream_->start_time;
    }

    // The time of the key frame at or before `target` by the index; the stream's start without
    // one.
    int64_t KeyFrameTime(int64_t target) const {
        const int key = av_index_search_timestamp(stream_, target, AVSEEK_FLAG_BACKWARD);
        return key >= 0 ? avformat_index_get_entry(stream_, key)->timestamp : StartTime();
    }

    // Puts the demuxer on the key frame at or before `target`, with the decoder emptied. A file
    // without an index entry to land on is read from its start, which only a fresh demuxer is at.
    bool SeekBefore(int64_t target, TImageError& error) {
        const int key = av_index_search_timestamp(stream_, target, AVSEEK_FLAG_BACKWARD);
        const int64_t from =
            key >= 0 ? avformat_index_get_entry(stream_, key)->timestamp : StartTime();
        const bool atStart = !started_ && from == StartTime();
        if (!atStart && (key < 0 || av_seek_frame(format_.get(), stream_->index, from,
                                                  AVSEEK_FLAG_BACKWARD) < 0)) {
            broken_ = true;
            seekFailed_ = true;
            error = deadline_.Passed() && !reader_.Refused && decodedAny_ ? TImageError::TooSlow
                                                                          : TImageError::Damaged;
            return false;
        }
        started_ = true;
        avcodec_flush_buffers(decoder_.get());
        next_ = from;
        positioned_ = true;
        return true;
    }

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

    bool Convert(const AVFrame& frame, const TReadOptions& options, const TDecodePlan& plan,
                 QImage& image, TImageError& error) {
        const bool reduced = plan.OutWidth != stream_->codecpar->width ||
                             plan.OutHeight != stream_->codecpar->height;
        const int outWidth = reduced ? plan.OutWidth : frame.width;
        const int outHeight = reduced ? plan.OutHeight : frame.height;
        if (frame.width <= 0 || frame.height <= 0 || frame.format < 0 ||
            !CheckImageSize(uint64_t(outWidth), uint64_t(outHeight), options, error)) {
            if (error == TImageError::None) {
                error = TImageError::Damaged;
            }
            return false;
        }
        scale_.reset(sws_getCachedContext(scale_.release(), frame.width, frame.height,
                                          AVPixelFormat(frame.format), outWidth, outHeight,
                                          AV_PIX_FMT_RGB24, reduced ? SWS_AREA : SWS_BICUBIC,
                                          nullptr, nullptr, nullptr));
        QImage out(outWidth, outHeight, QImage::Format_RGB888);
        if (!scale_ || out.isNull()) {
            error = scale_ ? TImageError::TooLarge : TImageError::Damaged;
            return false;
        }
        uint8_t* planes[4] = {out.bits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(out.bytesPerLine()), 0, 0, 0};
        if (sws_scale(scale_.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) !=
            outHeight) {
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
    // Set when the frames are not of the coding the stream names: the text the probe gives.
    QString unreadable_;
    // The decoder and where it stands: `next_` is the time of the frame it gives next, valid
    // while `positioned_`; `started_` once the demuxer has moved from the start.
    std::unique_ptr<AVCodecContext, TCodecCloser> decoder_;
    std::unique_ptr<SwsContext, TScaleCloser> scale_;
    TDecodePlan plan_;
    int threads_ = 1;
    int64_t next_ = 0;
    bool positioned_ = false;
    bool started_ = false;
    bool decodedAny_ = false;
    bool broken_ = false;
    bool seekFailed_ = false;
};

// Opens the file and looks at its frames; every opening of a file goes through here.
bool OpenAviFile(TAviFile& file, const TByteSource& source, TImageError& error) {
    ++tFilesOpened;
    if (!file.Open(source, error)) {
        return false;
    }
    file.InspectRawFrames();
    return true;
}

} // namespace

bool IsAviMagic(const uint8_t* data, size_t size) {
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "AVI ", 4) == 0;
}

bool ProbeAvi(const TByteSource& source, TImageInfo& info) {
    TAviFile file;
    TImageError error = TImageError::None;
    if (!OpenAviFile(file, source, error)) {
        return false;
    }
    file.Describe(info);
    return true;
}

struct TAviReader::TState {
    const TByteSource* Source = nullptr;
    std::unique_ptr<TAviFile> File;
    TImageInfo Info;
};

TAviReader::TAviReader(int decoderThreads) : threads_(std::max(1, decoderThreads)) {}
TAviReader::~TAviReader() = default;

bool TAviReader::Open(const TByteSource& source, TImageError& error) {
    Close();
    error = TImageError::None;
    auto state = std::make_unique<TState>();
    state->Source = &source;
    state->File = std::make_unique<TAviFile>();
    if (!OpenAviFile(*state->File, source, error)) {
        return false;
    }
    state->File->SetDecoderThreads(threads_);
    state->File->Describe(state->Info);
    state_ = std::move(state);
    return true;
}

void TAviReader::Close() {
    state_.reset();
}

bool TAviReader::IsOpen() const {
    return state_ != nullptr;
}

const TImageInfo& TAviReader::Info() const {
    static const TImageInfo kNone;
    return state_ ? state_->Info : kNone;
}

bool TAviReader::Read(const TReadOptions& options, QImage& image, TImageError& error) {
    image = QImage();
    error = TImageError::None;
    if (!state_ || options.Frame < 0 || options.Frame >= state_->File->Frames()) {
        error = TImageError::Damaged;
        return false;
    }
    // A demuxer stopped inside a read, or one that cannot seek back to the start of a file
    // without an index, is opened afresh.
    const auto reopen = [&] {
        auto file = std::make_unique<TAviFile>();
        if (!OpenAviFile(*file, *state_->Source, error)) {
            return false;
        }
        file->SetDecoderThreads(threads_);
        state_->File = std::move(file);
        return true;
    };
    if (state_->File->NeedsReopen() && !reopen()) {
        return false;
    }
    TReadProgress progress(options);
    bool ok = state_->File->Decode(options.Frame, options, image, error);
    if (!ok && error == TImageError::Damaged && state_->File->SeekFailed() && reopen()) {
        ok = state_->File->Decode(options.Frame, options, image, error);
    }
    if (!ok) {
        image = QImage();
        return false;
    }
    progress.Finish();
    return true;
}

uint64_t AviFilesOpened() {
    return tFilesOpened;
}

void SetAviReadMilliseconds(int milliseconds) {
    gReadMilliseconds.store(milliseconds, std::memory_order_relaxed);
}

bool ReadAviSource(const TByteSource& source, const TReadOptions& options, QImage& image,
                   TImageInfo& info, TImageError& error) {
    image = QImage();
    info = TImageInfo();
    TAviReader reader;
    if (!reader.Open(source, error)) {
        return false;
    }
    info = reader.Info();
    return reader.Read(options, image, error);
}

bool ReadAvi(const uint8_t* data, size_t size, const TReadOptions& options, QImage& image,
             TImageInfo& info, TImageError& error) {
    const TMemorySource source(data, size);
    return ReadAviSource(source, options, image, info, error);
}
