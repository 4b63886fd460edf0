/*
 * Makes AVI clips with FFmpeg's encoders and muxer, and reshapes such clips into files whose
 * chunks claim more than they hold. Write sets up a TWriter for the chosen codec and converts one
 * drawn picture per blue level. It then sends the frames through Encode and flushes.
 * WriteAviFixture runs Write into a temporary file and reads the file back. WriteRebuiltAvi uses
 * AviLayoutOf's tag positions to copy the headers and rewrite the frames list and its index. It
 * leaves holes for claimed bytes, then patches the RIFF and frames-list sizes last.
 */
#include "tests/imagepack/AviFixtures.h"

#include "platform/ByteOrder.h"
#include "tests/imagepack/ImageFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace {

// Frames differ in blue by 16 levels a step, so a frame off by one is told from the right one
// even through a lossy codec; the levels repeat after twelve frames.
constexpr int kBlueLevels = 12;

// Quarters the third byte of each 3-byte pixel and adds 16 per frame. At frame 11 the largest
// value is 63 + 176 = 239, still within a byte, and frame 12 is drawn like frame 0.
QImage FramePicture(int width, int height, int frame) {
    QImage picture = TestPicture(width, height, 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* p = picture.scanLine(y);
        for (int x = 0; x < width; ++x) {
            p[3 * x + 2] = uint8_t(p[3 * x + 2] / 4 + 16 * (frame % kBlueLevels));
        }
    }
    return picture;
}

// Deleter for the cached converted frames; av_frame_free takes the pointer's address.
struct TFrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;

// Owns every FFmpeg object of one write, so each early return from Write frees them. The output
// file is closed before its context is freed. Packet and Frame may be null, which Write checks
// first.
struct TWriter {
    AVFormatContext* Format = nullptr;
    AVCodecContext* Codec = nullptr;
    AVStream* Stream = nullptr;
    AVPacket* Packet = av_packet_alloc();
    AVFrame* Frame = av_frame_alloc();
    SwsContext* Scale = nullptr;

    ~TWriter() {
        sws_freeContext(Scale);
        av_frame_free(&Frame);
        av_packet_free(&Packet);
        avcodec_free_context(&Codec);
        if (Format) {
            if (Format->pb) {
                avio_closep(&Format->pb);
            }
            avformat_free_context(Format);
        }
    }

    // Sends one frame (null: the end) and writes the packets that come out.
    bool Encode(AVFrame* frame) {
        if (avcodec_send_frame(Codec, frame) < 0) {
            return false;
        }
        for (;;) {
            const int got = avcodec_receive_packet(Codec, Packet);
            // EAGAIN means the encoder wants another frame, and EOF means everything has been
            // drained after the null frame. Both end the call without error.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
                return true;
            }
            if (got < 0) {
                return false;
            }
            // Packets carry the codec's 1/5 time base; the muxer may have set another on the
            // stream when writing the header.
            av_packet_rescale_ts(Packet, Codec->time_base, Stream->time_base);
            Packet->stream_index = Stream->index;
            if (av_interleaved_write_frame(Format, Packet) < 0) {
                return false;
            }
        }
    }
};

