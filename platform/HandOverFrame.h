#pragma once
// The message in which a second start hands its file names to the running copy: "TVH1", a
// 32-bit little-endian count, then for each name a 32-bit little-endian length and the name's
// exact bytes. Plain C++ with no Qt, because the second copy sends it before any Qt object exists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kHandOverMaxNames = 1000000;
constexpr uint32_t kHandOverMaxNameBytes = 4096;

// The largest message: what one command line can hold (ARG_MAX), within 128 KiB and 4 MiB. A
// second start cannot pass more names than that, so a larger message is no real one.
size_t HandOverMaxBytes();

std::string EncodeHandOver(const std::vector<std::string>& names);

// Reads a message as its bytes arrive. A message that breaks a limit or the layout is refused
// whole, as soon as that can be told.
class THandOverParser {
public:
    enum class TState { NeedMore, Done, Bad };
    // Takes the next bytes; bytes after a complete message make it Bad.
    TState Feed(const char* data, size_t size);
    TState State() const { return state_; }
    const std::vector<std::string>& Names() const { return names_; }

private:
    TState Step();
    std::string buffer_;
    size_t offset_ = 0;
    size_t total_ = 0;
    bool headerRead_ = false;
    uint32_t count_ = 0;
    std::vector<std::string> names_;
    TState state_ = TState::NeedMore;
};
