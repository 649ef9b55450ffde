#pragma once

// The peer tools the encryption tests compare with (openssl, sha256sum, ...),
// run through QProcess on files in the test's scratch folder.

#include "TestFiles.h"
#include "TestStores.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

namespace peer {

struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline Result Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    Result result;
    if (!process.waitForFinished(120000)) {
        result.err = "did not finish: " + process.errorString().toUtf8();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// openssl with both providers, so RC2, RC4, DES and MD4 are there.
inline Result OpenSsl(const QStringList& arguments) {
    // After the command's name, before any file named on its own.
    const QStringList providers{QStringLiteral("-provider"), QStringLiteral("legacy"), QStringLiteral("-provider"),
                                QStringLiteral("default")};
    return Run(QStringLiteral("openssl"), arguments.mid(0, 1) + providers + arguments.mid(1));
}

inline QString WriteScratch(const QString& name, const QByteArray& bytes) {
    const QString path = storetest::ScratchFolder() + QLatin1Char('/') + name;
    testfiles::WriteAll(path, bytes);
    return path;
}

inline QByteArray EveryByte() {
    QByteArray bytes(256 * 3, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i % 256);
    }
    return bytes;
}

// The DER of a Base64 message text.
inline QByteArray DerOf(const QString& base64) {
    return QByteArray::fromBase64(base64.toLatin1());
}

// What openssl prints of the content-encryption algorithm: its name and,
// for RC2, the parameter version in hex ("rc2-cbc :34").
inline QString ContentCipherOf(const QByteArray& der) {
    const QString path = WriteScratch(QStringLiteral("print.der"), der);
    const Result printed = OpenSsl({QStringLiteral("cms"), QStringLiteral("-cmsout"), QStringLiteral("-print"),
                                    QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), path});
    const QString text = QString::fromLatin1(printed.out);
    const auto algorithm = QRegularExpression(QStringLiteral("contentEncryptionAlgorithm:\\s*algorithm: (\\S+)"))
                               .match(text);
    if (!algorithm.hasMatch()) {
        return QStringLiteral("(none)");
    }
    QString named = algorithm.captured(1);
    const auto version = QRegularExpression(QStringLiteral("rc2-cbc[^\\n]*\\n[^\\n]*\\n[^\\n]*\\n[^\\n]*INTEGER\\s*(:\\S+)"))
                             .match(text);
    if (named == QLatin1String("rc2-cbc") && version.hasMatch()) {
        named += QLatin1Char(' ') + version.captured(1);
    }
    return named;
}

// What openssl prints of a password recipient's key derivation: the
// algorithm, the prf ("(none)" when absent, which every reader takes as
// HMAC-SHA-1) and the iteration count, as "PBKDF2 prf=hmacWithSHA256
// iterations=600000".
inline QString PasswordDerivationOf(const QByteArray& der) {
    const QString path = WriteScratch(QStringLiteral("print.der"), der);
    const Result printed = OpenSsl({QStringLiteral("cms"), QStringLiteral("-cmsout"), QStringLiteral("-print"),
                                    QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"), path});
    const QString text = QString::fromLatin1(printed.out);
    const auto block = QRegularExpression(QStringLiteral("keyDerivationAlgorithm:(.*)keyEncryptionAlgorithm:"),
                                          QRegularExpression::DotMatchesEverythingOption)
                           .match(text);
    if (!block.hasMatch()) {
        return QStringLiteral("(none)");
    }
    const QString derivation = block.captured(1);
    const auto algorithm = QRegularExpression(QStringLiteral("algorithm: (\\S+)")).match(derivation);
    const auto iterations = QRegularExpression(QStringLiteral("INTEGER\\s*:([0-9A-F]+)")).match(derivation);
    const auto prf = QRegularExpression(QStringLiteral("OBJECT\\s*:(\\S+)")).match(derivation);
    return QStringLiteral("%1 prf=%2 iterations=%3")
        .arg(algorithm.captured(1), prf.hasMatch() ? prf.captured(1) : QStringLiteral("(none)"),
             QString::number(iterations.captured(1).toLongLong(nullptr, 16)));
}

}  // namespace peer
