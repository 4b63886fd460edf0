#pragma once
// For tests: records every block of storage a TSecretBytes gives back while it lives, from any
// thread, with whether the block held only zeros when it reached the release hook.
#include "platform/SecretBytes.h"

#include <cstddef>
#include <mutex>
#include <vector>

class TSecretReleaseLog {
public:
    TSecretReleaseLog();
    ~TSecretReleaseLog();
    TSecretReleaseLog(const TSecretReleaseLog&) = delete;
    TSecretReleaseLog& operator=(const TSecretReleaseLog&) = delete;

    size_t Count() const;
    // The size of each block, in the order they were given back.
    std::vector<size_t> Sizes() const;
    // How many blocks of exactly `size` bytes were given back.
    size_t CountOfSize(size_t size) const;
    // True when no block given back held a byte other than zero.
    bool AllZero() const;

private:
    static void Record(const uint8_t* data, size_t size);
    struct TBlock {
        size_t Size;
        bool Zero;
    };
    static std::mutex mutex_;
    static std::vector<TBlock> blocks_;
};
