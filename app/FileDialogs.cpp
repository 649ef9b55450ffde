/*
 * Translates a '|'-separated filter into Qt's syntax and runs the open and save pickers, each
 * starting from the name that its last accepted run left in FileName.
 */
#include "FileDialogs.h"

#include "Dialogs.h"

#include <QStringList>

QString QtFileFilter(const QString& filter) {
    if (filter.isEmpty()) {
        return {};
    }
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts go in pairs, and a last description without patterns is dropped.
    // "Certificado|*.cer;*.crt" becomes "Certificado (*.cer *.crt)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
        }
        // One arg call fills both places, so a "%2" inside a description stays as it is.
        entries << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return entries.join(QStringLiteral(";;"));
}

OpenFileDialog::OpenFileDialog(Dialogs& dialogs, QObject* parent)
    : QObject(parent), dialogs_(dialogs) {}

bool OpenFileDialog::Execute() {
    const auto chosen = dialogs_.OpenFileName(QtFileFilter(Filter), FileName);
    if (!chosen) {
        return false;
    }
    FileName = *chosen;
    return true;
}

SaveFileDialog::SaveFileDialog(Dialogs& dialogs, QObject* parent)
    : QObject(parent), dialogs_(dialogs) {}

bool SaveFileDialog::Execute() {
    QString suffix = DefaultExt;
    // ".cer" becomes "cer"; one leading dot is removed, no more.
    if (suffix.startsWith(QLatin1Char('.'))) {
        suffix.remove(0, 1);
    }
    const auto chosen = dialogs_.SaveFileName(QtFileFilter(Filter), suffix, FileName);
    if (!chosen) {
        return false;
    }
    FileName = *chosen;
    return true;
}
