/*
 * Provides process-wide random bytes from an RC4 generator held in the global PrngState. At
 * program start a 32-byte pool is filled from a clock-seeded generator. PrngAddEntropy can mix in
 * more clock bits, and PrngReseed turns the pool plus the system's random bytes into an RC4 key.
 * The byte functions seed on first use. PrngSaveState and PrngRestoreState snapshot and rewind the
 * RC4 state, so bytes drawn after a save can be drawn again.
 */
#include "crypto/PRNG.h"

#include "crypto/SHA256.h"
#include "platform/RuntimeRandom.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

TPrngState PrngState;

namespace {

// The high-resolution counter: nanoseconds of the monotonic clock.
uint64_t PerformanceCounter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// The system's random bytes; false when none could be had.
bool SystemRandom(uint8_t* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        // getrandom is retried after interruption and short reads; any other error restarts the
        // read from /dev/urandom.
        const ssize_t n = getrandom(out + got, size - got, 0);
        if (n > 0) {
            got += size_t(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (got == size) {
        return true;
    }
    const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    got = 0;
    while (got < size) {
        const ssize_t n = read(fd, out + got, size - got);
        if (n > 0) {
            got += size_t(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
    return got == size;
}

uint8_t Rc4Step(TPrngState& st) {
    st.I = uint8_t(st.I + 1);
    st.J = uint8_t(st.J + st.S[st.I]);
    std::swap(st.S[st.I], st.S[st.J]);
    return st.S[uint8_t(st.S[st.I] + st.S[st.J])];
}

// Runs the unit's initialisation at program start.
[[maybe_unused]] const bool unitInitialised = [] {
    PrngInitUnit();
    return true;
}();

} // namespace

void PrngInitUnit() {
    // Clearing Seeded makes the next byte request reseed from the fresh pool.
    PrngState.Seeded = false;
    PrngInitPool();
}

void PrngInitPool() {
    TRuntimeRandom lcg{uint32_t(PerformanceCounter())};
    PrngState.PoolIndex = 0;
    for (uint8_t& b : PrngState.Pool) {
        b = uint8_t(lcg.Next() >> 24);
    }
}

void PrngAddEntropy() {
    TPrngState& st = PrngState;
    st.Pool[st.PoolIndex] ^= uint8_t(PerformanceCounter());
    // The index cycles from 0 to 31, so repeated calls spread the counter's low byte over the
    // whole pool.
    st.PoolIndex = st.PoolIndex >= 31 ? 0 : st.PoolIndex + 1;
}

void PrngReseed() {
    TPrngState& st = PrngState;
    // The system's random bytes keep salts and nonces from repeating between runs even when
    // the clock-derived pool does.
    uint8_t extra[32];
    // Without system random bytes the reseed still goes ahead from the pool alone.
    if (SystemRandom(extra, sizeof extra)) {
        for (size_t i = 0; i < sizeof extra; ++i) {
            st.Pool[i] ^= extra[i];
        }
    }
    explicit_bzero(extra, sizeof extra);
    auto digest = Sha256Of(st.Pool, sizeof st.Pool);
    std::memcpy(st.Key, digest.data(), sizeof st.Key);
    explicit_bzero(digest.data(), digest.size());
    for (int i = 0; i < 256; ++i) {
        st.S[i] = uint8_t(i);
    }
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = uint8_t(j + st.S[i] + st.Key[i % 32]);
        std::swap(st.S[i], st.S[j]);
    }
    st.I = 0;
    st.J = 0;
    st.Seeded = true;
    // The first 256 keystream bytes are discarded before any are handed out.
    for (int i = 0; i < 256; ++i) {
        Rc4Step(st);
    }
}

uint8_t PrngRandomByte() {
    if (!PrngState.Seeded) {
        PrngReseed();
    }
    return Rc4Step(PrngState);
}

void PrngRandomBytes(void* out, size_t size) {
    if (size == 0) {
        return;
    }
    TPrngState& st = PrngState;
    if (!st.Seeded) {
        PrngReseed();
    }
    // The output step of PrngRandomByte on local indexes: the same bytes, several times faster
    // for the wipe's blocks.
    auto* p = static_cast<uint8_t*>(out);
    uint8_t* s = st.S;
    uint8_t i = st.I;
    uint8_t j = st.J;
    for (size_t k = 0; k < size; ++k) {
        i = uint8_t(i + 1);
        const uint8_t si = s[i];
        j = uint8_t(j + si);
        const uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        p[k] = s[uint8_t(si + sj)];
    }
    st.I = i;
    st.J = j;
}

void PrngSaveState() {
    TPrngState& st = PrngState;
    if (!st.Seeded) {
        PrngReseed();
    }
    // Seeding first means the snapshot is always of a keyed state.
    st.SavedI = st.I;
    st.SavedJ = st.J;
    std::memcpy(st.SavedS, st.S, sizeof st.S);
}

void PrngRestoreState() {
    TPrngState& st = PrngState;
    // Restoring does not reseed; the bytes drawn after the matching save repeat in the same order.
    st.I = st.SavedI;
    st.J = st.SavedJ;
    std::memcpy(st.S, st.SavedS, sizeof st.S);
}
