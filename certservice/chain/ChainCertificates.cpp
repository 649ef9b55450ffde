/*
 * Holds a chain's certificates in the order given and hands them out by positions counted from 1.
 * A position outside the list throws NotFound, with Description() opening the message.
 */
#include "ChainCertificates.h"

namespace certservice {

ChainCertificates::ChainCertificates(std::vector<std::shared_ptr<ICertificate2>> certificates)
    : certificates_(std::move(certificates)) {}

int ChainCertificates::Count() const {
    return static_cast<int>(certificates_.size());
}

ObjectRef ChainCertificates::Item(int index) const {
    if (index < 1 || index > Count()) {
        throw CertServiceError(ErrorKind::NotFound,
            QStringLiteral("%1: o item %2 não existe.").arg(Description()).arg(index));
    }
    return certificates_[static_cast<std::size_t>(index) - 1];
}

QString ChainCertificates::Description() const {
    // Must come before front(), which is undefined on an empty vector; Item() gets here for every
    // index when the list is empty.
    if (certificates_.empty()) {
        return QStringLiteral("A cadeia ainda não foi montada");
    }
    const QString name = certificates_.front()->GetInfo(CertInfo::SubjectSimpleName);
    const QString size = Count() == 1 ? QStringLiteral("1 certificado")
                                      : QStringLiteral("%1 certificados").arg(Count());
    // Both values go in with one arg() call, so a "%2" inside the certificate's name is left as
    // text.
    return QStringLiteral("A cadeia de \"%1\" tem %2").arg(name, size);
}

}  // namespace certservice
