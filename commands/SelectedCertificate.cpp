/*
 * Opens a store of the current user and hands it back together with one certificate from it.
 */
#include "CoreOnly.h"

#include "SelectedCertificate.h"

using namespace certservice;

namespace commands {

SelectedCertificate CertificadoSelecionado(const QString& storeName, int mode, int position) {
    SelectedCertificate selected;
    selected.store = CoStore::Create();
    selected.store->Open(StoreLocation::CurrentUser, storeName, mode);
    // Position 0 asks for Item(1).
    selected.certificate = As<ICertificate2>(selected.store->Certificates()->Item(position + 1));
    return selected;
}

}  // namespace commands
