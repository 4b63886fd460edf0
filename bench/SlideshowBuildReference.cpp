/*
 * Turns each readable photo into one encrypted slide appended to a single output file and counts
 * the slides that reach it. One TurboJPEG decoder, one EVP context and three reused vectors serve
 * every photo, and EncodeSlide makes each JPEG in memory. A photo that cannot be opened, decoded
 * or re-encoded is skipped. The count stands only if the file and its folder both flush.
 */
#include "bench/SlideshowBuildReference.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <jpeglib.h>
#include <openssl/evp.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <vector>

namespace {

// One fixed key serves every slide, so the slides differ only by their nonce.
const unsigned char kKey[32] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3,
                                2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5};

// Quality 80, optimised Huffman tables, the library's default 4:2:0 sampling.
bool EncodeSlide(const std::vector<unsigned char>& rgb, int w, int h,
                 std::vector<unsigned char>& out) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // The library allocates the output buffer and sets buffer and size when compression finishes;
    // it is freed below once copied.
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so that must be set first, and it resets quality and
    // optimize_coding, so those must come after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    c.optimize_coding = TRUE;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // Rows are packed RGB: at width 4000, row 10 starts at 10 x 4000 x 3 = 120000.
        JSAMPROW row = const_cast<unsigned char*>(rgb.data()) + size_t(c.next_scanline) * w * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return !out.empty();
}

} // namespace

int BuildSlideshowReference(const QStringList& photos, const QString& output) {
    const QByteArray name = QFile::encodeName(output);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (fd < 0) {
        return 0;
    }
    tjhandle decoder = tjInitDecompress();
    EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
    int written = 0;
    std::vector<unsigned char> rgb, slide, sealed;
    for (int i = 0; i < photos.size(); ++i) {
        QFile in(photos[i]);
        if (!in.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray bytes = in.readAll();
        const auto* file = reinterpret_cast<const unsigned char*>(bytes.constData());
        int w = 0, h = 0, subsampling = 0, colorspace = 0;
        if (tjDecompressHeader3(decoder, file, (unsigned long)bytes.size(), &w, &h, &subsampling,
                                &colorspace) != 0) {
            continue;
        }
        rgb.resize(size_t(w) * h * 3);
        if (tjDecompress2(decoder, file, (unsigned long)bytes.size(), rgb.data(), w, 0, h, TJPF_RGB,
                          0) != 0 ||
            !EncodeSlide(rgb, w, h, slide)) {
            continue;
        }
        // A nonce of its own for every slide.
        unsigned char nonce[16] = {};
        // Photo 2 gets a counter block of byte 2 followed by fifteen zero bytes.
        nonce[0] = (unsigned char)i;
        // CTR encryption yields exactly as many bytes as it is given, so there is no padding room
        // and no final call.
        sealed.resize(slide.size());
        int n = 0;
        EVP_EncryptInit_ex(cipher, EVP_aes_256_ctr(), nullptr, kKey, nonce);
        EVP_EncryptUpdate(cipher, sealed.data(), &n, slide.data(), int(slide.size()));
        // A short write leaves the slide uncounted.
        if (::write(fd, sealed.data(), sealed.size()) == ssize_t(sealed.size())) {
            ++written;
        }
    }
    EVP_CIPHER_CTX_free(cipher);
    tjDestroy(decoder);
    const bool flushed = ::fsync(fd) == 0;
    ::close(fd);
    const int dir = ::open(QFile::encodeName(QFileInfo(output).path()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool folderFlushed = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) {
        ::close(dir);
    }
    // A failed flush of the file or its folder reports zero, even when slides were written.
    return flushed && folderFlushed ? written : 0;
}
