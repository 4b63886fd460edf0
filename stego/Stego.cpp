#include "stego/Stego.h"

#include "crypto/AESCTR.h"
#include "crypto/KeystreamDraws.h"
#include "crypto/PasswordKey.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

static_assert(std::endian::native == std::endian::little,
              "the eight-bytes-at-once bit paths assume a little-endian machine");

TStegoCursor StegoCursor;

namespace {

constexpr uint64_t kLowBits = 0x0101010101010101ULL;

// Entry v: byte t holds bit t of v in its bit 0, so one byte of the stream spreads over eight
// consecutive colour bytes with one shift and mask.
constexpr std::array<uint64_t, 256> MakeSpread() {
    std::array<uint64_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v) {
        uint64_t x = 0;
        for (unsigned t = 0; t < 8; ++t) {
            x |= uint64_t((v >> t) & 1) << (8 * t);
        }
        table[v] = x;
    }
    return table;
}
constexpr std::array<uint64_t, 256> kSpread = MakeSpread();

// The reverse: bit 0 of each of eight bytes gathered into one byte, byte t giving bit t. Each
// bit lands in the top byte through exactly one term of the multiplication, so nothing carries.
inline uint8_t Gather(uint64_t lowBits) {
    return uint8_t((lowBits * 0x0102040810204080ULL) >> 56);
}

// The carrier's pixel memory and the cursor as a byte offset in the current row.
struct TWalker {
    uint8_t* Base;
    qsizetype BytesPerLine;
    int32_t RowBytes; // 3 * W: the colour bytes of a row, without its padding
    int32_t Height;
    uint8_t* Row;
    int32_t Offset; // 3 * X + Channel
    int32_t Y;
    uint8_t Mask;

    explicit TWalker(QImage& carrier)
        : Base(carrier.bits()), BytesPerLine(carrier.bytesPerLine()), RowBytes(3 * carrier.width()),
          Height(carrier.height()) {
        const TStegoCursor& c = StegoCursor;
        Y = c.Y;
        Offset = 3 * c.X + c.Channel;
        Mask = c.PlaneMask;
        Row = Base + qsizetype(Y) * BytesPerLine;
    }

    void Store() const {
        TStegoCursor& c = StegoCursor;
        c.Row = Row;
        c.Y = Y;
        c.X = Offset / 3;
        c.Channel = Offset % 3;
        c.PlaneMask = Mask;
    }

    // After the last colour byte of a row: the next row, and after the last row the next plane.
    void EndOfRowCheck() {
        if (Offset == RowBytes) {
            Offset = 0;
            if (++Y == Height) {
                Y = 0;
                Mask = uint8_t(Mask << 1);
            }
            Row = Base + qsizetype(Y) * BytesPerLine;
        }
    }

    void WriteByte(uint8_t value) {
        if (Mask != 0 && Offset + 8 <= RowBytes) {
            const int plane = std::countr_zero(Mask);
            uint64_t x;
            std::memcpy(&x, Row + Offset, 8);
            x = (x & ~(kLowBits << plane)) | (kSpread[value] << plane);
            std::memcpy(Row + Offset, &x, 8);
            Offset += 8;
            EndOfRowCheck();
            return;
        }
        for (int t = 0; t < 8; ++t) {
            uint8_t& b = Row[Offset];
            b = (value >> t) & 1 ? uint8_t(b | Mask) : uint8_t(b & ~Mask);
            ++Offset;
            EndOfRowCheck();
        }
    }

    uint8_t ReadByte() {
        if (Mask != 0 && Offset + 8 <= RowBytes) {
            const int plane = std::countr_zero(Mask);
            uint64_t x;
            std::memcpy(&x, Row + Offset, 8);
            Offset += 8;
            EndOfRowCheck();
            return Gather((x >> plane) & kLowBits);
        }
        uint8_t value = 0;
        for (int t = 0; t < 8; ++t) {
            if (Row[Offset] & Mask) {
                value = uint8_t(value | (1u << t));
            }
            ++Offset;
            EndOfRowCheck();
        }
        return value;
    }
};

