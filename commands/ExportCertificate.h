#pragma once

// Exporting one certificate of a store to a file: a PFX with its private
// key and chain, protected by a password, or the certificate alone (DER).
// Removing one from its store.

#include "Interaction.h"
#include "SelectedCertificate.h"

#include <QString>

#include <optional>

namespace commands {

struct ExportCertificateRequest {
    std::shared_ptr<certservice::ICertificate2> certificate;
    QString output;  // written exactly as named
    bool pfx = false;
};

struct ExportCertificateResult {
    QString output;
    bool pfx = false;
};

// A PFX asks for its new password ("Senha" / "Digite a senha do arquivo:")
// first; then the file is written whole. nullopt when the password was
// declined: nothing is written.
std::optional<ExportCertificateResult> ExportCertificate(const ExportCertificateRequest& request,
                                                         Interaction& interaction);

// Removes the certificate from the store it was chosen in; the private key
// stays (importing the certificate again brings it back). The service asks
// its own question before "Root" changes.
void RemoveCertificate(const SelectedCertificate& chosen);

}  // namespace commands
