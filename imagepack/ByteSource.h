#pragma once
// Random access to the bytes of an image file, either in memory or on disk, so that probing reads
// only the headers it needs and reading works the same on a file and on a decrypted stream.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "imagepack/ImageLimits.h"
#include "platform/FileIo.h"

class TByteSource {
public:
    virtual ~TByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Reads exactly `size` bytes at `offset`; false when they are not all there.
    virtual bool ReadAt(uint64_t offset, void* buffer, size_t size) const = 0;
    // The bytes in memory when the whole source is there (else null).
    virtual const uint8_t* Data() const { return nullptr; }
    // Reads up to `size` bytes at `offset`; returns how many were read.
    size_t ReadSome(uint64_t offset, void* buffer, size_t size) const;
};

class TMemorySource final : public TByteSource {
public:
    TMemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() const override { return size_; }
    bool ReadAt(uint64_t offset, void* buffer, size_t size) const override;
    const uint8_t* Data() const override { return data_; }

private:
    const uint8_t* data_;
    size_t size_;
};

// A file with its first bytes cached, so header parsing costs one read for most formats.
class TFileSource final : public TByteSource {
public:
    bool Open(const QString& path);
    uint64_t Size() const override { return file_.Size(); }
    bool ReadAt(uint64_t offset, void* buffer, size_t size) const override;
    const uint8_t* Prefix() const { return prefix_.data(); }
    size_t PrefixSize() const { return prefix_.size(); }

private:
    TInputFile file_;
    std::vector<uint8_t> prefix_;
};

// The source's first `limit` bytes (all of it when smaller) in memory: the source's own bytes
// when it holds them, else read into `buffer`. Null when they cannot be read.
const uint8_t* BytesInMemory(const TByteSource& source, uint64_t limit,
                             std::vector<uint8_t>& buffer, size_t& size);
