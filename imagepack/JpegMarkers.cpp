#include "imagepack/JpegMarkers.h"

#include "imagepack/ByteSource.h"
#include "platform/ByteOrder.h"

#include <algorithm>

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

namespace {

bool IsSofMarker(int m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

} // namespace

bool ReadJpegFrameHeader(const TByteSource& source, TJpegFrameHeader& frame) {
    frame = TJpegFrameHeader();
    uint8_t b[6];
    if (!source.ReadAt(0, b, 3) || b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF) {
        return false;
    }
    uint64_t pos = 2;
    const uint64_t size = source.Size();
    while (pos + 4 <= size) {
        if (!source.ReadAt(pos, b, 2) || b[0] != 0xFF) {
            return false;
        }
        const int marker = b[1];
        if (marker == 0xFF) { // fill byte
            ++pos;
            continue;
        }
        pos += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue; // markers without a length
        }
        if (marker == 0xD9 || marker == 0xDA) {
            return false; // end of image or start of scan before any frame header
        }
        if (!source.ReadAt(pos, b, 2)) {
            return false;
        }
        const uint16_t length = LoadBe16(b);
        if (length < 2) {
            return false;
        }
        if (IsSofMarker(marker)) {
            if (length < 8 || !source.ReadAt(pos + 2, b, 6)) {
                return false;
            }
            frame.Marker = marker;
            frame.Precision = b[0];
            frame.Height = LoadBe16(b + 1);
            frame.Width = LoadBe16(b + 3);
            frame.Components = b[5];
            // Each component: its id, its sampling factors (4 bits each) and its table.
            for (int i = 0; i < frame.Components && i < 4; ++i) {
                uint8_t component[3];
                if (length < 8 + 3 * (i + 1) ||
                    !source.ReadAt(pos + 8 + 3 * uint64_t(i), component, 3)) {
                    break; // the decoder judges a short header; the probe takes what is there
                }
                frame.HSampling[i] = uint8_t(component[1] >> 4);
                frame.VSampling[i] = uint8_t(component[1] & 15);
            }
            return true;
        }
        pos += length;
    }
    return false;
}

uint64_t JpegFrameCoefficients(const TJpegFrameHeader& frame) {
    const int components = std::clamp(frame.Components, 0, 4);
    uint64_t hMax = 1, vMax = 1;
    for (int i = 0; i < components; ++i) {
        hMax = std::max<uint64_t>(hMax, frame.HSampling[i]);
        vMax = std::max<uint64_t>(vMax, frame.VSampling[i]);
    }
    // Block groups across and down, each 8 pixels times the largest factor.
    const uint64_t across = (uint64_t(std::max(frame.Width, 0)) + 8 * hMax - 1) / (8 * hMax);
    const uint64_t down = (uint64_t(std::max(frame.Height, 0)) + 8 * vMax - 1) / (8 * vMax);
    uint64_t blocks = 0;
    for (int i = 0; i < components; ++i) {
        blocks += across * std::max<uint64_t>(frame.HSampling[i], 1) * down *
                  std::max<uint64_t>(frame.VSampling[i], 1);
    }
    return blocks * 64;
}
