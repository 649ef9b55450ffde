/*
 * Sends the program's Qt log messages to both stderr and the log file. InstallLog fixes the folder
 * and then registers Handler with Qt. From then on each message is formatted by Entry and written
 * out under one mutex. LogFailure feeds the same path through the chancela category.
 */
#include "ServiceLog.h"

#include "LogFile.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdlib>
#include <cstdio>
#include <mutex>
#include <unistd.h>

Q_LOGGING_CATEGORY(chancelaLog, "chancela")

namespace certservice {

namespace {

std::mutex logMutex;
QString logFolder;           // fixed by InstallLog
bool failureReported = false;  // the file's failure goes to stderr once

const char* LevelName(QtMsgType type) {
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    }
    return "message";
}

// One entry: time (UTC), process, level, category, then the text with every
// further line indented, so an entry never passes for another.
QByteArray Entry(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QByteArray entry = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
    entry += " [" + QByteArray::number(::getpid()) + "] ";
    entry += LevelName(type);
    entry += ' ';
    entry += context.category != nullptr ? context.category : "default";
    entry += ": ";
    QByteArray body = text.toUtf8();
    // Text "a\nb" becomes "a", then "b" on its own line behind four spaces.
    body.replace('\n', "\n    ");
    entry += body;
    entry += '\n';
    return entry;
}

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Built before the lock is taken, so two threads' entries can land slightly out of time order.
    const QByteArray entry = Entry(type, context, text);
    {
        std::lock_guard lock(logMutex);
        std::fwrite(entry.constData(), 1, static_cast<size_t>(entry.size()), stderr);
        std::fflush(stderr);
        QString failure;
        // The append is tried for every entry, even after a failure; the flag only silences the
        // repeated note.
        if (!log::AppendToLogFile(logFolder, entry, failure) && !failureReported) {
            failureReported = true;
            const QByteArray note =
                QStringLiteral("O registro não pôde ser gravado em arquivo (%1).\n").arg(failure).toUtf8();
            std::fwrite(note.constData(), 1, static_cast<size_t>(note.size()), stderr);
        }
    }
    // Checked last, so the fatal entry is flushed to stderr before the process ends.
    if (type == QtFatalMsg) {
        std::abort();
    }
}

}  // namespace

QString LogFilePath() {
    return log::LogFolder() + QStringLiteral("/chancela.log");
}

void InstallLog() {
    {
        std::lock_guard lock(logMutex);
        logFolder = log::LogFolder();
        failureReported = false;
    }
    qInstallMessageHandler(Handler);
}

void LogFailure(const QString& shown, const QString& reason) {
    if (reason.isEmpty()) {
        qCWarning(chancelaLog).noquote() << QStringLiteral("Erro mostrado: %1").arg(shown);
    } else {
        // The two-argument arg fills both places in one pass, so a "%2" inside shown stays as
        // text. noquote keeps the line break real instead of escaped.
        qCWarning(chancelaLog).noquote() << QStringLiteral("Erro mostrado: %1\nMotivo: %2").arg(shown, reason);
    }
}

}  // namespace certservice
