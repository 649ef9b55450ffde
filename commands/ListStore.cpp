/*
 * Opens a store of the current user and hands out its certificates one at a time, each paired with
 * its token, if any.
 */
#include "CoreOnly.h"

#include "ListStore.h"

using namespace certservice;

namespace commands {

ListStoreResult ListStore(const QString& storeName, int mode) {
    ListStoreResult result;
    result.store = CoStore::Create();
    result.store->Open(StoreLocation::CurrentUser, storeName, mode);
    result.certificates = result.store->Certificates();
    return result;
}

// Makes no range check of its own: position 0 asks the collection for item 1.
ListedCertificate ListedAt(const ListStoreResult& listed, int position) {
    ListedCertificate certificate;
    certificate.certificate = As<ICertificate2>(listed.certificates->Item(position + 1));
    certificate.token = TokenOf(*certificate.certificate);
    return certificate;
}

std::vector<ModuleState> ListTokens() {
    return DescribeTokens();
}

}  // namespace commands
