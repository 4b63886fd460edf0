/*
 * Buffers the bytes written to a TSafeFileWriter and puts them in the file with positioned writes.
 * The buffer holds one contiguous run that starts at bufferStart_. Seek only moves pos_, and the
 * next Write flushes the run when pos_ no longer continues it. After a failed write, failed_ stays
 * set and every later call returns false. ReadAt flushes first, so a read sees every byte written
 * so far.
 */
#include "imagepack/ImageSink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {
// Large enough that the system call overhead vanishes beside the encoders' work.
constexpr size_t kBufferSize = 1 << 20;
} // namespace

TImageSink::TImageSink(TSafeFileWriter& file) : file_(file) {
    buffer_.reserve(kBufferSize);
}

// Writes the pending run at bufferStart_ and moves bufferStart_ past it, so an empty buffer starts
// where the next buffered byte belongs.
bool TImageSink::Flush() {
    if (failed_) {
        return false;
    }
    if (!buffer_.empty()) {
        if (!file_.WriteAt(bufferStart_, buffer_.data(), buffer_.size())) {
            failed_ = true;
            return false;
        }
        bufferStart_ += buffer_.size();
        buffer_.clear();
    }
    return true;
}

bool TImageSink::Write(const void* data, size_t size) {
    if (failed_) {
        return false;
    }
    // After a Seek the run no longer ends at pos_: the run is written out and a new one starts at
    // pos_.
    if (pos_ != bufferStart_ + buffer_.size()) {
        if (!Flush()) {
            return false;
        }
        bufferStart_ = pos_;
    }
    const auto* p = static_cast<const uint8_t*>(data);
    // A write at least as large as the buffer bypasses it: the pending run is written first, then
    // the data goes straight to pos_.
    if (size >= kBufferSize) {
        if (!Flush() || !file_.WriteAt(pos_, p, size)) {
            failed_ = true;
            return false;
        }
        pos_ += size;
        bufferStart_ = pos_;
    } else {
        // For example, with 900 KiB buffered, a 200 KiB write passes the 1 MiB limit, so the 900
        // KiB are written first and the 200 KiB are buffered.
        if (buffer_.size() + size > kBufferSize && !Flush()) {
            return false;
        }
        buffer_.insert(buffer_.end(), p, p + size);
        pos_ += size;
    }
    end_ = std::max(end_, pos_);
    return true;
}

bool TImageSink::Seek(uint64_t position) {
    if (failed_) {
        return false;
    }
    pos_ = position;
    return true;
}

int64_t TImageSink::ReadAt(uint64_t offset, void* data, size_t size) {
    if (!Flush()) {
        return -1;
    }
    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    // Reads stop at end_. A pread that returns 0 before end_ means the file is shorter there, so
    // that span is zero-filled. EINTR retries the same read.
    while (done < size && offset + done < end_) {
        const size_t want = size_t(std::min<uint64_t>(size - done, end_ - (offset + done)));
        const ssize_t n = ::pread(file_.Fd(), p + done, want, off_t(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            // A hole left by a seek past the end reads as zeros.
            std::memset(p + done, 0, want);
            done += want;
            continue;
        }
        done += size_t(n);
    }
    return int64_t(done);
}
