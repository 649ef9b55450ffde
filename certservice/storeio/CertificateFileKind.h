#pragma once

// What the bytes of a certificate file are, from the content alone: the one
// sniffer behind what Load reads (CertificateFileReader) and what a file
// opened from outside is taken for (KindOfFileContent), so that the two
// never read one file as different kinds.

#include <QByteArray>
#include <QByteArrayView>

#include <openssl/x509.h>

#include <optional>

namespace certservice::storeio {

enum class BinaryKind { Certificate, Pkcs7, Pkcs12, SerializedStore, Unknown };

struct SniffedBinary {
    BinaryKind kind = BinaryKind::Unknown;
    // It parses whole as that kind (the serialized store: both header
    // words are right). False: it only starts as one, a damaged file that
    // gets its kind's error.
    bool whole = false;
};

// Binary bytes: the serialized store by its header; else one whole DER
// object (BER too, as other programs write it: indefinite lengths,
// constructed strings) of a certificate, PKCS #7 or PKCS #12, nothing after
// it; else the kind whose outer SEQUENCE it starts as; else Unknown.
SniffedBinary SniffBinary(QByteArrayView bytes);

// The plain DER certificate of a PEM block: CERTIFICATE and X509
// CERTIFICATE as encoded there, TRUSTED CERTIFICATE without the trust
// settings that follow it (a store decides those for itself); an empty
// array when a trusted certificate does not parse; nullopt for a block of
// another kind.
std::optional<QByteArray> CertificateOfPemBlock(const char* name, QByteArrayView data);

}  // namespace certservice::storeio