// Pixel addresses by index (x = p mod W, y = p div W).
struct TPixels {
    uint8_t* Base;
    qsizetype BytesPerLine;
    uint32_t Width;
    int64_t Count;
    // ceil(2^64 / Width): p div Width is then the high half of p * Reciprocal, exactly for every
    // p below 2^32 (a division per swap would cost more than the swap itself).
    uint64_t Reciprocal;

    explicit TPixels(QImage& carrier)
        : Base(carrier.bits()), BytesPerLine(carrier.bytesPerLine()),
          Width(uint32_t(carrier.width())), Count(int64_t(carrier.width()) * carrier.height()),
          Reciprocal(Width > 1 ? uint64_t(~uint64_t(0) / Width + 1) : 0) {}

    uint8_t* At(int64_t p) const {
        const auto index = uint64_t(p);
        const uint64_t y =
            Width > 1 ? uint64_t((static_cast<unsigned __int128>(index) * Reciprocal) >> 64)
                      : index;
        const uint64_t x = index - y * Width;
        return Base + qsizetype(y) * BytesPerLine + qsizetype(3 * x);
    }
};

inline void SwapPixels(uint8_t* a, uint8_t* b) {
    std::swap(a[0], b[0]);
    std::swap(a[1], b[1]);
    std::swap(a[2], b[2]);
}

// Draws per batch, and how far ahead of the swap the far pixel is fetched into the cache: the
// swaps are random over the whole picture, so without it each one waits for memory.
constexpr int32_t kBatch = 512;
constexpr int32_t kAhead = 16;

// The draws of up to kBatch consecutive steps and the far pixel each step swaps with.
struct TSwapBatch {
    uint32_t Words[kBatch];
    uint8_t* Far[kBatch];

    // Far pixels of steps first..first+count-1 (step s swaps with s + its draw below W*H - s).
    void Locate(const TPixels& px, int64_t first, int32_t count) {
        for (int32_t k = 0; k < count; ++k) {
            const int64_t step = first + k;
            Far[k] = px.At(step + KeystreamWordBelow(Words[k], int32_t(px.Count - step)));
        }
    }

    // Before the swap of entry k: fetches entry `ahead` when it exists, and at the batch's first
    // swap everything between the two as well.
    void PrefetchAhead(int32_t k, int32_t ahead, int32_t count) {
        const bool first = ahead > k ? k == 0 : k == count - 1;
        if (first) {
            const int32_t lo = std::max(0, std::min(k, ahead)),
                          hi = std::min(count - 1, std::max(k, ahead));
            for (int32_t e = lo; e <= hi; ++e) {
                __builtin_prefetch(Far[e], 1);
            }
        } else if (ahead >= 0 && ahead < count) {
            __builtin_prefetch(Far[ahead], 1);
        }
    }
};

} // namespace

bool StegoCarrierUsable(const QImage& carrier) {
    if (carrier.isNull() || carrier.format() != QImage::Format_RGB888) {
        return false;
    }
    const int64_t pixels = int64_t(carrier.width()) * carrier.height();
    return pixels >= 1 && pixels <= std::numeric_limits<int32_t>::max();
}

