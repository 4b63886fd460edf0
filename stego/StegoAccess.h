#pragma once
// Keyed access to hidden data, without any dialog: hiding a header and its data, testing a
// password against the hidden header, and reading the data back. Each access shuffles the
// carrier, reads or writes at the front and unshuffles before it returns, so the carrier's
// pixels are back in place whenever a caller sees it.
#include "crypto/SecretBytes.h"
#include "stego/StegoHeader.h"

#include <QByteArray>
#include <QImage>

// Hides the header and the data under the password. The caller has checked that the carrier is
// usable and that the data fit (StegoCapacity); the header's Check, Size and Crc are set here.
void StegoHide(QImage& carrier, const TSecretBytes& password, TStegoHeader& header,
               const QByteArray& data);

// Writes the header alone at its keyed place (its Check set here from the password), leaving the
// bits after it as they are: how a header is put right once its data are in place.
void StegoWriteHeader(QImage& carrier, const TSecretBytes& password, TStegoHeader& header);

// Keys the cipher with the password and the carrier's signature (taken by the caller before
// anything changed) and reads the hidden header. True when the key's check value is the stored
// one.
bool StegoTryPassword(QImage& carrier, const TSecretBytes& password, const QByteArray& signature,
                      TStegoHeader& header);

// Whether a header whose check value matched can be used: a known data type and a size from 0 to
// the carrier's capacity. A foreign or damaged header fails here before anything is allocated.
bool StegoHeaderUsable(const TStegoHeader& header, const QImage& carrier);

// The header's data, read under the password that opened the header. Only for a usable header.
// The cipher is keyed afresh, so whatever used it since the password test (a dialog in between
// lets queued work run) cannot move the positions.
QByteArray StegoReadData(QImage& carrier, const TSecretBytes& password, const QByteArray& signature,
                         const TStegoHeader& header);
