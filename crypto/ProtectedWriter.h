#pragma once
// Writing one protected image file: the clear prefix, room for the header, a random pad, the
// encrypted thumbnail, name block, image and sound, and last the encrypted header. The file is
// written beside the target and put in place only when complete, so a failure never leaves a
// damaged target behind and never touches an existing one.
#include "crypto/SecretBytes.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

struct TProtectedWriteRequest {
    QString Source;       // the image file whose bytes are stored
    QString Target;       // the protected file to write (replaced when it exists)
    QByteArray Thumbnail; // encoded JPEG bytes
    QString Name;         // the stored name; empty: the source's file name
    QString Sound;        // a ".wav" file to store, or empty for none
    // Fills a buffer with random bytes; empty uses the program's random generator.
    std::function<void(uint8_t*, size_t)> Random;
    // Whether an existing target may be replaced. Without it a target that appeared while the
    // file was written fails the write instead of being replaced.
    bool Replace = true;
    // Runs on the complete file before it takes the target's name (it sets the file's times);
    // false fails the write.
    std::function<bool(int fd)> BeforeCommit;
};

// Writes the file under a key derived from `password` and a new salt; false with the message
// (naming the file) in `errorText`. Random bytes are drawn in this order: salt, pad count, pad,
// the nonces of thumbnail, name block, image and sound (when stored), and last the header nonce.
// A target that is a folder, a read-only file or the source itself is refused before anything
// is written.
bool WriteProtectedFile(const TProtectedWriteRequest& request, const TSecretBytes& password,
                        QString& errorText);
