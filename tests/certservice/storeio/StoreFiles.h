#pragma once

// What the store tests share: the openssl command-line tool as the peer, a
// small chain (root, intermediate, signer with its key) written to files,
// and a store's contents to compare before and after.

#include "TestFiles.h"
#include "TestPki.h"
#include "TestStores.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace storefiles {

struct PeerResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline PeerResult Openssl(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

using testpki::Thumbprint;

// The thumbprints of a store's collection, item 1 first, and which of them
// have a key: what "the store unchanged" compares.
inline QStringList Contents(const QString& storeName) {
    const auto certificates = storetest::OpenStore(storeName)->Certificates();
    QStringList contents;
    for (int i = 1; i <= certificates->Count(); ++i) {
        const auto certificate = certservice::As<certservice::ICertificate2>(certificates->Item(i));
        contents << certificate->Thumbprint() + (certificate->HasPrivateKey() ? QStringLiteral("+chave") : QString());
    }
    return contents;
}

// Root, intermediate and an end certificate with its key, made once per
// test executable, and their PEM files in a folder.
struct Chain {
    testpki::Issued root;
    testpki::Issued intermediate;
    testpki::Issued signer;

    static const Chain& Shared() {
        static const Chain chain = [] {
            Chain made;
            made.root = testpki::MakeRoot(QStringLiteral("Raiz de Teste"));
            made.intermediate = testpki::MakeIntermediate(QStringLiteral("Intermediária de Teste"), made.root);
            made.signer = testpki::MakeSigner(QStringLiteral("Ana Signatária"), made.intermediate);
            return made;
        }();
        return chain;
    }

    // Writes signer.pem, key.pem, chain.pem (intermediate then root) into
    // folder.
    void WritePem(const QString& folder) const {
        testfiles::WriteAll(folder + QStringLiteral("/signer.pem"), signer.certificatePem().toLatin1());
        testfiles::WriteAll(folder + QStringLiteral("/key.pem"), signer.privateKeyPem().toLatin1());
        testfiles::WriteAll(folder + QStringLiteral("/chain.pem"),
                            (intermediate.certificatePem() + root.certificatePem()).toLatin1());
    }

    QStringList Thumbprints() const {
        return {Thumbprint(signer.certificateDer), Thumbprint(intermediate.certificateDer),
                Thumbprint(root.certificateDer)};
    }
};

}  // namespace storefiles
