#pragma once
// Writes legacy protected files for the tests, with the same ciphers the reader uses. The files
// written by the independent script check the ciphers themselves.
#include <QByteArray>
#include <cstdint>
#include <optional>

struct TLegacyFileRecipe {
    uint8_t Version = 20;
    uint8_t Cipher = 1;
    uint8_t CaseSensitive = 1;
    QByteArray Password = "secret";
    QByteArray Thumbnail;
    QByteArray Image;
    QByteArray Extension = "jpg";
    std::optional<QByteArray> Sound;
    std::optional<QByteArray> Name; // versions 20 and 21
    uint32_t Seed = 1;              // for salt, IVs and skipped bytes
};

QByteArray WriteLegacyFile(const TLegacyFileRecipe& recipe);

// Offsets of the sections in a file written by WriteLegacyFile.
struct TLegacyLayout {
    int32_t Thumbnail = 0, Image = 0, Sound = 0, Name = 0;
};
TLegacyLayout LegacyLayoutOf(const QByteArray& file);
