/*
 * Accepts names from one contiguous range; the constructor goes through SetName, so its name is
 * checked too. A refused name changes nothing.
 */
#include "Attribute.h"

namespace certservice {

Attribute::Attribute(int name, QVariant value) : value_(std::move(value)) { SetName(name); }

void Attribute::SetName(int name) {
    if (name < AttributeName::SigningTime || name > AttributeName::DocumentDescription) {
        throw CertServiceError(ErrorKind::UnsupportedChoice, QStringLiteral("Nome de atributo inválido: %1.").arg(name));
    }
    name_ = name;
}

}  // namespace certservice