bool Write(const TAviFixture& f, const QByteArray& path) {
    av_log_set_level(AV_LOG_QUIET);
    TWriter w;
    if (!w.Packet || !w.Frame ||
        avformat_alloc_output_context2(&w.Format, nullptr, "avi", path.constData()) < 0) {
        return false;
    }
    // Defaults to MJPEG in full-range 4:4:4 unless the switch picks otherwise. libx264 is looked
    // up by name and may be absent, which leaves the fixture empty.
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    AVPixelFormat pixels = AV_PIX_FMT_YUVJ444P;
    switch (f.Codec) {
    case TAviCodec::Mjpeg:
        break;
    case TAviCodec::Raw:
        encoder = avcodec_find_encoder(AV_CODEC_ID_RAWVIDEO);
        pixels = AV_PIX_FMT_BGR24;
        break;
    case TAviCodec::Mpeg4:
        encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        pixels = AV_PIX_FMT_YUV420P;
        break;
    case TAviCodec::H264:
        encoder = avcodec_find_encoder_by_name("libx264");
        pixels = AV_PIX_FMT_YUV420P;
        break;
    case TAviCodec::QtrleTagZero:
        encoder = avcodec_find_encoder(AV_CODEC_ID_QTRLE);
        pixels = AV_PIX_FMT_RGB24;
        break;
    }
    w.Stream = avformat_new_stream(w.Format, nullptr);
    w.Codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
    if (!encoder || !w.Stream || !w.Codec) {
        return false;
    }
    w.Codec->width = f.Width;
    w.Codec->height = f.Height;
    w.Codec->pix_fmt = pixels;
    // One tick per frame at 5 frames a second, so frame i has pts i.
    w.Codec->time_base = AVRational{1, 5};
    w.Codec->framerate = AVRational{5, 1};
    w.Codec->gop_size = f.KeyInterval;
    w.Codec->max_b_frames = 0;
    w.Codec->thread_count = 1;
    if (f.Codec == TAviCodec::Mjpeg) {
        w.Codec->color_range = AVCOL_RANGE_JPEG;
        w.Codec->flags |= AV_CODEC_FLAG_QSCALE;
        w.Codec->global_quality = FF_QP2LAMBDA * 2;
    }
    if (f.Codec == TAviCodec::Mpeg4) {
        // Key frames only at the interval, never at a change of picture, and an interval beyond
        // the encoder's usual cap of 600 frames.
        av_opt_set_int(w.Codec, "sc_threshold", 1000000000, AV_OPT_SEARCH_CHILDREN);
        w.Codec->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    }
    if (f.Codec == TAviCodec::H264) {
        // The fastest encode, on every core, at a fixed high quality; key frames at the interval
        // only.
        w.Codec->thread_count = 0;
        av_opt_set(w.Codec->priv_data, "preset", "ultrafast", 0);
        av_opt_set(w.Codec->priv_data, "x264-params", "scenecut=0", 0);
        w.Codec->flags |= AV_CODEC_FLAG_QSCALE;
        av_opt_set_int(w.Codec->priv_data, "qp", 10, 0);
    }
    if (w.Format->oformat->flags & AVFMT_GLOBALHEADER) {
        w.Codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(w.Codec, encoder, nullptr) < 0 ||
        avcodec_parameters_from_context(w.Stream->codecpar, w.Codec) < 0) {
        return false;
    }
    w.Stream->time_base = w.Codec->time_base;
    if (avio_open(&w.Format->pb, path.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(w.Format, nullptr) < 0) {
        return false;
    }
    // A large picture is drawn at an eighth of its size and enlarged by the conversion, which is
    // far quicker than drawing every pixel.
    const int step = uint64_t(f.Width) * uint64_t(f.Height) > (1u << 20) ? 8 : 1;
    const int drawnWidth = (f.Width + step - 1) / step;
    const int drawnHeight = (f.Height + step - 1) / step;
    w.Scale = sws_getContext(drawnWidth, drawnHeight, AV_PIX_FMT_RGB24, f.Width, f.Height, pixels,
                             step > 1 ? SWS_POINT : SWS_BICUBIC | SWS_ACCURATE_RND, nullptr,
                             nullptr, nullptr);
    // w.Frame's buffer, at the clip's size and pixel format, is allocated once and refilled for
    // every frame.
    w.Frame->width = f.Width;
    w.Frame->height = f.Height;
    w.Frame->format = pixels;
    if (!w.Scale || av_frame_get_buffer(w.Frame, 0) < 0) {
        return false;
    }
    // The pictures repeat every kBlueLevels frames: each is made and converted once.
    std::vector<TFramePtr> converted;
    for (int i = 0; i < f.Frames; ++i) {
        const int level = i % kBlueLevels;
        // `converted` grows by one only while `level` reaches its size, so frames 0 to 11 are
        // drawn and frame 13 reuses converted[1].
        if (level == int(converted.size())) {
            TFramePtr frame(av_frame_alloc());
            const QImage picture = FramePicture(drawnWidth, drawnHeight, i);
            const uint8_t* source[4] = {picture.constBits(), nullptr, nullptr, nullptr};
            const int sourceStride[4] = {int(picture.bytesPerLine()), 0, 0, 0};
            // The new frame first shares w.Frame's buffer. Making it writable gives it a copy of
            // its own before sws_scale fills it.
            if (!frame || av_frame_ref(frame.get(), w.Frame) < 0 ||
                av_frame_make_writable(frame.get()) < 0) {
                return false;
            }
            sws_scale(w.Scale, source, sourceStride, 0, drawnHeight, frame->data, frame->linesize);
            converted.push_back(std::move(frame));
        }
        // The encoder may still hold the previous frame's buffer, so w.Frame is made writable
        // before the cached picture is copied in.
        if (av_frame_make_writable(w.Frame) < 0 ||
            av_frame_copy(w.Frame, converted[size_t(level)].get()) < 0) {
            return false;
        }
        w.Frame->pts = i;
        if (!w.Encode(w.Frame)) {
            return false;
        }
    }
    // The null frame flushes what the encoder holds, and the trailer then completes the file.
    return w.Encode(nullptr) && av_write_trailer(w.Format) == 0;
}

} // namespace

