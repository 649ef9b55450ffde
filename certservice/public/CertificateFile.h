#pragma once

// Files that come from outside the stores (a file manager's "open with",
// a command line): what their bytes hold, found from the content as Load
// finds it, and the certificate of a certificate file.

#include "CertService.h"

#include <QByteArray>

#include <memory>

namespace certservice {

enum class FileContentKind {
    Certificate,        // one X.509 certificate: DER, PEM (trusted too) or plain Base64
    SignedMessage,      // CMS SignedData with at least one signer (DER, PEM, Base64)
    CertificateBundle,  // PKCS #7 SignedData without signers: only certificates
    Pfx,                // PKCS #12 (DER, BER, plain Base64)
    SerializedStore,    // the serialized store layout of IStore3::Export (binary, plain Base64)
    Envelope,           // CMS EnvelopedData or AuthEnvelopedData for a certificate's key (DER, PEM, Base64)
    PasswordEncrypted,  // CMS EnvelopedData for a password (DER, PEM, Base64)
    Unknown,
};

// Never throws on any input: bytes of no kind above are Unknown.
FileContentKind KindOfFileContent(const QByteArray& bytes);
// Envelope, PasswordEncrypted or Unknown, from the message's first fields
// only: a file of any size is read no further than them. Never throws.
FileContentKind KindOfEncryptedContent(const ContentString& content);

// The certificate of a DER file, of the first certificate block of a PEM
// file (a trusted certificate without its trust settings) or of a plain
// Base64 file, exactly as encoded there (so its thumbprint is the file's). Not
// from a store: no private key, no extended properties. Throws
// CertServiceError when the bytes hold no certificate.
std::shared_ptr<ICertificate2> CertificateFromBytes(const QByteArray& bytes);

}  // namespace certservice
