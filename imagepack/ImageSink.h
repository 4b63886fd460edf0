#pragma once
// The bytes of an image file on their way to disk through the safe writer: buffered, with
// positioned writes and reads for the libraries that go back to patch a header or a directory.
#include "platform/FileIo.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TImageSink {
public:
    explicit TImageSink(TSafeFileWriter& file);

    // Appends at the current position; false (and failed for good) when the file cannot take it.
    bool Write(const void* data, size_t size);
    // Moves the position; a later write past the end leaves zeros in between.
    bool Seek(uint64_t position);
    uint64_t Position() const { return pos_; }
    // One past the last byte written.
    uint64_t Size() const { return end_; }
    // Reads back bytes already written; returns the count read (short at the end), -1 on error.
    int64_t ReadAt(uint64_t offset, void* data, size_t size);
    // Writes out what is buffered.
    bool Flush();
    bool Failed() const { return failed_; }
    TSafeFileWriter& File() { return file_; }

private:
    TSafeFileWriter& file_;
    std::vector<uint8_t> buffer_; // bytes from bufferStart_ on, not yet in the file
    uint64_t bufferStart_ = 0;
    uint64_t pos_ = 0;
    uint64_t end_ = 0;
    bool failed_ = false;
};
