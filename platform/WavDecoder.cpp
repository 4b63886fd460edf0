#include "platform/WavDecoder.h"

#include "platform/ByteOrder.h"
#include "platform/RuntimeLibrary.h"

#include <sndfile.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The few entry points of the sound file library, resolved once.
struct TSndfileApi {
    decltype(&sf_open_virtual) OpenVirtual = nullptr;
    decltype(&sf_readf_short) ReadFramesShort = nullptr;
    decltype(&sf_close) Close = nullptr;
    bool Loaded = false;
};

const TSndfileApi& SndfileApi() {
    static const TSndfileApi api = [] {
        TSndfileApi a;
        TRuntimeLibrary lib({"libsndfile.so.1"});
        lib.Resolve(a.OpenVirtual, "sf_open_virtual");
        lib.Resolve(a.ReadFramesShort, "sf_readf_short");
        lib.Resolve(a.Close, "sf_close");
        a.Loaded = lib.Complete();
        return a;
    }();
    return api;
}

// The most samples (of all channels) a byte of these codings holds: GSM 6.10 packs 320 samples
// into 65 bytes, the ADPCMs two into a byte. The library may count one block more than the file
// holds (it does for GSM); a header that makes it count more than that is damaged: played, it
// would turn a few bytes into hours of noise. Debian's library already refuses a block size and a
// count of samples a block that disagree; this holds whatever the library's version.
constexpr uint64_t kMaxSamplesPerCodedByte = 5;

int LibraryCoding(TWavCoding coding) {
    switch (coding) {
    case TWavCoding::ImaAdpcm:
        return SF_FORMAT_IMA_ADPCM;
    case TWavCoding::MsAdpcm:
        return SF_FORMAT_MS_ADPCM;
    case TWavCoding::Gsm610:
        return SF_FORMAT_GSM610;
    }
    return 0;
}

// A minimal WAV file seen by the library: a header rebuilt here around the file's format chunk,
// followed by the file's samples, read in place, and the pad byte that ends an odd-sized chunk.
class TVirtualWav {
public:
    TVirtualWav(const TWavChunks& chunks, size_t dataSize)
        : data_(chunks.Data), dataSize_(dataSize), pad_(dataSize & 1u) {
        const size_t formatSize = chunks.FormatSize + (chunks.FormatSize & 1u);
        header_.Resize(12 + 8 + formatSize + 8);
        uint8_t* p = header_.data();
        std::memcpy(p, "RIFF", 4);
        StoreLe32(p + 4, uint32_t(std::min<uint64_t>(Length() - 8, UINT32_MAX)));
        std::memcpy(p + 8, "WAVEfmt ", 8);
        StoreLe32(p + 16, uint32_t(chunks.FormatSize));
        std::memcpy(p + 20, chunks.Format, chunks.FormatSize);
        p += 20 + formatSize;
        std::memcpy(p, "data", 4);
        StoreLe32(p + 4, uint32_t(std::min<uint64_t>(dataSize_, UINT32_MAX)));
    }

    static SF_VIRTUAL_IO Io() {
        SF_VIRTUAL_IO io{};
        io.get_filelen = [](void* self) { return sf_count_t(Self(self).Length()); };
        io.seek = [](sf_count_t offset, int whence, void* self) {
            return Self(self).Seek(offset, whence);
        };
        io.read = [](void* to, sf_count_t count, void* self) { return Self(self).Read(to, count); };
        io.write = [](const void*, sf_count_t, void*) { return sf_count_t(0); };
        io.tell = [](void* self) { return sf_count_t(Self(self).pos_); };
        return io;
    }

private:
    static TVirtualWav& Self(void* self) { return *static_cast<TVirtualWav*>(self); }

    uint64_t Length() const { return header_.size() + uint64_t(dataSize_) + pad_; }

    sf_count_t Seek(sf_count_t offset, int whence) {
        int64_t base = 0;
        if (whence == SEEK_CUR)
            base = int64_t(pos_);
        else if (whence == SEEK_END)
            base = int64_t(Length());
        else if (whence != SEEK_SET)
            return -1;
        // Offsets come from the file's own fields: keep the sum from overflowing.
        if (offset > int64_t(Length()) || offset < -int64_t(Length()))
            return -1;
        const int64_t target = base + offset;
        if (target < 0)
            return -1;
        pos_ = std::min<uint64_t>(uint64_t(target), Length());
        return sf_count_t(pos_);
    }

