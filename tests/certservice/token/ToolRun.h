#pragma once

// chancela-cli as a child process over the test's stores: the service's
// folders here are the XDG folders the tool finds on its own, and it
// inherits the test's SoftHSM and shim settings.

#include "ServiceEnvironment.h"

#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tokentest {

struct CliRun {
    int code = -1;
    QString out;
    QString err;
};

inline CliRun RunCli(const QStringList& arguments, const QMap<QString, QString>& environment = {},
                     const QString& folder = {}, const QString& fd3 = {}) {
    const certservice::ServicePaths paths = certservice::CurrentPaths();
    QProcess process;
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QStringLiteral("XDG_DATA_HOME"), QFileInfo(paths.dataFolder).path());
    variables.insert(QStringLiteral("XDG_CONFIG_HOME"), QFileInfo(paths.configFolder).path());
    for (auto it = environment.begin(); it != environment.end(); ++it) {
        variables.insert(it.key(), it.value());
    }
    if (fd3.isEmpty()) {
        process.setProcessEnvironment(variables);
        process.start(QStringLiteral(CHANCELA_CLI), arguments);
    } else {
        // Descriptor 3 opened on the file by a shell, as a user's "3<file".
        variables.insert(QStringLiteral("FD3_FILE"), fd3);
        process.setProcessEnvironment(variables);
        process.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"),
                                                             QStringLiteral("exec \"$0\" \"$@\" 3<\"$FD3_FILE\""),
                                                             QStringLiteral(CHANCELA_CLI)} +
                                                     arguments);
    }
    process.closeWriteChannel();
    CliRun run;
    if (!process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("(no fim do prazo)");
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace tokentest
