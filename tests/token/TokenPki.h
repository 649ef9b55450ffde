#pragma once

// What the token tests share: a root in "Root", signers issued by it whose
// keys live on SoftHSM tokens (one RSA, one EC), the root itself on the RSA
// token without a key (a token's CA chain), and a signer stored in "My" with
// its key, so the token's certificates have one to come after.

#include "SoftHsm.h"
#include "TestPki.h"

#include <QMap>
#include <QString>

namespace tokentest {

inline const QString kRsaToken = QStringLiteral("Chancela RSA");
inline const QString kEcToken = QStringLiteral("Chancela EC");
inline const QString kRsaPin = QStringLiteral("1234");
inline const QString kEcPin = QStringLiteral("4321");

struct Pki {
    testpki::Issued root;
    testpki::Issued stored;    // "Ana Guardada", in "My" with its key
    testpki::Issued rsa;       // "Rita Token", key on kRsaToken
    testpki::Issued ec;        // "Eva Token", key on kEcToken
    QString rootPem;           // files for the peer tools
    QString rsaPem;
    QString ecPem;
};

// Makes the PKI, the two tokens (before the module is first loaded) and the
// stores. Fails the test on error.
Pki SetUp(const QString& folder);

// Signs, co-signs, encrypts, code-signs: the usages every signer has.
testpki::Issued Signer(const QString& name, const testpki::Issued& root, testpki::KeyKind key);

}  // namespace tokentest
