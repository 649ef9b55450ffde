#pragma once

// What the code-signing tests share: a small PKI in fresh stores (a root in
// "Root", code-signing certificates with their keys in "My"), a signer that
// stands in for CoSigner's until it lands, samples of each signable kind,
// and the peer tools.

#include "CertService.h"
#include "TestPki.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace codesigning {

// Inside every test certificate's validity: chains are judged then.
inline const QDateTime kInsideValidity(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);

// The service's signer with a certificate of "My" and the two authenticated
// attributes (signing time, document name), as PrepararSignatario builds
// them.
std::shared_ptr<certservice::ISigner2> TestSigner(const testpki::Issued& certificate, const QDateTime& signingTime,
                                                  const QString& documentName);

struct Pki {
    testpki::Issued root;
    testpki::Issued signer;        // digital signature, code signing; RSA key in "My"
    testpki::Issued ecSigner;      // the same with an EC P-256 key
    testpki::Issued keyless;       // in "My" without its key
    testpki::Issued encipherment;  // key usage: key encipherment only
    testpki::Issued serverAuth;    // extended key usage: server authentication only
    testpki::Issued intermediate;  // in no store
    testpki::Issued chainedSigner; // issued by the intermediate
    testpki::Issued timestamper;   // extended key usage: time stamping
    testpki::Issued foreignRoot;   // not in "Root"
    testpki::Issued foreignSigner;
    QString rootPem;               // files for the peer tools
    QString signerPem;
    QString signerKeyPem;
    QString chainedSignerPem;      // the signer's certificate and the intermediate
    QString chainedSignerKeyPem;
    QString serverAuthPem;
    QString serverAuthKeyPem;
    QString timestamperPem;
    QString timestamperKeyPem;
    QString foreignSignerPem;
    QString foreignSignerKeyPem;
};

// Fresh stores holding the PKI; the clock set inside its validity.
Pki SetUpPki(const QString& folder);

// The unsigned sample of a kind ("pe32", "pe64", "pe32-odd" with a length off
// the 8-byte boundary, "pe32-mingw", "pe64-mingw", "cab", "cat", "vbs" (UTF-8
// without a byte-order mark), "vbs-utf8-bom", "vbs-utf16le" with its mark)
// written into folder; its path, or an empty string with the reason in
// skipReason when a tool it needs is missing.
QString WriteSample(const QString& kind, const QString& folder, QString& skipReason);

struct ToolRun {
    int exitCode = -1;
    QString output;  // standard output and error
};
// Runs a peer tool; exitCode -1 when it could not start.
ToolRun RunTool(const QString& program, const QStringList& arguments);
bool HasTool(const QString& program);

}  // namespace codesigning