    sf_count_t Read(void* to, sf_count_t count) {
        if (count <= 0)
            return 0;
        auto* out = static_cast<uint8_t*>(to);
        const uint64_t total = std::min<uint64_t>(uint64_t(count), Length() - pos_);
        const uint64_t dataStart = header_.size();
        const uint64_t dataEnd = dataStart + dataSize_;
        for (uint64_t done = 0; done < total;) {
            uint64_t n;
            if (pos_ < dataStart) {
                n = std::min(total - done, dataStart - pos_);
                std::memcpy(out + done, header_.data() + pos_, size_t(n));
            } else if (pos_ < dataEnd) {
                n = std::min(total - done, dataEnd - pos_);
                std::memcpy(out + done, data_ + (pos_ - dataStart), size_t(n));
            } else {
                n = total - done;
                std::memset(out + done, 0, size_t(n));
            }
            done += n;
            pos_ += n;
        }
        return sf_count_t(total);
    }

    TSecretBytes header_; // holds a protected sound's format too
    const uint8_t* data_;
    size_t dataSize_;
    uint64_t pad_;
    uint64_t pos_ = 0;
};

// The library hands out samples in the host's order; the sound server is given little-endian.
void ToLittleEndian(uint8_t* samples, size_t size) {
    if constexpr (std::endian::native != std::endian::little) {
        for (size_t i = 0; i + 1 < size; i += 2) {
            uint16_t v;
            std::memcpy(&v, samples + i, 2);
            StoreLe16(samples + i, v);
        }
    }
}

} // namespace

// The library's handle on one sound, with the file it reads from.
struct TWavDecoder::TLibraryFile {
    explicit TLibraryFile(const TWavChunks& chunks, size_t dataSize) : File(chunks, dataSize) {}
    ~TLibraryFile() {
        if (Sound != nullptr)
            SndfileApi().Close(Sound);
    }
    TLibraryFile(const TLibraryFile&) = delete;
    TLibraryFile& operator=(const TLibraryFile&) = delete;

    TVirtualWav File;
    SF_VIRTUAL_IO Io = TVirtualWav::Io();
    SNDFILE* Sound = nullptr;
    uint64_t FramesLeft = 0; // of those the library counted when it opened the sound
};

bool CanDecodeWav(const uint8_t* bytes, size_t size) {
    const auto chunks = FindWavChunks(bytes, size);
    return chunks && CompressedWavCoding(*chunks) && SndfileApi().Loaded;
}

std::unique_ptr<TWavDecoder> TWavDecoder::Open(const uint8_t* bytes, size_t size) {
    const auto chunks = FindWavChunks(bytes, size);
    if (!chunks)
        return nullptr;
    const auto coding = CompressedWavCoding(*chunks);
    const TSndfileApi& api = SndfileApi();
    if (!coding || !api.Loaded)
        return nullptr;

    // A block cut short by the end of the file is left out: decoded, its missing bytes would play
    // as noise.
    const uint16_t blockAlign = LoadLe16(chunks->Format + 12);
    const size_t dataSize = chunks->DataSize - chunks->DataSize % blockAlign;
    if (dataSize == 0)
        return nullptr;
    auto file = std::make_unique<TLibraryFile>(*chunks, dataSize);
    SF_INFO info{};
    file->Sound = api.OpenVirtual(&file->Io, SFM_READ, &info, &file->File);
    if (file->Sound == nullptr)
        return nullptr;
    const uint16_t channels = LoadLe16(chunks->Format + 2);
    const uint32_t rate = LoadLe32(chunks->Format + 4);
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV ||
        (info.format & SF_FORMAT_SUBMASK) != LibraryCoding(*coding) || info.channels != channels ||
        info.samplerate != int(rate) || info.frames <= 0 ||
        uint64_t(info.frames) >
            (uint64_t(dataSize) + blockAlign) * kMaxSamplesPerCodedByte / channels) {
        return nullptr;
    }
    file->FramesLeft = uint64_t(info.frames);
    TWavAudio format;
    format.Format = TWavSampleFormat::S16;
    format.Channels = channels;
    format.SampleRate = rate;
    format.BlockAlign = uint16_t(channels * 2);
    return std::unique_ptr<TWavDecoder>(new TWavDecoder(std::move(file), format));
}

TWavDecoder::TWavDecoder(std::unique_ptr<TLibraryFile> file, const TWavAudio& format)
    : file_(std::move(file)), format_(format) {}

TWavDecoder::~TWavDecoder() = default;

std::span<const uint8_t> TWavDecoder::Next(size_t frames) {
    const size_t want = size_t(std::min<uint64_t>(frames, file_->FramesLeft));
    // The storage only grows (to the largest piece asked for): the pieces of one playback share
    // one block of it.
    piece_.Resize(want * format_.BlockAlign);
    if (want == 0)
        return {};
    const sf_count_t got = SndfileApi().ReadFramesShort(
        file_->Sound, reinterpret_cast<short*>(piece_.data()), sf_count_t(want));
    if (got <= 0) {
        file_->FramesLeft = 0;
        piece_.Resize(0);
        return {};
    }
    const size_t done = std::min(size_t(got), want);
    file_->FramesLeft -= done;
    piece_.Resize(done * format_.BlockAlign);
    ToLittleEndian(piece_.data(), piece_.size());
    return {piece_.data(), piece_.size()};
}
