/*
 * Builds the shared certificates, places them on two SoftHSM tokens and in the stores, and writes
 * PEM copies for the command-line tools. SetUp makes every certificate first, since issuers must
 * exist before what they issue, then fills the tokens, then the stores. Any failure aborts the
 * run, so a returned Pki is complete.
 */
#include "TokenPki.h"

#include "ServiceEnvironment.h"
#include "StoreAdmin.h"
#include "TestStores.h"

#include <QFile>
#include <QTest>

#include <openssl/x509v3.h>

namespace tokentest {

namespace {

QString Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

}  // namespace

testpki::Issued Signer(const QString& name, const testpki::Issued& root, testpki::KeyKind key) {
    testpki::CertificateProfile profile;
    profile.subject = {{QStringLiteral("CN"), name}, {QStringLiteral("O"), QStringLiteral("Chancela Teste")}};
    profile.issuer = &root;
    profile.key = key;
    // Key encipherment serves RSA key transport and key agreement serves EC, so either kind of
    // signer can also be the recipient of an envelope.
    profile.keyUsage = KU_DIGITAL_SIGNATURE | KU_NON_REPUDIATION |
                       (key == testpki::KeyKind::Rsa2048 ? KU_KEY_ENCIPHERMENT : KU_KEY_AGREEMENT);
    // E-mail protection and code signing, in that order.
    profile.extendedKeyUsages = {QStringLiteral("1.3.6.1.5.5.7.3.4"), QStringLiteral("1.3.6.1.5.5.7.3.3")};
    return testpki::Make(profile);
}

Pki SetUp(const QString& folder) {
    // Answers yes to confirmations, and is set before the root is added to "Root", so setup never
    // waits for a person.
    certservice::SetConfirmHook([](const QString&) { return true; });
    Pki pki;
    pki.root = testpki::MakeRoot(QStringLiteral("Raiz dos Tokens"), testpki::KeyKind::Rsa2048);
    pki.stored = Signer(QStringLiteral("Ana Guardada"), pki.root, testpki::KeyKind::EcP256);
    pki.rsa = Signer(QStringLiteral("Rita Token"), pki.root, testpki::KeyKind::Rsa2048);
    pki.intermediate = testpki::MakeIntermediate(QStringLiteral("AC Intermediária do Token"), pki.root);
    pki.ec = Signer(QStringLiteral("Eva Token"), pki.intermediate, testpki::KeyKind::EcP256);

    softhsm::InitToken(kRsaToken, kRsaPin);
    softhsm::InitToken(kEcToken, kEcPin);
    QString error;
    // The chain of || stops at the first failure, so error still holds that one's text.
    if (!softhsm::Put(kRsaToken, kRsaPin, {&pki.rsa, QByteArray("\x01", 1), QStringLiteral("rita")}, error) ||
        !softhsm::Put(kRsaToken, kRsaPin,
                      {&pki.root, QByteArray("\x09", 1), QStringLiteral("raiz"), /*withKey=*/false}, error) ||
        !softhsm::Put(kEcToken, kEcPin, {&pki.ec, QByteArray("\x02", 1), QStringLiteral("eva")}, error) ||
        !softhsm::Put(kEcToken, kEcPin,
                      {&pki.intermediate, QByteArray("\x08", 1), QStringLiteral("ac"), /*withKey=*/false}, error)) {
        qFatal("pkcs11-tool failed: %s", qPrintable(error));
    }

    storetest::UseFreshStores();
    certservice::AddToStore(QStringLiteral("Root"), pki.root.certificateDer);
    certservice::AddToStore(QStringLiteral("My"), pki.stored.certificateDer, pki.stored.privateKeyDer);
    // The intermediate goes in too: a message carrying only Eva's certificate could not otherwise
    // be chained to the root by openssl.
    pki.rootPem = Write(folder + QStringLiteral("/root.pem"),
                        (pki.root.certificatePem() + pki.intermediate.certificatePem()).toLatin1());
    pki.rsaPem = Write(folder + QStringLiteral("/rsa.pem"), pki.rsa.certificatePem().toLatin1());
    pki.ecPem = Write(folder + QStringLiteral("/ec.pem"), pki.ec.certificatePem().toLatin1());
    return pki;
}

}  // namespace tokentest
