/*
 * Keeps an envelope's recipients in the order added, duplicates included, and hands them out by
 * 1-based index.
 */
#include "cms/Recipients.h"

namespace certservice::cms {

int Recipients::Count() const {
    return static_cast<int>(certificates_.size());
}

ObjectRef Recipients::Item(int index) const {
    if (index < 1 || index > Count()) {
        throw CertServiceError(ErrorKind::NotFound,
            QStringLiteral("O destinatário %1 não existe (há %2).").arg(index).arg(Count()));
    }
    // With two recipients, Item(2) reads element 1, while 0 and 3 have already thrown.
    return certificates_[static_cast<std::size_t>(index - 1)];
}

void Recipients::Add(const std::shared_ptr<ICertificate2>& certificate) {
    // The cast gives null both for a null pointer and for another implementation of the interface.
    auto ours = std::dynamic_pointer_cast<Certificate>(certificate);
    if (!ours) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("O destinatário não é um certificado válido."));
    }
    certificates_.push_back(std::move(ours));
}

}  // namespace certservice::cms
