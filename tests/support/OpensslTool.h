#pragma once

// The openssl command-line tool as a peer in tests: its exit code and both
// outputs, for a check on what another CMS implementation makes of ours.

#include <QByteArray>
#include <QProcess>
#include <QStringList>

struct ToolRun {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

inline ToolRun RunOpenssl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    process.closeWriteChannel();
    ToolRun run;
    if (!process.waitForFinished(60000)) {
        run.errors = "openssl did not finish";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAllStandardOutput();
    run.errors = process.readAllStandardError();
    return run;
}
