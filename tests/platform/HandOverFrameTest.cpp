/*
 * Tests the framing that carries a list of file names as bytes: EncodeHandOver builds a frame,
 * THandOverParser takes it back through Feed in pieces of any size, reporting NeedMore, Done or
 * Bad, and Names gives the decoded list. The hostile cases show the layout: a four-byte tag, a
 * 32-bit name count, then for each name a 32-bit length and its bytes. The name count, each name
 * length and the total size are limited, the total by HandOverMaxBytes.
 */
#include "platform/HandOverFrame.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Writes the value lowest byte first, so 1 becomes the bytes 01 00 00 00.
std::string U32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    return s;
}

} // namespace

TEST(HandOverFrame, RoundTripInAnyPieces) {
    // The names hold the list separator, a newline, a leading dash, a byte that is not UTF-8, an
    // embedded zero and an empty name, so the frame has to carry any bytes.
    const std::vector<std::string> names = {"/a/x|y.jpg",
                                            "/a/n\nl.jpg",
                                            "/a/-b.jpg",
                                            std::string("/a/\xff.jpg"),
                                            std::string("/a/\0z", 5),
                                            ""};
    const std::string frame = EncodeHandOver(names);
    // The whole frame first, then pieces of 1, 3 and 7 bytes, so counts, lengths and names are
    // split across Feed calls.
    for (size_t piece : {frame.size(), size_t{1}, size_t{3}, size_t{7}}) {
        THandOverParser parser;
        for (size_t i = 0; i < frame.size(); i += piece) {
            parser.Feed(frame.data() + i, std::min(piece, frame.size() - i));
        }
        ASSERT_EQ(parser.State(), THandOverParser::TState::Done) << piece;
        EXPECT_EQ(parser.Names(), names);
    }
}

TEST(HandOverFrame, HostileFrames) {
    using S = THandOverParser::TState;
    const std::string ok = EncodeHandOver({"/a.jpg"});
    struct Case {
        const char* What;
        std::string Bytes;
        S Expected;
    };
    const Case cases[] = {
        {"no names", "TVH1" + U32(0), S::Done},
        {"wrong magic", "TVH2" + U32(0), S::Bad},
        {"wrong magic early", "X", S::Bad},
        {"truncated header", "TVH1" + U32(1).substr(0, 2), S::NeedMore},
        {"truncated name", ok.substr(0, ok.size() - 1), S::NeedMore},
        {"name over the limit", "TVH1" + U32(1) + U32(kHandOverMaxNameBytes + 1), S::Bad},
        {"name length wraps", "TVH1" + U32(1) + U32(0xFFFFFFFFu), S::Bad},
        {"count over the limit", "TVH1" + U32(kHandOverMaxNames + 1), S::Bad},
        {"bytes after the message", ok + "x", S::Bad},
    };
    for (const Case& c : cases) {
        THandOverParser parser;
        EXPECT_EQ(parser.Feed(c.Bytes.data(), c.Bytes.size()), c.Expected) << c.What;
    }
    // A message may not grow past the total limit, whatever its names say.
    THandOverParser big;
    // The header claims the largest allowed count and each name has the largest allowed length, so
    // only the total limit can refuse the message.
    const std::string header = "TVH1" + U32(kHandOverMaxNames);
    big.Feed(header.data(), header.size());
    const std::string name = U32(kHandOverMaxNameBytes) + std::string(kHandOverMaxNameBytes, 'n');
    S state = S::NeedMore;
    size_t sent = header.size();
    for (; state == S::NeedMore && sent < 2 * HandOverMaxBytes(); sent += name.size()) {
        state = big.Feed(name.data(), name.size());
    }
    EXPECT_EQ(state, S::Bad);
    // The parser must refuse it no later than one name past the total limit.
    EXPECT_LE(sent, HandOverMaxBytes() + name.size()) << "refused as soon as it passed the limit";
    // The limit is what a command line can hold.
    const long argMax = sysconf(_SC_ARG_MAX);
    // The total limit is the system's argument-size limit held between 128 KiB and 4 MiB.
    EXPECT_EQ(HandOverMaxBytes(), std::clamp<size_t>(size_t(argMax), 128u << 10, 4u << 20));
}
