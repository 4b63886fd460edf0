/*
 * Accepts only exactly "-pw password", converts the password to secret bytes, then wipes the
 * temporary text and overwrites the argument in place with "x" characters.
 */
#include "player/PlayerCommandLine.h"

#include "crypto/PasswordText.h"

#include <QString>
#include <cstring>

TPlayerCommandLine TakePlayerCommandLine(int argc, char** argv) {
    TPlayerCommandLine cmd;
    if (argc != 3 || std::strcmp(argv[1], "-pw") != 0) {
        return cmd;
    }
    cmd.HasPassword = true;
    QString text = QString::fromLocal8Bit(argv[2]);
    cmd.PasswordFits = PasswordBytesFromText(text, cmd.Password);
    WipeMemory(text.data(), size_t(text.size()) * sizeof(QChar));
    std::memset(argv[2], 'x', std::strlen(argv[2]));
    return cmd;
}
