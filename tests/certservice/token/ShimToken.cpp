/*
 * Prepares a SoftHSM instance behind the shim and reads back what the shim counted. The settings
 * travel as environment variables and the counts return through the state file, whose path the
 * returned ShimToken carries to the two counter functions.
 */
#include "ShimToken.h"

#include <QFile>
#include <QTest>

namespace tokentest {

ShimToken MakeShimToken(const QList<softhsm::Object>& objects) {
    ShimToken token;
    token.instance = softhsm::MakeInstance(QStringLiteral("shim"));
    token.stateFile = qEnvironmentVariable("CHANCELA_TEST_SCRATCH") + QStringLiteral("/shim/state");
    qputenv("CHANCELA_SHIM_TARGET", token.instance.modulePath.toLocal8Bit());
    qputenv("CHANCELA_SHIM_SOFTHSM2_CONF", token.instance.configFile.toLocal8Bit());
    qputenv("CHANCELA_SHIM_STATE", token.stateFile.toLocal8Bit());
    qputenv("CHANCELA_SHIM_MAX_TRIES", QByteArray::number(kShimTries));
    softhsm::InitToken(kShimToken, kShimPin, QStringLiteral("13579135"), token.instance.configFile);
    for (const softhsm::Object& object : objects) {
        QString error;
        if (!softhsm::Put(kShimToken, kShimPin, object, error, token.instance.configFile)) {
            qFatal("pkcs11-tool failed: %s", qPrintable(error));
        }
    }
    softhsm::RegisterInSettings({QStringLiteral(CHANCELA_PKCS11_SHIM)});
    return token;
}

QMap<QString, long> ShimCounters(const ShimToken& token) {
    QMap<QString, long> counters;
    QFile file(token.stateFile);
    if (file.open(QIODevice::ReadOnly)) {
        // A line "logins=3" becomes the entry "logins" with 3; lines without a name before "=" are
        // skipped. With no file the map is empty, so value() reads as 0.
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype equals = line.indexOf('=');
            if (equals > 0) {
                counters.insert(QString::fromLatin1(line.left(equals)), line.mid(equals + 1).toLong());
            }
        }
    }
    return counters;
}

void ResetShimCounters(const ShimToken& token) {
    // Removing the file is the reset: until it is written again, ShimCounters returns an empty
    // map.
    QFile::remove(token.stateFile);
}

}  // namespace tokentest
