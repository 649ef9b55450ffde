/*
 * Gives access to a certificate store by name: Open checks the request and remembers the name and
 * access, and later operations go through OpenedName or WritableName, which refuse a store not
 * opened or opened read-only. The certificates come back as a collection of raw rows, each parsed
 * when it is first asked for.
 */
#include "Store.h"

#include "CertServiceError.h"

namespace certservice {

namespace {

[[noreturn]] void NotYetAvailable() {
    throw CertServiceError(QStringLiteral("Operação ainda não disponível."));
}

}  // namespace

// parsed_ takes its size from rows_, not from the moved argument, so rows_ must be declared first
// in the class.
StoreCertificates::StoreCertificates(std::vector<storage::StoredCertificate> rows)
    : rows_(std::move(rows)), parsed_(rows_.size()) {}

int StoreCertificates::Count() const {
    return static_cast<int>(rows_.size());
}

// Indexes start at 1, so item 1 is position 0. Repeated calls for an index return the same object.
ObjectRef StoreCertificates::Item(int index) const {
    if (index < 1 || index > Count()) {
        throw CertServiceError(Count() == 0
                                   ? QStringLiteral("A coleção de certificados está vazia; não há item %1.").arg(index)
                                   : QStringLiteral("Não há item %1 na coleção de certificados (itens de 1 a %2).")
                                         .arg(index)
                                         .arg(Count()));
    }
    const auto position = static_cast<std::size_t>(index - 1);
    if (!parsed_[position]) {
        storage::StoredCertificate& row = rows_[position];
        // The row gives up its bytes and facts here, since later calls are served from parsed_.
        parsed_[position] = Certificate::FromStore(std::move(row.der), std::move(row.facts));
    }
    return parsed_[position];
}

void Store::Open(int location, const QString& name, int mode) {
    if (location != StoreLocation::CurrentUser) {
        throw CertServiceError(QStringLiteral("O local de repositório %1 não é aceito; só o do usuário atual (%2).")
                                   .arg(location)
                                   .arg(StoreLocation::CurrentUser));
    }
    // The existing-only flag is removed first, so it may accompany each of the three accepted
    // modes.
    const int access = mode & ~StoreOpenMode::ExistingOnly;
    if (access != StoreOpenMode::ReadOnly && access != StoreOpenMode::ReadWrite &&
        access != StoreOpenMode::MaximumAllowed) {
        throw CertServiceError(QStringLiteral("O modo de abertura %1 do repositório \"%2\" não é aceito.")
                                   .arg(mode)
                                   .arg(name));
    }
    // Only the four stores exist and none is ever created, so an unknown name
    // fails with or without the existing-only flag.
    storage::RequireStore(name);
    // Set only after the checks have passed, so a failed Open leaves the previous store and access
    // in force.
    name_ = name;
    writable_ = access != StoreOpenMode::ReadOnly;
}

const QString& Store::OpenedName() const {
    if (name_.isEmpty()) {
        throw CertServiceError(QStringLiteral("O repositório ainda não foi aberto."));
    }
    return name_;
}

const QString& Store::WritableName() const {
    // Asking for the name first makes an unopened store fail as unopened rather than as read-only.
    const QString& name = OpenedName();
    if (!writable_) {
        throw CertServiceError(QStringLiteral("O repositório \"%1\" foi aberto só para leitura.").arg(name));
    }
    return name;
}

// Reads the store anew on each call; a collection already handed out keeps its own rows.
std::shared_ptr<ICertificates> Store::Certificates() const {
    return std::make_shared<StoreCertificates>(storage::ReadStore(OpenedName()));
}

void Store::Load(const QString&, const QString&, int) {
    WritableName();
    NotYetAvailable();
}

void Store::Remove(const std::shared_ptr<ICertificate2>&) {
    WritableName();
    NotYetAvailable();
}

BinaryString Store::Export(int, int) const {
    OpenedName();
    NotYetAvailable();
}

}  // namespace certservice
