#pragma once
// AES-256 in counter mode with one process-wide state. The counter is a 128-bit big-endian
// number; keystream byte p after AesCtrInit is byte p mod 16 of AES(Nonce + p div 16).
// Also two draws of random indexes from the keystream, and the exact backward replay of them.
#include <cstddef>
#include <cstdint>

struct TAesCtrState {
    uint32_t RoundKeys[60]; // expanded key, each word loaded little-endian from 4 key bytes
    uint8_t Counter[16];    // current counter block
    uint8_t Nonce[16];      // first counter block
    uint8_t Keystream[16];  // AES(Counter)
    int32_t Position;       // next unused byte of Keystream (16 when used up)
};

// The one cipher state of the process (not re-entrant).
extern TAesCtrState AesCtrState;

// Encrypts one block in place with the current round keys.
void AesEncryptBlock(uint8_t block[16]);
// Expands the key, takes the nonce as the first counter block and seeks to 0.
void AesCtrInit(const uint8_t key[32], const uint8_t nonce[16]);
// Positions the keystream at byte `offset` (a negative offset counts as 0).
void AesCtrSeek(int64_t offset);
// The next keystream byte.
uint8_t AesCtrNextByte();
// XORs `size` bytes with the keystream, leaving the state exactly as that many AesCtrNextByte
// calls would. `in` and `out` may be the same buffer.
void AesCtrXor(const void* in, void* out, size_t size);
inline void AesCtrXor(void* data, size_t size) {
    AesCtrXor(data, data, size);
}

// A value in 0..n-1 from the next four keystream bytes (little-endian), floor(r * n / 2^32).
// Draws start on a multiple of 4 in a block.
uint32_t AesCtrRandomBelow(int32_t n);
// The exact inverse step of AesCtrRandomBelow: returns the value of the last forward draw and
// moves back before it.
uint32_t AesCtrRandomBelowBack(int32_t n);

// Zeroes the round keys, counter, nonce and keystream of the cipher state.
void AesCtrWipe();

// Wipes the cipher state when it goes out of scope, so that no round key or keystream outlives the
// read or write that used it, whichever way that ends.
class TAesCtrScope {
public:
    TAesCtrScope() = default;
    ~TAesCtrScope() { AesCtrWipe(); }
    TAesCtrScope(const TAesCtrScope&) = delete;
    TAesCtrScope& operator=(const TAesCtrScope&) = delete;
};

// Which block cipher implementation runs. The table path works everywhere; the others use the
// processor's AES instructions and are chosen at start when present.
enum class TAesEngine { Table, AesNi, Vaes256, Vaes512 };
TAesEngine AesEngine();
TAesEngine AesBestEngine();
bool AesEngineAvailable(TAesEngine engine);
// Switches the implementation (tests and benchmarks); false, with nothing changed, when the
// processor lacks it.
bool AesSetEngine(TAesEngine engine);
