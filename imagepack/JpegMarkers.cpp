#include "imagepack/JpegMarkers.h"

#include "platform/ByteOrder.h"

namespace {

bool HasNoLength(int marker) {
    // TEM, the restart markers and SOI/EOI stand alone.
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9);
}

// From `pos` inside entropy-coded data, the offset of the next real marker's 0xFF; `size` when
// the data end first.
size_t SkipEntropyData(const uint8_t* data, size_t size, size_t pos) {
    while (pos < size) {
        if (data[pos] != 0xFF) {
            ++pos;
            continue;
        }
        size_t next = pos + 1;
        while (next < size && data[next] == 0xFF) {
            next++; // fill bytes before a marker
        }
        if (next >= size) {
            return size;
        }
        const uint8_t b = data[next];
        if (b == 0x00 || (b >= 0xD0 && b <= 0xD7)) {
            pos = next + 1; // stuffed zero or restart marker: still inside the scan
            continue;
        }
        return next - 1;
    }
    return size;
}

} // namespace

TJpegLayout WalkJpegMarkers(const uint8_t* data, size_t size, bool stopAtFirstScan, int maxScans) {
    TJpegLayout layout;
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) {
        layout.Malformed = size >= 2;
        return layout;
    }
    size_t pos = 2;
    while (pos < size) {
        if (data[pos] != 0xFF) {
            layout.Malformed = true;
            return layout;
        }
        while (pos < size && data[pos] == 0xFF) {
            ++pos; // the marker's 0xFF and any fill bytes before its code
        }
        if (pos >= size) {
            return layout;
        }
        const int marker = data[pos++];
        if (marker == 0x00 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            // A stuffed zero, a second SOI or a restart outside a scan.
            layout.Malformed = true;
            return layout;
        }
        if (marker == 0xD9) {
            layout.Complete = layout.Scans > 0;
            layout.Malformed = layout.Scans == 0;
            layout.ImageEnd = pos;
            for (size_t i = pos; i < size; ++i) {
                if (data[i] != 0x00 && data[i] != 0xFF) {
                    layout.TrailingData = true;
                    break;
                }
            }
            return layout;
        }
        if (HasNoLength(marker)) {
            continue;
        }
        if (size - pos < 2) {
            return layout;
        }
        const size_t length = LoadBe16(data + pos);
        if (length < 2) {
            layout.Malformed = true;
            return layout;
        }
        if (marker == 0xDA) {
            if (layout.Scans == 0) {
                layout.FirstScan = pos - 2;
                if (stopAtFirstScan) {
                    return layout;
                }
            }
            if (++layout.Scans > maxScans) {
                layout.Malformed = true;
                return layout;
            }
        }
        if (size - pos < length) {
            return layout; // cut inside the segment
        }
        pos += length;
        if (marker == 0xDA) {
            pos = SkipEntropyData(data, size, pos);
        }
    }
    return layout;
}
