/*
 * Decides whether a set of files may be signed in parallel, and hands each signing thread its
 * certificate.
 */
#include "CoreOnly.h"

#include "SigningBatch.h"

#include "CertService.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace cli {

namespace {

bool EveryFileDifferent(const QStringList& files) {
    QSet<QString> seen;
    for (const QString& file : files) {
        const QString key = SameFileKey(file);
        if (seen.contains(key)) {
            return false;
        }
        seen.insert(key);
    }
    return true;
}

}  // namespace

// A missing file has no canonical path, so its folder is resolved and the name added; an output
// not yet written can thus be compared.
QString SameFileKey(const QString& name) {
    const QFileInfo file(name);
    if (file.exists()) {
        return file.canonicalFilePath();
    }
    const QFileInfo folder(file.absolutePath());
    const QString place = folder.exists() ? folder.canonicalFilePath() : QDir::cleanPath(folder.absoluteFilePath());
    return QDir(place).filePath(file.fileName());
}

SigningBatch::SigningBatch(const std::shared_ptr<certservice::ICertificate2>& certificate, int jobs,
                           const QStringList& files)
    : chosen_(certificate), key_(certificate) {
    allDifferent_ = EveryFileDifferent(files);
    // With jobs 4, a held key and distinct files this gives 4; a repeated file, or jobs 0, gives
    // 1.
    jobs_ = jobs > 1 && key_.Held() && allDifferent_ ? jobs : 1;
}

std::shared_ptr<certservice::ICertificate2> SigningBatch::Certificate() const {
    return jobs_ > 1 ? key_.CertificateForThread() : chosen_;
}

}  // namespace cli
