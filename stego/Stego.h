#pragma once
// Hides a byte stream in the three lowest bit planes of a 24-bit picture and reads it back, at
// positions keyed by a password: the pixels are permuted by a shuffle driven by the AES counter-
// mode keystream, the stream is written or read at the front of the permuted picture, and the
// permutation is undone, so the hidden bits end up scattered while every pixel returns to its
// place.
//
// The carrier is a QImage of Format_RGB888 whose width times height fits a signed 32-bit number
// (StegoCarrierUsable). Qt keeps a pixel's bytes as red, green, blue; the stream uses the channels
// in that same order (red first), so the stream's channel c of pixel x is byte 3x+c of the row.
#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QImage>
#include <cstdint>

// The one bit position of the stream (one user at a time).
struct TStegoCursor {
    uint8_t* Row = nullptr; // pixel bytes of row Y (fetched again at every call)
    int32_t Y = 0;          // current row
    int32_t X = 0;          // current column
    int32_t Channel = 0;    // 0 red, 1 green, 2 blue
    uint8_t PlaneMask = 1;  // the single bit of the current plane; 0 after plane 7
};

extern TStegoCursor StegoCursor;

// Size of the hidden header that precedes the data.
constexpr int64_t kStegoHeaderSize = 293;

// Whether the picture can carry hidden data: 24-bit RGB, at least one pixel, and a pixel count
// that the keyed draws can address.
bool StegoCarrierUsable(const QImage& carrier);
// The picture as a carrier: the same pixels in Format_RGB888 (alpha dropped, never premultiplied).
QImage StegoCarrierOf(const QImage& image);

// Room for data in planes 0 to 2 after the header: (9*W*H) div 8 - 293, which may be 0 or less.
int64_t StegoCapacity(const QImage& carrier);
// Pixels to shuffle to reach the first `streamBytes` bytes of the stream:
// min((8*L + 2) div 3, W*H).
int32_t StegoShuffleLength(const QImage& carrier, int64_t streamBytes);

void StegoReset(QImage& carrier);
// Stores `count` bytes at the cursor, each byte least significant bit first; below 1 does nothing.
void StegoWrite(QImage& carrier, const void* buffer, int32_t count);
// Reads `count` bytes at the cursor in the same order; below 1 does nothing.
void StegoRead(QImage& carrier, void* buffer, int32_t count);
// Clears bit 0 of every colour byte. Neither uses nor moves the cursor.
void StegoWipe(QImage& carrier);
// The key's salt: bit 3 of red, green and blue of the first min(W, H, 40) diagonal pixels,
// packed least significant bit first; leftover bits are dropped.
QByteArray StegoSignature(const QImage& carrier);

// Keyed permutation of the pixels, steps start..stop-1 of a forward Fisher-Yates shuffle drawing
// one keystream word per step.
void StegoShuffle(QImage& carrier, int32_t start, int32_t stop);
// Undoes StegoShuffle(carrier, start, stop), stepping the keystream back to where it began.
void StegoUnshuffle(QImage& carrier, int32_t start, int32_t stop);

// Keys the cipher for a carrier: key = SHA-256 of the password's bytes followed by the carrier's
// signature, and the keystream starts with a zero nonce. Returns the key's check value, which the
// hidden header stores.
uint32_t StegoKeyCipher(const TSecretBytes& password, const QByteArray& signature);
