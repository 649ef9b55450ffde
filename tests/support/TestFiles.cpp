/*
 * Reads and writes whole files, ending the test program through qFatal where a failure would leave
 * the test without its setup.
 */
#include "TestFiles.h"

#include <QFile>

namespace testfiles {

QByteArray ReadAll(const QString& path, const QByteArray& whenUnreadable) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : whenUnreadable;
}

QByteArray ReadRequired(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s: %s", qPrintable(path), qPrintable(file.errorString()));
    }
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // flush pushes Qt's buffer out, so a full disk is noticed here and not lost when the file
    // closes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(file.errorString()));
    }
}

}  // namespace testfiles
