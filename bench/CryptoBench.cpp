// Throughput of the cipher, hash and checksum against the libraries everyone measures against:
// AES-256-CTR and SHA-256 against OpenSSL, CRC-32 against zlib.
#include "bench/BenchMain.h"
#include "crypto/AESCTR.h"
#include "crypto/Crc.h"
#include "crypto/SHA256.h"

#include <benchmark/benchmark.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <vector>
#include <zlib.h>

namespace {

// Runs once during static initialisation, before any benchmark, so the OpenSSL and zlib version
// strings are recorded ahead of the results; the flag only exists to force the call.
[[maybe_unused]] const bool kVersionsNamed = [] {
    AddReferenceVersion(OpenSSL_version(OPENSSL_VERSION));
    AddReferenceVersion(std::string("zlib ") + zlibVersion());
    return true;
}();

// 64 * 1024 = 65536 bytes, small enough that the int and int32_t casts in the calls below cannot
// overflow.
constexpr size_t kBufferSize = 64 * 1024;

// Fills the buffer from a fixed-seed 32-bit recurrence that wraps on unsigned overflow, so every
// run and both sides of each pair see identical bytes.
std::vector<uint8_t> Data() {
    std::vector<uint8_t> d(kBufferSize);
    uint32_t x = 12345;
    for (auto& b : d) {
        x = x * 1103515245 + 12345;
        // Each byte is the top 8 bits of the state after one step.
        b = uint8_t(x >> 24);
    }
    return d;
}

const uint8_t kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                          17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const uint8_t kNonce[16] = {0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7,
                            0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};

// The counter is set once outside the loop, so each pass XORs the buffer with the next 64 KiB of
// keystream instead of restarting from the nonce.
void Aes256Ctr_ours(benchmark::State& state) {
    auto data = Data();
    AesCtrInit(kKey, kNonce);
    for (auto _ : state) {
        AesCtrXor(data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    RecordItems(state, int64_t(data.size()), int64_t(kBufferSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

void Aes256Ctr_ref(benchmark::State& state) {
    auto data = Data();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // kNonce is the 16-byte initial counter block, the same one our side gets, so both sides
    // produce the same keystream.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, kKey, kNonce);
    int len = 0;
    for (auto _ : state) {
        // Encrypts in place, like our side; len receives the byte count of this update only.
        EVP_EncryptUpdate(ctx, data.data(), &len, data.data(), int(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    // len holds the count from the last pass, or 0 if the loop never ran.
    RecordItems(state, len, int64_t(kBufferSize)); // the bytes OpenSSL says it produced
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

// Each implementation on its own, for information: no reference pair.
void Aes256CtrEngine(benchmark::State& state, TAesEngine engine) {
    auto data = Data();
    // Restored at the end so later benchmarks run on whichever engine was selected before.
    const TAesEngine saved = AesEngine();
    if (!AesSetEngine(engine)) {
        // Returns before the loop, so nothing is timed and the engine is left as it was.
        state.SkipWithError("not offered by this processor");
        return;
    }
    AesCtrInit(kKey, kNonce);
    for (auto _ : state) {
        AesCtrXor(data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    AesSetEngine(saved);
    RecordItems(state, int64_t(data.size()), int64_t(kBufferSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

void Sha256_ours(benchmark::State& state) {
    const auto data = Data();
    for (auto _ : state) {
        // A fresh context on every pass makes each iteration hash the whole 64 KiB from scratch,
        // as EVP_Digest does with its own init, update and final.
        TSha256Context ctx;
        Sha256Init(ctx);
        Sha256Update(ctx, data.data(), int32_t(data.size()));
        Sha256Final(ctx);
        benchmark::DoNotOptimize(ctx.Digest);
    }
    RecordItems(state, int64_t(data.size()), int64_t(kBufferSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

void Sha256_ref(benchmark::State& state) {
    const auto data = Data();
    uint8_t digest[32];
    unsigned len = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &len, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    RecordItems(state, int64_t(data.size()), int64_t(kBufferSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

void Crc32_ours(benchmark::State& state) {
    const auto data = Data();
    for (auto _ : state) {
        // The running value is reset every pass so each iteration checksums the whole buffer.
        uint32_t crc = 0xFFFFFFFFu;
        CrcUpdate(crc, data.data(), int32_t(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    RecordItems(state, int64_t(data.size()), int64_t(kBufferSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

void Crc32_ref(benchmark::State& state) {
    const auto data = Data();
    for (auto _ : state) {
        // zlib takes 0 as the starting value of a new checksum.
        uLong crc = crc32(0, data.data(), uInt(data.size()));
        benchmark::DoNotOptimize(crc);
    }
    RecordItems(state, int64_t(data.size()), int64_t(kBufferSize));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBufferSize));
}

} // namespace

// Each pair shares a group name and differs only in the ours/ref suffix.
BENCHMARK(Aes256Ctr_ours)->Name("Aes256Ctr64KiB/ours");
BENCHMARK(Aes256Ctr_ref)->Name("Aes256Ctr64KiB/ref");
// The captured engine becomes the second argument of Aes256CtrEngine; Name replaces the default
// name built from the capture label.
BENCHMARK_CAPTURE(Aes256CtrEngine, table, TAesEngine::Table)->Name("Aes256Ctr64KiB/table");
BENCHMARK_CAPTURE(Aes256CtrEngine, aesni, TAesEngine::AesNi)->Name("Aes256Ctr64KiB/aesni");
BENCHMARK_CAPTURE(Aes256CtrEngine, vaes256, TAesEngine::Vaes256)->Name("Aes256Ctr64KiB/vaes256");
BENCHMARK_CAPTURE(Aes256CtrEngine, vaes512, TAesEngine::Vaes512)->Name("Aes256Ctr64KiB/vaes512");
BENCHMARK(Sha256_ours)->Name("Sha256_64KiB/ours");
BENCHMARK(Sha256_ref)->Name("Sha256_64KiB/ref");
BENCHMARK(Crc32_ours)->Name("Crc32_64KiB/ours");
BENCHMARK(Crc32_ref)->Name("Crc32_64KiB/ref");
