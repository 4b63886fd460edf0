// The player's reading of a show on hostile input: the ELF end, the header and records, every
// slide's blobs, and decoding and scaling each JPEG as the player does. With bit 0 of the first
// byte set, the rest follows a minimal ELF header (so the fuzzer spends its time on the show);
// otherwise the bytes are the whole program file.
#include "crypto/SecretBytes.h"
#include "imagepack/LibraryFormats.h"
#include "imagepack/Resample.h"
#include "slideshow/SlideshowPayload.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
std::vector<uint8_t> MinimalElf() {
    std::vector<uint8_t> h(64, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::memcpy(h.data(), ident, sizeof ident);
    h[52] = 64; // e_ehsize
    return h;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    std::vector<uint8_t> file;
    if (data[0] & 1) {
        file = MinimalElf();
    }
    file.insert(file.end(), data + 1, data + size);
    const TMemorySource program(file.data(), file.size());
    TSlideshowPayload payload;
    if (!ReadSlideshowPayload(program, payload)) {
        return 0;
    }
    if (payload.Slides.empty() || payload.Slides.size() > file.size() / 48) {
        std::abort();
    }
    TAesKey key;
    const TAesKey* cipher = payload.Header.Encrypted ? &key : nullptr;
    size_t decoded = 0;
    for (const TSlideRecord& r : payload.Slides) {
        TSecretBytes blob;
        if (!ReadSlideBlob(program, r.ImageOffset, r.ImageLength, cipher, r.ImageNonce, blob)) {
            std::abort(); // the reader promised the blob lies in the file
        }
        if (r.SoundLength > 0 &&
            !ReadSlideBlob(program, r.SoundOffset, r.SoundLength, cipher, r.SoundNonce, blob)) {
            std::abort();
        }
        if (decoded++ >= 4) {
            continue;
        }
        (void)ReadSlideBlob(program, r.ImageOffset, r.ImageLength, cipher, r.ImageNonce, blob);
        TReadOptions options;
        options.MinWidth = 64;
        options.MinHeight = 48;
        options.MaxPixels = 4u << 20;
        QImage image;
        TImageInfo info;
        TImageError error;
        if (ReadJpeg(blob.data(), blob.size(), options, image, info, error)) {
            // Fitted, not stretched: the player keeps a slide's shape.
            const QSize fit = FitWithin(image.size(), QSize(64, 48));
            (void)ResampleImage(image, fit.width(), fit.height(), rfLanczos3);
        }
    }
    return 0;
}
