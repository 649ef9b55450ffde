/*
 * Keeps the attributes as shared pointers behind an index that starts at 1, so Item(1) is the
 * first one added. Add refuses null, so whoever walks the list finds an object in every place.
 */
#include "Attributes.h"

namespace certservice {

int Attributes::Count() const { return static_cast<int>(attributes_.size()); }

ObjectRef Attributes::Item(int index) const {
    if (index < 1 || index > Count()) {
        throw CertServiceError(ErrorKind::NotFound,
            QStringLiteral("O atributo %1 não existe: o signatário tem %2.").arg(index).arg(Count()));
    }
    return attributes_[static_cast<std::size_t>(index) - 1];
}

void Attributes::Add(const std::shared_ptr<IAttribute>& attribute) {
    if (!attribute) {
        throw CertServiceError(ErrorKind::Internal, QStringLiteral("Nenhum atributo foi dado para acrescentar."));
    }
    attributes_.push_back(attribute);
}

}  // namespace certservice