QByteArray WriteAviFixture(const TAviFixture& fixture) {
    // The directory and the file in it are removed when `dir` leaves scope, after the bytes are
    // read. An empty result means the write or the read failed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fixture.avi"));
    if (!Write(fixture, QFile::encodeName(path))) {
        return QByteArray();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TAviLayout AviLayoutOf(const QByteArray& avi) {
    TAviLayout layout;
    layout.MainHeader = int(avi.indexOf("avih"));
    layout.StreamHeader = int(avi.indexOf("strh"));
    layout.StreamFormat = int(avi.indexOf("strf"));
    // Headers are found by their first occurrence and the legacy index by its last, since it
    // follows the frames. Each position is -1 when its tag is absent.
    layout.Index = int(avi.lastIndexOf("idx1"));
    return layout;
}

QByteArray Le16(uint16_t value) {
    QByteArray bytes(2, '\0');
    StoreLe16(reinterpret_cast<uint8_t*>(bytes.data()), value);
    return bytes;
}

QByteArray Le32(uint32_t value) {
    QByteArray bytes(4, '\0');
    StoreLe32(reinterpret_cast<uint8_t*>(bytes.data()), value);
    return bytes;
}

QByteArray Le64(uint64_t value) {
    QByteArray bytes(8, '\0');
    StoreLe64(reinterpret_cast<uint8_t*>(bytes.data()), value);
    return bytes;
}

TAviRebuilt WriteRebuiltAvi(const QByteArray& avi, const TAviRebuild& rebuild,
                            const QString& path) {
    TAviRebuilt out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(avi.constData());
    // The frames list's LIST tag, 8 bytes before its "movi" type. 12 is the earliest it can start,
    // after the RIFF header, and a missing list gives -9.
    const qsizetype movi = avi.indexOf("movi") - 8;
    const TAviLayout layout = AviLayoutOf(avi);
    if (movi < 12 || layout.Index < 0) {
        return out;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return out;
    }
    // Writes the piece, then seeks past Hole bytes without writing them, leaving a sparse gap. A
    // gap at the end becomes part of the file only through the resize below.
    const auto put = [&](const TAviPiece& piece) {
        file.write(piece.Bytes);
        file.seek(file.pos() + qint64(piece.Hole));
    };
    file.write(avi.left(movi));
    for (const TAviPiece& piece : rebuild.BeforeFrames) {
        put(piece);
    }
    const qint64 moviAt = file.pos();
    // The size is written as zero here and patched once the frames are in place.
    file.write(QByteArray("LIST\0\0\0\0movi", 12));
    // The frames, each with an index entry (the first video stream's flags kept) pointing at it
    // from the list's type.
    QByteArray index;
    const qsizetype moviEnd = movi + 8 + qsizetype(LoadLe32(bytes + movi + 4));
    int frame = 0;
    // Walks the clip's own frame chunks by their sizes. The frame-th legacy entry supplies the
    // flags, taken from its second field.
    for (qsizetype at = movi + 12; at + 8 <= moviEnd && at + 8 <= avi.size(); ++frame) {
        const uint32_t size = LoadLe32(bytes + at + 4);
        const QByteArray tag = avi.mid(at, 4);
        const uint32_t flags = LoadLe32(bytes + layout.Index + 8 + 16 * frame + 4);
        const qint64 position = file.pos();
        uint64_t written = size;
        // The chosen frame keeps its tag but claims LargeFrameBytes, all of them a hole. For kGiB,
        // 8 header bytes are written and 1,073,741,824 bytes skipped.
        if (frame == rebuild.LargeFrame) {
            written = rebuild.LargeFrameBytes;
            put({tag + Le32(uint32_t(written)), written + (written & 1)});
        } else {
            file.write(avi.mid(at, 8 + size + (size & 1)));
        }
        // Offsets count from the frames list's type, so the first frame, at moviAt + 12, gets
        // offset 4.
        index +=
            tag + Le32(flags) + Le32(uint32_t(position - moviAt - 8)) + Le32(uint32_t(written));
        // The walk advances by the original chunk size, whatever the rebuilt chunk claimed.
        at += 8 + size + (size & 1);
    }
    const qint64 afterFrames = file.pos();
    for (const TAviPiece& piece : rebuild.AfterFrames) {
        put(piece);
    }
    // Pieces in rebuild.Index take the place of the legacy index built from the frames.
    if (rebuild.Index.empty()) {
        file.write("idx1" + Le32(uint32_t(index.size())) + index);
    }
    for (const TAviPiece& piece : rebuild.Index) {
        put(piece);
    }
    const qint64 size = file.pos();
    // The resize extends the file over a trailing hole. Then the RIFF size (the file less 8) and
    // the frames list's size (from its type to afterFrames) are patched.
    if (!file.resize(size) || !file.seek(4) || file.write(Le32(uint32_t(size - 8))) != 4 ||
        !file.seek(moviAt + 4) || file.write(Le32(uint32_t(afterFrames - moviAt - 8))) != 4) {
        return out;
    }
    file.close();
    out.AfterFrames = afterFrames;
    out.Size = size;
    return out;
}

// ReadWrite keeps the rest of the file, and a short write returns false.
bool PatchFile(const QString& path, int64_t offset, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(offset) &&
           file.write(bytes) == bytes.size();
}
