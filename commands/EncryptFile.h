#pragma once

// Password encryption of a file and its way back: the service's
// password-encrypted message in Base64 text, written whole to its own file.
// The password is asked through the interaction, has one owner and is wiped
// as soon as the service has it.

#include "Interaction.h"
#include "MessageForm.h"

#include <QString>

#include <optional>

namespace commands {

// What the tool adds to a file's name for its encrypted copy, and takes
// off again.
inline const QString kEncryptedSuffix = QStringLiteral(".cripto");

// The password prompt of both: "Senha" / "Senha:".
SecretRequest PasswordRequest(bool newPassword);

struct EncryptFileRequest {
    QString input;
    QString output;  // never the input itself
    int algorithm = 0;  // the service's cipher and key length values
    int keyLength = 0;
    MessageForm form = MessageForm::Base64;
};

struct CryptoFileResult {
    QString output;
};

// Refuses an output that is the input, reads the input under its lock,
// asks for a new password, then encrypts and writes through
// interaction.RunWork ("Criptografando "X"…"). nullopt when the user gave
// no password.
std::optional<CryptoFileResult> EncryptFile(const EncryptFileRequest& request, Interaction& interaction);

struct DecryptFileRequest {
    QString input;
    QString output;
};

// Refuses an output that is the message, reads it under its lock, asks
// for its password (none given is an empty one, which a message made with
// one refuses), then decrypts and writes, for the user alone, through
// interaction.RunWork ("Descriptografando "X"…"). A wrong password leaves
// no file.
CryptoFileResult DecryptFile(const DecryptFileRequest& request, Interaction& interaction);

}  // namespace commands
