#pragma once
// The keyed random draws of AESCTR.h taken many at a time: a caller that knows how many draws it
// will make gets their raw words in one block-path pass instead of one call per draw, with the
// cipher state left exactly where the single draws would leave it.
#include <cstddef>
#include <cstdint>

// The value a draw returns for a keystream word: floor(word * n / 2^32), in 0..n-1.
inline uint32_t KeystreamWordBelow(uint32_t word, int32_t n) {
    return uint32_t((uint64_t(word) * uint64_t(uint32_t(n))) >> 32);
}

// The words of the next `count` draws, in draw order; the state then stands as `count`
// AesCtrRandomBelow calls leave it. Draws start on a multiple of 4 in a block, as theirs do.
void AesCtrDrawWords(uint32_t* words, size_t count);
// The words of the last `count` draws, in draw order; the state then stands as `count`
// AesCtrRandomBelowBack calls leave it (before the first of them). Asking for more draws than
// were made since AesCtrInit is the caller's error; the state then stops at the start.
void AesCtrDrawWordsBack(uint32_t* words, size_t count);
