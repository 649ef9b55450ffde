/*
 * Gives access to the signers by an index that starts at 1, so Item(1) returns signers_[0].
 */
#include "Signers.h"

namespace certservice {

int Signers::Count() const { return static_cast<int>(signers_.size()); }

ObjectRef Signers::Item(int index) const {
    // With no signers Count() is 0, and every index is refused.
    if (index < 1 || index > Count()) {
        throw CertServiceError(ErrorKind::NotFound,
            QStringLiteral("O signatário %1 não existe: a mensagem tem %2.").arg(index).arg(Count()));
    }
    return signers_[static_cast<std::size_t>(index) - 1];
}

}  // namespace certservice
