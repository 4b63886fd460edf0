#include "platform/WavDecoder.h"

#include "platform/ByteOrder.h"

#include <sndfile.h>

#include <dlfcn.h>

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
        void* lib = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr)
            return a;
        a.OpenVirtual = reinterpret_cast<decltype(a.OpenVirtual)>(dlsym(lib, "sf_open_virtual"));
        a.ReadFramesShort =
            reinterpret_cast<decltype(a.ReadFramesShort)>(dlsym(lib, "sf_readf_short"));
        a.Close = reinterpret_cast<decltype(a.Close)>(dlsym(lib, "sf_close"));
        a.Loaded = a.OpenVirtual && a.ReadFramesShort && a.Close;
        return a;
    }();
    return api;
}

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

struct TCloseSoundFile {
    void operator()(SNDFILE* file) const { SndfileApi().Close(file); }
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

// Frames asked of the library at a time.
constexpr sf_count_t kReadFrames = 4096;

} // namespace

TWavAudio TDecodedWav::Audio() const {
    return TWavAudio{TWavSampleFormat::S16,  Channels,       SampleRate,
                     uint16_t(Channels * 2), Samples.data(), Samples.size()};
}

bool CanDecodeWav(const uint8_t* bytes, size_t size) {
    const auto chunks = FindWavChunks(bytes, size);
    return chunks && CompressedWavCoding(*chunks) && SndfileApi().Loaded;
}

std::optional<TDecodedWav> DecodeWav(const uint8_t* bytes, size_t size) {
    const auto chunks = FindWavChunks(bytes, size);
    if (!chunks)
        return std::nullopt;
    const auto coding = CompressedWavCoding(*chunks);
    const TSndfileApi& api = SndfileApi();
    if (!coding || !api.Loaded)
        return std::nullopt;

    // A block cut short by the end of the file is left out: decoded, its missing bytes would play
    // as noise.
    const uint16_t blockAlign = LoadLe16(chunks->Format + 12);
    const size_t dataSize = chunks->DataSize - chunks->DataSize % blockAlign;
    if (dataSize == 0)
        return std::nullopt;
    TVirtualWav file(*chunks, dataSize);
    SF_VIRTUAL_IO io = TVirtualWav::Io();
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, TCloseSoundFile> sound(
        api.OpenVirtual(&io, SFM_READ, &info, &file));
    if (!sound)
        return std::nullopt;
    const uint16_t channels = LoadLe16(chunks->Format + 2);
    const uint32_t rate = LoadLe32(chunks->Format + 4);
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV ||
        (info.format & SF_FORMAT_SUBMASK) != LibraryCoding(*coding) || info.channels != channels ||
        info.samplerate != int(rate) || info.frames <= 0) {
        return std::nullopt;
    }
    const size_t frameBytes = size_t(channels) * 2;
    if (uint64_t(info.frames) > kMaxDecodedSoundBytes / frameBytes)
        return std::nullopt;

    TDecodedWav decoded;
    decoded.Channels = channels;
    decoded.SampleRate = rate;
    decoded.Samples.Resize(size_t(info.frames) * frameBytes);
    sf_count_t done = 0;
    while (done < info.frames) {
        const sf_count_t want = std::min(kReadFrames, info.frames - done);
        auto* to = reinterpret_cast<short*>(decoded.Samples.data() + size_t(done) * frameBytes);
        const sf_count_t got = api.ReadFramesShort(sound.get(), to, want);
        if (got <= 0)
            break;
        done += std::min(got, want);
    }
    if (done == 0)
        return std::nullopt;
    decoded.Samples.Resize(size_t(done) * frameBytes);
    ToLittleEndian(decoded.Samples.data(), decoded.Samples.size());
    return decoded;
}
