#pragma once

// The certificates of one store of the current user, in the order of its
// collection (list position p is item p + 1), each with the token that
// holds its key when it is listed from one; and the tokens themselves.

#include "CertService.h"
#include "Tokens.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace commands {

// The store, open while this lives, and its collection; a certificate is
// made only when it is asked for (a store of 100,000 is not held whole).
struct ListStoreResult {
    std::shared_ptr<certservice::IStore3> store;
    std::shared_ptr<certservice::ICertificates> certificates;
};

struct ListedCertificate {
    std::shared_ptr<certservice::ICertificate2> certificate;
    std::optional<certservice::KeyOnToken> token;  // none for a key that is not on a token
};

// Opens the store by its service name (mode: StoreOpenMode values).
ListStoreResult ListStore(const QString& storeName, int mode);

// Item position + 1 of the listed collection.
ListedCertificate ListedAt(const ListStoreResult& listed, int position);

// The PKCS #11 modules found, their slots and the token in each.
std::vector<certservice::ModuleState> ListTokens();

}  // namespace commands
