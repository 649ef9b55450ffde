#pragma once

// From a list position to the certificate behind it.

#include "CertService.h"

#include <QString>

#include <memory>

namespace commands {

// A store opened for a command and the certificate at a list position; the
// store stays open as long as the caller keeps this.
struct SelectedCertificate {
    std::shared_ptr<certservice::IStore3> store;
    std::shared_ptr<certservice::ICertificate2> certificate;
};

// Opens the store of the current user by name and mode and takes item
// position + 1 of its collection: list position p stands for item p + 1.
// The service's error for a store that does not open or a position past the
// end reaches the caller.
SelectedCertificate CertificadoSelecionado(const QString& storeName, int mode, int position);

}  // namespace commands