QImage StegoCarrierOf(const QImage& image) {
    if (image.format() == QImage::Format_RGB888) {
        return image;
    }
    // A premultiplied image would change its colour bytes on the way; un-premultiply first, so
    // every format keeps the colour values the picture shows.
    if (image.hasAlphaChannel() && image.format() != QImage::Format_ARGB32) {
        return image.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_RGB888);
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

int64_t StegoCapacity(const QImage& carrier) {
    const int64_t pixels = int64_t(carrier.width()) * carrier.height();
    return 9 * pixels / 8 - kStegoHeaderSize;
}

int32_t StegoShuffleLength(const QImage& carrier, int64_t streamBytes) {
    const int64_t pixels = int64_t(carrier.width()) * carrier.height();
    const int64_t n = streamBytes <= 0 ? 0 : (8 * streamBytes + 2) / 3;
    return int32_t(std::min(n, pixels));
}

void StegoReset(QImage& carrier) {
    TStegoCursor& c = StegoCursor;
    c.Y = 0;
    c.Row = carrier.bits();
    c.X = 0;
    c.Channel = 0;
    c.PlaneMask = 1;
}

void StegoWrite(QImage& carrier, const void* buffer, int32_t count) {
    if (count < 1) {
        return;
    }
    TWalker w(carrier);
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (int32_t i = 0; i < count; ++i) {
        w.WriteByte(in[i]);
    }
    w.Store();
}

void StegoRead(QImage& carrier, void* buffer, int32_t count) {
    if (count < 1) {
        return;
    }
    TWalker w(carrier);
    auto* out = static_cast<uint8_t*>(buffer);
    for (int32_t i = 0; i < count; ++i) {
        out[i] = w.ReadByte();
    }
    w.Store();
}

void StegoWipe(QImage& carrier) {
    const int32_t rowBytes = 3 * carrier.width();
    for (int y = 0; y < carrier.height(); ++y) {
        uint8_t* row = carrier.scanLine(y);
        for (int32_t i = 0; i < rowBytes; ++i) {
            row[i] &= 0xFE;
        }
    }
}

QByteArray StegoSignature(const QImage& carrier) {
    const int m = std::min({carrier.width(), carrier.height(), 40});
    QByteArray result;
    uint32_t bits = 0;
    int have = 0;
    for (int i = 0; i < m; ++i) {
        const uint8_t* px = carrier.constScanLine(i) + 3 * i; // red, green, blue
        for (int c = 0; c < 3; ++c) {
            bits |= uint32_t((px[c] >> 3) & 1) << have;
            if (++have == 8) {
                result.append(char(bits));
                bits = 0;
                have = 0;
            }
        }
    }
    return result;
}

void StegoShuffle(QImage& carrier, int32_t start, int32_t stop) {
    if (stop <= start) {
        return;
    }
    const TPixels px(carrier);
    TSwapBatch batch;
    for (int64_t i = start; i < stop;) {
        const auto count = int32_t(std::min<int64_t>(kBatch, stop - i));
        AesCtrDrawWords(batch.Words, size_t(count));
        batch.Locate(px, i, count);
        uint8_t* near = px.At(i);
        auto x = uint32_t(i % px.Width);
        for (int32_t k = 0; k < count; ++k) {
            batch.PrefetchAhead(k, k + kAhead, count);
            SwapPixels(near, batch.Far[k]);
            if (++x == px.Width) {
                x = 0;
                near = px.At(i + k + 1 < px.Count ? i + k + 1 : 0);
            } else {
                near += 3;
            }
        }
        i += count;
    }
}

void StegoUnshuffle(QImage& carrier, int32_t start, int32_t stop) {
    if (stop <= start) {
        return;
    }
    const TPixels px(carrier);
    TSwapBatch batch;
    for (int64_t end = stop; end > start;) {
        const auto count = int32_t(std::min<int64_t>(kBatch, end - start));
        const int64_t first = end - count;
        AesCtrDrawWordsBack(batch.Words, size_t(count));
        batch.Locate(px, first, count);
        uint8_t* near = px.At(first + count - 1);
        auto x = uint32_t((first + count - 1) % px.Width);
        for (int32_t k = count - 1; k >= 0; --k) {
            batch.PrefetchAhead(k, k - kAhead, count);
            SwapPixels(near, batch.Far[k]);
            if (x == 0) {
                x = px.Width - 1;
                near = first + k > 0 ? px.At(first + k - 1) : near;
            } else {
                --x;
                near -= 3;
            }
        }
        end = first;
    }
}

uint32_t StegoKeyCipher(const TSecretBytes& password, const QByteArray& signature) {
    TAesKey key;
    DerivePasswordKey(password, reinterpret_cast<const uint8_t*>(signature.constData()),
                      size_t(signature.size()), key);
    const uint32_t check = KeyCheckValue(key);
    const uint8_t nonce[16] = {};
    AesCtrInit(key.Bytes, nonce);
    return check;
}
