/*
 * Builds and reads the length-prefixed message that carries a list of names. EncodeHandOver writes
 * the magic, the count, then each name's length and bytes. THandOverParser::Feed collects pieces
 * as they arrive, caps the total at HandOverMaxBytes and calls Step, which resumes from offset_
 * each time. Once the parser reaches Done or Bad, any further non-empty input makes it Bad.
 */
#include "platform/HandOverFrame.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

constexpr char kMagic[4] = {'T', 'V', 'H', '1'};

// Writes the low byte first, so 0x0102 becomes bytes 02 01 00 00.
void PutU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

uint32_t GetU32(const char* p) {
    uint32_t v = 0;
    // Starts at p[3] so that p[0] ends up as the lowest byte, undoing PutU32.
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    }
    return v;
}

} // namespace

size_t HandOverMaxBytes() {
    static const size_t limit = [] {
        const long argMax = ::sysconf(_SC_ARG_MAX);
        constexpr size_t kLeast = 128u << 10;
        constexpr size_t kMost = 4u << 20;
        // sysconf returns -1 when there is no limit, which falls back to 128 KiB; an 8 MiB limit
        // is clamped to 4 MiB.
        return argMax <= 0 ? kLeast : std::clamp(size_t(argMax), kLeast, kMost);
    }();
    return limit;
}

std::string EncodeHandOver(const std::vector<std::string>& names) {
    std::string out(kMagic, sizeof kMagic);
    PutU32(out, static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) {
        PutU32(out, static_cast<uint32_t>(name.size()));
        out += name;
    }
    return out;
}

THandOverParser::TState THandOverParser::Feed(const char* data, size_t size) {
    if (state_ != TState::NeedMore) {
        if (size > 0) {
            state_ = TState::Bad;
        }
        return state_;
    }
    // Counts every byte fed, parsed or not, so the cap covers the whole message.
    total_ += size;
    if (total_ > HandOverMaxBytes()) {
        state_ = TState::Bad;
        return state_;
    }
    // Keep only what is not parsed yet.
    buffer_.erase(0, offset_);
    // The erase moved the unparsed bytes to the front, and Step reads from offset_.
    offset_ = 0;
    buffer_.append(data, size);
    state_ = Step();
    if (state_ == TState::Done && offset_ != buffer_.size()) {
        state_ = TState::Bad;
    }
    return state_;
}

THandOverParser::TState THandOverParser::Step() {
    if (!headerRead_) {
        if (buffer_.size() < 8) {
            // Checks only the magic bytes that have arrived, so a wrong prefix fails early: "TX"
            // is Bad after two bytes.
            const size_t have = buffer_.size() < 4 ? buffer_.size() : 4;
            return std::memcmp(buffer_.data(), kMagic, have) == 0 ? TState::NeedMore : TState::Bad;
        }
        if (std::memcmp(buffer_.data(), kMagic, 4) != 0) {
            return TState::Bad;
        }
        count_ = GetU32(buffer_.data() + 4);
        if (count_ > kHandOverMaxNames) {
            return TState::Bad;
        }
        headerRead_ = true;
        offset_ = 8;
    }
    // names_ keeps the progress between Feed calls, so the loop resumes at the next name.
    while (names_.size() < count_) {
        if (buffer_.size() - offset_ < 4) {
            return TState::NeedMore;
        }
        const uint32_t length = GetU32(buffer_.data() + offset_);
        if (length > kHandOverMaxNameBytes) {
            return TState::Bad;
        }
        // This cannot wrap, because the check above left at least 4 bytes.
        if (buffer_.size() - offset_ - 4 < length) {
            return TState::NeedMore;
        }
        names_.emplace_back(buffer_.data() + offset_ + 4, length);
        offset_ += 4 + static_cast<size_t>(length);
    }
    return TState::Done;
}
