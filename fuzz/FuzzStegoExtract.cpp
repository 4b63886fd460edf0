// Finding and reading hidden data in a hostile picture. Byte 0 chooses the form of the input, bytes
// 1 and 2 the picture's width and height (1 to 64), and the rest fill its pixels. With bit 0 of
// byte 0 set, the first 293 of those bytes are hidden as the header under the fuzz password with
// a matching check value, so the fuzzer reaches the size and type checks and the data read;
// otherwise the picture is taken as it stands. The read must leave every pixel in place.
#include "stego/Stego.h"
#include "stego/StegoAccess.h"

#include <QImage>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const int w = 1 + data[1] % 64, h = 1 + data[2] % 64;
    const uint8_t* rest = data + 3;
    const size_t restSize = size - 3;
    QImage carrier(w, h, QImage::Format_RGB888);
    size_t from = 0;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = carrier.scanLine(y);
        for (int i = 0; i < 3 * w; ++i) {
            row[i] = restSize ? rest[from++ % restSize] : 0;
        }
    }
    const TSecretBytes password("fuzz", 4);
    const QByteArray signature = StegoSignature(carrier);
    if ((data[0] & 1) && restSize >= TStegoHeader::kSize) {
        TStegoHeader header = TStegoHeader::Parse(rest);
        StegoWriteHeader(carrier, password, header);
    }
    const QImage before = carrier.copy();
    TStegoHeader found;
    if (!StegoTryPassword(carrier, password, signature, found)) {
        return 0;
    }
    if (StegoHeaderUsable(found, carrier)) {
        const QByteArray bytes = StegoReadData(carrier, password, signature, found);
        if (bytes.size() != found.Size) {
            std::abort();
        }
    }
    if (carrier != before) {
        std::abort();
    }
    return 0;
}
