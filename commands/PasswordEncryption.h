#pragma once

// Password encryption of a document and its way back: the service's
// password-encrypted message in Base64 text. The password is handed to the
// service and wiped at once, whether or not the service took it.

#include "CertService.h"
#include "MessageForm.h"

#include <QString>

namespace commands {

// Sets the password as the object's secret, then overwrites the password's
// characters with zero bytes (also when SetSecret fails).
void HandOverPassword(certservice::IEncryptedData& encrypted, QString& password);

// The Base64 text of the content encrypted with the password, under the
// service's cipher and key length values (the service refuses a pair it
// does not accept). The password is wiped once the service has it.
certservice::ContentString EncryptWithPassword(const certservice::ContentString& content, int algorithm,
                                               int keyLength, QString& password);

// The same message written into target as it is made, in form, through
// the one whole-file writer: a large content is never held whole, and a
// failure leaves no file.
void WriteEncryptedWithPassword(const QString& target, const certservice::ContentString& content, int algorithm,
                                int keyLength, QString& password, MessageForm form = MessageForm::Base64);

// The content of a password-encrypted message (Base64 text, PEM or DER);
// the message names its own cipher. The password is wiped once the service
// has it. A wrong password fails: nothing is returned. A message moved in
// is let go once decoded.
certservice::ContentString DecryptWithPassword(certservice::ContentString message, QString& password);

// The same content written into target as it is decrypted, for the user
// alone (FileAccess::OwnerOnly): a message in a file is read in chunks, and
// a wrong password or a damaged message leaves no file.
void WriteDecryptedWithPassword(const QString& target, certservice::ContentString message, QString& password);

}  // namespace commands
