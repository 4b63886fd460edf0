#include "crypto/StreamSink.h"

#include "crypto/ProtectedRecords.h"
#include "platform/FileIo.h"

#include <cstring>
#include <limits>
#include <new>

bool TBufferSink::Begin(uint64_t length) {
    WipeByteArray(out_);
    received_ = 0;
    if (length > uint64_t(std::numeric_limits<qsizetype>::max())) {
        throw std::bad_alloc();
    }
    out_.resize(qsizetype(length));
    AdviseLargeBuffer(out_.data(), size_t(length));
    return true;
}

bool TBufferSink::Put(const uint8_t* data, size_t size) {
    if (size > uint64_t(out_.size()) - received_) {
        return false; // more than Begin announced: never happens with our readers
    }
    std::memcpy(out_.data() + received_, data, size);
    received_ += size;
    return true;
}
