/*
 * Builds software tokens by running softhsm2-util and pkcs11-tool as child processes, and records
 * their modules where p11-kit or the service's settings hold them. A token is first made by
 * InitToken and then filled by Put, which finds it again by its label. Both pass a configuration
 * path down to RunTool, and that path decides which token folder the child works on. Scratch files
 * go below CHANCELA_TEST_SCRATCH, which must be set beforehand.
 */
#include "SoftHsm.h"

#include "ServiceEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>

namespace softhsm {

namespace {

struct Run {
    bool ok = false;
    QString output;
};

// The configuration goes only into the child's environment, so one test can work on several token
// folders without changing its own SOFTHSM2_CONF. Output and error text come back merged, for use
// in a failure message.
Run RunTool(const QString& program, const QStringList& arguments, const QString& configFile) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SOFTHSM2_CONF"), configFile);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // With its input closed, a tool that asks a question reads end of file instead of waiting for
    // an answer.
    process.closeWriteChannel();
    Run run;
    // 60000 ms is one minute; a program that cannot be started ends here too, with ok still false.
    if (!process.waitForFinished(60000)) {
        run.output = program + QStringLiteral(" did not finish");
        return run;
    }
    run.output = QString::fromLocal8Bit(process.readAll());
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

QString WriteScratchFile(const QString& name, const QByteArray& bytes) {
    const QString path = qEnvironmentVariable("CHANCELA_TEST_SCRATCH") + QStringLiteral("/softhsm-") + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(bytes);
    }
    return path;
}

}  // namespace

QString ModulePath() {
    return QStringLiteral("/usr/lib/softhsm/libsofthsm2.so");
}

QString ConfigFile() {
    return qEnvironmentVariable("SOFTHSM2_CONF");
}

Instance MakeInstance(const QString& name) {
    Instance instance;
    const QString folder = qEnvironmentVariable("CHANCELA_TEST_SCRATCH") + QLatin1Char('/') + name;
    QDir().mkpath(folder + QStringLiteral("/tokens"));
    instance.configFile = folder + QStringLiteral("/softhsm2.conf");
    QFile config(instance.configFile);
    if (config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        config.write("directories.tokendir = " + (folder + QStringLiteral("/tokens")).toLocal8Bit() +
                     "\nobjectstore.backend = file\nlog.level = ERROR\n");
    }
    // A copy of the module is a module of its own in the process.
    instance.modulePath = folder + QStringLiteral("/libsofthsm2.so");
    // QFile::copy does not overwrite, so a copy left by an earlier call with the same name must go
    // first.
    QFile::remove(instance.modulePath);
    QFile::copy(QFileInfo(ModulePath()).canonicalFilePath(), instance.modulePath);
    return instance;
}

// On failure QVERIFY2 returns only from this function: the caller runs on unless it checks
// QTest::currentTestFailed().
void InitToken(const QString& label, const QString& pin, const QString& soPin, const QString& configFile) {
    const Run run = RunTool(QStringLiteral("softhsm2-util"),
                            {QStringLiteral("--init-token"), QStringLiteral("--free"), QStringLiteral("--label"), label,
                             QStringLiteral("--pin"), pin, QStringLiteral("--so-pin"), soPin},
                            configFile);
    QVERIFY2(run.ok, qPrintable(run.output));
}

// Runs pkcs11-tool once for the certificate and once more for the key, stopping after the first if
// it failed or no key is wanted. error receives the tool's output on success as well, so go by the
// return value. object.issued must not be null.
bool Put(const QString& tokenLabel, const QString& pin, const Object& object, QString& error,
         const QString& configFile) {
    const QStringList common{QStringLiteral("--module"), ModulePath(), QStringLiteral("--token-label"), tokenLabel,
                             QStringLiteral("--login"), QStringLiteral("--pin"), pin,
                             QStringLiteral("--id"), QString::fromLatin1(object.id.toHex()),
                             QStringLiteral("--label"), object.label};
    // An id of bytes 01 A0 gives 01a0, so the files are softhsm-01a0.crt.der and
    // softhsm-01a0.key.der.
    const QString stem = QString::fromLatin1(object.id.toHex());
    const QString certificate = WriteScratchFile(stem + QStringLiteral(".crt.der"), object.issued->certificateDer);
    Run run = RunTool(QStringLiteral("pkcs11-tool"),
                      common + QStringList{QStringLiteral("--write-object"), certificate, QStringLiteral("--type"),
                                           QStringLiteral("cert")},
                      configFile);
    if (!run.ok || !object.withKey) {
        error = run.output;
        return run.ok;
    }
    const QString key = WriteScratchFile(stem + QStringLiteral(".key.der"), object.issued->privateKeyDer);
    QStringList keyArguments = common + QStringList{QStringLiteral("--write-object"), key, QStringLiteral("--type"),
                                                    QStringLiteral("privkey"), QStringLiteral("--usage-sign"),
                                                    QStringLiteral("--usage-decrypt"), QStringLiteral("--usage-derive")};
    if (object.alwaysAuthenticate) {
        keyArguments.append(QStringLiteral("--always-auth"));
    }
    run = RunTool(QStringLiteral("pkcs11-tool"), keyArguments, configFile);
    // Removed before the result is looked at, so the key file does not depend on whether the
    // import worked.
    QFile::remove(key);
    error = run.output;
    return run.ok;
}

QString RegisterWithP11Kit(const QString& name, const QString& module, const QString& configHome) {
    const QString folder = configHome + QStringLiteral("/pkcs11/modules");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".module");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write("# Registered by the test, as a user registers a token's driver.\n");
        file.write("module: " + module.toLocal8Bit() + "\n");
    }
    return path;
}

void RegisterInSettings(const QStringList& modules) {
    const QString folder = certservice::CurrentPaths().configFolder;
    QDir().mkpath(folder);
    QSettings settings(folder + QStringLiteral("/chancela.conf"), QSettings::IniFormat);
    // Replaces the whole list, so pass every module in one call.
    settings.setValue(QStringLiteral("tokens/modulos"), modules);
    settings.sync();
}

}  // namespace softhsm
