/*
 * Runs the reference pipeline for encrypting photos with TurboJPEG, OpenSSL's EVP and POSIX file
 * calls. EncryptPhotosReference reads each photo whole with ReadAll, decodes it at a reduced
 * scale, shrinks it with BoxShrink, encodes the thumbnail, encrypts the thumbnail and the photo,
 * and hands both to WriteFlushed. The decoder, encoder and cipher context are made once per call
 * and reused for every photo, as are the file and rgb buffers.
 */
#include "bench/PhotoEncryptReference.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <fcntl.h>
#include <openssl/evp.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

namespace {

const unsigned char kKey[32] = {7,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
const unsigned char kNonce[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};

bool ReadAll(const QString& path, std::vector<unsigned char>& out) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    out.resize(size_t(f.size()));
    return f.read(reinterpret_cast<char*>(out.data()), f.size()) == f.size();
}

// Averages the source pixels that fall into each thumbnail pixel.
std::vector<unsigned char> BoxShrink(const std::vector<unsigned char>& rgb, int w, int h, int tw,
                                     int th) {
    std::vector<unsigned char> out(size_t(tw) * th * 3);
    for (int ty = 0; ty < th; ++ty) {
        // The band is at least one row even when th exceeds h. Example: h = 375, th = 120 gives
        // rows 0 to 2 for ty = 0.
        const int y0 = ty * h / th, y1 = std::max(y0 + 1, (ty + 1) * h / th);
        for (int tx = 0; tx < tw; ++tx) {
            const int x0 = tx * w / tw, x1 = std::max(x0 + 1, (tx + 1) * w / tw);
            unsigned sum[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                const unsigned char* p = rgb.data() + (size_t(y) * w + x0) * 3;
                for (int x = x0; x < x1; ++x, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            const unsigned n = unsigned((y1 - y0) * (x1 - x0));
            for (int c = 0; c < 3; ++c) {
                out[(size_t(ty) * tw + tx) * 3 + size_t(c)] = (unsigned char)(sum[c] / n);
            }
        }
    }
    return out;
}

bool WriteFlushed(const QString& path, const std::vector<unsigned char>& a,
                  const std::vector<unsigned char>& b) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // The thumbnail's bytes come first and the photo's follow, with nothing between them. A short
    // write skips the later steps, but the descriptor is still closed.
    bool ok = ::write(fd, a.data(), a.size()) == ssize_t(a.size()) &&
              ::write(fd, b.data(), b.size()) == ssize_t(b.size()) && ::fsync(fd) == 0;
    ::close(fd);
    // Flushing the folder as well makes the new directory entry durable, not just the file's data.
    const int dir = ::open(QFile::encodeName(QFileInfo(path).path()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = ok && dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) {
        ::close(dir);
    }
    return ok;
}

} // namespace

int EncryptPhotosReference(const QStringList& photos, const QString& folder, int boxWidth,
                           int boxHeight) {
    tjhandle decoder = tjInitDecompress();
    tjhandle encoder = tjInitCompress();
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    int scalingCount = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&scalingCount);
    int written = 0;
    std::vector<unsigned char> file, rgb;
    // A photo that cannot be read, decoded or encoded is skipped and not counted.
    for (const QString& photo : photos) {
        int w = 0, h = 0, subsampling = 0, colorspace = 0;
        if (!ReadAll(photo, file) ||
            tjDecompressHeader3(decoder, file.data(), (unsigned long)file.size(), &w, &h,
                                &subsampling, &colorspace) != 0) {
            continue;
        }
        // The smallest scale that still gives twice the box, as a scaling decoder picks it.
        int sw = w, sh = h;
        // Starting from the full size, a factor above 1 never wins. If no factor keeps twice the
        // box, the full size stays. Example: 4000 x 3000 with a 160 x 120 box picks 1/8, giving
        // 500 x 375.
        for (int i = 0; i < scalingCount; ++i) {
            const int fw = TJSCALED(w, factors[i]), fh = TJSCALED(h, factors[i]);
            if (fw >= 2 * boxWidth && fh >= 2 * boxHeight && fw * fh < sw * sh) {
                sw = fw;
                sh = fh;
            }
        }
        // A pitch of 0 means tightly packed rows of sw * 3 bytes, and TurboJPEG decodes at the
        // scaled size that sw and sh name.
        rgb.resize(size_t(sw) * sh * 3);
        if (tjDecompress2(decoder, file.data(), (unsigned long)file.size(), rgb.data(), sw, 0, sh,
                          TJPF_RGB, 0) != 0) {
            continue;
        }
        const double fit = std::min(double(boxWidth) / sw, double(boxHeight) / sh);
        // Example: 500 x 375 into 160 x 120 gives fit 0.32, so the thumbnail is 160 x 120.
        const int tw = std::max(1, int(sw * fit + 0.5)), th = std::max(1, int(sh * fit + 0.5));
        const std::vector<unsigned char> small = BoxShrink(rgb, sw, sh, tw, th);
        // With a null buffer and size 0, tjCompress2 allocates the output, which tjFree releases
        // after the copy.
        unsigned char* jpeg = nullptr;
        unsigned long jpegSize = 0;
        if (tjCompress2(encoder, small.data(), tw, 0, th, TJPF_RGB, &jpeg, &jpegSize, TJSAMP_420,
                        75, 0) != 0) {
            continue;
        }
        std::vector<unsigned char> thumb(jpeg, jpeg + jpegSize);
        tjFree(jpeg);
        std::vector<unsigned char> sealedPhoto(file.size()), sealedThumb(thumb.size());
        int n = 0;
        EVP_EncryptInit_ex(cipher, EVP_aes_256_ctr(), nullptr, kKey, kNonce);
        EVP_EncryptUpdate(cipher, sealedThumb.data(), &n, thumb.data(), int(thumb.size()));
        // Null cipher and key keep those of the first call, and the IV is set back to kNonce, so
        // the photo is encrypted from the keystream's start. In CTR the output is as long as the
        // input.
        EVP_EncryptInit_ex(cipher, nullptr, nullptr, nullptr, kNonce);
        EVP_EncryptUpdate(cipher, sealedPhoto.data(), &n, file.data(), int(file.size()));
        // Photos with the same base name write the same file, the later one replacing the earlier,
        // and both are counted.
        if (WriteFlushed(folder + QLatin1Char('/') + QFileInfo(photo).completeBaseName() +
                             QStringLiteral(".enc"),
                         sealedThumb, sealedPhoto)) {
            ++written;
        }
    }
    EVP_CIPHER_CTX_free(cipher);
    tjDestroy(encoder);
    tjDestroy(decoder);
    return written;
}
