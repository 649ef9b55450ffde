/*
 * Encrypts and decrypts content under a password, either returning the result or writing it into a
 * file as it is made. Each operation sets up a fresh service object, gives it the password through
 * HandOverPassword and only then starts the cryptography. The caller's password is zeroed on
 * return, so a second call needs it typed again.
 */
#include "CoreOnly.h"

#include "PasswordEncryption.h"

#include "PasswordText.h"
#include "WholeFileWriter.h"

using namespace certservice;

namespace commands {

void HandOverPassword(IEncryptedData& encrypted, QString& password) {
    const WipeOnExit wipe(password);
    encrypted.SetSecret(password, SecretType::Password);
}

ContentString EncryptWithPassword(const ContentString& content, int algorithm, int keyLength, QString& password) {
    // Set before the first call that can throw: a failure in SetContent would otherwise leave the
    // password readable. The second wipe after HandOverPassword only writes zeros over zeros.
    const WipeOnExit wipe(password);
    const auto encrypted = CoEncryptedData::Create();
    encrypted->SetContent(content);
    encrypted->Algorithm()->SetName(algorithm);
    encrypted->Algorithm()->SetKeyLength(keyLength);
    HandOverPassword(*encrypted, password);
    return encrypted->Encrypt(Encoding::Base64);
}

void WriteEncryptedWithPassword(const QString& target, const ContentString& content, int algorithm, int keyLength,
                                QString& password, MessageForm form) {
    const WipeOnExit wipe(password);
    const auto encrypted = CoEncryptedData::Create();
    encrypted->SetContent(content);
    encrypted->Algorithm()->SetName(algorithm);
    encrypted->Algorithm()->SetKeyLength(keyLength);
    HandOverPassword(*encrypted, password);
    WriteProducedFile(
        target,
        [&](const PieceWriter& write) {
            // For PEM the encoding asked for here is Base64, and WriteInForm adds the armour
            // around the pieces.
            WriteInForm(form, [&](int encoding, const PieceWriter& piece) { encrypted->EncryptTo(encoding, piece); },
                        write);
        },
        FileAccess::Usual);
}

ContentString DecryptWithPassword(ContentString message, QString& password) {
    const WipeOnExit wipe(password);
    const auto encrypted = CoEncryptedData::Create();
    HandOverPassword(*encrypted, password);
    encrypted->Decrypt(std::move(message));
    return encrypted->Content();
}

void WriteDecryptedWithPassword(const QString& target, ContentString message, QString& password) {
    const WipeOnExit wipe(password);
    const auto encrypted = CoEncryptedData::Create();
    HandOverPassword(*encrypted, password);
    // The message is moved inside the callback, which can thus produce the content only once.
    WriteProducedFile(
        target, [&](const PieceWriter& write) { encrypted->DecryptTo(std::move(message), write); },
        FileAccess::OwnerOnly);
}

}  // namespace commands
