#pragma once

// A small PKI made with OpenSSL at run time for the tests and the demo: roots,
// intermediates and end-entity certificates with the key usages, extended
// key usages and names each test needs. Dates are fixed and far from today's
// edges, so nothing here depends on the real clock.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace testpki {

enum class KeyKind { EcP256, Rsa2048 };

// The usual fixed validity: 2020-01-01 to 2045-01-01 (UTC), and an expired
// one: 2010-01-01 to 2015-01-01.
QDateTime DefaultNotBefore();
QDateTime DefaultNotAfter();
QDateTime ExpiredNotBefore();
QDateTime ExpiredNotAfter();

struct Issued {
    QByteArray certificateDer;
    QByteArray privateKeyDer;  // PKCS#8, unencrypted
    QString certificatePem() const;
    QString privateKeyPem() const;
};

// An otherName alternative name. `type` is a V_ASN1_* tag from
// <openssl/asn1.h>: for a string type (UTF8String, PrintableString,
// IA5String, BMPString, OCTET STRING...) `value` is the string's bytes (UTF-8
// for BMPString, converted); for any other type it is the DER of the whole
// value.
struct OtherName {
    QString oid;
    int type = 12;  // V_ASN1_UTF8STRING
    QByteArray value;
};

// ICP-Brasil identity fields in their fixed-width layout, each number padded
// with zeros on the left, an empty part written as zeros:
// 2.16.76.1.3.1 and 2.16.76.1.3.4: birth date DDMMAAAA, CPF, NIS, RG, and the
// RG's issuing body with its state ("SSPSP").
QByteArray IcpBrasilPerson(const QString& birthDate, const QString& cpf, const QString& nis,
                           const QString& rg, const QString& rgIssuer);
// 2.16.76.1.3.5: number, zone, section, city and state.
QByteArray IcpBrasilVoterCard(const QString& number, const QString& zone, const QString& section,
                              const QString& cityAndState);
// The OCTET STRING otherName that carries such a field, as e-CPF and e-CNPJ
// certificates have them.
OtherName IcpBrasilField(const QString& oid, const QByteArray& value);

struct CertificateProfile {
    // Subject attributes in order, as (short name, value): {"CN", "Ana"},
    // {"O", "Chancela Teste"}, {"emailAddress", "ana@exemplo.pt"}. A subject
    // without "CN" has no simple name of its own.
    QList<QPair<QString, QString>> subject;
    KeyKind key = KeyKind::EcP256;
    // The issuer's certificate and key; nullptr makes a self-signed one.
    const Issued* issuer = nullptr;
    // Basic constraints: nullopt leaves the extension out.
    std::optional<bool> isCa = false;
    int pathLength = -1;  // -1: no limit
    // X509v3 key usage bits (KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION ...
    // from <openssl/x509v3.h>); nullopt leaves the extension out.
    std::optional<int> keyUsage;
    bool keyUsageCritical = true;
    // Extended key usages as dotted OIDs; empty leaves the extension out.
    QStringList extendedKeyUsages;
    // A time-stamping authority's certificate must mark it critical.
    bool extendedKeyUsageCritical = false;
    // Subject alternative names; all empty leaves the extension out.
    QStringList sanEmails;
    QStringList sanDns;
    QStringList sanUpns;  // otherName of type 1.3.6.1.4.1.311.20.2.3
    QList<OtherName> sanOtherNames;
    QStringList sanUris;
    QList<QByteArray> sanIpAddresses;  // 4 or 16 bytes
    // Directory names, attributes as for the subject, values in UTF-8.
    QList<QList<QPair<QString, QString>>> sanDirectoryNames;
    // Name constraints (permitted DNS subtrees) for CA certificates.
    QStringList permittedDns;
    // Subject key identifier, and authority key identifier when issued by
    // another certificate; false leaves both out.
    bool keyIdentifiers = true;
    // Extensions in OpenSSL's configuration syntax, as (name, value):
    // {"crlDistributionPoints", "URI:http://crl.exemplo.pt/raiz.crl"}. A value
    // may name a section ("@politica") of configurationSections.
    QList<QPair<QString, QString>> configuredExtensions;
    QString configurationSections;
    // Extra extensions as (dotted OID, DER of the value), e.g. an unknown one.
    QList<QPair<QString, QByteArray>> extraExtensions;
    QDateTime notBefore = DefaultNotBefore();
    QDateTime notAfter = DefaultNotAfter();
    quint64 serial = 0;  // 0: a fresh serial per certificate
    // Sign with a different key than the issuer's (a wrong signature).
    bool corruptSignature = false;
};

// Makes a fresh key of the chosen kind and a certificate for it. Throws
// std::runtime_error when OpenSSL fails.
Issued Make(const CertificateProfile& profile);

// Ready-made certificates used across tests.
Issued MakeRoot(const QString& commonName, KeyKind key = KeyKind::EcP256);
Issued MakeIntermediate(const QString& commonName, const Issued& root);
// End entity with digital signature and non-repudiation.
Issued MakeSigner(const QString& commonName, const Issued& issuer,
                  KeyKind key = KeyKind::EcP256);
// A time-stamping authority: digital signature and non-repudiation, and the
// timeStamping extended key usage alone, critical (RFC 3161, 2.3).
Issued MakeTimeStampingAuthority(const QString& commonName, const Issued& issuer,
                                 KeyKind key = KeyKind::Rsa2048);

// The SHA-1 thumbprint in upper-case hex, as the stores and the tool show it.
QString Thumbprint(const QByteArray& der);

// Throws std::runtime_error with what, after "<who>: ", and OpenSSL's queued
// errors, which it empties.
[[noreturn]] void FailWithOpenSslErrors(const char* who, const char* what);

}  // namespace testpki
