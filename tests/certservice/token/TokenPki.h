#pragma once

// What the token tests share: a root in "Root", signers whose keys live on
// SoftHSM tokens (one RSA, issued by the root; one EC, issued by an
// intermediate that only its token holds), the token's CA chain on each
// without a key (the root on the RSA token, the intermediate on the EC one),
// and a signer stored in "My" with its key, so the token's certificates have
// one to come after.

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
    testpki::Issued intermediate;  // on kEcToken only, without its key
    testpki::Issued ec;        // "Eva Token", key on kEcToken, issued by the intermediate
    QString rootPem;           // files for the peer tools: the root and the intermediate
    QString rsaPem;
    QString ecPem;
};

// Makes the PKI, the two tokens (before the module is first loaded) and the
// stores. Fails the test on error.
Pki SetUp(const QString& folder);

// Signs, co-signs, encrypts, code-signs: the usages every signer has.
testpki::Issued Signer(const QString& name, const testpki::Issued& root, testpki::KeyKind key);

}  // namespace tokentest
