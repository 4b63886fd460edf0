/*
 * Begin empties the caller's buffer and reserves the announced length once; Put appends pieces
 * only while they fit that length.
 */
#include "crypto/StreamSink.h"

#include "platform/FileIo.h"

#include <cstddef>
#include <limits>
#include <new>

bool TBufferSink::Begin(uint64_t length) {
    out_.Clear();
    received_ = 0;
    length_ = length;
    // A length beyond ptrdiff_t cannot be reserved, so it is reported as an allocation failure.
    if (length > uint64_t(std::numeric_limits<ptrdiff_t>::max())) {
        throw std::bad_alloc();
    }
    out_.Reserve(size_t(length));
    AdviseLargeBuffer(out_.data(), size_t(length));
    return true;
}

bool TBufferSink::Put(const uint8_t* data, size_t size) {
    // received_ never exceeds length_, so this cannot wrap; with length 100 and 90 received, at
    // most 10 more bytes fit.
    if (size > length_ - received_) {
        return false; // more than Begin announced: never happens with our readers
    }
    out_.Append(data, size);
    received_ += size;
    return true;
}
