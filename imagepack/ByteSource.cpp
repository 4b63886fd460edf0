/*
 * Implements the byte sources. An exact read fails unless the whole range lies inside the source,
 * and ReadSome trims a request to what remains before passing it to ReadAt. A file source copies
 * its first bytes once when opened and serves any read that lies wholly inside that copy from
 * memory.
 */
#include "imagepack/ByteSource.h"

#include <algorithm>
#include <cstring>

size_t TByteSource::ReadSome(uint64_t offset, void* buffer, size_t size) const {
    const uint64_t total = Size();
    if (offset >= total) {
        return 0;
    }
    // Clamps to the bytes left: with 100 bytes in all, offset 90 and size 20 give n = 10. A failed
    // read reports 0, never a partial count.
    const size_t n = size_t(std::min<uint64_t>(size, total - offset));
    return ReadAt(offset, buffer, n) ? n : 0;
}

bool TMemorySource::ReadAt(uint64_t offset, void* buffer, size_t size) const {
    // Tests size against size_ - offset only after offset <= size_ holds, so offset + size is
    // never computed and cannot wrap.
    if (offset > size_ || size > size_ - offset) {
        return false;
    }
    if (size > 0) {
        std::memcpy(buffer, data_ + offset, size);
    }
    return true;
}

bool TFileSource::Open(const QString& path) {
    prefix_.clear();
    if (!file_.Open(path)) {
        return false;
    }
    // The cached prefix is the smaller of the file and kProbePrefixSize, so a short file is cached
    // whole.
    const size_t n = size_t(std::min<uint64_t>(file_.Size(), kProbePrefixSize));
    prefix_.resize(n);
    if (n > 0 && !file_.ReadAt(0, prefix_.data(), n)) {
        file_.Close();
        prefix_.clear();
        return false;
    }
    return true;
}

bool TFileSource::ReadAt(uint64_t offset, void* buffer, size_t size) const {
    if (offset > Size() || size > Size() - offset) {
        return false;
    }
    // Reads reaching past the cached prefix go to the file, even when they start inside it.
    if (offset + size <= prefix_.size()) {
        if (size > 0) {
            std::memcpy(buffer, prefix_.data() + offset, size);
        }
        return true;
    }
    return file_.ReadAt(offset, buffer, size);
}

const uint8_t* BytesInMemory(const TByteSource& source, uint64_t limit,
                             std::vector<uint8_t>& buffer, size_t& size) {
    size = size_t(std::min<uint64_t>(source.Size(), limit));
    if (source.Data()) {
        return source.Data();
    }
    buffer.resize(size);
    if (size > 0 && !source.ReadAt(0, buffer.data(), size)) {
        size = 0;
        return nullptr;
    }
    return buffer.data();
}
