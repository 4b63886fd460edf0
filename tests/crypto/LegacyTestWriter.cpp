/*
 * Builds a legacy protected file in memory with the same cipher code the reader uses. The salt,
 * IVs and skipped bytes come from a Mersenne Twister seeded by the recipe, so equal recipes give
 * equal files. LegacyCheckValue keys the ciphers in the shared state before any section is
 * encrypted. The sections are then appended in order after the header's space. The header is
 * serialized last, once every section offset is known. LegacyLayoutOf parses those offsets back
 * for tests that patch the file.
 */
#include "tests/crypto/LegacyTestWriter.h"

#include "crypto/OldTVX.h"

#include <cstring>
#include <random>

QByteArray WriteLegacyFile(const TLegacyFileRecipe& recipe) {
    std::mt19937 rng(recipe.Seed);
    auto fill = [&rng](uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            p[i] = uint8_t(rng());
        }
    };
    TLegacyCipherState state;
    TLegacyHeader& h = state.Header;
    h.Version = recipe.Version;
    h.Cipher = recipe.Cipher;
    h.CaseSensitive = recipe.CaseSensitive;
    fill(h.Salt.data(), 5);
    fill(h.CheckIV.data(), 8);
    // Key the ciphers and take the check value the reader will compute.
    h.Check = LegacyCheckValue(
        state, TSecretBytes(recipe.Password.constData(), size_t(recipe.Password.size())),
        h.IsVersion10());

    QByteArray body;
    auto addSection = [&](const QByteArray& data, const QByteArray* ext) -> int32_t {
        // Offsets are absolute file positions: the header size plus the body written so far, so
        // the thumbnail always sits at kSize.
        const int32_t offset = int32_t(TLegacyHeader::kSize + size_t(body.size()));
        TLegacySectionHeader s;
        fill(s.Skipped.data(), 6);
        fill(s.IV.data(), 8);
        s.Size = uint32_t(data.size());
        if (ext) {
            s.Extension[0] = uint8_t(ext->size());
            std::memcpy(s.Extension.data() + 1, ext->constData(), size_t(ext->size()));
        }
        uint8_t raw[TLegacySectionHeader::kImageSize];
        // Only the image section carries an extension; the other sections store just the shorter
        // kSize prefix of the image.
        s.Serialize(raw, ext != nullptr);
        body.append(
            reinterpret_cast<const char*>(raw),
            qsizetype(ext ? TLegacySectionHeader::kImageSize : TLegacySectionHeader::kSize));
        QByteArray padded = data;
        // Pads to a multiple of 8: 613 bytes get 3 zeros to make 616, and 616 gets none because of
        // the outer % 8. Size keeps the unpadded length.
        padded.append(QByteArray((8 - data.size() % 8) % 8, '\0'));
        auto* p = reinterpret_cast<uint8_t*>(padded.data());
        // Cipher 3 is Blowfish CBC chained from the section IV. The other ciphers rekey RC4 for
        // each section from five IV bytes, with a key length that depends on the cipher number.
        if (h.Cipher == 3) {
            state.Blowfish.SetChain(s.IV.data());
            state.Blowfish.EncryptCBC(h.IsVersion10(), size_t(padded.size()), p);
        } else {
            std::memcpy(state.Rc4.Key + 1, s.IV.data(), 5);
            state.Rc4.SetKey(LegacyRc4KeyLength(h.Cipher));
            state.Rc4.Crypt(size_t(padded.size()), p);
        }
        body.append(padded);
        return offset;
    };
    h.ThumbnailSection = addSection(recipe.Thumbnail, nullptr);
    h.ImageSection = addSection(recipe.Image, &recipe.Extension);
    h.SoundSection = recipe.Sound ? addSection(*recipe.Sound, nullptr) : 0;
    // Version 10 gets no name section; like an absent sound, its offset stays 0.
    h.NameSection = recipe.Name && recipe.Version != 10 ? addSection(*recipe.Name, nullptr) : 0;

    QByteArray file(qsizetype(TLegacyHeader::kSize), '\0');
    h.Serialize(reinterpret_cast<uint8_t*>(file.data()));
    return file + body;
}

TLegacyLayout LegacyLayoutOf(const QByteArray& file) {
    const TLegacyHeader h =
        TLegacyHeader::Parse(reinterpret_cast<const uint8_t*>(file.constData()));
    return {h.ThumbnailSection, h.ImageSection, h.SoundSection, h.NameSection};
}
