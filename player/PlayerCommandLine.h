#pragma once
// The player's command line, read before the application object sees it: Qt takes out the
// options it knows (a password "-reverse" would vanish), and the password must not stay in the
// process's argument memory, which every local user can read.
#include "crypto/SecretBytes.h"

struct TPlayerCommandLine {
    // Exactly two parameters, the first "-pw" (letter case counts): the second is the password.
    bool HasPassword = false;
    // False when the given password has a character the password code page cannot hold.
    bool PasswordFits = true;
    TSecretBytes Password;
};

// Reads the command line and overwrites a given password in `argv` with "x" characters.
TPlayerCommandLine TakePlayerCommandLine(int argc, char** argv);
