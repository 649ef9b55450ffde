#pragma once

// Points the service at new, empty data and config folders for each test, so
// no test sees another's certificates.

#include "CertService.h"
#include "ServiceEnvironment.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

namespace storetest {

// The test's private folder, made before main() by TestIsolation.cpp.
inline QString ScratchFolder() {
    return qEnvironmentVariable("CHANCELA_TEST_SCRATCH");
}

inline certservice::ServicePaths UseFreshStores() {
    static int serial = 0;
    const QString base = ScratchFolder() + QStringLiteral("/stores-%1").arg(++serial);
    const certservice::ServicePaths paths{base + QStringLiteral("/data/chancela"),
                                          base + QStringLiteral("/config/chancela")};
    certservice::SetPaths(paths);
    return paths;
}

inline std::shared_ptr<certservice::IStore3> OpenStore(const QString& name,
                                                       int mode = certservice::StoreOpenMode::MaximumAllowed |
                                                                  certservice::StoreOpenMode::ExistingOnly) {
    auto store = certservice::CoStore::Create();
    store->Open(certservice::StoreLocation::CurrentUser, name, mode);
    return store;
}

inline std::shared_ptr<certservice::ICertificate2> ItemOf(const QString& storeName, int index) {
    return certservice::As<certservice::ICertificate2>(OpenStore(storeName)->Certificates()->Item(index));
}

// The subject simple names of a store's collection, item 1 first.
inline QStringList Names(const QString& storeName) {
    const auto certificates = OpenStore(storeName)->Certificates();
    QStringList names;
    for (int i = 1; i <= certificates->Count(); ++i) {
        names.append(certservice::As<certservice::ICertificate2>(certificates->Item(i))
                         ->GetInfo(certservice::CertInfo::SubjectSimpleName));
    }
    return names;
}

}  // namespace storetest
